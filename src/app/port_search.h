#pragma once
// The port search of the start-up: the first port from 80 to 89 that a socket
// can be bound to on every local address, skipping the port of WinGate's web
// proxy when that proxy is enabled.

#include <cstdint>

constexpr int kFirstServerPort = 80;
constexpr int kLastServerPort = 89;

struct CPortSearchResult {
    bool bFound { false };
    // Every port that was tried failed for lack of permission: ports below
    // 1024 need root or CAP_NET_BIND_SERVICE.
    bool bAllDenied { false };
};

// Tries the ports in order, leaving each port under test, and at the end the
// chosen one, in g_nServerPort. The test socket is closed at once.
CPortSearchResult FindFreePort(uint32_t proxyEnabled, uint32_t proxyPort);
