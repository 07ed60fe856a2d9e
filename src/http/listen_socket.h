#pragma once
// CListenSocket: the listening socket of a server document. On every accept
// notification it takes all pending connections, each into a new
// CRequestSocket of its document. It does not own the document or the
// connections (they own themselves through their reference counts).

#include <uv.h>

#include "platform/async_socket.h"

class COstrelinDoc;

class CListenSocket : public CAsyncSocket {
public:
    explicit CListenSocket(COstrelinDoc* pDoc);
    ~CListenSocket() override;

    COstrelinDoc* m_pServerDoc;

protected:
    void OnAccept(int errorCode) override;

private:
    void PauseAccepting();
    static void ResumeAccepting(uv_timer_t* timer);

    uv_timer_t* m_pResumeTimer { nullptr };
};
