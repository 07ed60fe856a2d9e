#include "platform/async_socket.h"

#include <arpa/inet.h>
#include <cassert>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

// The dotted quad, as inet_ntop writes it, without its formatted printing:
// every accepted connection has its peer's address written.
CSocketResult AddressToText(const sockaddr_in& addr, std::string& address, unsigned& port)
{
    uint32_t value = ntohl(addr.sin_addr.s_addr);
    char text[INET_ADDRSTRLEN];
    char* out = text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        unsigned part = (value >> shift) & 0xFF;
        if (part >= 100)
            *out++ = static_cast<char>('0' + part / 100);
        if (part >= 10)
            *out++ = static_cast<char>('0' + part / 10 % 10);
        *out++ = static_cast<char>('0' + part % 10);
        if (shift > 0)
            *out++ = '.';
    }
    address.assign(text, static_cast<size_t>(out - text));
    port = ntohs(addr.sin_port);
    return {};
}

// The outcome of a call that answers a count, or -1 with errno set.
CSocketResult CountOrErrno(ssize_t n)
{
    return n < 0 ? CSocketResult::Failure(errno) : CSocketResult::Success(static_cast<int>(n));
}

// The outcome of a call that answers 0, or -1 with errno set.
CSocketResult ZeroOrErrno(int rc)
{
    return rc != 0 ? CSocketResult::Failure(errno) : CSocketResult();
}

} // namespace

bool CSocketResult::WouldBlock() const
{
    return m_nErrno == EAGAIN || m_nErrno == EWOULDBLOCK;
}

bool CSocketResult::AddressInUse() const
{
    return m_nErrno == EADDRINUSE;
}

bool CSocketResult::AccessDenied() const
{
    return m_nErrno == EACCES || m_nErrno == EPERM;
}

bool CSocketResult::OutOfDescriptors() const
{
    return m_nErrno == EMFILE || m_nErrno == ENFILE;
}

bool AfxSocketInit()
{
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}

std::string DefaultBindAddress()
{
    const char* address = std::getenv("OSTRELIN_LISTEN_ADDRESS");
    return address && *address ? address : "";
}

CAsyncSocket::~CAsyncSocket()
{
    Close();
}

CSocketResult CAsyncSocket::Create(unsigned port, int type, long events, const char* address)
{
    assert(m_fd < 0);
    (void)type; // stream sockets only
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return CSocketResult::Failure(errno);
    // Connections the server closes linger in TIME_WAIT; without this a restart
    // of the listener could not bind its port again for a minute. Linux still
    // refuses a second listener on the same port.
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);

    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    std::string bindAddress = address ? address : DefaultBindAddress();
    if (bindAddress.empty())
        addr.sin_addr.s_addr = htonl(INADDR_ANY);
    else if (inet_pton(AF_INET, bindAddress.c_str(), &addr.sin_addr) != 1) {
        ::close(fd);
        return CSocketResult::Failure(EINVAL);
    }
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        CSocketResult failed = CSocketResult::Failure(errno);
        ::close(fd);
        return failed;
    }
    CSocketResult attached = Attach(fd, events);
    if (!attached)
        ::close(fd);
    return attached;
}

CSocketResult CAsyncSocket::Attach(int fd, long events)
{
    assert(m_fd < 0);
    m_fd = fd;
    m_pEntry = PollRegister(fd, this);
    if (!m_pEntry) {
        m_fd = -1;
        return CSocketResult::Failure(EMFILE);
    }
    CSocketResult selected = AsyncSelect(events);
    if (!selected) {
        // The caller keeps the descriptor and closes it; this object must
        // not close it a second time.
        PollUnregister(m_pEntry);
        m_pEntry = nullptr;
        m_fd = -1;
        m_lEvents = 0;
    }
    return selected;
}

CSocketResult CAsyncSocket::Listen(int backlog)
{
    // An answer goes out in pieces; the last, short one must not wait for the
    // peer to acknowledge the others (Nagle's rule with a delayed ACK costs
    // milliseconds per request). Pieces that follow at once are held together
    // with MSG_MORE instead. Accepted connections inherit the option.
    int on = 1;
    setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return ZeroOrErrno(listen(m_fd, backlog));
}

CSocketResult CAsyncSocket::AcceptHandle(std::string* peerAddress)
{
    sockaddr_in addr {};
    socklen_t len = sizeof addr;
    int fd = accept4(m_fd, reinterpret_cast<sockaddr*>(&addr), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0)
        return CSocketResult::Failure(errno);
    unsigned port = 0;
    if (peerAddress && (len != sizeof addr || !AddressToText(addr, *peerAddress, port)))
        peerAddress->clear();
    return CSocketResult::Success(fd);
}

CSocketResult CAsyncSocket::Receive(void* buf, int len)
{
    return CountOrErrno(recv(m_fd, buf, static_cast<size_t>(len), 0));
}

CSocketResult CAsyncSocket::Send(const void* buf, int len, bool more)
{
    ssize_t n = send(m_fd, buf, static_cast<size_t>(len), MSG_NOSIGNAL | (more ? MSG_MORE : 0));
    m_bSentAll = n == len;
    return CountOrErrno(n);
}

CSocketResult CAsyncSocket::SendTwo(std::string_view first, std::string_view second, bool more)
{
    iovec parts[2] = { { const_cast<char*>(first.data()), first.size() }, { const_cast<char*>(second.data()), second.size() } };
    msghdr message {};
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    ssize_t n = sendmsg(m_fd, &message, MSG_NOSIGNAL | (more ? MSG_MORE : 0));
    m_bSentAll = n >= 0 && static_cast<size_t>(n) == first.size() + second.size();
    return CountOrErrno(n);
}

CSocketResult CAsyncSocket::SendFile(int fileFd, size_t count)
{
    ssize_t n = sendfile(m_fd, fileFd, nullptr, count);
    m_bSentAll = n >= 0 && static_cast<size_t>(n) == count;
    return CountOrErrno(n);
}

CSocketResult CAsyncSocket::Cork(bool on)
{
    int value = on ? 1 : 0;
    return ZeroOrErrno(setsockopt(m_fd, IPPROTO_TCP, TCP_CORK, &value, sizeof value));
}

CSocketResult CAsyncSocket::AsyncSelect(long events)
{
    m_lEvents = events;
    if (!m_pEntry)
        return CSocketResult::Failure(EBADF);
    uint32_t wanted = 0;
    if (events & (FD_READ | FD_ACCEPT))
        wanted |= POLL_READABLE;
    if (events & FD_WRITE)
        wanted |= POLL_WRITABLE;
    if (events & FD_CLOSE)
        wanted |= POLL_DISCONNECT;
    if (events & FD_HANGUP)
        wanted |= POLL_HANGUP;
    if (!PollSelect(m_pEntry, wanted))
        return CSocketResult::Failure(errno);
    return {};
}

CSocketResult CAsyncSocket::GetPeerName(std::string& address, unsigned& port) const
{
    if (!m_strPeerAddress.empty()) {
        address = m_strPeerAddress;
        port = 0;
        return {};
    }
    sockaddr_in addr {};
    socklen_t len = sizeof addr;
    if (getpeername(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return CSocketResult::Failure(errno);
    return AddressToText(addr, address, port);
}

CSocketResult CAsyncSocket::GetSockName(std::string& address, unsigned& port) const
{
    sockaddr_in addr {};
    socklen_t len = sizeof addr;
    if (getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return CSocketResult::Failure(errno);
    return AddressToText(addr, address, port);
}

CSocketResult CAsyncSocket::ShutDown(int how)
{
    int mode = how == 0 ? SHUT_RD
        : how == 1      ? SHUT_WR
                        : SHUT_RDWR;
    return ZeroOrErrno(shutdown(m_fd, mode));
}

void CAsyncSocket::Close()
{
    if (m_pEntry) {
        PollUnregister(m_pEntry);
        m_pEntry = nullptr;
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_lEvents = 0;
}

bool CAsyncSocket::OnReady(uint32_t ready)
{
    // Each notification may close or delete this object. Its registration
    // outlives the batch of events in progress and tells whether it has.
    CPollEntry* entry = m_pEntry;
    auto gone = [entry] { return PollTargetOf(entry) == nullptr; };
    bool error = ready & POLL_ERROR;

    if ((ready & POLL_READABLE) && (m_lEvents & FD_ACCEPT)) {
        OnAccept(0);
        return false;
    }
    if ((ready & POLL_READABLE) && (m_lEvents & FD_READ)) {
        OnReceive(0);
        if (gone())
            return false;
    }
    bool sent = false;
    // After an error the send fails and tells the owner what happened.
    if ((ready & POLL_WRITABLE) && (m_lEvents & FD_WRITE)) {
        m_bSentAll = false;
        OnSend(0);
        if (gone())
            return false;
        sent = m_bSentAll;
    }
    if (error && (m_lEvents & FD_HANGUP)) {
        OnClose(ECONNRESET);
        return false;
    }
    if ((ready & (POLL_DISCONNECT | POLL_ERROR)) && (m_lEvents & FD_CLOSE)) {
        // While reads are wanted, the close is told only once the data before
        // it has been read, as the peer sent it.
        int pending = 0;
        if (!error && (m_lEvents & FD_READ) && ioctl(m_fd, FIONREAD, &pending) == 0 && pending > 0)
            return false;
        // 0: the peer has shut down its sending side, which may be all it
        // did; an error means the connection itself is gone.
        OnClose(error ? ECONNRESET : 0);
        return false;
    }
    return sent && (m_lEvents & FD_WRITE);
}
