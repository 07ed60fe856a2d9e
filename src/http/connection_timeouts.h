#pragma once
// Time limits of connections. A server that listens on every address must not
// let a slow or silent client hold a descriptor for ever: a request that is
// not complete is dropped without an answer when nothing has arrived for a
// while, or when its head is still not complete some time after the
// connection opened (a client that drips one byte at a time), or when its body
// comes more slowly than a minimum rate; a connection to which nothing could
// be sent for a long time is dropped too. A connection that waits for its
// program's output has no limit while its client is connected: programs may
// run as long as they like. A client that has shut down its side may have
// gone without a trace, so a program that writes nothing to it is under the
// send limit too.
//
// The number of connections is capped below the descriptor limit, so that
// descriptors are left for files and programs' pipes: a connection accepted
// at the cap makes room by closing the oldest one still sending its request,
// as clients that hold connections open without finishing a request must not
// lock others out.

#include <cstdint>

#include "platform/event_loop.h" // LoopNowMs

class CRequestSocket;

struct CConnectionLimits {
    uint64_t nIdleReceiveMs { 60 * 1000 };
    uint64_t nHeadCompleteMs { 120 * 1000 };
    uint64_t nSendStalledMs { 300 * 1000 };
    // A body may take this long, plus a second for every so many bytes of it
    // received: a body that keeps coming at the rate is never cut.
    uint64_t nBodyGraceMs { 30 * 1000 };
    uint64_t nBodyBytesPerSecond { 1024 };
    // Connections at once; 0: worked out from the descriptor limit.
    long nMaxConnections { 0 };
};

// What the time limits keep of one connection, which holds it: when it
// opened, received and sent last (loop milliseconds; the connection stamps
// its receptions and sends), and its links in the watch list.
struct CConnectionWatch {
    uint64_t nOpenedMs { 0 };
    uint64_t nLastReceiveMs { 0 };
    uint64_t nLastSendMs { 0 };
    uint64_t nWriteSeenMs { 0 }; // first sweep that saw it waiting to send
    uint64_t nBodyStartMs { 0 }; // when the head was complete and the body began
    CRequestSocket* pPrev { nullptr };
    CRequestSocket* pNext { nullptr };
};

// The limits in force; tests shorten them. OSTRELIN_SEND_STALL_SECONDS in
// the environment sets the send limit.
CConnectionLimits& ConnectionLimits();

// Every live connection is on the watch list from its construction to its
// destruction; a sweep once a second ends those past their limits.
void WatchConnection(CRequestSocket* pConnection);
void UnwatchConnection(CRequestSocket* pConnection);

// The cap on connections: the setting, else three quarters of the process's
// descriptor limit (at least 16 descriptors are kept back).
long ConnectionCap();

// Called before a new connection is set up. At the cap, closes the oldest
// connection whose head is not complete, else the oldest whose body is not;
// false when every connection has its request and none can be closed.
bool MakeRoomForConnection();
