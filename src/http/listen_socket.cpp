#include "http/listen_socket.h"

#include "http/connection_timeouts.h"
#include "http/request_socket.h"

#include <cerrno>
#include <unistd.h>

namespace {
// How long accepting pauses when the process has run out of descriptors
// (or the system of memory for sockets).
constexpr uint64_t kDescriptorPauseMs = 100;

// Errors of one pending connection that failed while it waited (reset,
// aborted, refused by a firewall rule, a network error the system passes
// on): the next one may be fine. Every other error is the listener's own or
// the system's (out of descriptors or memory): retrying at once would spin.
bool IsErrorOfThatConnection(const CSocketResult& accepted)
{
    switch (accepted.Errno()) {
    case ECONNABORTED:
    case EINTR:
    case EPROTO:
    case ENETDOWN:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH:
        return true;
    default:
        return accepted.AccessDenied();
    }
}
} // namespace

CListenSocket::CListenSocket(CServedSite* pSite)
    : m_pSite(pSite)
{
}

CListenSocket::~CListenSocket() = default;

void CListenSocket::OnAccept(int)
{
    // Take every pending connection: a browser opens several at once, and a
    // connection left in the backlog waits for the next notification.
    for (;;) {
        std::string peer;
        CSocketResult accepted = AcceptHandle(&peer);
        if (!accepted) {
            // Would-block ends the round; a connection that failed while it
            // waited is skipped; anything else pauses accepting a while.
            if (accepted.WouldBlock())
                return;
            if (IsErrorOfThatConnection(accepted))
                continue;
            PauseAccepting();
            return;
        }
        int fd = accepted.Value();
        if (!MakeRoomForConnection()) {
            ::close(fd); // every place is taken by a request being answered
            continue;
        }
        auto* pConnection = new CRequestSocket(m_pSite);
        pConnection->SetPeerAddress(std::move(peer));
        if (!pConnection->Attach(fd, FD_READ | FD_CLOSE)) {
            ::close(fd);
            pConnection->EndConnection();
        }
    }
}

// Out of descriptors, the pending connection stays in the backlog and the
// listening socket stays readable: polling it now would spin. Listen again a
// little later, when connections have ended and freed descriptors.
void CListenSocket::PauseAccepting()
{
    AsyncSelect(0);
    // Should the loop refuse the timer, accepting resumes at once: a spin
    // until descriptors free up is better than a server that never accepts.
    if (!m_resumeTimer.Start(kDescriptorPauseMs))
        AsyncSelect(FD_ACCEPT);
}
