#include "platform/socket_poller.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <cassert>
#include <vector>

#include "platform/event_loop.h"
#include "platform/uv_handle.h"

struct CPollEntry {
    int fd { -1 };
    uint32_t wanted { 0 };      // the kinds the owner asked for
    uint32_t armed { 0 };       // the kinds the epoll set holds for it
    bool registered { false };  // in the epoll set
    bool unsynced { false };    // the set is brought up to date after the pass
    bool reportAtOnce { true }; // kinds newly wanted are reported within the pass
    uint32_t owed { 0 };        // kinds newly wanted, reported within the pass
    CPollTarget* target { nullptr };
    struct CPoller* poller { nullptr };
};

namespace {

constexpr int kBatch = 256;
// Rounds of write reports given without asking the system again, so that one
// fast client cannot hold the loop from the others for long.
constexpr int kWriteRounds = 8;
// Reports owed for kinds newly wanted, at most, in one pass; past them a
// change goes to the system at once and waits for its answer. A burst of a
// thousand fresh connections, each owed a read and then a write, fits: past
// the limit each would cost two epoll_ctl calls and wait a pass longer.
constexpr int kOwedLimit = 4096;

} // namespace

// One per loop, alive while it has registrations.
struct CPoller {
    uv_loop_t* loop { nullptr };
    int epfd { -1 };
    CUvHandle<uv_poll_t> watch; // readiness of the epoll set itself
    long entries { 0 };
    bool dispatching { false };
    int nOwed { 0 };
    std::vector<CPollEntry*> retired; // freed after the batch in progress
    std::vector<CPollEntry*> writableAgain;
    std::vector<CPollEntry*> nextRound;
    std::vector<CPollEntry*> owed; // entries with reports owed (CPollEntry::owed)
    std::vector<CPollEntry*> due;  // those being reported in this round
    std::vector<CPollEntry*> unsynced;

    static void OnEpollReady(uv_poll_t* handle, int status, int events);
    void Dispatch();
    void ReportRound(std::vector<CPollEntry*>& again, std::vector<CPollEntry*>& next);
    void SyncAll();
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
    int epfd = poller->epfd;
    int rc = poller->watch.Open([loop, epfd](uv_poll_t* h) { return uv_poll_init(loop, h, epfd); }, poller);
    if (rc == 0)
        rc = uv_poll_start(poller->watch.Get(), UV_READABLE, CPoller::OnEpollReady);
    if (rc != 0) {
        // Without its watch the set would never be read: registering fails,
        // and the caller treats the socket as one it cannot watch.
        poller->watch.Close();
        ::close(poller->epfd);
        delete poller;
        return nullptr;
    }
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
    nOwed = 0;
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
    for (int round = 1; round < kWriteRounds && !(again.empty() && owed.empty()); ++round) {
        ReportRound(again, nextRound);
        again.swap(nextRound);
    }
    // What is still owed is armed here and reported by the system.
    SyncAll();
    for (CPollEntry* entry : owed)
        entry->owed = 0;
    owed.clear();
    dispatching = false;
    for (CPollEntry* entry : retired)
        delete entry;
    retired.clear();
    if (entries == 0)
        Release();
}

// One round of the reports the pass owes without asking the system: to
// sockets that sent all they had and can take more, and to sockets that have
// newly asked for reading or writing. A fresh connection has its request
// waiting and room to send, so a whole request is often served within one
// pass, and costs no change of the epoll set at all. A report that finds
// nothing to do costs one call that would block and changes nothing.
void CPoller::ReportRound(std::vector<CPollEntry*>& again, std::vector<CPollEntry*>& next)
{
    next.clear();
    for (CPollEntry* entry : again)
        if (entry->target && (entry->wanted & POLL_WRITABLE) && entry->target->OnReady(POLL_WRITABLE))
            next.push_back(entry);
    // Reports of this round may owe more; those come in the next.
    due.clear();
    due.swap(owed);
    for (CPollEntry* entry : due) {
        uint32_t kinds = entry->owed & entry->wanted;
        entry->owed = 0;
        if (entry->target && kinds && entry->target->OnReady(kinds))
            next.push_back(entry);
    }
}

namespace {

bool SyncEntry(CPollEntry* entry);

} // namespace

// Brings the epoll set up to what every socket changed during the pass
// wants. A socket the system refuses to watch is told of an error, so that
// its owner closes it rather than waiting for reports that never come.
void CPoller::SyncAll()
{
    for (size_t i = 0; i < unsynced.size(); ++i) {
        CPollEntry* entry = unsynced[i];
        entry->unsynced = false;
        if (entry->target && !SyncEntry(entry))
            entry->target->OnReady(POLL_ERROR | POLL_DISCONNECT);
    }
    unsynced.clear();
}

// The last registration has gone: the loop keeps nothing open for us.
void CPoller::Release()
{
    if (dispatching)
        return;
    if (g_pPoller == this)
        g_pPoller = nullptr;
    // The watch must be closed before the set it polls: libuv still
    // refers to the descriptor until the close has begun.
    watch.Close();
    ::close(epfd);
    delete this;
}

CPollEntry* PollRegister(int fd, CPollTarget* target, bool reportAtOnce)
{
    CPoller* poller = PollerForLoop();
    if (!poller)
        return nullptr;
    auto* entry = new CPollEntry;
    entry->fd = fd;
    entry->target = target;
    entry->poller = poller;
    entry->reportAtOnce = reportAtOnce;
    ++poller->entries;
    return entry;
}

namespace {

bool SyncEntry(CPollEntry* entry)
{
    uint32_t wanted = entry->wanted;
    if (wanted == 0) {
        // Even an empty registration reports hang-ups, level-triggered: a
        // socket that wants nothing is taken out of the set. One that wants
        // hang-ups only (POLL_HANGUP) stays in it with no kinds.
        if (entry->registered)
            epoll_ctl(entry->poller->epfd, EPOLL_CTL_DEL, entry->fd, nullptr);
        entry->registered = false;
        entry->armed = 0;
        return true;
    }
    if (entry->registered && entry->armed == wanted)
        return true;
    epoll_event event {};
    event.events = ToEpoll(wanted);
    event.data.ptr = entry;
    int op = entry->registered ? EPOLL_CTL_MOD : EPOLL_CTL_ADD;
    if (epoll_ctl(entry->poller->epfd, op, entry->fd, &event) != 0)
        return false;
    entry->registered = true;
    entry->armed = wanted;
    return true;
}

} // namespace

bool PollSelect(CPollEntry* entry, uint32_t wanted)
{
    CPoller* poller = entry->poller;
    uint32_t added = wanted & ~entry->wanted & (POLL_READABLE | POLL_WRITABLE);
    uint32_t before = entry->wanted;
    entry->wanted = wanted;
    // During a pass a change waits for its end, where the set is brought up
    // to date once, and kinds newly wanted are reported within the pass.
    // Events the system gave out for the old kinds may still come in this
    // pass: the owner filters them by the kinds it wants now.
    bool owe = added && entry->reportAtOnce && poller->nOwed < kOwedLimit;
    if (poller->dispatching && (entry->registered || entry->unsynced || owe)) {
        if (owe) {
            if (!entry->owed)
                poller->owed.push_back(entry);
            entry->owed |= added;
            ++poller->nOwed;
        }
        if (!entry->unsynced) {
            entry->unsynced = true;
            poller->unsynced.push_back(entry);
        }
        return true;
    }
    if (SyncEntry(entry))
        return true;
    entry->wanted = before;
    return false;
}

CPollTarget* PollTargetOf(const CPollEntry* entry)
{
    return entry ? entry->target : nullptr;
}

void PollRetarget(CPollEntry* entry, CPollTarget* target)
{
    entry->target = target;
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
