// The readiness set on its own, with socket pairs: the reports it owes
// within a pass, its cap on write reports, and a registration removed while
// a batch that names it is being handed out.

#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <vector>

#include "platform/socket_poller.h"
#include "support/loop_fixture.h"

namespace {

// A target that counts its reports per kind and runs a step on each.
struct Target : CPollTarget {
    int reads { 0 };
    int writes { 0 };
    std::vector<int> passOfWrite; // the pass in which each write report came
    std::function<bool(uint32_t)> onReady;

    bool OnReady(uint32_t ready) override
    {
        if (ready & POLL_READABLE)
            ++reads;
        if (ready & POLL_WRITABLE)
            ++writes;
        return onReady ? onReady(ready) : false;
    }
};

struct Pair {
    int fds[2] { -1, -1 };
    Pair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds), 0); }
    ~Pair()
    {
        for (int fd : fds)
            if (fd >= 0)
                close(fd);
    }
    void MakeReadable() { ASSERT_EQ(write(fds[1], "x", 1), 1); }
};

class SocketPollerTest : public LoopFixture {
protected:
    // Counts passes of the loop: a check handle runs once after each poll.
    void SetUp() override
    {
        LoopFixture::SetUp();
        uv_check_init(&m_loop, &m_check);
        m_check.data = this;
        uv_check_start(&m_check, [](uv_check_t* h) { ++static_cast<SocketPollerTest*>(h->data)->m_nPass; });
    }
    void TearDown() override
    {
        uv_close(reinterpret_cast<uv_handle_t*>(&m_check), nullptr);
        LoopFixture::TearDown();
    }

    uv_check_t m_check {};
    int m_nPass { 0 };
};

TEST_F(SocketPollerTest, KindNewlyWantedDuringAPassIsReportedWithinIt)
{
    Pair a, b;
    Target reader, writer;
    CPollEntry* ra = PollRegister(a.fds[0], &reader);
    CPollEntry* wb = PollRegister(b.fds[0], &writer);
    ASSERT_TRUE(ra && wb);
    int passOfRead = -1;
    reader.onReady = [&](uint32_t) {
        passOfRead = m_nPass;
        PollSelect(wb, POLL_WRITABLE); // as a connection does once it has an answer
        PollSelect(ra, 0);
        return false;
    };
    writer.onReady = [&](uint32_t ready) {
        if (ready & POLL_WRITABLE)
            writer.passOfWrite.push_back(m_nPass);
        PollSelect(wb, 0);
        return false;
    };
    ASSERT_TRUE(PollSelect(ra, POLL_READABLE));
    a.MakeReadable();
    ASSERT_TRUE(RunUntil([&] { return writer.writes > 0; }));
    ASSERT_EQ(writer.passOfWrite.size(), 1u);
    EXPECT_EQ(writer.passOfWrite[0], passOfRead) << "the write report waited for the next pass";
    PollUnregister(ra);
    PollUnregister(wb);
}

TEST_F(SocketPollerTest, WriteReportsWithinOnePassAreCapped)
{
    Pair a;
    Target greedy;
    CPollEntry* entry = PollRegister(a.fds[0], &greedy);
    ASSERT_TRUE(entry);
    // A target that always has more to send would hold the loop for ever
    // if every "send more" were answered within the pass.
    greedy.onReady = [&](uint32_t ready) {
        if (ready & POLL_WRITABLE)
            greedy.passOfWrite.push_back(m_nPass);
        return true;
    };
    ASSERT_TRUE(PollSelect(entry, POLL_WRITABLE));
    ASSERT_TRUE(RunUntil([&] { return m_nPass >= 3 && greedy.writes > 0; }));
    PollUnregister(entry);
    std::vector<int> perPass;
    for (size_t i = 0; i < greedy.passOfWrite.size(); ++i)
        if (i == 0 || greedy.passOfWrite[i] != greedy.passOfWrite[i - 1])
            perPass.push_back(1);
        else
            ++perPass.back();
    ASSERT_FALSE(perPass.empty());
    for (int count : perPass) {
        EXPECT_GE(count, 1);
        EXPECT_LE(count, 8) << "one target was told to write without end within one pass";
    }
    EXPECT_GE(perPass.size(), 2u) << "other work never got a pass in between";
}

TEST_F(SocketPollerTest, RegistrationRemovedDuringABatchIsNotReported)
{
    Pair a, b;
    Target first, second;
    CPollEntry* ea = PollRegister(a.fds[0], &first);
    CPollEntry* eb = PollRegister(b.fds[0], &second);
    ASSERT_TRUE(ea && eb);
    // Whichever is reported first removes and closes the other, as a
    // connection's end may close another's program pipe.
    auto removeOther = [](CPollEntry*& self, CPollEntry*& other, int& fd) {
        return [&self, &other, &fd](uint32_t) {
            PollSelect(self, 0); // level-triggered: asks for nothing more
            if (other) {
                PollUnregister(other);
                other = nullptr;
                close(fd);
                fd = -1;
            }
            return false;
        };
    };
    first.onReady = removeOther(ea, eb, b.fds[0]);
    second.onReady = removeOther(eb, ea, a.fds[0]);
    ASSERT_TRUE(PollSelect(ea, POLL_READABLE));
    ASSERT_TRUE(PollSelect(eb, POLL_READABLE));
    a.MakeReadable();
    b.MakeReadable();
    ASSERT_TRUE(RunUntil([&] { return first.reads + second.reads > 0; }));
    for (int i = 0; i < 5; ++i)
        uv_run(&m_loop, UV_RUN_NOWAIT);
    EXPECT_EQ(first.reads + second.reads, 1) << "a removed registration was still reported";
    if (ea)
        PollUnregister(ea);
    if (eb)
        PollUnregister(eb);
}

} // namespace
