// The output side of a connection: the output buffer and its growth rule,
// status and header lines, plain-text error responses, the head of a static
// target, and the send loop that streams the body in pieces of up to 1024
// bytes, one per write notification (a small file goes whole with its head).

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "http/byte_range.h"
#include "http/connection_timeouts.h"
#include "http/http_date.h"
#include "site/request.h"
#include "http/request_socket.h"
#include "http/small_file_cache.h"
#include "http/served_site.h"
#include "platform/event_loop.h"
#include "platform/file_system.h"
#include "platform/text.h"
#include "res/strings.h"
#include "site/site_settings.h"

namespace {
constexpr std::string_view kCrLf = "\r\n";

// The date of a file's last change as its head writes it. The same file is
// asked for again and again, so the last one is kept. Loop thread only.
const std::string& LastModifiedText(time_t lastWrite)
{
    static time_t s_at = -1;
    static std::string s_text;
    if (lastWrite != s_at || s_text.empty()) {
        s_text = FormatHttpDate(lastWrite);
        s_at = lastWrite;
    }
    return s_text;
}
} // namespace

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
    PutErrorBody(code);
}

// The plain-text end of an error answer: its type, the empty line, and the
// status text as the body. A HEAD request gets the head only, as it does
// for every answer but a program's.
void CRequestSocket::PutErrorBody(int code)
{
    AppendOut("Content-type: text/plain\r\n\r\n");
    if (EqualsNoCase(m_pRequest->m_strMethod, "HEAD"))
        return;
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
    char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    PutHeader(name, std::string_view(digits, static_cast<size_t>(end - digits)));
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
        if (!m_pSite->SiteSettings().bAllowListing) {
            PutErrorResponse(403);
            return false;
        }
        PutStatus(200);
        AppendOut(kCrLf);
        return true;
    }

    uint64_t size = 0;
    time_t lastWrite = 0;
    if (!OpenFileBody(request.m_strFilePath, size, lastWrite)) {
        PutErrorResponse(503);
        return false;
    }
    if (AnswerNotModified(lastWrite))
        return false;

    CByteRange range = RequestedRange(size, lastWrite);
    if (range.m_kind == CByteRange::Unsatisfiable) {
        CloseBodySource();
        PutStatus(416);
        PutHeader("Content-Range", "bytes */" + std::to_string(size));
        PutErrorBody(416);
        return false;
    }
    if (range.m_kind == CByteRange::Part) {
        if (!m_bodySource.Seek(range.m_nFirst, range.Length())) {
            CloseBodySource();
            PutErrorResponse(503);
            return false;
        }
        PutStatus(206);
        PutContentType();
        PutHeader("Content-Range", "bytes " + std::to_string(range.m_nFirst) + "-" + std::to_string(range.m_nLast) + "/" + std::to_string(size));
        PutHeaderNum("Content-length", static_cast<long long>(range.Length()));
        PutHeader("Last-Modified", LastModifiedText(lastWrite));
        PutHeader("Accept-Ranges", "bytes");
        AppendOut(kCrLf);
        return true;
    }

    PutStatus(200);
    PutContentType();
    PutHeaderNum("Content-length", static_cast<long long>(size));
    PutHeader("Last-Modified", LastModifiedText(lastWrite));
    AppendOut(kCrLf);
    return true;
}

// The file's bytes as the body source: a small one's from memory while it is
// unchanged, any other from the open file.
bool CRequestSocket::OpenFileBody(const std::string& path, uint64_t& size, time_t& lastWrite)
{
    if (std::shared_ptr<const CSmallFile> file = SmallFiles().Find(path)) {
        size = file->status.nSize;
        lastWrite = file->status.timeLastWrite;
        m_bodySource.OpenBytes(std::shared_ptr<const std::string>(file, &file->bytes));
        return true;
    }
    int fd = OpenForSequentialRead(path, &size, &lastWrite);
    if (fd < 0)
        return false;
    m_bodySource.OpenFile(fd, size);
    return true;
}

// The part of the file the request asks for, checked against its size at
// open. An If-Range date that is not the file's own asks for the whole file,
// since the client's part may belong to an older copy.
CByteRange CRequestSocket::RequestedRange(uint64_t size, time_t lastWrite) const
{
    if (!g_bByteRanges)
        return {};
    std::string header = m_pRequest->GetHeaderValue("Range");
    if (header.empty())
        return {};
    CByteRange range = ParseByteRange(header, size);
    if (range.m_kind != CByteRange::Whole && !IfRangeHolds(m_pRequest->GetHeaderValue("If-Range"), lastWrite))
        return {};
    return range;
}

void CRequestSocket::StartBody()
{
    if (!m_bodySource.IsOpen()) {
        ListFolder();
        return;
    }
    // A copy kept in memory goes out from where it is, with the head; of an
    // empty file the head is all.
    if (m_bodySource.Kind() == BodyKind::FileInMemory) {
        if (m_bodySource.Remaining() == 0)
            m_bodySource.Close();
        return;
    }
    // A small file goes out whole with its head, in one send: handing its
    // last piece to the socket from the file would cost a call more than the
    // copy saves.
    if (m_bodySource.IsFile() && m_bodySource.Remaining() <= kSmallBody)
        EnsureRoom(static_cast<size_t>(m_bodySource.Remaining()));
    size_t room = m_ioBuf.size() - static_cast<size_t>(m_nOutLen);
    if (room == 0)
        return;
    ssize_t n = m_bodySource.Read(m_ioBuf.data() + m_nOutLen, room);
    if (n > 0)
        m_nOutLen += static_cast<int>(n);
    else if (n == 0)
        m_bodySource.Close();
}

// One write notification: the pending bytes of the buffer go out; when none
// are pending, the next piece comes from the body source, by its kind.
void CRequestSocket::OnSend(int)
{
    if (m_nOutLen == 0) {
        switch (m_bodySource.Kind()) {
        case BodyKind::None:
            EndConnection();
            return;
        case BodyKind::FileBySendFile:
            SendFilePiece();
            return;
        case BodyKind::FileInMemory:
            break; // sent from its copy, after the buffer's bytes
        case BodyKind::FileThroughBuffer:
        case BodyKind::Pipe:
            if (!RefillBuffer())
                return;
            break;
        }
    }
    SendBuffer();
}

// An answer made ready outside a pass of the readiness set (a program's, when
// its outcome comes back from the helpers) is sent at once: a connection
// that has sent nothing yet is nearly always writable, and finding that out
// through the set would cost a change of it and a pass of the loop. A send
// that cannot go out now registers for it.
void CRequestSocket::SendReadyAnswer()
{
    OnSend(0);
}

// Sends the pending bytes of the buffer, and after them, in the same call,
// the rest of a body kept in memory; unsent bytes of the buffer move to its
// start.
void CRequestSocket::SendBuffer()
{
    // More of a file follows at once: let the system fill whole segments. A
    // program's output may pause, so its pieces are pushed as they come. The
    // last piece of an answer is held as well: the end of the connection
    // follows at once and sends it in the same segment as its close.
    bool more = m_bodySource.IsFile() || !m_bodySource.IsOpen();
    std::string_view pending(m_ioBuf.data(), static_cast<size_t>(m_nOutLen));
    std::string_view kept = m_bodySource.Bytes();
    CSocketResult result = kept.empty() ? Send(pending.data(), m_nOutLen, more) : SendTwo(pending, kept, more);
    if (!result) {
        if (result.WouldBlock())
            AsyncSelect(WriteEvents());
        else
            EndConnection();
        return;
    }
    int sent = result.Value();
    if (sent > 0)
        m_watch.nLastSendMs = LoopNowMs();
    if (sent < m_nOutLen) {
        std::memmove(m_ioBuf.data(), m_ioBuf.data() + sent, static_cast<size_t>(m_nOutLen - sent));
        m_nOutLen -= sent;
        AsyncSelect(WriteEvents());
        return;
    }
    if (!kept.empty())
        m_bodySource.Consumed(static_cast<size_t>(sent - m_nOutLen));
    m_nOutLen = 0;
    if (m_bodySource.IsOpen())
        AsyncSelect(WriteEvents());
    else
        EndConnection();
}

// Reads the next piece of a body that passes through the buffer into its
// start. False when there is nothing to send now: the program has not
// written its next piece yet, or the body has ended and so has the
// connection.
bool CRequestSocket::RefillBuffer()
{
    ssize_t n = m_bodySource.Read(m_ioBuf.data(), kIoBufferSize);
    if (n > 0) {
        m_nOutLen = static_cast<int>(n);
        return true;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        WaitForBodySource();
        return false;
    }
    m_bodySource.Close(); // the end of the body, or a failed read
    EndConnection();
    return false;
}

// One piece of a file body, of at most 1024 bytes, handed from the file to
// the socket without passing through the buffer. The socket is corked while
// pieces follow, so that they leave in full segments; the end of the
// connection, right after the last, sends what it holds. A file system that
// cannot send this way falls back to the buffer.
void CRequestSocket::SendFilePiece()
{
    size_t count = static_cast<size_t>(std::min<uint64_t>(m_bodySource.Remaining(), kIoBufferSize));
    bool last = count == m_bodySource.Remaining();
    if (!last && !m_bCorked)
        m_bCorked = static_cast<bool>(Cork(true));
    CSocketResult result = SendFile(m_bodySource.Fd(), count);
    if (!result) {
        if (result.WouldBlock()) {
            AsyncSelect(WriteEvents());
        } else if (result.Errno() == EINVAL || result.Errno() == ENOSYS) {
            m_bodySource.FallBackToBuffer();
            AsyncSelect(WriteEvents());
        } else {
            EndConnection();
        }
        return;
    }
    int sent = result.Value();
    if (sent == 0) { // the file has become shorter than its length said
        m_bodySource.Close();
        EndConnection();
        return;
    }
    m_watch.nLastSendMs = LoopNowMs();
    m_bodySource.Consumed(static_cast<size_t>(sent));
    if (m_bodySource.IsOpen()) {
        AsyncSelect(WriteEvents());
        return;
    }
    // The end of the connection sends what the cork holds, with its close.
    EndConnection();
}

void CRequestSocket::WaitForBodySource()
{
    if (!m_bodySource.WaitReadable(SourceReadable, this)) {
        m_bodySource.Close();
        EndConnection();
        return;
    }
    // A peer that has shut down its side is watched for its loss only (a
    // reset): its close has been seen already. One that goes without a reset
    // cannot be told from one that waits; the send-stall limit ends it.
    AsyncSelect(m_bPeerShutDown ? static_cast<long>(FD_HANGUP) : static_cast<long>(FD_CLOSE));
}

void CRequestSocket::SourceReadable(void* context)
{
    auto* self = static_cast<CRequestSocket*>(context);
    self->AsyncSelect(self->WriteEvents());
}
