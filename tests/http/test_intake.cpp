// Request intake as a function over bytes: the connection is fed what a read
// from the socket would have put into its buffer, with no socket at all.

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>
#include <uv.h>

#include "cgi/cgi_run.h"
#include "document/ostrelin_doc.h"
#include "site/request.h"
#include "http/request_socket.h"
#include "platform/event_loop.h"
#include "support/temp_dir.h"

namespace {

struct Parsed {
    std::string method, url, version, query, body;
    std::string bodyFile; // the content of the body's file; "" when it has none
    bool inFile { false };
    std::map<std::string, std::string> headers;
    int status { 0 };
    int cgiKind { 0 };
    int32_t contentLength { 0 };
    bool complete { false };
    std::string output;
};

class IntakeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_site.Write("index.html", "hello");
        m_site.Write("page.html", "page");
        // A program that takes a body and then fails to start (it may not
        // be run), so that no process is left by these tests.
        m_site.Write("cgi-bin/x.exe", "not executable");
        m_site.Write("cgi-bin/.hidden.exe", "hidden");
        m_doc.m_strRootDir = m_site.Path();
    }
    void TearDown() override
    {
        // A failed launch closes its handles on the next passes of the loop.
        for (int i = 0; i < 100 && CCgiRun::LiveCount() > 0; ++i)
            uv_run(GetLoop(), UV_RUN_NOWAIT);
        EXPECT_EQ(CCgiRun::LiveCount(), 0);
        EXPECT_EQ(CRequestSocket::BodiesInMemory(), 0u);
        while (m_doc.ProcessHitQueue()) {
        }
        EXPECT_EQ(CRequest::LiveCount(), 0);
    }

    // Feeds the bytes in reads of the given sizes (the rest in reads of up to
    // 1024 bytes) and reports what the record holds.
    Parsed Feed(const std::string& bytes, std::vector<size_t> pieces = {})
    {
        auto* pSocket = new CRequestSocket(&m_doc);
        pSocket->m_pRequest = new CRequest;
        size_t at = 0;
        size_t piece = 0;
        while (at < bytes.size() && pSocket->m_nPhase != PHASE_COMPLETE) {
            size_t n = piece < pieces.size() ? pieces[piece++] : 1024;
            n = std::min({ n, bytes.size() - at, size_t(1024) });
            std::memcpy(pSocket->m_ioBuf.data(), bytes.data() + at, n);
            pSocket->ProcessReceived(static_cast<int>(n));
            at += n;
        }
        Parsed p;
        const CRequest& r = *pSocket->m_pRequest;
        p = { r.m_strMethod, r.m_strUrl, r.m_strVersion, r.m_strQuery, r.m_body, BodyFile(r), r.m_hBodyFile >= 0,
            r.m_mapHeaders, r.m_nStatus, r.m_nCgiKind, r.m_nContentLength, pSocket->m_nPhase == PHASE_COMPLETE,
            std::string(pSocket->m_ioBuf.data(), static_cast<size_t>(pSocket->m_nOutLen)) };
        pSocket->CloseBodySource();
        pSocket->EndConnection();
        return p;
    }

    static std::string BodyFile(const CRequest& r)
    {
        std::string content;
        char buf[65536];
        ssize_t n;
        for (off_t at = 0; r.m_hBodyFile >= 0 && (n = pread(r.m_hBodyFile, buf, sizeof buf, at)) > 0; at += n)
            content.append(buf, static_cast<size_t>(n));
        return content;
    }

    TempDir m_site;
    COstrelinDoc m_doc;
};

bool SameRecord(const Parsed& a, const Parsed& b)
{
    return a.method == b.method && a.url == b.url && a.version == b.version && a.query == b.query
        && a.body == b.body && a.headers == b.headers && a.complete == b.complete && a.status == b.status;
}

TEST_F(IntakeTest, SplittingARequestAnywhereGivesTheSameRecord)
{
    const std::string request = "POST /cgi-bin/x.exe?a=1 HTTP/1.0\r\nHost: h\r\nContent-Length: 10\r\n"
                                "User-Agent: t\n\r\n0123456789\r\n";
    Parsed whole = Feed(request);
    ASSERT_TRUE(whole.complete);
    EXPECT_EQ(whole.body, "0123456789");
    for (size_t split = 1; split < request.size(); ++split)
        EXPECT_TRUE(SameRecord(whole, Feed(request, { split }))) << "split at " << split;
    EXPECT_TRUE(SameRecord(whole, Feed(request, std::vector<size_t>(request.size(), 1))));
}

TEST_F(IntakeTest, RequestLines)
{
    struct Case {
        const char* line;
        const char* method;
        const char* url;
        const char* version;
        const char* query;
        int kind;
    } cases[] = {
        { "GET /a%20b HTTP/1.0", "GET", "/a b", "HTTP/1.0", "", CGI_NONE },
        { "GET /%41%42%2F%7e%%41+ HTTP/1.0", "GET", "/AB/~%41+", "HTTP/1.0", "", CGI_NONE },
        { "GET /x?y=1 HTTP/1.0", "GET", "/x", "HTTP/1.0", "y=1", CGI_RUN },
        { "GET /x?a%20b?c HTTP/1.0", "GET", "/x", "HTTP/1.0", "a%20b?c", CGI_RUN },
        { "GET    /spaced    HTTP/1.0", "GET", "/spaced", "HTTP/1.0", "", CGI_NONE },
        { "GET /a b HTTP/1.0", "GET", "/a", "b HTTP/1.0", "", CGI_NONE },
        { "GET /x", "GET", "/x", "", "", CGI_NONE },
        { "GET /x   ", "GET", "/x", "", "", CGI_NONE },
        { "get /lower HTTP/1.0", "get", "/lower", "HTTP/1.0", "", CGI_NONE },
        { "NOSPACE", "", "", "", "", CGI_NONE },
    };
    for (const Case& c : cases) {
        Parsed p = Feed(std::string(c.line) + "\r\n\r\n");
        EXPECT_EQ(p.method, c.method) << c.line;
        EXPECT_EQ(p.url, c.url) << c.line;
        EXPECT_EQ(p.version, c.version) << c.line;
        EXPECT_EQ(p.query, c.query) << c.line;
        EXPECT_EQ(p.cgiKind != CGI_NONE, c.kind != CGI_NONE) << c.line;
    }
}

TEST_F(IntakeTest, HeaderLines)
{
    Parsed p = Feed("GET / HTTP/1.0\r\nX-One: first\r\nx-ONE:   second  \r\nno colon here\r\n"
                    "Content-Length : 5\r\n folded: value\r\nEmpty:\r\n\r\n");
    EXPECT_EQ(p.headers["x-one"], "second  ");
    EXPECT_EQ(p.headers.count("no colon here"), 0u);
    EXPECT_EQ(p.headers["content-length "], "5");
    EXPECT_EQ(p.headers[" folded"], "value");
    EXPECT_EQ(p.headers["empty"], "");
    EXPECT_EQ(p.contentLength, 0);
    EXPECT_EQ(p.status, 200) << "a spaced Content-Length does not count; the GET is served";
}

TEST_F(IntakeTest, HeaderLookupIgnoresCase)
{
    CRequest* r = new CRequest;
    r->m_mapHeaders["content-length"] = "12";
    EXPECT_EQ(r->GetHeaderValue("CONTENT-length"), "12");
    EXPECT_EQ(r->GetHeaderValue("Referer"), "");
    r->DecRef();
}

TEST_F(IntakeTest, BodyIsCutAtContentLength)
{
    Parsed p = Feed("POST /cgi-bin/x.exe HTTP/1.0\r\nContent-Length: 10\r\n\r\n0123456789EXTRA", { 40, 3, 4, 100 });
    EXPECT_TRUE(p.complete);
    EXPECT_EQ(p.body, "0123456789");
    EXPECT_FALSE(p.inFile);
    EXPECT_EQ(p.status, 500) << "the program cannot be run";
}

// Where the answer does not depend on the body, it is given as soon as the
// head is in, and the body is never read: the answers are those the request
// would get with its body.
TEST_F(IntakeTest, BodiesThatNoTargetTakesAreNotRead)
{
    struct Case {
        const char* head;
        int status;
    } cases[] = {
        { "POST /page.html HTTP/1.0", 400 },
        { "POST /nothing-here.html HTTP/1.0", 404 },
        { "POST /cgi-bin/.hidden.exe HTTP/1.0", 403 },
        { "POST /../outside HTTP/1.0", 400 },
        { "GET / HTTP/1.0", 501 },
        { "PUT /cgi-bin/x.exe HTTP/1.0", 501 },
    };
    for (const Case& c : cases) {
        Parsed p = Feed(std::string(c.head) + "\r\nContent-Length: 60000000\r\n\r\n" + std::string(5000, 'b'));
        EXPECT_TRUE(p.complete) << c.head;
        EXPECT_EQ(p.status, c.status) << c.head;
        EXPECT_EQ(p.body, "") << c.head;
        EXPECT_FALSE(p.inFile) << c.head;
    }
}

// A body over a mebibyte goes to a file without a name, whole, and nothing of
// it stays in memory.
TEST_F(IntakeTest, LargeBodyGoesToAnUnlinkedFile)
{
    std::string body;
    for (size_t i = 0; i < 3 * kBodyInMemory; ++i)
        body += static_cast<char>((i * 13 + i / 1000) & 0xFF);
    Parsed p = Feed("POST /cgi-bin/x.exe HTTP/1.0\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body + "MORE");
    EXPECT_TRUE(p.complete);
    EXPECT_TRUE(p.inFile);
    EXPECT_EQ(p.body, "");
    EXPECT_TRUE(p.bodyFile == body) << p.bodyFile.size() << " bytes in the file";
    Parsed edge = Feed("POST /cgi-bin/x.exe HTTP/1.0\r\nContent-Length: " + std::to_string(kBodyInMemory) + "\r\n\r\n"
        + std::string(kBodyInMemory, 'e'));
    EXPECT_FALSE(edge.inFile) << "a body of exactly the bound stays in memory";
    EXPECT_EQ(edge.body.size(), kBodyInMemory);
}

// Bodies held in memory by all connections together stay within their bound:
// past it, even small bodies go to files; when the connections go, the
// memory is given back.
TEST_F(IntakeTest, BodiesInMemoryAreBoundedTogether)
{
    const size_t each = kBodyInMemory;
    const size_t count = kBodiesInMemory / each + 8;
    std::vector<CRequestSocket*> sockets;
    size_t inFile = 0;
    for (size_t i = 0; i < count; ++i) {
        auto* pSocket = new CRequestSocket(&m_doc);
        pSocket->m_pRequest = new CRequest;
        std::string head = "POST /cgi-bin/x.exe HTTP/1.0\r\nContent-Length: " + std::to_string(each) + "\r\n\r\nab";
        std::memcpy(pSocket->m_ioBuf.data(), head.data(), head.size());
        pSocket->ProcessReceived(static_cast<int>(head.size()));
        EXPECT_EQ(pSocket->m_nPhase, PHASE_BODY);
        inFile += pSocket->m_pRequest->m_hBodyFile >= 0 ? 1 : 0;
        EXPECT_LE(CRequestSocket::BodiesInMemory(), kBodiesInMemory);
        sockets.push_back(pSocket);
    }
    EXPECT_EQ(inFile, 8u);
    for (CRequestSocket* pSocket : sockets)
        pSocket->EndConnection();
}

TEST_F(IntakeTest, IncompleteRequestsWait)
{
    EXPECT_FALSE(Feed("GET /x HTTP/1.0\r\nHost: a\r\n").complete);
    EXPECT_FALSE(Feed("GET /x").complete);
    EXPECT_FALSE(Feed("POST /cgi-bin/x.exe HTTP/1.0\r\nContent-Length: 5\r\n\r\n1234").complete);
}

TEST_F(IntakeTest, MethodsAndLengthsThatAreNotServed)
{
    struct Case {
        const char* request;
        int status;
    } cases[] = {
        { "PUT / HTTP/1.0\r\n\r\n", 501 },
        { "DELETE / HTTP/1.0\r\n\r\n", 501 },
        { "OPTIONS * HTTP/1.0\r\n\r\n", 501 },
        { "\r\n", 501 },
        { "NOSPACE\r\n\r\n", 501 },
        { "GET / HTTP/1.0\r\nContent-Length: 3\r\n\r\nabc", 501 },
        { "HEAD / HTTP/1.0\r\nContent-Length: 3\r\n\r\nabc", 501 },
        { "POST / HTTP/1.0\r\nContent-Length: 0\r\n\r\n", 501 },
        { "POST / HTTP/1.0\r\n\r\n", 501 },
        { "POST / HTTP/1.0\r\nContent-Length: -5\r\n\r\nxyz", 501 },
        { "GET / HTTP/1.0\r\nContent-Length: 0\r\n\r\n", 200 },
        { "get / HTTP/1.0\r\n\r\n", 200 },
        { "HEAD / HTTP/1.0\r\n\r\n", 200 },
    };
    for (const Case& c : cases) {
        Parsed p = Feed(c.request);
        EXPECT_TRUE(p.complete) << c.request;
        EXPECT_EQ(p.status, c.status) << c.request;
    }
}

TEST_F(IntakeTest, BoundsAreRefused)
{
    std::string hundred;
    for (int i = 0; i < 100; ++i)
        hundred += "X-" + std::to_string(i) + ": v\r\n";
    EXPECT_EQ(Feed("GET / HTTP/1.0\r\n" + hundred + "\r\n").status, 200);
    EXPECT_EQ(Feed("GET / HTTP/1.0\r\n" + hundred + "X-more: v\r\n\r\n").status, 400);

    Parsed huge = Feed("GET / HTTP/1.0\r\nX-Big: " + std::string(70 * 1024, 'a') + "\r\n\r\n");
    EXPECT_EQ(huge.status, 400);
    EXPECT_TRUE(huge.complete);

    Parsed tooLong = Feed("POST /cgi-bin/x.exe HTTP/1.0\r\nContent-Length: 67108865\r\n\r\nabc");
    EXPECT_EQ(tooLong.status, 413);
    EXPECT_EQ(tooLong.body, "") << "the body is not read";
    EXPECT_NE(tooLong.output.find("413 Request Entity Too Large\r\n"), std::string::npos);
    EXPECT_EQ(Feed("POST /x HTTP/1.0\r\nContent-Length: 99999999999999999999\r\n\r\n").status, 413);

    EXPECT_EQ(Feed(std::string("GET /a\0b HTTP/1.0\r\n\r\n", 21)).status, 400);
    EXPECT_EQ(Feed(std::string("GET / HTTP/1.0\r\nX: a\0b\r\n\r\n", 26)).status, 400);
    EXPECT_EQ(Feed("GET /a%00b HTTP/1.0\r\n\r\n").status, 400);
}

} // namespace
