#pragma once
// Time limits of connections. A server that listens on every address must not
// let a slow or silent client hold a descriptor for ever: a request that is
// not complete is dropped without an answer when nothing has arrived for a
// while, or when its head is still not complete some time after the
// connection opened (a client that drips one byte at a time); a connection to
// which nothing could be sent for a long time is dropped too. A connection
// that waits for its program's output has no limit while its client is
// connected: programs may run as long as they like. A client that has shut
// down its side may have gone without a trace, so a program that writes
// nothing to it is under the send limit too.

#include <cstdint>

#include "platform/event_loop.h" // LoopNowMs

class CRequestSocket;

struct CConnectionLimits {
    uint64_t nIdleReceiveMs { 60 * 1000 };
    uint64_t nHeadCompleteMs { 120 * 1000 };
    uint64_t nSendStalledMs { 300 * 1000 };
};

// The limits in force; tests shorten them. OSTRELIN_SEND_STALL_SECONDS in
// the environment sets the send limit.
CConnectionLimits& ConnectionLimits();

// Every live connection is on the watch list from its construction to its
// destruction; a sweep once a second ends those past their limits.
void WatchConnection(CRequestSocket* pConnection);
void UnwatchConnection(CRequestSocket* pConnection);

