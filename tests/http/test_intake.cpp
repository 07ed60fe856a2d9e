// Request intake as a function over bytes. The parser is fed what reads from
// a socket would bring, with no socket, no document and no site; the
// connection is fed the same way where its answer depends on the site.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <unistd.h>
#include <uv.h>

#include "cgi/cgi_run.h"
#include "http/body_store.h"
#include "site/request.h"
#include "http/request_parser.h"
#include "http/request_socket.h"
#include "platform/event_loop.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"
#include "support/test_site.h"

namespace {

struct Parsed {
    std::string method, url, version, query, body;
    std::string bodyFile; // the content of the body's file; "" when it has none
    bool inFile { false };
    std::map<std::string, std::string> headers;
    int status { 0 }; // of the refusal, or of the answer when served
    int cgiKind { 0 };
    int32_t contentLength { 0 };
    bool complete { false };
    std::string output; // of the answer, when served
};

std::string BodyFile(const CRequest& r)
{
    std::string content;
    char buf[65536];
    ssize_t n;
    for (off_t at = 0; r.m_hBodyFile >= 0 && (n = pread(r.m_hBodyFile, buf, sizeof buf, at)) > 0; at += n)
        content.append(buf, static_cast<size_t>(n));
    return content;
}

Parsed RecordOf(const CRequest& r, int status, bool complete)
{
    return { r.m_strMethod, r.m_strUrl, r.m_strVersion, r.m_strQuery, r.m_body, BodyFile(r), r.m_hBodyFile >= 0,
        r.m_mapHeaders, status, r.m_nCgiKind, r.m_nContentLength, complete, {} };
}

// Feeds the bytes in reads of the given sizes (the rest in reads of the
// socket buffer's size), as long as more is needed.
template <typename FeedFn>
void FeedInPieces(const std::string& bytes, const std::vector<size_t>& pieces, FeedFn feed)
{
    size_t piece = 0;
    for (size_t at = 0; at < bytes.size();) {
        size_t n = piece < pieces.size() ? pieces[piece++] : kIoBufferSize;
        n = std::min({ n, bytes.size() - at, kIoBufferSize });
        if (!feed(std::string_view(bytes).substr(at, n)))
            break;
        at += n;
    }
}

class IntakeTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        EXPECT_EQ(CBodyStore::InMemory(), 0u);
        EXPECT_EQ(CRequest::LiveCount(), 0);
    }

    static Parsed Parse(const std::string& bytes, std::vector<size_t> pieces = {})
    {
        CRequestParser parser;
        CRequest* r = new CRequest;
        IntakeResult result = IntakeResult::NeedMore;
        FeedInPieces(bytes, pieces, [&](std::string_view piece) {
            result = parser.Feed(*r, piece);
            return result == IntakeResult::NeedMore;
        });
        Parsed p = RecordOf(*r, parser.RefusalStatus(), result != IntakeResult::NeedMore);
        EXPECT_EQ(result == IntakeResult::Refused, parser.RefusalStatus() != 0);
        parser.ReleaseBody(r);
        r->DecRef();
        return p;
    }
};

// Leaves out cgiKind, contentLength and output; a difference there does not fail the split test.
bool SameRecord(const Parsed& a, const Parsed& b)
{
    return a.method == b.method && a.url == b.url && a.version == b.version && a.query == b.query
        && a.body == b.body && a.headers == b.headers && a.complete == b.complete && a.status == b.status;
}

TEST_F(IntakeTest, SplittingARequestAnywhereGivesTheSameRecord)
{
    const std::string request = "POST /cgi-bin/x.exe?a=1 HTTP/1.0\r\nHost: h\r\nContent-Length: 10\r\n"
                                "User-Agent: t\n\r\n0123456789\r\n";
    Parsed whole = Parse(request);
    ASSERT_TRUE(whole.complete);
    EXPECT_EQ(whole.body, "0123456789");
    for (size_t split = 1; split < request.size(); ++split)
        EXPECT_TRUE(SameRecord(whole, Parse(request, { split }))) << "split at " << split;
    EXPECT_TRUE(SameRecord(whole, Parse(request, std::vector<size_t>(request.size(), 1))));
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
        Parsed p = Parse(std::string(c.line) + "\r\n\r\n");
        EXPECT_TRUE(p.complete) << c.line;
        EXPECT_EQ(p.method, c.method) << c.line;
        EXPECT_EQ(p.url, c.url) << c.line;
        EXPECT_EQ(p.version, c.version) << c.line;
        EXPECT_EQ(p.query, c.query) << c.line;
        EXPECT_EQ(p.cgiKind != CGI_NONE, c.kind != CGI_NONE) << c.line;
    }
}

TEST_F(IntakeTest, HeaderLines)
{
    Parsed p = Parse("GET / HTTP/1.0\r\nX-One: first\r\nx-ONE:   second  \r\nno colon here\r\n"
                     "Content-Length : 5\r\n folded: value\r\nEmpty:\r\n\r\n");
    EXPECT_TRUE(p.complete);
    EXPECT_EQ(p.headers["x-one"], "second  ");
    EXPECT_EQ(p.headers.count("no colon here"), 0u);
    EXPECT_EQ(p.headers["content-length "], "5");
    EXPECT_EQ(p.headers[" folded"], "value");
    EXPECT_EQ(p.headers["empty"], "");
    EXPECT_EQ(p.contentLength, 0) << "a spaced Content-Length does not count";
}

TEST_F(IntakeTest, HeaderLookupIgnoresCase)
{
    CRequest* r = new CRequest;
    r->m_mapHeaders["content-length"] = "12";
    EXPECT_EQ(r->GetHeaderValue("CONTENT-length"), "12");
    EXPECT_EQ(r->GetHeaderValue("Referer"), "");
    // The record is reference-counted and released rather than deleted; without this the live
    // count in TearDown would not reach zero.
    r->DecRef();
}

TEST_F(IntakeTest, BodyIsCutAtContentLength)
{
    Parsed p = Parse("POST /cgi-bin/x.exe HTTP/1.0\r\nContent-Length: 10\r\n\r\n0123456789EXTRA", { 40, 3, 4, 100 });
    EXPECT_TRUE(p.complete);
    EXPECT_EQ(p.body, "0123456789");
    EXPECT_FALSE(p.inFile);
    EXPECT_EQ(p.status, 0);
}

// Only a POST with a positive length has its body read, and only when the
// parser's owner wants it; otherwise the request is complete with its head.
TEST_F(IntakeTest, OnlyAWantedPostBodyIsRead)
{
    struct Case {
        const char* request;
        bool asked;
        const char* body; // when wanted
        bool complete;    // when wanted
    } cases[] = {
        { "POST /x HTTP/1.0\r\nContent-Length: 3\r\n\r\nabcd", true, "abc", true },
        { "post /x HTTP/1.0\r\nContent-Length: 3\r\n\r\nab", true, "ab", false },
        { "GET /x HTTP/1.0\r\nContent-Length: 3\r\n\r\nabc", false, "", true },
        { "POST /x HTTP/1.0\r\nContent-Length: 0\r\n\r\n", false, "", true },
        { "POST /x HTTP/1.0\r\nContent-Length: -5\r\n\r\nxyz", false, "", true },
        { "POST /x HTTP/1.0\r\nContent-Length:\r\n\r\nxyz", false, "", true },
    };
    for (bool want : { false, true }) {
        for (const Case& c : cases) {
            int asked = 0;
            CRequestParser parser([&](CRequest&) {
                ++asked;
                return want;
            });
            CRequest* r = new CRequest;
            IntakeResult result = parser.Feed(*r, c.request);
            bool read = c.asked && want;
            EXPECT_EQ(asked, c.asked ? 1 : 0) << c.request;
            EXPECT_EQ(result, !read || c.complete ? IntakeResult::Complete : IntakeResult::NeedMore) << c.request;
            EXPECT_EQ(r->m_body, read ? c.body : "") << c.request;
            parser.ReleaseBody(r);
            r->DecRef();
        }
    }
}

// A body over a mebibyte goes to a file without a name, whole, and nothing of
// it stays in memory.
TEST_F(IntakeTest, LargeBodyGoesToAnUnlinkedFile)
{
    std::string body;
    for (size_t i = 0; i < 3 * kBodyInMemory; ++i)
        body += static_cast<char>((i * 13 + i / 1000) & 0xFF);
    Parsed p = Parse("POST /cgi-bin/x.exe HTTP/1.0\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body + "MORE");
    EXPECT_TRUE(p.complete);
    EXPECT_TRUE(p.inFile);
    EXPECT_EQ(p.body, "");
    EXPECT_TRUE(p.bodyFile == body) << p.bodyFile.size() << " bytes in the file";
    Parsed edge = Parse("POST /cgi-bin/x.exe HTTP/1.0\r\nContent-Length: " + std::to_string(kBodyInMemory) + "\r\n\r\n"
        + std::string(kBodyInMemory, 'e'));
    EXPECT_FALSE(edge.inFile) << "a body of exactly the bound stays in memory";
    EXPECT_EQ(edge.body.size(), kBodyInMemory);
}

// A body that cannot be stored is refused, not taken as complete.
TEST_F(IntakeTest, ABodyWithNowhereToGoIsRefused)
{
    TempDir work;
    ScopedEnvironment environment;
    environment.Set("TMPDIR", work.Path() + "/missing");
    Parsed p = Parse("POST /x HTTP/1.0\r\nContent-Length: " + std::to_string(2 * kBodyInMemory) + "\r\n\r\nabc");
    EXPECT_TRUE(p.complete);
    EXPECT_EQ(p.status, 503);
    EXPECT_FALSE(p.inFile);
}

// Bodies held in memory by all requests together stay within their bound:
// past it, even small bodies go to files; when the parsers go, the memory is
// given back.
TEST_F(IntakeTest, BodiesInMemoryAreBoundedTogether)
{
    const size_t each = kBodyInMemory;
    const size_t count = kBodiesInMemory / each + 8;
    std::vector<std::unique_ptr<CRequestParser>> parsers;
    std::vector<CRequest*> requests;
    size_t inFile = 0;
    const std::string head = "POST /cgi-bin/x.exe HTTP/1.0\r\nContent-Length: " + std::to_string(each) + "\r\n\r\nab";
    for (size_t i = 0; i < count; ++i) {
        parsers.push_back(std::make_unique<CRequestParser>());
        requests.push_back(new CRequest);
        EXPECT_EQ(parsers.back()->Feed(*requests.back(), head), IntakeResult::NeedMore);
        EXPECT_EQ(parsers.back()->Phase(), PHASE_BODY);
        inFile += requests.back()->m_hBodyFile >= 0 ? 1 : 0;
        EXPECT_LE(CBodyStore::InMemory(), kBodiesInMemory);
    }
    EXPECT_EQ(inFile, 8u);
    parsers.clear();
    for (CRequest* r : requests)
        r->DecRef();
}

TEST_F(IntakeTest, IncompleteRequestsWait)
{
    EXPECT_FALSE(Parse("GET /x HTTP/1.0\r\nHost: a\r\n").complete);
    EXPECT_FALSE(Parse("GET /x").complete);
    EXPECT_FALSE(Parse("POST /cgi-bin/x.exe HTTP/1.0\r\nContent-Length: 5\r\n\r\n1234").complete);
}

TEST_F(IntakeTest, BoundsAreRefused)
{
    std::string hundred;
    for (int i = 0; i < 100; ++i)
        hundred += "X-" + std::to_string(i) + ": v\r\n";
    Parsed within = Parse("GET / HTTP/1.0\r\n" + hundred + "\r\n");
    EXPECT_TRUE(within.complete);
    EXPECT_EQ(within.status, 0);
    EXPECT_EQ(Parse("GET / HTTP/1.0\r\n" + hundred + "X-more: v\r\n\r\n").status, 400);

    Parsed huge = Parse("GET / HTTP/1.0\r\nX-Big: " + std::string(70 * 1024, 'a') + "\r\n\r\n");
    EXPECT_EQ(huge.status, 400);
    EXPECT_TRUE(huge.complete);
    EXPECT_EQ(Parse(std::string(kMaxHeadBytes + 1, 'a')).status, 400) << "a line that never ends";

    Parsed tooLong = Parse("POST /cgi-bin/x.exe HTTP/1.0\r\nContent-Length: 67108865\r\n\r\nabc");
    EXPECT_EQ(tooLong.status, 413);
    EXPECT_EQ(tooLong.body, "") << "the body is not read";
    EXPECT_EQ(Parse("POST /x HTTP/1.0\r\nContent-Length: 99999999999999999999\r\n\r\n").status, 413);

    EXPECT_EQ(Parse(std::string("GET /a\0b HTTP/1.0\r\n\r\n", 21)).status, 400);
    EXPECT_EQ(Parse(std::string("GET / HTTP/1.0\r\nX: a\0b\r\n\r\n", 26)).status, 400);
}

// The connection on a site: what it answers once its parser is done.
class ConnectionIntakeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_site.Write("index.html", "hello");
        m_site.Write("page.html", "page");
        // A program that takes a body and then fails to start (it may not
        // be run), so that no process is left by these tests.
        m_site.Write("cgi-bin/x.exe", "not executable");
        m_site.Write("cgi-bin/.hidden.exe", "hidden");
        m_served.m_settings.strRootDir = m_site.Path();
    }
    void TearDown() override
    {
        // A failed launch closes its handles on the next passes of the loop.
        for (int i = 0; i < 100 && CCgiRun::LiveCount() > 0; ++i)
            uv_run(GetLoop(), UV_RUN_NOWAIT);
        EXPECT_EQ(CCgiRun::LiveCount(), 0);
        EXPECT_EQ(CBodyStore::InMemory(), 0u);
        m_served.ReleaseHits();
        EXPECT_EQ(CRequest::LiveCount(), 0);
    }

    Parsed Serve(const std::string& bytes, std::vector<size_t> pieces = {})
    {
        auto* pSocket = new CRequestSocket(&m_served);
        FeedInPieces(bytes, pieces, [&](std::string_view piece) {
            pSocket->ProcessReceived(piece);
            return pSocket->Phase() != PHASE_COMPLETE;
        });
        Parsed p = RecordOf(*pSocket->Request(), pSocket->Request()->m_nStatus, pSocket->Phase() == PHASE_COMPLETE);
        p.output = pSocket->PendingOutput();
        pSocket->CloseBodySource();
        pSocket->EndConnection();
        return p;
    }

    TempDir m_site;
    TestSite m_served;
};

// Where the answer does not depend on the body, it is given as soon as the
// head is in, and the body is never read: the answers are those the request
// would get with its body.
TEST_F(ConnectionIntakeTest, BodiesThatNoTargetTakesAreNotRead)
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
        Parsed p = Serve(std::string(c.head) + "\r\nContent-Length: 60000000\r\n\r\n" + std::string(5000, 'b'));
        EXPECT_TRUE(p.complete) << c.head;
        EXPECT_EQ(p.status, c.status) << c.head;
        EXPECT_EQ(p.body, "") << c.head;
        EXPECT_FALSE(p.inFile) << c.head;
    }
}

TEST_F(ConnectionIntakeTest, WhatIsAnswered)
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
        { "GET / HTTP/1.0\r\nContent-Length : 5\r\n\r\n", 200 }, // a spaced name does not count
        { "get / HTTP/1.0\r\n\r\n", 200 },
        { "HEAD / HTTP/1.0\r\n\r\n", 200 },
        { "GET /a%00b HTTP/1.0\r\n\r\n", 400 },
        { "POST /cgi-bin/x.exe HTTP/1.0\r\nContent-Length: 10\r\n\r\n0123456789EXTRA", 500 }, // cannot be run
    };
    for (const Case& c : cases) {
        Parsed p = Serve(c.request);
        EXPECT_TRUE(p.complete) << c.request;
        EXPECT_EQ(p.status, c.status) << c.request;
    }
}

TEST_F(ConnectionIntakeTest, ARefusalIsAnswered)
{
    Parsed tooLong = Serve("POST /cgi-bin/x.exe HTTP/1.0\r\nContent-Length: 67108865\r\n\r\nabc");
    EXPECT_EQ(tooLong.status, 413);
    EXPECT_NE(tooLong.output.find("413 Request Entity Too Large\r\n"), std::string::npos);
}

} // namespace
