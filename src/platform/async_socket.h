#pragma once
// CAsyncSocket: one non-blocking TCP socket, the kinds of notification it is
// registered for, and four virtual notifications (OnAccept, OnReceive, OnSend,
// OnClose) delivered on the loop thread. It owns its descriptor and its
// registration in the readiness set; it does not own the objects it notifies
// about, and it never delivers a notification after Close(): the registration
// is detached from the object first, so the object may be deleted right away.

#include <cstdint>
#include <string>

#include "platform/socket_poller.h"

// Notification kinds, as masks for AsyncSelect.
enum : long {
    FD_READ = 1,
    FD_WRITE = 2,
    FD_OOB = 4,
    FD_ACCEPT = 8,
    FD_CONNECT = 16,
    FD_CLOSE = 32,
    FD_ALL_EVENTS = 63,
    // The connection's loss only (a reset or an error), not the peer's
    // orderly shutdown of its sending side: for a socket whose peer has shut
    // down already, which FD_CLOSE would report without end.
    FD_HANGUP = 64,
};

enum : int {
    SOCK_STREAM_TYPE = 1,
    SOCKET_ERROR = -1,
};

// Last-error codes told apart by the server. Any other failure is reported as
// WSABASEERR plus the system's errno.
enum : int {
    WSABASEERR = 10000,
    WSAEWOULDBLOCK = 10035,
    WSAEADDRINUSE = 10048,
    WSAEACCES = 10013,
    WSAEMFILE = 10024,
    WSAECONNRESET = 10054,
};

// The last error of a socket operation on this thread.
int WSAGetLastError();
void WSASetLastError(int code);
int ErrnoToWsaError(int err);

// Starts the socket layer: ignores SIGPIPE, so that a send to a peer that has
// gone is an error and never kills the server.
bool AfxSocketInit();

// The address every listening socket binds to: all local addresses unless the
// environment variable OSTRELIN_LISTEN_ADDRESS names one (tests use 127.0.0.1).
std::string DefaultBindAddress();

class CAsyncSocket : private CPollTarget {
public:
    CAsyncSocket() = default;
    virtual ~CAsyncSocket();
    CAsyncSocket(const CAsyncSocket&) = delete;
    CAsyncSocket& operator=(const CAsyncSocket&) = delete;

    // Creates a socket bound to the port on every local address (or on the
    // given dotted-decimal address) and registers the notification kinds.
    bool Create(unsigned port = 0, int type = SOCK_STREAM_TYPE, long events = FD_ALL_EVENTS, const char* address = nullptr);

    // Puts a created socket into the listening state.
    bool Listen(int backlog);

    // Takes the next pending connection into an unconnected socket object and
    // makes it non-blocking and close-on-exec. False with WSAEWOULDBLOCK when
    // none is pending.
    bool Accept(CAsyncSocket& connected);

    // The same at the descriptor level: the accepted descriptor, or -1 with
    // the last error set; the peer's address when asked for.
    int AcceptHandle(std::string* peerAddress = nullptr);

    // Byte count read or sent, or SOCKET_ERROR with the last error set. Send
    // never raises SIGPIPE; with `more` the system may hold the bytes back
    // until the next send, so that pieces that follow each other at once
    // leave in full segments.
    int Receive(void* buf, int len);
    int Send(const void* buf, int len, bool more = false);

    // Sends up to `count` bytes of an open file from its current position,
    // which advances by what was sent, without copying them through user
    // space. Byte count or SOCKET_ERROR as Send; 0 at the end of the file.
    int SendFile(int fileFd, size_t count);

    // While corked, the system sends only full segments; uncorking sends
    // what is held back at once.
    bool Cork(bool on);

    // Replaces the registered notification kinds.
    bool AsyncSelect(long events);

    bool GetPeerName(std::string& address, unsigned& port) const;
    bool GetSockName(std::string& address, unsigned& port) const;
    bool ShutDown(int how = 2);
    void Close();

    int Handle() const { return m_fd; }
    long SelectedEvents() const { return m_lEvents; }

    // The peer's address as the accept gave it; GetPeerName answers from it.
    void SetPeerAddress(std::string address) { m_strPeerAddress = std::move(address); }

    // Adopts an open, non-blocking descriptor (accepted elsewhere). On
    // failure the descriptor stays the caller's to close.
    bool Attach(int fd, long events);

protected:
    virtual void OnAccept(int errorCode) { (void)errorCode; }
    virtual void OnReceive(int errorCode) { (void)errorCode; }
    virtual void OnSend(int errorCode) { (void)errorCode; }
    virtual void OnClose(int errorCode) { (void)errorCode; }

private:
    bool OnReady(uint32_t ready) override;

    int m_fd { -1 };
    long m_lEvents { 0 };
    bool m_bSentAll { false }; // the last send took every byte it was given
    CPollEntry* m_pEntry { nullptr };
    std::string m_strPeerAddress;
};
