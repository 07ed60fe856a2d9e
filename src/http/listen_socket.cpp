#include "http/listen_socket.h"

#include "http/request_socket.h"
#include "platform/event_loop.h"

#include <unistd.h>

namespace {
// How long accepting pauses when the process has run out of descriptors.
constexpr uint64_t kDescriptorPauseMs = 100;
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
            if (WSAGetLastError() == WSAEMFILE)
                PauseAccepting();
            // Would-block ends the round; a connection that failed while it
            // waited (reset, aborted) is simply skipped.
            if (WSAGetLastError() == WSAEWOULDBLOCK || WSAGetLastError() == WSAEMFILE)
                return;
            continue;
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
