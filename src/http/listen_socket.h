#pragma once
// CListenSocket: the listening socket of a served site. On every accept
// notification it takes all pending connections, each into a new
// CRequestSocket of its site. It does not own the site or the
// connections (they own themselves through their reference counts).

#include "platform/async_socket.h"
#include "platform/loop_timer.h"

class CServedSite;

class CListenSocket : public CAsyncSocket {
public:
    explicit CListenSocket(CServedSite* pSite);
    ~CListenSocket() override;

    CServedSite* m_pSite;

protected:
    void OnAccept(int errorCode) override;

private:
    void PauseAccepting();

    CLoopTimer m_resumeTimer { [this] { AsyncSelect(FD_ACCEPT); } };
};
