// Programs take turns: beyond the limit of programs at once, requests wait in
// line in arrival order, are refused when the line is full, and leave the
// line when their clients go.

#include <chrono>
#include <thread>
#include <unistd.h>

#include "support/cgi_fixture.h"
#include "cgi/cgi_turns.h"
#include "http/request_socket.h"

namespace {

class CgiTurns : public CgiFixture {
protected:
    void TearDown() override
    {
        SetCgiWaitingRoom(kCgiWaitingRoom);
        CgiFixture::TearDown();
        EXPECT_EQ(CgiProgramsRunning(), 0);
        EXPECT_EQ(CgiWaitingCount(), 0u);
    }
};

void Pause()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

} // namespace

// One program at once and room for two in line: the first runs, the next two
// wait, the fourth is refused. The third's client leaves, which makes room for
// a fifth; when the program ends, the others run one after another in the
// order they came, and the one whose client left never runs.
TEST_F(CgiTurns, LineInArrivalOrder)
{
    WriteSettings("perlDirectory=/usr\nmaxPrograms=1\n");
    SetCgiWaitingRoom(2);
    std::string folder = m_site.Path() + "/cgi-bin/";
    WriteTextProgram("cgi-bin/turn.bat",
        "echo \"$QUERY_STRING\" >> ran.txt\nwhile [ ! -e release ]; do sleep 0.01; done\necho \"turn $QUERY_STRING\"\n");

    struct Outcome {
        std::string ranBeforeRelease, first, second, refused, fifth;
    };
    Outcome outcome = WithClient([&] {
        auto ask = [&](const std::string& query) {
            int fd = ConnectLoopback(m_nPort);
            SendAll(fd, "GET /cgi-bin/turn.bat?" + query + " HTTP/1.0\r\n\r\n");
            return fd;
        };
        Outcome o;
        int first = ask("1");
        WaitForFile(folder + "ran.txt");
        int second = ask("2");
        Pause();
        int third = ask("3");
        Pause();
        int fourth = ask("4");
        o.refused = ReadAll(fourth);
        close(fourth);
        close(third);
        Pause();
        int fifth = ask("5");
        Pause();
        o.ranBeforeRelease = ReadFile(folder + "ran.txt");
        m_site.Write("cgi-bin/release", "");
        o.first = ReadAll(first);
        o.second = ReadAll(second);
        o.fifth = ReadAll(fifth);
        for (int fd : { first, second, fifth })
            close(fd);
        return o;
    });

    EXPECT_EQ(outcome.ranBeforeRelease, "1\n") << "one program at once";
    EXPECT_EQ(outcome.refused, ErrorAnswer("503 Service Unavailable"));
    EXPECT_EQ(outcome.first, StatusHead("200 OK") + "Content-type: text/plain\r\n\r\nturn 1\n");
    EXPECT_EQ(outcome.second, StatusHead("200 OK") + "Content-type: text/plain\r\n\r\nturn 2\n");
    EXPECT_EQ(outcome.fifth, StatusHead("200 OK") + "Content-type: text/plain\r\n\r\nturn 5\n");
    EXPECT_TRUE(Settle());
    EXPECT_EQ(ReadFile(folder + "ran.txt"), "1\n2\n5\n");
}

// A request whose turn comes but whose program cannot start is answered as
// one that could start at once would be, and the turn passes on.
TEST_F(CgiTurns, FailedStartPassesTheTurnOn)
{
    WriteSettings("perlDirectory=/usr\nmaxPrograms=1\n");
    std::string folder = m_site.Path() + "/cgi-bin/";
    WriteTextProgram("cgi-bin/hold.bat", "echo held > held.txt\nwhile [ ! -e release ]; do sleep 0.01; done\necho done\n");
    WriteTextProgram("cgi-bin/quick.bat", "echo quick\n");
    m_site.Write("cgi-bin/plain.exe", "not a program\n");

    auto answers = WithClient([&] {
        auto ask = [&](const std::string& url) {
            int fd = ConnectLoopback(m_nPort);
            SendAll(fd, "GET " + url + " HTTP/1.0\r\n\r\n");
            return fd;
        };
        int hold = ask("/cgi-bin/hold.bat");
        WaitForFile(folder + "held.txt");
        int broken = ask("/cgi-bin/plain.exe");
        Pause();
        int quick = ask("/cgi-bin/quick.bat");
        Pause();
        m_site.Write("cgi-bin/release", "");
        std::vector<std::string> all { ReadAll(hold), ReadAll(broken), ReadAll(quick) };
        for (int fd : { hold, broken, quick })
            close(fd);
        return all;
    });
    EXPECT_EQ(answers[0], StatusHead("200 OK") + "Content-type: text/plain\r\n\r\ndone\n");
    EXPECT_EQ(answers[1], ErrorAnswer("500 Internal Server Error"));
    EXPECT_EQ(answers[2], StatusHead("200 OK") + "Content-type: text/plain\r\n\r\nquick\n");
}
