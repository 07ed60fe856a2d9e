// The engine on a real loopback socket, read as raw bytes from the wire.

#include <algorithm>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "site/request.h"
#include "http/request_socket.h"
#include "http/small_file_cache.h"
#include "support/server_fixture.h"

namespace {

// Gives each test the same few files. The time of a.txt is fixed so that a whole answer,
// Last-Modified included, can be compared byte for byte.
class ConnectionTest : public ServerFixture {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        m_site.Write("a.txt", "hello");
        m_site.Touch("a.txt", 927500000); // Sun, 23 May 1999 22:53:20 GMT
        m_site.Write("empty.txt", "");
        m_site.Write("k1024.bin", std::string(1024, 'x'));
        m_site.Write("k1025.bin", Pattern(1025));
        m_site.Write(".hidden.txt", "secret");
        m_site.Write("noext", "data");
        m_site.MakeDir("docs");
    }

    // Makes n letters in which lost, repeated or shifted pieces show. Steps of 7 run through all
    // 26 letters, and i / 251 moves the sequence on by one more every 251 bytes: byte 250 is 'i'
    // (1750 % 26 = 8) and byte 251 is 'q' (1758 % 26 = 16). A shorter pattern is a prefix of a
    // longer one, and no byte is zero; the test of the shrinking file needs both.
    static std::string Pattern(size_t n)
    {
        std::string s(n, '\0');
        for (size_t i = 0; i < n; ++i)
            s[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
        return s;
    }

    // Returns what follows the first blank line. An answer without a complete head also gives "",
    // so a test that expects an empty body has to check the head as well.
    static std::string Body(const std::string& answer)
    {
        size_t end = answer.find("\r\n\r\n");
        return end == std::string::npos ? std::string() : answer.substr(end + 4);
    }
};

TEST_F(ConnectionTest, FileAnswerIsByteExact)
{
    // clang-format off
    std::string expected = StatusHead("200 OK") + "Content-type: text/plain\r\nContent-length: 5\r\n"
                                                  "Last-Modified: Sun, 23 May 1999 22:53:20 GMT\r\n\r\nhello";
    // clang-format on
    EXPECT_EQ(Get("/a.txt"), expected);

    // clang-format off
    std::string head = StatusHead("200 OK") + "Content-type: text/plain\r\nContent-length: 5\r\n"
                                              "Last-Modified: Sun, 23 May 1999 22:53:20 GMT\r\n\r\n";
    // clang-format on
    EXPECT_EQ(Ask("HEAD /a.txt HTTP/1.0\r\n\r\n").strAnswer, head);
    // The GET and the HEAD count as one hit each. This is an ASSERT because the next lines index
    // into the list.
    ASSERT_EQ(m_hits.m_hits.size(), 2u);
    EXPECT_EQ(m_hits.m_hits[0].m_nStatus, 200);
    EXPECT_EQ(m_hits.m_hits[0].m_strName, "a.txt");
}

TEST_F(ConnectionTest, FilesOfTheEdgeSizesArriveWhole)
{
    // Read from the file, and sent from the copy kept in memory.
    int64_t settle = SmallFiles().SettleTime();
    // The first round keeps the usual settle time and the second sets it to zero, so the same
    // files are asked for under both.
    for (int64_t settleNs : { settle, int64_t { 0 } }) {
        SmallFiles().SetSettleTime(settleNs);
        EXPECT_EQ(Body(Get("/k1024.bin")), std::string(1024, 'x'));
        EXPECT_EQ(Body(Get("/k1025.bin")), Pattern(1025));
        // Either side of the size that still goes whole with its head.
        for (size_t size : { kSmallBody, kSmallBody + 1 }) {
            m_site.Write("edge.bin", Pattern(size));
            // Compared inside EXPECT_TRUE so that a failure prints the size and not the whole
            // body.
            EXPECT_TRUE(Body(Get("/edge.bin")) == Pattern(size)) << size << " bytes";
        }
        std::string empty = Get("/empty.txt");
        EXPECT_NE(empty.find("Content-length: 0\r\n"), std::string::npos);
        EXPECT_EQ(Body(empty), "");
        std::string untyped = Get("/noext");
        EXPECT_EQ(untyped.find("Content-type"), std::string::npos);
        EXPECT_EQ(Body(untyped), "data");
    }
    // The setting outlives this test, so it is put back. The checks above are EXPECTs, which do
    // not return early, so this line is reached even when one fails.
    SmallFiles().SetSettleTime(settle);
}

TEST_F(ConnectionTest, FilesOfTwoGigabytesAndMoreCarryTheirTrueLength)
{
    // A sparse file: no disk is used for its 3 GiB of zeros.
    std::string path = m_site.Write("huge.bin", "");
    // 3221225472 is 3 * 1024^3, above the signed 32-bit maximum of 2147483647; kept in such a type
    // it would come out as -1073741824. HEAD then checks the length without sending the zeros.
    ASSERT_EQ(truncate(path.c_str(), 3221225472LL), 0);
    std::string head = Ask("HEAD /huge.bin HTTP/1.0\r\n\r\n").strAnswer;
    EXPECT_NE(head.find("\r\nContent-length: 3221225472\r\n"), std::string::npos) << head;
}

// A page saved twice in quick succession, with the same length, may keep
// every time stamp of the first save: the second must still be what the
// next client gets, and a page kept in memory is let go once it changes.
TEST_F(ConnectionTest, APageChangedAgainAtOnceIsServedAsItIsNow)
{
    for (char version : { '1', '2', '3' }) {
        m_site.Write("page.html", std::string(1000, version));
        EXPECT_EQ(Body(Get("/page.html")), std::string(1000, version));
    }
    int64_t settle = SmallFiles().SettleTime();
    SmallFiles().SetSettleTime(0);
    // This first request gives the server the chance to keep the page. The write after it takes
    // the file from 5 to 12 bytes, so a stale copy would show in both the body and the length.
    EXPECT_EQ(Body(Get("/a.txt")), "hello");
    m_site.Write("a.txt", "hello, world");
    EXPECT_EQ(Body(Get("/a.txt")), "hello, world");
    EXPECT_EQ(Ask("HEAD /a.txt HTTP/1.0\r\n\r\n").strAnswer.find("Content-length: 12\r\n") != std::string::npos, true);
    SmallFiles().SetSettleTime(settle);
}

TEST_F(ConnectionTest, ErrorAnswersArePlainText)
{
    // Error answers carry no Content-length, so the client learns where the text ends from the
    // close of the connection.
    EXPECT_EQ(Get("/missing.html"), StatusHead("404 Not Found") + "Content-type: text/plain\r\n\r\n404 Not Found\r\n");
    EXPECT_EQ(Get("/.hidden.txt"), StatusHead("403 Forbidden") + "Content-type: text/plain\r\n\r\n403 Forbidden\r\n");
    EXPECT_EQ(Ask("PUT / HTTP/1.0\r\n\r\n").strAnswer,
        StatusHead("501 Not Implemented") + "Content-type: text/plain\r\n\r\n501 Not Implemented\r\n");
    EXPECT_EQ(Get("/../x"), StatusHead("400 Bad Request") + "Content-type: text/plain\r\n\r\n400 Bad Request\r\n");
}

// A HEAD request that is answered with an error gets the error's head only,
// as a HEAD for a file does.
TEST_F(ConnectionTest, HeadOfAnErrorAnswerIsItsHeadOnly)
{
    struct Row {
        const char* request;
        const char* status;
    };
    // The lower-case row shows that the method is recognised in either case. The last row is
    // refused for having a body, although its file exists.
    const Row rows[] = {
        { "HEAD /missing.html HTTP/1.0\r\n\r\n", "404 Not Found" },
        { "HEAD /.hidden.txt HTTP/1.0\r\n\r\n", "403 Forbidden" },
        { "HEAD /../x HTTP/1.0\r\n\r\n", "400 Bad Request" },
        { "head /missing.html HTTP/1.0\r\n\r\n", "404 Not Found" },
        { "HEAD /a.txt HTTP/1.0\r\nContent-Length: 3\r\n\r\nabc", "501 Not Implemented" },
    };
    for (const Row& row : rows)
        EXPECT_EQ(Ask(row.request).strAnswer, StatusHead(row.status) + "Content-type: text/plain\r\n\r\n") << row.request;
}

TEST_F(ConnectionTest, RequestsInAnyPiecesAndLineEnds)
{
    std::string expected = Get("/a.txt");
    EXPECT_EQ(Ask("GET /a.txt HTTP/1.0\r\nUser-Agent: slow\r\n\r\n", 1, 2).strAnswer, expected);
    EXPECT_EQ(Ask("GET /a.txt HTTP/1.0\nUser-Agent: bare\n\n").strAnswer, expected);
    // No version and an empty line still gets an HTTP/1.0 answer.
    EXPECT_EQ(Ask("GET /a.txt\r\n\r\n").strAnswer, expected);
}

// The head takes 44 bytes and the body 10, so 47 falls three bytes into the body, when the request
// is not yet complete.
TEST_F(ConnectionTest, BodyInThreePiecesCompletesAtItsLastByte)
{
    // A POST to a page is refused by the mapping, but only once its body is in.
    RawExchange answer = Ask("POST /a.txt HTTP/1.0\r\nContent-Length: 10\r\n\r\n0123456789", 47, 50);
    EXPECT_EQ(answer.strAnswer, StatusHead("400 Bad Request") + "Content-type: text/plain\r\n\r\n400 Bad Request\r\n");
}

TEST_F(ConnectionTest, ExtraBytesAfterARequestGiveOneAnswerAndOneHit)
{
    RawExchange answer = Ask("GET /a.txt HTTP/1.0\r\n\r\nGET /a.txt HTTP/1.0\r\n\r\n\r\n");
    EXPECT_EQ(answer.strAnswer, Get("/a.txt"));
    // Closing a socket with unread input makes TCP send a reset, which can cost the client its
    // answer. The extra bytes must therefore not lead to one.
    EXPECT_FALSE(answer.bReset);
    // One hit is from the request above and one from the Get that it was compared with. A second
    // answer to the extra bytes would make three.
    EXPECT_EQ(m_hits.m_hits.size(), 2u);
}

TEST_F(ConnectionTest, ConditionalGet)
{
    std::string notModified = StatusHead("304 Not Modified") + "\r\n";
    auto ask = [&](const std::string& since) {
        return Ask("GET /a.txt HTTP/1.0\r\nIf-Modified-Since: " + since + "\r\n\r\n").strAnswer;
    };
    // The first three dates are the same second in the three forms HTTP allows; the second form
    // has a two-digit year, so 99 must be read as 1999.
    EXPECT_EQ(ask("Sun, 23 May 1999 22:53:20 GMT"), notModified);
    EXPECT_EQ(ask("Sunday, 23-May-99 22:53:20 GMT"), notModified);
    EXPECT_EQ(ask("Sun May 23 22:53:20 1999"), notModified);
    // A date later than the file's also gives 304: the test is whether the file is newer, not
    // whether the times are equal.
    EXPECT_EQ(ask("Mon, 24 May 1999 00:00:00 GMT"), notModified);
    EXPECT_EQ(ask("Sun, 23 May 1999 22:53:19 GMT"), Get("/a.txt")) << "the file is newer";
    EXPECT_EQ(ask("yesterday"), Get("/a.txt")) << "a date that cannot be read is ignored";
}

TEST_F(ConnectionTest, SlowReaderGetsEveryByteInOrder)
{
    // The odd 17 bytes keep the size off any round block, so the last piece is a partial one.
    std::string big = Pattern(400 * 1024 + 17);
    m_site.Write("big.bin", big);
    std::string answer = WithClient([&] {
        int fd = ConnectLoopback(m_nPort);
        int small = 32768;
        // A small receive buffer and a reader that pauses make the server's sends stall, so it has
        // to go on from the right place each time.
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        SendAll(fd, "GET /big.bin HTTP/1.0\r\n\r\n");
        std::string got;
        char buf[7000];
        for (int i = 0;; ++i) {
            ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            got.append(buf, static_cast<size_t>(n));
            if (i % 64 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        close(fd);
        return got;
    });
    EXPECT_TRUE(Body(answer) == big) << "body of " << Body(answer).size() << " bytes differs";
}

TEST_F(ConnectionTest, PeerThatLeavesMidResponseLeavesNothingBehind)
{
    m_site.Write("big.bin", Pattern(8 * 1024 * 1024));
    WithClient([&] {
        int fd = ConnectLoopback(m_nPort);
        int small = 4096;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        SendAll(fd, "GET /big.bin HTTP/1.0\r\n\r\n");
        char buf[1000];
        // Waiting for the full 1000 bytes makes sure that the answer has begun before the client
        // leaves; most of the 8 MiB is still unread at the close.
        recv(fd, buf, sizeof buf, MSG_WAITALL);
        close(fd);
        return 0;
    });
    EXPECT_TRUE(RunUntil([] { return CRequestSocket::LiveCount() == 0; }));
    // The cut-off answer still counts as a hit and must be marked finished. The ASSERT guards the
    // front() below against an empty queue.
    ASSERT_EQ(m_pDoc->HitQueueLength(), 1u);
    EXPECT_TRUE(m_pDoc->m_hitQueue.front()->m_bFinished);
}

TEST_F(ConnectionTest, FileThatShrinksWhileItIsSentEndsTheAnswer)
{
    std::string path = m_site.Write("big.bin", Pattern(16 * 1024 * 1024));
    std::string answer = WithClient([&] {
        int fd = ConnectLoopback(m_nPort);
        int small = 4096;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        SendAll(fd, "GET /big.bin HTTP/1.0\r\n\r\n");
        std::string got(1000, '\0');
        recv(fd, got.data(), got.size(), MSG_WAITALL);
        // The cut comes while the client is not reading, so much of the 16 MiB is still to be
        // sent. The head has already left and keeps the old length, 16777216.
        EXPECT_EQ(truncate(path.c_str(), 64 * 1024), 0);
        got += ReadAll(fd);
        close(fd);
        return got;
    });
    EXPECT_NE(answer.find("Content-length: 16777216\r\n"), std::string::npos);
    EXPECT_LT(Body(answer).size(), 16u * 1024 * 1024) << "the answer ends where the file now does";
    // What the file still holds arrives as it is. Pieces past the new end
    // that were queued before the cut go out from the file's pages without a
    // copy, and the cut may have emptied those pages (zeros) meanwhile.
    std::string body = Body(answer), expected = Pattern(body.size());
    // Up to 64 KiB the bytes must match exactly, beyond that each may also be zero. With a body of
    // 300000 bytes the first 65536 are compared strictly; a body shorter than 64 KiB is compared
    // strictly to its end.
    size_t kept = std::min<size_t>(body.size(), 64 * 1024);
    EXPECT_EQ(body.compare(0, kept, expected, 0, kept), 0);
    for (size_t i = kept; i < body.size(); ++i)
        if (body[i] != expected[i] && body[i] != '\0') {
            ADD_FAILURE() << "byte " << i << " is neither the file's nor a zero";
            break;
        }
    EXPECT_TRUE(RunUntil([] { return CRequestSocket::LiveCount() == 0; }));
    // The server must still answer others after an answer that it could not complete.
    EXPECT_EQ(Body(Get("/a.txt")), "hello");
}

TEST_F(ConnectionTest, ClientThatShutsDownItsSideStillGetsTheWholeAnswer)
{
    std::string big = Pattern(600 * 1024);
    m_site.Write("big.bin", big);
    // A small file, one too large to leave in a single send, and an error answer.
    for (const char* url : { "/a.txt", "/big.bin", "/missing" }) {
        std::string expected = Get(url);
        std::string answer = WithClient([&] {
            int fd = ConnectLoopback(m_nPort);
            SendAll(fd, std::string("GET ") + url + " HTTP/1.0\r\n\r\n");
            // The server now reads an end of stream while it still has to answer. It must not take
            // that for a client that has gone.
            shutdown(fd, SHUT_WR);
            std::string got = ReadAll(fd);
            close(fd);
            return got;
        });
        EXPECT_TRUE(answer == expected) << url << ": " << answer.size() << " bytes of " << expected.size();
    }
}

TEST_F(ConnectionTest, HiddenProgramsAreNotRun)
{
    // The programs would create this file, so a run is noticed even when the answer is a correct
    // 403. One is hidden by its folder's name, the other by its own.
    std::string marker = m_site.Path() + "/ran";
    m_site.Write(".tools/run.bat", "touch '" + marker + "'\necho 'Content-type: text/plain'\necho\necho ran\n");
    m_site.Write("cgi-bin/.run.bat", "touch '" + marker + "'\n");
    EXPECT_EQ(Get("/.tools/run.bat?x"), StatusHead("403 Forbidden") + "Content-type: text/plain\r\n\r\n403 Forbidden\r\n");
    EXPECT_EQ(Get("/cgi-bin/.run.bat").substr(0, 22), "HTTP/1.0 403 Forbidden");
    EXPECT_NE(access(marker.c_str(), F_OK), 0) << "a hidden program ran";
}

TEST_F(ConnectionTest, PeerThatLeavesBeforeItsRequestIsCompleteIsNoHit)
{
    WithClient([&] {
        int fd = ConnectLoopback(m_nPort);
        SendAll(fd, "GET /a.txt HTTP/1.0\r\nHost: x\r\n");
        // The pause lets the server read the unfinished head before the close. The blank line is
        // missing, so the request never becomes complete.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        close(fd);
        return 0;
    });
    EXPECT_TRUE(RunUntil([] { return CRequestSocket::LiveCount() == 0; }));
    EXPECT_EQ(m_hits.m_hits.size(), 0u);
    // The half-read request itself must be freed too, not only its connection.
    EXPECT_EQ(CRequest::LiveCount(), 0);
}

TEST_F(ConnectionTest, ManyClientsAtOnceAreAllAnswered)
{
    // More clients than a short backlog holds: every one is accepted promptly.
    constexpr int kClients = 200;
    // All the clients connect before the first one sends, so the 200 connections are open
    // together. Each is then read to its end in turn.
    int answered = WithClient([&] {
        std::vector<int> fds;
        for (int i = 0; i < kClients; ++i)
            fds.push_back(ConnectLoopback(m_nPort));
        for (int fd : fds)
            SendAll(fd, "GET /a.txt HTTP/1.0\r\n\r\n");
        int ok = 0;
        for (int fd : fds) {
            ok += ReadAll(fd).find("\r\n\r\nhello") != std::string::npos ? 1 : 0;
            close(fd);
        }
        return ok;
    });
    EXPECT_EQ(answered, kClients);
    EXPECT_EQ(m_hits.m_hits.size(), static_cast<size_t>(kClients));
}

TEST_F(ConnectionTest, RefusedRequestsCloseAndTheServerGoesOn)
{
    // Past what the server reads away before it closes, the close is a
    // reset: the answer must have left before it, and whole.
    for (size_t size : { 100 * 1024, 1024 * 1024 }) {
        RawExchange huge = Ask("GET / HTTP/1.0\r\nX: " + std::string(size, 'y') + "\r\n\r\n");
        EXPECT_EQ(huge.strAnswer, StatusHead("400 Bad Request") + "Content-type: text/plain\r\n\r\n400 Bad Request\r\n") << size;
    }
    // The length alone brings the refusal: only three bytes of the body are ever sent, so a server
    // that waited for the rest would not answer.
    RawExchange tooLong = Ask("POST /x.pl HTTP/1.0\r\nContent-Length: 100000000\r\n\r\nabc");
    EXPECT_EQ(tooLong.strAnswer.substr(0, 37), "HTTP/1.0 413 Request Entity Too Large");
    EXPECT_EQ(Body(Get("/a.txt")), "hello");
}

} // namespace
