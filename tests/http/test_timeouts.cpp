// Time limits of connections, with the limits shortened: silent clients,
// clients that drip their request, and clients that stop reading are dropped;
// the server serves others meanwhile.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "http/connection_timeouts.h"
#include "http/request_socket.h"
#include "support/server_fixture.h"

namespace {

class TimeoutTest : public ServerFixture {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        m_saved = ConnectionLimits();
        ConnectionLimits() = { 300, 600, 300 };
        m_site.Write("a.txt", "hello");
    }
    void TearDown() override
    {
        ConnectionLimits() = m_saved;
        ServerFixture::TearDown();
    }
    CConnectionLimits m_saved;
};

TEST_F(TimeoutTest, SilentClientIsDroppedWithoutAnswer)
{
    RawExchange silent = WithClient([&] {
        RawExchange r;
        int fd = ConnectLoopback(m_nPort);
        SendAll(fd, "GET /a.txt HTTP/1.0\r\n"); // never finished
        r.strAnswer = ReadAll(fd, &r.bReset);
        close(fd);
        return r;
    });
    EXPECT_EQ(silent.strAnswer, "");
    EXPECT_EQ(m_hits.m_hits.size(), 0u);
    EXPECT_NE(Get("/a.txt").find("hello"), std::string::npos);
}

TEST_F(TimeoutTest, DrippingClientIsDroppedWhenItsHeadTakesTooLong)
{
    std::string answer = WithClient([&] {
        int fd = ConnectLoopback(m_nPort);
        std::string got;
        for (int i = 0; i < 400; ++i) {
            if (!SendAll(fd, "X"))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            char c;
            ssize_t n = recv(fd, &c, 1, MSG_DONTWAIT);
            if (n == 0)
                break; // the server has closed
        }
        close(fd);
        return got;
    });
    EXPECT_EQ(answer, "");
    EXPECT_TRUE(RunUntil([] { return CRequestSocket::LiveCount() == 0; }));
}

TEST_F(TimeoutTest, SlowClientWhoseBytesKeepComingIsServed)
{
    // Head and body each take longer than the idle limit and than a sweep,
    // with a piece well within the idle limit.
    ConnectionLimits() = { 300, 5000, 300 };
    std::string slowHead = Ask("GET /a.txt HTTP/1.0\r\n\r\n", 1, 60).strAnswer;
    EXPECT_NE(slowHead.find("\r\n\r\nhello"), std::string::npos) << slowHead;
    // A POST to a page is refused as soon as its head is in.
    std::string slowBody = Ask("POST /a.txt HTTP/1.0\r\nContent-Length: 20\r\n\r\n" + std::string(20, 'b'), 1, 60).strAnswer;
    EXPECT_EQ(slowBody.substr(0, 24), "HTTP/1.0 400 Bad Request") << slowBody;
    // A body that a program reads is timed from the end of the head: one
    // that keeps coming at the rate is read whole.
    std::string program = m_site.Write("cgi-bin/count.exe", "#!/bin/sh\nprintf 'Content-type: text/plain\\r\\n\\r\\n'\nwc -c\n");
    chmod(program.c_str(), 0755);
    std::string slowUpload = Ask("POST /cgi-bin/count.exe HTTP/1.0\r\nContent-Length: 40\r\n\r\n" + std::string(40, 'b'), 2, 60).strAnswer;
    EXPECT_NE(slowUpload.find("\r\n\r\n40"), std::string::npos) << slowUpload;
}

TEST_F(TimeoutTest, ClientThatStopsReadingIsDropped)
{
    m_site.Write("big.bin", std::string(16 * 1024 * 1024, 'b'));
    WithClient([&] {
        int fd = ConnectLoopback(m_nPort);
        int small = 4096;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        SendAll(fd, "GET /big.bin HTTP/1.0\r\n\r\n");
        // Read nothing for longer than the server waits (its sweep runs once
        // a second).
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        close(fd);
        return 0;
    });
    EXPECT_TRUE(RunUntil([] { return CRequestSocket::LiveCount() == 0; }));
}

} // namespace
