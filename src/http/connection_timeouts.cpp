#include "http/connection_timeouts.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <sys/resource.h>

#include "http/request_socket.h"
#include "platform/event_loop.h"
#include "platform/loop_timer.h"

namespace {

// Intrusive list through the connections' own links: no allocation per
// connection.
CRequestSocket* g_pFirst = nullptr; // the newest
CRequestSocket* g_pLast = nullptr;  // the oldest
std::unique_ptr<CLoopTimer> g_pSweepTimer;
const void* g_pTimerLoop = nullptr;
constexpr uint64_t kSweepMs = 1000;

bool PastLimit(CRequestSocket& c, uint64_t now)
{
    const CConnectionLimits& limits = ConnectionLimits();
    if (c.IsClosing())
        return false;
    CConnectionWatch& watch = c.Watch();
    if (c.Phase() != PHASE_COMPLETE) {
        if (now - watch.nLastReceiveMs >= limits.nIdleReceiveMs)
            return true;
        if (c.Phase() == PHASE_BODY) {
            uint64_t rate = std::max<uint64_t>(limits.nBodyBytesPerSecond, 1);
            return now - watch.nBodyStartMs >= limits.nBodyGraceMs + c.BodyBytesReceived() * 1000 / rate;
        }
        return now - watch.nOpenedMs >= limits.nHeadCompleteMs;
    }
    // Sending: only while the answer waits for the client to take it, or for
    // a silent program whose client has shut down its side and may have gone
    // without a trace; counted from the last byte sent or from when the sweep
    // first saw it waiting (after a program's long silence the last send is
    // long ago). A program whose client is still connected may be silent as
    // long as it likes.
    if (!(c.SelectedEvents() & FD_WRITE) && !c.WaitsForBodyOfHalfClosedPeer()) {
        watch.nWriteSeenMs = 0;
        return false;
    }
    if (watch.nWriteSeenMs == 0)
        watch.nWriteSeenMs = now;
    uint64_t since = std::max(watch.nLastSendMs, watch.nWriteSeenMs);
    return now - since >= limits.nSendStalledMs;
}

void Sweep()
{
    uint64_t now = LoopNowMs();
    std::vector<CRequestSocket*> expired;
    for (CRequestSocket* c = g_pFirst; c; c = c->Watch().pNext)
        if (PastLimit(*c, now))
            expired.push_back(c);
    for (CRequestSocket* c : expired)
        c->EndConnection();
}

void EnsureSweepTimer()
{
    const void* loop = GetLoop();
    if (g_pSweepTimer && g_pTimerLoop == loop)
        return;
    // A test that runs loops one after another gets a timer on each; the
    // one of a loop already closed is abandoned, not closed again.
    (void)g_pSweepTimer.release();
    g_pTimerLoop = loop;
    g_pSweepTimer = std::make_unique<CLoopTimer>(Sweep);
    // Without the sweep no limit would ever end a connection: a server that
    // cannot time connections out must say so rather than hold them.
    if (!g_pSweepTimer->Start(kSweepMs, kSweepMs))
        std::fprintf(stderr, "ostrelin: cannot start the connection time-outs\n");
}

void StopSweepTimer()
{
    g_pSweepTimer.reset();
    g_pTimerLoop = nullptr;
}

} // namespace

CConnectionLimits& ConnectionLimits()
{
    static CConnectionLimits s_limits = [] {
        CConnectionLimits limits;
        if (const char* text = std::getenv("OSTRELIN_SEND_STALL_SECONDS")) {
            char* end = nullptr;
            unsigned long long seconds = std::strtoull(text, &end, 10);
            if (end != text && *end == '\0' && seconds > 0 && seconds < 1000000)
                limits.nSendStalledMs = seconds * 1000;
        }
        return limits;
    }();
    return s_limits;
}

void WatchConnection(CRequestSocket* c)
{
    EnsureSweepTimer();
    uint64_t now = LoopNowMs();
    CConnectionWatch& watch = c->Watch();
    watch.nOpenedMs = watch.nLastReceiveMs = watch.nLastSendMs = now;
    watch.pPrev = nullptr;
    watch.pNext = g_pFirst;
    if (g_pFirst)
        g_pFirst->Watch().pPrev = c;
    else
        g_pLast = c;
    g_pFirst = c;
}

void UnwatchConnection(CRequestSocket* c)
{
    CConnectionWatch& watch = c->Watch();
    if (watch.pPrev)
        watch.pPrev->Watch().pNext = watch.pNext;
    else if (g_pFirst == c)
        g_pFirst = watch.pNext;
    if (watch.pNext)
        watch.pNext->Watch().pPrev = watch.pPrev;
    else if (g_pLast == c)
        g_pLast = watch.pPrev;
    watch.pPrev = watch.pNext = nullptr;
    // With no connection left the timer goes, so that an idle server (and a
    // test's loop) has nothing running on its behalf.
    if (!g_pFirst)
        StopSweepTimer();
}

// The descriptor limit is set once at start-up, before the first connection
// is accepted, so it is asked once and not at every accept.
long ConnectionCap()
{
    if (ConnectionLimits().nMaxConnections > 0)
        return ConnectionLimits().nMaxConnections;
    static const long s_nCap = [] {
        rlimit limit {};
        if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
            return 1L << 20;
        auto descriptors = static_cast<long>(limit.rlim_cur);
        return std::max(descriptors - std::max(descriptors / 4, 16L), 1L);
    }();
    return s_nCap;
}

// The oldest connection first: the one that has held its place longest
// without finishing its request is the one to go. Among many slow clients
// it is found at once at the end of the list.
bool MakeRoomForConnection()
{
    if (CRequestSocket::LiveCount() < ConnectionCap())
        return true;
    CRequestSocket* pInBody = nullptr;
    for (CRequestSocket* c = g_pLast; c; c = c->Watch().pPrev) {
        if (c->IsClosing() || c->Phase() == PHASE_COMPLETE)
            continue;
        if (c->Phase() != PHASE_BODY) {
            c->EndConnection();
            return true;
        }
        if (!pInBody)
            pInBody = c;
    }
    if (!pInBody)
        return false;
    pInBody->EndConnection();
    return true;
}
