// The connection's reception (the bytes go to its request parser), dispatch
// by method, and its teardown.

#include "http/request_socket.h"

#include <cassert>
#include <cerrno>
#include <sys/socket.h>

#include "content/listing_worker.h"
#include "http/connection_timeouts.h"
#include "http/served_site.h"
#include "site/request.h"
#include "platform/file_system.h"
#include "platform/text.h"

namespace {
long g_nLiveConnections = 0;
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
    m_intake.ReleaseBody(m_pRequest);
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
        // The shutdown sends the end of the answer, which the system may
        // still hold back (the last piece goes out with the closing segment),
        // before anything the client sends later can turn the close into a
        // reset that would take that end with it.
        ShutDown(2);
        DrainReceived();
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
    // and a client that has really gone makes that send fail. A request
    // whose folder's names are still being read has not been dispatched
    // yet: it is, once they are there, even for a client that left with a
    // reset, so that it reaches the hit list as every other request does.
    bool awaitingNames = m_pListing && !m_bMapped;
    if ((errorCode == 0 && m_pListing) || awaitingNames) {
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
    if (Phase() == PHASE_COMPLETE) {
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
    m_watch.nLastReceiveMs = LoopNowMs();

    ProcessReceived(std::string_view(m_ioBuf.data(), static_cast<size_t>(n)));
}

void CRequestSocket::ProcessReceived(std::string_view bytes)
{
    if (!m_pRequest)
        m_pRequest = new CRequest;
    bool inHead = Phase() < PHASE_BODY;
    IntakeResult result = m_intake.Feed(*m_pRequest, bytes);
    if (result == IntakeResult::NeedMore) {
        // The body's time limit counts from the end of the head.
        if (inHead && Phase() == PHASE_BODY)
            m_watch.nBodyStartMs = LoopNowMs();
        return;
    }
    // The answer is composed in the same buffer: its room is kept, so that
    // the head and the first piece of the body cost no second allocation.
    m_ioBuf.clear();
    if (result == IntakeResult::Refused) {
        RefuseRequest(m_intake.RefusalStatus());
        return;
    }
    Dispatch();
}

void CRequestSocket::Dispatch()
{
    if (DispatchRequest()) {
        // The program answers later; until then only the peer's close matters.
        AsyncSelect(FD_CLOSE);
        return;
    }
    AsyncSelect(WriteEvents());
}

// Only a program that is going to run reads a body: every other answer (501
// for a method that takes none, the mapping's 400 or 404, a hidden program's
// 403, a library's 501) is known from the head. Those are given before the
// body is read, so that no client can make the server hold a body for them.
bool CRequestSocket::BodyIsWanted()
{
    CRequest& request = *m_pRequest;
    request.m_nCgiKind = CGI_RUN;
    if (MapTarget() != 0 || request.m_nCgiKind != CGI_PROGRAM)
        return false;
    bool hidden = request.m_dwFileAttr != INVALID_FILE_ATTRIBUTES && (request.m_dwFileAttr & FILE_ATTRIBUTE_HIDDEN);
    return !hidden;
}

// Answers a request that broke a bound (or holds a NUL byte): the error goes
// out, the rest of the request is not read, and the connection closes.
void CRequestSocket::RefuseRequest(int code)
{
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
        if (WaitForFolderNames())
            return true; // the hit is reported when it is dispatched again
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
