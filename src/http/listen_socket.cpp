#include "http/listen_socket.h"

#include "http/request_socket.h"
#include "platform/event_loop.h"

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
bool IsErrorOfThatConnection(int error)
{
    switch (error - WSABASEERR) {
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
        return error == WSAEACCES;
    }
}
}

CListenSocket::CListenSocket(COstrelinDoc* pDoc)
    : m_pServerDoc(pDoc)
{
}

CListenSocket::~CListenSocket()
{
    if (m_pResumeTimer) {
        uv_timer_stop(m_pResumeTimer);
        uv_close(reinterpret_cast<uv_handle_t*>(m_pResumeTimer),
            [](uv_handle_t* h) { delete reinterpret_cast<uv_timer_t*>(h); });
    }
}

void CListenSocket::OnAccept(int)
{
    // Take every pending connection: a browser opens several at once, and a
    // connection left in the backlog waits for the next notification.
    for (;;) {
        std::string peer;
        int fd = AcceptHandle(&peer);
        if (fd < 0) {
            int error = WSAGetLastError();
            // Would-block ends the round; a connection that failed while it
            // waited is skipped; anything else pauses accepting a while.
            if (error == WSAEWOULDBLOCK)
                return;
            if (IsErrorOfThatConnection(error))
                continue;
            PauseAccepting();
            return;
        }
        auto* pConnection = new CRequestSocket(m_pServerDoc);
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
    if (!m_pResumeTimer) {
        m_pResumeTimer = new uv_timer_t;
        uv_timer_init(GetLoop(), m_pResumeTimer);
        m_pResumeTimer->data = this;
    }
    AsyncSelect(0);
    uv_timer_start(m_pResumeTimer, ResumeAccepting, kDescriptorPauseMs, 0);
}

void CListenSocket::ResumeAccepting(uv_timer_t* timer)
{
    auto* self = static_cast<CListenSocket*>(timer->data);
    self->AsyncSelect(FD_ACCEPT);
}
