// Request intake: reception phases, line assembly, request-line and header
// parsing, the body, dispatch by method, and the connection's teardown.

#include "http/request_socket.h"

#include <cassert>
#include <cerrno>
#include <climits>
#include <sys/socket.h>

#include "document/ostrelin_doc.h"
#include "http/connection_timeouts.h"
#include "http/request.h"
#include "platform/text.h"

namespace {
long g_nLiveConnections = 0;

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

CRequestSocket::CRequestSocket(COstrelinDoc* pDoc)
    : m_ioBuf(kIoBufferSize)
    , m_pServerDoc(pDoc)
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
    if (m_pCgiRun)
        StopCgi();
    CloseBodySource();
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
        int n = Receive(scrap, sizeof scrap);
        if (n == 0)
            OnClose(0);
        return;
    }

    int n = Receive(m_ioBuf.data(), static_cast<int>(m_ioBuf.size()));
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
        CollectBody(n, 0);
    } else if (!ReadIntoHead(n)) {
        return; // refused; the answer is on its way
    }

    if (m_nPhase != PHASE_COMPLETE)
        return;
    m_ioBuf.clear();
    m_ioBuf.shrink_to_fit();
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
    CollectBody(count, pos);
    return true;
}

bool CRequestSocket::TakeLine(const char* buf, int count, int& pos)
{
    while (pos < count) {
        char c = buf[pos++];
        if (c == '\n')
            return true;
        if (c != '\r')
            m_strPartLine += c;
    }
    return false;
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

void CRequestSocket::CollectBody(int count, int pos)
{
    CRequest& request = *m_pRequest;
    if (pos < count)
        request.m_body.append(m_ioBuf.data() + pos, static_cast<size_t>(count - pos));
    int32_t wanted = request.m_nContentLength < 0 ? 0 : request.m_nContentLength;
    if (request.m_body.size() >= static_cast<size_t>(wanted)) {
        request.m_body.resize(static_cast<size_t>(wanted));
        m_nPhase = PHASE_COMPLETE;
    }
}

// Answers a request that broke a bound (or holds a NUL byte): the error goes
// out, the rest of the request is not read, and the connection closes.
void CRequestSocket::RefuseRequest(int code)
{
    m_nPhase = PHASE_COMPLETE;
    m_strPartLine.clear();
    m_strPartLine.shrink_to_fit();
    m_ioBuf.clear();
    m_ioBuf.shrink_to_fit();
    unsigned port = 0;
    GetPeerName(m_pRequest->m_strPeerAddr, port);
    PutErrorResponse(code);
    m_pServerDoc->ReportHit(m_pRequest);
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
        request.m_nCgiKind = CGI_RUN;
        MapUrl();
        if (request.m_nStatus == 0)
            cgiStarted = StartCgi();
    } else {
        PutErrorResponse(501);
    }

    m_pServerDoc->ReportHit(m_pRequest);
    return cgiStarted;
}
