#include "platform/socket_poller.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <cassert>
#include <vector>

#include "platform/event_loop.h"

struct CPollEntry {
    int fd { -1 };
    uint32_t wanted { 0 };
    bool registered { false };
    CPollTarget* target { nullptr };
    struct CPoller* poller { nullptr };
};

namespace {

constexpr int kBatch = 256;
// Rounds of write reports given without asking the system again, so that one
// fast client cannot hold the loop from the others for long.
constexpr int kWriteRounds = 8;

} // namespace

// One per loop, alive while it has registrations.
struct CPoller {
    uv_loop_t* loop { nullptr };
    int epfd { -1 };
    uv_poll_t* watch { nullptr };
    long entries { 0 };
    bool dispatching { false };
    std::vector<CPollEntry*> retired; // freed after the batch in progress
    std::vector<CPollEntry*> writableAgain;

    static void OnEpollReady(uv_poll_t* handle, int status, int events);
    void Dispatch();
    void Release();
};

namespace {

CPoller* g_pPoller = nullptr;

CPoller* PollerForLoop()
{
    uv_loop_t* loop = GetLoop();
    if (g_pPoller && g_pPoller->loop == loop)
        return g_pPoller;
    assert(!g_pPoller || g_pPoller->entries == 0);
    auto* poller = new CPoller;
    poller->loop = loop;
    poller->epfd = epoll_create1(EPOLL_CLOEXEC);
    if (poller->epfd < 0) {
        delete poller;
        return nullptr;
    }
    poller->watch = new uv_poll_t;
    uv_poll_init(loop, poller->watch, poller->epfd);
    poller->watch->data = poller;
    uv_poll_start(poller->watch, UV_READABLE, CPoller::OnEpollReady);
    g_pPoller = poller;
    return poller;
}

uint32_t ToEpoll(uint32_t wanted)
{
    uint32_t events = 0;
    if (wanted & POLL_READABLE)
        events |= EPOLLIN;
    if (wanted & POLL_WRITABLE)
        events |= EPOLLOUT;
    if (wanted & POLL_DISCONNECT)
        events |= EPOLLRDHUP;
    return events;
}

} // namespace

void CPoller::OnEpollReady(uv_poll_t* handle, int, int)
{
    if (auto* poller = static_cast<CPoller*>(handle->data))
        poller->Dispatch();
}

void CPoller::Dispatch()
{
    epoll_event events[kBatch];
    int n = epoll_wait(epfd, events, kBatch, 0);
    dispatching = true;
    std::vector<CPollEntry*>& again = writableAgain;
    again.clear();
    for (int i = 0; i < n; ++i) {
        auto* entry = static_cast<CPollEntry*>(events[i].data.ptr);
        if (!entry->target)
            continue; // unregistered by an earlier event of this batch
        uint32_t e = events[i].events;
        uint32_t ready = 0;
        if (e & EPOLLIN)
            ready |= POLL_READABLE;
        if (e & EPOLLOUT)
            ready |= POLL_WRITABLE;
        if (e & EPOLLRDHUP)
            ready |= POLL_DISCONNECT;
        if (e & (EPOLLHUP | EPOLLERR))
            ready |= POLL_ERROR | (entry->wanted & (POLL_READABLE | POLL_WRITABLE | POLL_DISCONNECT));
        if (entry->target->OnReady(ready))
            again.push_back(entry);
    }
    for (int round = 1; round < kWriteRounds && !again.empty(); ++round) {
        size_t kept = 0;
        for (CPollEntry* entry : again)
            if (entry->target && (entry->wanted & POLL_WRITABLE) && entry->target->OnReady(POLL_WRITABLE))
                again[kept++] = entry;
        again.resize(kept);
    }
    dispatching = false;
    for (CPollEntry* entry : retired)
        delete entry;
    retired.clear();
    if (entries == 0)
        Release();
}

// The last registration has gone: the loop keeps nothing open for us.
void CPoller::Release()
{
    if (dispatching)
        return;
    if (g_pPoller == this)
        g_pPoller = nullptr;
    watch->data = nullptr;
    uv_close(reinterpret_cast<uv_handle_t*>(watch), [](uv_handle_t* h) { delete reinterpret_cast<uv_poll_t*>(h); });
    ::close(epfd);
    delete this;
}

CPollEntry* PollRegister(int fd, CPollTarget* target)
{
    CPoller* poller = PollerForLoop();
    if (!poller)
        return nullptr;
    auto* entry = new CPollEntry;
    entry->fd = fd;
    entry->target = target;
    entry->poller = poller;
    ++poller->entries;
    return entry;
}

bool PollSelect(CPollEntry* entry, uint32_t wanted)
{
    if (wanted == entry->wanted && entry->registered)
        return true;
    if (wanted == 0) {
        // Even an empty registration reports hang-ups, level-triggered: a
        // socket that wants nothing is taken out of the set.
        if (entry->registered)
            epoll_ctl(entry->poller->epfd, EPOLL_CTL_DEL, entry->fd, nullptr);
        entry->registered = false;
        entry->wanted = 0;
        return true;
    }
    epoll_event event {};
    event.events = ToEpoll(wanted);
    event.data.ptr = entry;
    int op = entry->registered ? EPOLL_CTL_MOD : EPOLL_CTL_ADD;
    if (epoll_ctl(entry->poller->epfd, op, entry->fd, &event) != 0)
        return false;
    entry->registered = true;
    entry->wanted = wanted;
    return true;
}

CPollTarget* PollTargetOf(const CPollEntry* entry)
{
    return entry ? entry->target : nullptr;
}

void PollUnregister(CPollEntry* entry)
{
    CPoller* poller = entry->poller;
    if (entry->registered)
        epoll_ctl(poller->epfd, EPOLL_CTL_DEL, entry->fd, nullptr);
    entry->target = nullptr;
    --poller->entries;
    if (poller->dispatching) {
        poller->retired.push_back(entry);
        return;
    }
    delete entry;
    if (poller->entries == 0)
        poller->Release();
}
