#pragma once
// CAsyncSocket: one non-blocking TCP socket, the kinds of notification it is
// registered for, and four virtual notifications (OnAccept, OnReceive, OnSend,
// OnClose) delivered on the loop thread. It owns its descriptor and its
// registration in the readiness set; it does not own the objects it notifies
// about, and it never delivers a notification after Close(): the registration
// is detached from the object first, so the object may be deleted right away.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/socket_poller.h"

// Notification kinds, as masks for AsyncSelect. The mask of all kinds keeps
// the value that also counts two kinds the server never asks for.
enum : long {
    FD_READ = 1,
    FD_WRITE = 2,
    FD_ACCEPT = 8,
    FD_CLOSE = 32,
    FD_ALL_EVENTS = 63,
    // The connection's loss only (a reset or an error), not the peer's
    // orderly shutdown of its sending side: for a socket whose peer has shut
    // down already, which FD_CLOSE would report without end.
    FD_HANGUP = 64,
};

enum : int {
    SOCK_STREAM_TYPE = 1,
};

// The outcome of a socket operation: true when it succeeded, with the byte
// count or descriptor it yields; otherwise the system's error number, named
// for the conditions callers tell apart.
class CSocketResult {
public:
    CSocketResult() = default;
    static CSocketResult Success(int value) { return CSocketResult(value, 0); }
    static CSocketResult Failure(int err) { return CSocketResult(-1, err); }

    explicit operator bool() const { return m_nErrno == 0; }
    // The byte count or descriptor; -1 when the operation failed.
    int Value() const { return m_nValue; }
    int Errno() const { return m_nErrno; }

    // Nothing can be done now: wait for the next notification.
    bool WouldBlock() const;
    bool AddressInUse() const;
    bool AccessDenied() const;
    // The process or the system has run out of descriptors.
    bool OutOfDescriptors() const;

private:
    CSocketResult(int value, int err)
        : m_nValue(value)
        , m_nErrno(err)
    {
    }

    int m_nValue { 0 };
    int m_nErrno { 0 };
};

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
    CSocketResult Create(unsigned port = 0, int type = SOCK_STREAM_TYPE, long events = FD_ALL_EVENTS, const char* address = nullptr);

    // Puts a created socket into the listening state.
    CSocketResult Listen(int backlog);

    // Takes the next pending connection, non-blocking and close-on-exec: its
    // descriptor, or a would-block failure when none is pending; the peer's
    // address when asked for.
    CSocketResult AcceptHandle(std::string* peerAddress = nullptr);

    // The byte count read or sent. Send never raises SIGPIPE; with `more`
    // the system may hold the bytes back until the next send, so that pieces
    // that follow each other at once leave in full segments.
    CSocketResult Receive(void* buf, int len);
    CSocketResult Send(const void* buf, int len, bool more = false);
    // Sends two runs of bytes in one call, as if they were one; the byte
    // count of both together.
    CSocketResult SendTwo(std::string_view first, std::string_view second, bool more = false);

    // Sends up to `count` bytes of an open file from its current position,
    // which advances by what was sent, without copying them through user
    // space. The byte count as Send; 0 at the end of the file.
    CSocketResult SendFile(int fileFd, size_t count);

    // While corked, the system sends only full segments; uncorking sends
    // what is held back at once.
    CSocketResult Cork(bool on);

    // Replaces the registered notification kinds.
    CSocketResult AsyncSelect(long events);

    CSocketResult GetPeerName(std::string& address, unsigned& port) const;
    CSocketResult GetSockName(std::string& address, unsigned& port) const;
    CSocketResult ShutDown(int how = 2);
    void Close();

    int Handle() const { return m_fd; }
    long SelectedEvents() const { return m_lEvents; }

    // The peer's address as the accept gave it; GetPeerName answers from it.
    void SetPeerAddress(std::string address) { m_strPeerAddress = std::move(address); }

    // Adopts an open, non-blocking descriptor (accepted elsewhere). On
    // failure the descriptor stays the caller's to close.
    CSocketResult Attach(int fd, long events);

protected:
    // The error code of a notification is 0, or the system's error number
    // when the connection has failed (OnClose with ECONNRESET).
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
