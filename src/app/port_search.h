#pragma once
// The port search of the start-up: the first port from 80 to 89 that a socket
// can be bound to on every local address, skipping the port of WinGate's web
// proxy when that proxy is enabled. Binding ports below 1024 needs root or
// CAP_NET_BIND_SERVICE on Linux: when every one of them is refused for that
// reason, the search goes on the same way over 8080 to 8089, which any user
// may bind.

#include <cstdint>

constexpr int kFirstServerPort = 80;
constexpr int kLastServerPort = 89;
constexpr int kFirstUnprivilegedPort = 8080;
constexpr int kLastUnprivilegedPort = 8089;

struct CPortSearchResult {
    bool bFound { false };
    // Every port from 80 to 89 that was tried failed for lack of permission.
    bool bAllDenied { false };
};

// Tries the ports in order, leaving each port under test, and at the end the
// chosen one, in g_nServerPort. The test socket is closed at once.
CPortSearchResult FindFreePort(uint32_t proxyEnabled, uint32_t proxyPort);
