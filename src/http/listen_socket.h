#pragma once
// CListenSocket: the listening socket of a server document. On every accept
// notification it takes all pending connections, each into a new
// CRequestSocket of its document. It does not own the document or the
// connections (they own themselves through their reference counts).

#include "platform/async_socket.h"
#include "platform/loop_timer.h"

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

    CLoopTimer m_resumeTimer { [this] { AsyncSelect(FD_ACCEPT); } };
};
