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
    if (c.Phase() != PHASE_COMPLETE) {
        if (now - c.m_nLastReceiveMs >= limits.nIdleReceiveMs)
            return true;
        if (c.Phase() == PHASE_BODY) {
            uint64_t rate = std::max<uint64_t>(limits.nBodyBytesPerSecond, 1);
            return now - c.m_nBodyStartMs >= limits.nBodyGraceMs + c.BodyBytesReceived() * 1000 / rate;
        }
        return now - c.m_nOpenedMs >= limits.nHeadCompleteMs;
    }
    // Sending: only while the answer waits for the client to take it, or for
    // a silent program whose client has shut down its side and may have gone
    // without a trace; counted from the last byte sent or from when the sweep
    // first saw it waiting (after a program's long silence the last send is
    // long ago). A program whose client is still connected may be silent as
    // long as it likes.
    if (!(c.SelectedEvents() & FD_WRITE) && !c.WaitsForBodyOfHalfClosedPeer()) {
        c.m_nWriteSeenMs = 0;
        return false;
    }
    if (c.m_nWriteSeenMs == 0)
        c.m_nWriteSeenMs = now;
    uint64_t since = std::max(c.m_nLastSendMs, c.m_nWriteSeenMs);
    return now - since >= limits.nSendStalledMs;
}

void Sweep()
{
    uint64_t now = LoopNowMs();
    std::vector<CRequestSocket*> expired;
    for (CRequestSocket* c = g_pFirst; c; c = c->m_pNextWatched)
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
    c->m_nOpenedMs = c->m_nLastReceiveMs = c->m_nLastSendMs = now;
    c->m_pPrevWatched = nullptr;
    c->m_pNextWatched = g_pFirst;
    if (g_pFirst)
        g_pFirst->m_pPrevWatched = c;
    else
        g_pLast = c;
    g_pFirst = c;
}

void UnwatchConnection(CRequestSocket* c)
{
    if (c->m_pPrevWatched)
        c->m_pPrevWatched->m_pNextWatched = c->m_pNextWatched;
    else if (g_pFirst == c)
        g_pFirst = c->m_pNextWatched;
    if (c->m_pNextWatched)
        c->m_pNextWatched->m_pPrevWatched = c->m_pPrevWatched;
    else if (g_pLast == c)
        g_pLast = c->m_pPrevWatched;
    c->m_pPrevWatched = c->m_pNextWatched = nullptr;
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
    for (CRequestSocket* c = g_pLast; c; c = c->m_pPrevWatched) {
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
