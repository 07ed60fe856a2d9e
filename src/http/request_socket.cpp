// Request intake: reception phases, line assembly, request-line and header
// parsing, the body, dispatch by method, and the connection's teardown.

#include "http/request_socket.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/socket.h>

#include "content/listing_worker.h"
#include "http/connection_timeouts.h"
#include "http/served_site.h"
#include "site/request.h"
#include "platform/file_system.h"
#include "platform/text.h"

namespace {
long g_nLiveConnections = 0;
size_t g_nBodiesInMemory = 0;

// Leading decimal number with optional white space and sign, as atoi reads it,
// saturating instead of overflowing.
int32_t LeadingNumber(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' || text[i] == '\v' || text[i] == '\f'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        value = value * 10 + (text[i++] - '0');
        if (value > INT32_MAX)
            return negative ? INT32_MIN : INT32_MAX;
    }
    return static_cast<int32_t>(negative ? -value : value);
}

std::string_view TrimLeft(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    return text.substr(i);
}

std::string_view TrimRight(std::string_view text)
{
    size_t n = text.size();
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t'))
        --n;
    return text.substr(0, n);
}

} // namespace

CRequestSocket::CRequestSocket(CServedSite* pSite)
    : m_ioBuf(kIoBufferSize)
    , m_pSite(pSite)
{
    ++g_nLiveConnections;
    WatchConnection(this);
}

CRequestSocket::~CRequestSocket()
{
    UnwatchConnection(this);
    --g_nLiveConnections;
}

long CRequestSocket::LiveCount()
{
    return g_nLiveConnections;
}

size_t CRequestSocket::BodiesInMemory()
{
    return g_nBodiesInMemory;
}

int CRequestSocket::DecRef()
{
    assert(m_nRefCount > 0);
    int count = --m_nRefCount;
    if (count == 0) {
        Teardown();
        delete this;
    }
    return count;
}

void CRequestSocket::Teardown()
{
    assert(!m_bCgiWaiting && "a connection in line holds a reference");
    if (m_pCgiRun)
        StopCgi();
    CancelListing(m_pListing);
    m_pListing = nullptr;
    CloseBodySource();
    ReleaseBodyStore();
    if (m_pRequest) {
        m_pRequest->m_bFinished = true;
        m_pRequest->DecRef();
        m_pRequest = nullptr;
    }
    Close();
}

void CRequestSocket::EndConnection()
{
    if (Handle() >= 0) {
        DrainReceived();
        // The last reference closes the socket at once, which ends both
        // directions as a shutdown would: a program being started keeps only
        // its standard handles, so nothing else holds the socket open. One
        // that outlives this call (a program's pending answer holds a
        // reference) is shut down now, so that its client sees the end.
        if (m_nRefCount > 1)
            ShutDown(2);
    }
    m_bClosing = true;
    DecRef();
}

// Bytes the client sent after its request (a CR LF after a POST body) would
// make the kernel answer the close with a reset, which can destroy the end of
// the answer before the client has read it. Read them away first.
void CRequestSocket::DrainReceived()
{
    char scrap[4096];
    for (int round = 0; round < 16; ++round) {
        ssize_t n = recv(Handle(), scrap, sizeof scrap, MSG_DONTWAIT);
        if (n <= 0)
            break;
    }
}

void CRequestSocket::OnClose(int errorCode)
{
    // A client may shut down its sending side once its request is out and
    // still read the answer (as "nc -N" does). While the answer is being sent
    // that close is not the end: a client that has really gone makes the
    // next send fail. While a program works, nothing is being sent, and the
    // close is the only sign of a client that has left.
    if (errorCode == 0 && (SelectedEvents() & FD_WRITE)) {
        m_bPeerShutDown = true;
        AsyncSelect(WriteEvents());
        return;
    }
    // A listing being built is an answer on its way: it is sent when ready,
    // and a client that has really gone makes that send fail.
    if (errorCode == 0 && m_pListing) {
        m_bPeerShutDown = true;
        AsyncSelect(0);
        return;
    }
    m_bClosing = true;
    // A program still working for a client that has gone is stopped now; its
    // pending answer would otherwise keep the connection alive.
    StopCgi();
    DecRef();
}

void CRequestSocket::OnReceive(int)
{
    if (!m_pRequest)
        m_pRequest = new CRequest;

    if (m_nPhase == PHASE_COMPLETE) {
        // A request is dispatched once; whatever follows it is read away.
        char scrap[1024];
        int n = Receive(scrap, sizeof scrap).Value();
        if (n == 0)
            OnClose(0);
        return;
    }

    int n = Receive(m_ioBuf.data(), static_cast<int>(m_ioBuf.size())).Value();
    if (n < 0)
        return;
    if (n == 0) {
        OnClose(0); // the peer has gone before its request was complete
        return;
    }
    // The idle limit counts from the last bytes received, not from the
    // connection's opening: a slow upload that keeps coming is not idle.
    m_nLastReceiveMs = LoopNowMs();

    ProcessReceived(n);
}

void CRequestSocket::ProcessReceived(int n)
{
    if (m_nPhase == PHASE_BODY) {
        if (!CollectBody(n, 0))
            return; // refused; the answer is on its way
    } else if (!ReadIntoHead(n)) {
        return; // refused; the answer is on its way
    }

    if (m_nPhase != PHASE_COMPLETE)
        return;
    // The answer is composed in the same buffer: its room is kept, so that
    // the head and the first piece of the body cost no second allocation.
    m_ioBuf.clear();
    if (DispatchRequest()) {
        // The program answers later; until then only the peer's close matters.
        AsyncSelect(FD_CLOSE);
        return;
    }
    AsyncSelect(WriteEvents());
}

// Assembles and interprets head lines from the n bytes just read. False when
// the request was refused for breaking a bound.
bool CRequestSocket::ReadIntoHead(int count)
{
    int pos = 0;
    while (m_nPhase == PHASE_REQUEST_LINE || m_nPhase == PHASE_HEADERS) {
        int start = pos;
        bool complete = TakeLine(m_ioBuf.data(), count, pos);
        m_nHeadBytes += static_cast<size_t>(pos - start);
        if (m_nHeadBytes > kMaxHeadBytes) {
            RefuseRequest(400);
            return false;
        }
        if (!complete)
            return true;
        if (m_strPartLine.empty()) {
            m_nPhase = PHASE_BODY;
            break;
        }
        if (m_strPartLine.find('\0') != std::string::npos || ++m_nHeaderLines > kMaxHeaderLines + 1) {
            RefuseRequest(400);
            return false;
        }
        ParseLine();
    }

    if (!FindContentLength()) {
        m_nPhase = PHASE_COMPLETE;
        return true;
    }
    if (m_pRequest->m_nContentLength > kMaxContentLength) {
        RefuseRequest(413);
        return false;
    }
    if (!BodyIsWanted()) {
        // Answered from the head alone, exactly as after the body, which
        // would only have been thrown away.
        m_nPhase = PHASE_COMPLETE;
        return true;
    }
    if (!StartBodyStore()) {
        RefuseRequest(503);
        return false;
    }
    m_nBodyStartMs = LoopNowMs();
    return CollectBody(count, pos);
}

// Only a program that is going to run reads a body: every other answer (501
// for a method that takes none, the mapping's 400 or 404, a hidden program's
// 403, a library's 501) is known from the head. Those are given before the
// body is read, so that no client can make the server hold a body for them.
bool CRequestSocket::BodyIsWanted()
{
    CRequest& request = *m_pRequest;
    if (request.m_nContentLength <= 0 || !EqualsNoCase(request.m_strMethod, "POST"))
        return false;
    request.m_nCgiKind = CGI_RUN;
    if (MapTarget() != 0 || request.m_nCgiKind != CGI_PROGRAM)
        return false;
    bool hidden = request.m_dwFileAttr != INVALID_FILE_ATTRIBUTES && (request.m_dwFileAttr & FILE_ATTRIBUTE_HIDDEN);
    return !hidden;
}

// A small body is kept in memory, with room for all of it at once; a large
// one, or any while the bodies held by all connections fill their share,
// goes to an unlinked temporary file, which the program later reads as its
// standard input.
bool CRequestSocket::StartBodyStore()
{
    CRequest& request = *m_pRequest;
    auto length = static_cast<size_t>(request.m_nContentLength);
    if (length <= kBodyInMemory && g_nBodiesInMemory + length <= kBodiesInMemory) {
        request.m_body.reserve(length);
        m_nBodyCounted = length;
        g_nBodiesInMemory += length;
        return true;
    }
    request.m_hBodyFile = OpenUnlinkedTempFile();
    return request.m_hBodyFile >= 0;
}

bool CRequestSocket::StoreBody(const char* data, size_t n)
{
    CRequest& request = *m_pRequest;
    if (request.m_hBodyFile >= 0 && !WriteAll(request.m_hBodyFile, std::string_view(data, n)))
        return false;
    if (request.m_hBodyFile < 0)
        request.m_body.append(data, n);
    m_nBodyBytes += n;
    return true;
}

// Once the connection goes, its body is no longer needed by anyone: the
// request record may stay in the hit queue a while, its body need not.
void CRequestSocket::ReleaseBodyStore()
{
    g_nBodiesInMemory -= m_nBodyCounted;
    m_nBodyCounted = 0;
    if (m_pRequest)
        m_pRequest->ReleaseBody();
}

// The bytes up to the next LF join the line, every CR left out; they are
// found and appended a run at a time.
bool CRequestSocket::TakeLine(const char* buf, int count, int& pos)
{
    const char* end = buf + count;
    const char* from = buf + pos;
    auto* lf = static_cast<const char*>(std::memchr(from, '\n', static_cast<size_t>(end - from)));
    const char* stop = lf ? lf : end;
    while (from < stop) {
        auto* cr = static_cast<const char*>(std::memchr(from, '\r', static_cast<size_t>(stop - from)));
        const char* runEnd = cr ? cr : stop;
        m_strPartLine.append(from, static_cast<size_t>(runEnd - from));
        from = cr ? cr + 1 : stop;
    }
    pos = static_cast<int>((lf ? lf + 1 : end) - buf);
    return lf != nullptr;
}

void CRequestSocket::ParseLine()
{
    std::string_view line(m_strPartLine);
    CRequest& request = *m_pRequest;
    if (m_nPhase == PHASE_REQUEST_LINE) {
        size_t space = line.find(' ');
        if (space != std::string_view::npos) {
            request.m_strMethod = line.substr(0, space);
            std::string_view rest = TrimLeft(line.substr(space + 1));
            size_t second = rest.find(' ');
            std::string url;
            if (second == std::string_view::npos) {
                url = TrimRight(rest);
            } else {
                url = rest.substr(0, second);
                request.m_strVersion = TrimLeft(rest.substr(second + 1));
            }
            size_t query = url.find('?');
            if (query != std::string::npos) {
                request.m_strQuery = url.substr(query + 1);
                url.resize(query);
                request.m_nCgiKind = CGI_RUN;
            }
            request.m_strUrl = UnescapeUrl(url, false);
        }
        m_nPhase = PHASE_HEADERS;
    } else {
        size_t colon = line.find(':');
        if (colon != std::string_view::npos)
            request.m_mapHeaders[ToLower(line.substr(0, colon))] = TrimLeft(line.substr(colon + 1));
    }
    m_strPartLine.clear();
}

bool CRequestSocket::FindContentLength()
{
    std::string value = m_pRequest->GetHeaderValue("Content-Length");
    if (value.empty())
        return false;
    m_pRequest->m_nContentLength = LeadingNumber(value);
    return true;
}

// Bytes past the announced length are dropped.
bool CRequestSocket::CollectBody(int count, int pos)
{
    auto wanted = static_cast<size_t>(std::max<int32_t>(m_pRequest->m_nContentLength, 0));
    size_t n = std::min(static_cast<size_t>(std::max(count - pos, 0)), wanted - m_nBodyBytes);
    if (n > 0 && !StoreBody(m_ioBuf.data() + pos, n)) {
        RefuseRequest(503); // no room left for it on the disk
        return false;
    }
    if (m_nBodyBytes >= wanted)
        m_nPhase = PHASE_COMPLETE;
    return true;
}

// Answers a request that broke a bound (or holds a NUL byte): the error goes
// out, the rest of the request is not read, and the connection closes.
void CRequestSocket::RefuseRequest(int code)
{
    m_nPhase = PHASE_COMPLETE;
    m_strPartLine.clear();
    m_strPartLine.shrink_to_fit();
    m_ioBuf.clear();
    unsigned port = 0;
    GetPeerName(m_pRequest->m_strPeerAddr, port);
    PutErrorResponse(code);
    m_pSite->ReportHit(m_pRequest);
    AsyncSelect(WriteEvents());
}

bool CRequestSocket::DispatchRequest()
{
    CRequest& request = *m_pRequest;
    unsigned port = 0;
    GetPeerName(request.m_strPeerAddr, port);

    bool cgiStarted = false;
    const std::string& method = request.m_strMethod;
    bool isGet = EqualsNoCase(method, "GET");
    bool isHead = !isGet && EqualsNoCase(method, "HEAD");
    if ((isGet || isHead) && request.m_nContentLength == 0) {
        MapUrl();
        if (request.m_nStatus == 0) {
            if (request.m_nCgiKind != CGI_NONE) {
                cgiStarted = StartCgi();
            } else if (ComposeHead()) {
                if (isGet)
                    StartBody();
                else
                    CloseBodySource();
            }
        }
    } else if (EqualsNoCase(method, "POST") && request.m_nContentLength > 0) {
        if (!m_bMapped)
            request.m_nCgiKind = CGI_RUN;
        MapUrl();
        if (request.m_nStatus == 0)
            cgiStarted = StartCgi();
    } else {
        PutErrorResponse(501);
    }

    m_pSite->ReportHit(m_pRequest);
    return cgiStarted || m_pListing;
}
