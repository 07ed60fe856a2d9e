// The output side of a connection: the output buffer and its growth rule,
// status and header lines, plain-text error responses, the head of a static
// target, and the send loop that streams the body in pieces of up to 1024
// bytes, one per write notification.

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "document/ostrelin_doc.h"
#include "http/connection_timeouts.h"
#include "http/http_date.h"
#include "http/request.h"
#include "http/request_socket.h"
#include "platform/event_loop.h"
#include "platform/file_system.h"
#include "res/strings.h"

namespace {
constexpr std::string_view kCrLf = "\r\n";
}

// The buffer grows in whole kilobytes and always leaves room after the new
// data, so that the first append gives the 1024 bytes that refills rely on.
void CRequestSocket::EnsureRoom(size_t n)
{
    size_t needed = static_cast<size_t>(m_nOutLen) + n;
    if (needed > m_ioBuf.size())
        m_ioBuf.resize(static_cast<size_t>(m_nOutLen) + (n / 1024 + 1) * 1024);
}

void CRequestSocket::AppendOut(std::string_view text)
{
    EnsureRoom(text.size());
    if (!text.empty())
        std::memcpy(m_ioBuf.data() + m_nOutLen, text.data(), text.size());
    m_nOutLen += static_cast<int>(text.size());
}

void CRequestSocket::AppendOutRes(unsigned id)
{
    AppendOut(res::LoadString(id));
}

void CRequestSocket::PutStatusLine(std::string_view statusText)
{
    AppendOut("HTTP/1.0 ");
    AppendOut(statusText);
    AppendOut(kCrLf);
    std::string_view server = res::LoadString(IDS_SERVER_SOFTWARE);
    if (!server.empty())
        PutHeader("Server", server);
    PutHeader("Date", CurrentHttpDate());
}

void CRequestSocket::PutStatus(int code)
{
    m_pRequest->m_nStatus = code;
    PutStatusLine(res::LoadString(static_cast<unsigned>(code)));
}

void CRequestSocket::PutErrorResponse(int code)
{
    PutStatus(code);
    AppendOut("Content-type: text/plain\r\n\r\n");
    AppendOutRes(static_cast<unsigned>(code));
    AppendOut(kCrLf);
}

void CRequestSocket::PutHeader(std::string_view name, std::string_view value)
{
    EnsureRoom(name.size() + value.size() + 4);
    AppendOut(name);
    AppendOut(": ");
    AppendOut(value);
    AppendOut(kCrLf);
}

void CRequestSocket::PutHeaderNum(std::string_view name, long long value)
{
    char digits[24];
    int n = std::snprintf(digits, sizeof digits, "%lld", value);
    PutHeader(name, std::string_view(digits, static_cast<size_t>(n)));
}

// A conditional GET whose copy is still current gets "304 Not Modified" and
// no body. A date that cannot be read never fails the request.
bool CRequestSocket::AnswerNotModified(time_t lastWrite)
{
    std::string since = m_pRequest->GetHeaderValue("If-Modified-Since");
    if (since.empty())
        return false;
    std::optional<time_t> date = ParseHttpDate(since);
    if (!date || lastWrite > *date)
        return false;
    PutStatus(304);
    AppendOut(kCrLf);
    CloseBodySource();
    return true;
}

bool CRequestSocket::ComposeHead()
{
    CRequest& request = *m_pRequest;
    if (request.m_dwFileAttr & FILE_ATTRIBUTE_HIDDEN) {
        PutErrorResponse(403);
        return false;
    }
    if (request.m_dwFileAttr & FILE_ATTRIBUTE_DIRECTORY) {
        if (!m_pServerDoc->m_bAllowListing) {
            PutErrorResponse(403);
            return false;
        }
        PutStatus(200);
        AppendOut(kCrLf);
        return true;
    }

    uint64_t size = 0;
    time_t lastWrite = 0;
    m_hBodySource = OpenForSequentialRead(request.m_strFilePath, &size, &lastWrite);
    if (m_hBodySource < 0) {
        PutErrorResponse(503);
        return false;
    }
    if (AnswerNotModified(lastWrite))
        return false;

    m_nSourceRemaining = static_cast<int64_t>(size);
    PutStatus(200);
    PutContentType();
    PutHeaderNum("Content-length", static_cast<long long>(size));
    PutHeader("Last-Modified", FormatHttpDate(lastWrite));
    AppendOut(kCrLf);
    return true;
}

// Reads the next piece of the body. A file whose last byte has been read is
// closed at once, so that the end of the body costs no further read.
ssize_t CRequestSocket::ReadBodySource(char* buf, size_t room)
{
    if (m_nSourceRemaining >= 0 && static_cast<uint64_t>(m_nSourceRemaining) < room)
        room = static_cast<size_t>(m_nSourceRemaining);
    ssize_t n = room == 0 ? 0 : read(m_hBodySource, buf, room);
    if (n > 0 && m_nSourceRemaining >= 0) {
        m_nSourceRemaining -= n;
        if (m_nSourceRemaining == 0)
            CloseBodySource();
    }
    return n;
}

void CRequestSocket::StartBody()
{
    if (m_hBodySource >= 0) {
        size_t room = m_ioBuf.size() - static_cast<size_t>(m_nOutLen);
        if (room == 0)
            return;
        ssize_t n = ReadBodySource(m_ioBuf.data() + m_nOutLen, room);
        if (n > 0)
            m_nOutLen += static_cast<int>(n);
        else if (n == 0)
            CloseBodySource();
        return;
    }
    ListFolder();
}

void CRequestSocket::OnSend(int)
{
    if (m_nOutLen == 0 && m_nSourceRemaining > 0 && !m_bNoSendFile) {
        SendFilePiece();
        return;
    }

    // More of a file follows at once: let the system fill whole segments. A
    // program's output may pause, so its pieces are pushed as they come.
    bool more = m_hBodySource >= 0 && m_nSourceRemaining > 0;
    int sent = Send(m_ioBuf.data(), m_nOutLen, more);
    if (sent == SOCKET_ERROR) {
        if (WSAGetLastError() == WSAEWOULDBLOCK)
            AsyncSelect(WriteEvents());
        else
            EndConnection();
        return;
    }
    if (sent > 0)
        m_nLastSendMs = LoopNowMs();
    if (sent < m_nOutLen) {
        std::memmove(m_ioBuf.data(), m_ioBuf.data() + sent, static_cast<size_t>(m_nOutLen - sent));
        m_nOutLen -= sent;
        AsyncSelect(WriteEvents());
        return;
    }

    m_nOutLen = 0;
    // The rest of a file goes straight from the file, a piece per
    // notification; a program's output passes through the buffer.
    if (m_hBodySource >= 0 && !(m_nSourceRemaining > 0 && !m_bNoSendFile)) {
        ssize_t n = ReadBodySource(m_ioBuf.data(), kIoBufferSize);
        if (n > 0) {
            m_nOutLen = static_cast<int>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            WaitForBodySource(); // a program that has not written its next piece
            return;
        } else {
            CloseBodySource(); // end of the body, or a failed read
        }
    }
    if (m_hBodySource >= 0 || m_nOutLen > 0)
        AsyncSelect(WriteEvents());
    else
        EndConnection();
}

// One piece of a file body, of at most 1024 bytes, handed from the file to
// the socket without passing through the buffer. The socket is corked while
// pieces follow, so that they leave in full segments, and uncorked with the
// last. A file system that cannot send this way falls back to the buffer.
void CRequestSocket::SendFilePiece()
{
    size_t count = static_cast<size_t>(std::min<int64_t>(m_nSourceRemaining, kIoBufferSize));
    bool last = static_cast<int64_t>(count) == m_nSourceRemaining;
    if (!last && !m_bCorked)
        m_bCorked = Cork(true);
    int sent = SendFile(m_hBodySource, count);
    if (sent == SOCKET_ERROR) {
        int error = errno;
        if (WSAGetLastError() == WSAEWOULDBLOCK) {
            AsyncSelect(WriteEvents());
        } else if (error == EINVAL || error == ENOSYS) {
            m_bNoSendFile = true;
            AsyncSelect(WriteEvents());
        } else {
            EndConnection();
        }
        return;
    }
    if (sent == 0) { // the file has become shorter than its length said
        CloseBodySource();
        EndConnection();
        return;
    }
    m_nLastSendMs = LoopNowMs();
    m_nSourceRemaining -= sent;
    if (m_nSourceRemaining > 0) {
        AsyncSelect(WriteEvents());
        return;
    }
    CloseBodySource();
    if (m_bCorked)
        m_bCorked = !Cork(false);
    EndConnection();
}

void CRequestSocket::WaitForBodySource()
{
    if (!m_pSourceWatcher) {
        m_pSourceWatcher = new uv_poll_t;
        if (uv_poll_init(GetLoop(), m_pSourceWatcher, m_hBodySource) != 0) {
            delete m_pSourceWatcher;
            m_pSourceWatcher = nullptr;
            CloseBodySource();
            EndConnection();
            return;
        }
        m_pSourceWatcher->data = this;
    }
    // A peer that has shut down its side stays registered for nothing: its
    // close has been seen, and the next send tells whether it has gone.
    AsyncSelect(m_bPeerShutDown ? 0L : static_cast<long>(FD_CLOSE));
    uv_poll_start(m_pSourceWatcher, UV_READABLE, SourceReadable);
}

void CRequestSocket::SourceReadable(uv_poll_t* handle, int, int)
{
    auto* self = static_cast<CRequestSocket*>(handle->data);
    if (!self)
        return;
    uv_poll_stop(handle);
    self->AsyncSelect(self->WriteEvents());
}

void CRequestSocket::CloseBodySource()
{
    if (m_pSourceWatcher) {
        m_pSourceWatcher->data = nullptr;
        uv_close(reinterpret_cast<uv_handle_t*>(m_pSourceWatcher),
            [](uv_handle_t* h) { delete reinterpret_cast<uv_poll_t*>(h); });
        m_pSourceWatcher = nullptr;
    }
    if (m_hBodySource >= 0) {
        ::close(m_hBodySource);
        m_hBodySource = -1;
    }
    m_nSourceRemaining = -1;
}
