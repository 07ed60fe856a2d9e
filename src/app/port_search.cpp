#include "app/port_search.h"

#include "app/app_globals.h"
#include "platform/async_socket.h"

namespace {

CPortSearchResult SearchPorts(int first, int last, uint32_t proxyEnabled, uint32_t proxyPort)
{
    CPortSearchResult result;
    bool anyTried = false;
    bool allDenied = true;
    for (g_nServerPort = first; g_nServerPort <= last; ++g_nServerPort) {
        if (proxyEnabled != 0 && static_cast<uint32_t>(g_nServerPort) == proxyPort)
            continue;
        anyTried = true;
        CAsyncSocket probe;
        CSocketResult created = probe.Create(static_cast<unsigned>(g_nServerPort), SOCK_STREAM_TYPE, FD_ALL_EVENTS, nullptr);
        if (created) {
            probe.Close();
            result.bFound = true;
            return result;
        }
        allDenied = allDenied && created.AccessDenied();
    }
    result.bAllDenied = anyTried && allDenied;
    return result;
}

} // namespace

CPortSearchResult FindFreePort(uint32_t proxyEnabled, uint32_t proxyPort)
{
    CPortSearchResult result = SearchPorts(kFirstServerPort, kLastServerPort, proxyEnabled, proxyPort);
    if (result.bFound || !result.bAllDenied)
        return result;
    // Refused, not taken: a port any user may bind serves instead.
    result.bFound = SearchPorts(kFirstUnprivilegedPort, kLastUnprivilegedPort, proxyEnabled, proxyPort).bFound;
    return result;
}
