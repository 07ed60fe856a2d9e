// The watch of a pipe end as it is passed from a program run to the
// connection that relays the output: reports go to the new owner only, and a
// paused watch reports nothing while the pipe stays readable.

#include <fcntl.h>
#include <unistd.h>

#include "platform/fd_watch.h"
#include "support/loop_fixture.h"

namespace {

struct Owner {
    CFdWatch watch;
    int fd { -1 };
    int reports { 0 };
    void (*onReport)(Owner& self) { nullptr };

    static void OnReady(void* owner, uint32_t)
    {
        auto& self = *static_cast<Owner*>(owner);
        ++self.reports;
        if (self.onReport)
            self.onReport(self);
    }
};

class FdWatchTest : public LoopFixture {
protected:
    void SetUp() override
    {
        LoopFixture::SetUp();
        ASSERT_EQ(pipe2(m_fds, O_CLOEXEC | O_NONBLOCK), 0);
        ASSERT_EQ(write(m_fds[1], "x", 1), 1); // readable, and it stays so
        uv_check_init(&m_loop, &m_check);
        m_check.data = this;
        uv_check_start(&m_check, [](uv_check_t* h) { ++static_cast<FdWatchTest*>(h->data)->m_nPass; });
    }
    void TearDown() override
    {
        uv_close(reinterpret_cast<uv_handle_t*>(&m_check), nullptr);
        close(m_fds[0]);
        close(m_fds[1]);
        LoopFixture::TearDown();
    }
    bool RunPasses(int count)
    {
        int until = m_nPass + count;
        return RunUntil([&] { return m_nPass >= until; });
    }

    int m_fds[2] { -1, -1 };
    uv_check_t m_check {};
    int m_nPass { 0 };
};

Owner* g_pNext = nullptr;

TEST_F(FdWatchTest, WatchTakenOverInItsReportReportsToTheNewOwnerOnly)
{
    Owner first, second;
    first.fd = m_fds[0];
    g_pNext = &second;
    // As a run hands its output over while it handles the first piece.
    first.onReport = [](Owner& self) {
        g_pNext->watch.TakeOver(self.watch);
        g_pNext->watch.Start(self.fd, POLL_READABLE, Owner::OnReady, g_pNext);
    };
    ASSERT_TRUE(first.watch.Start(m_fds[0], POLL_READABLE, Owner::OnReady, &first));
    ASSERT_TRUE(RunUntil([&] { return second.reports >= 2; }));
    EXPECT_EQ(first.reports, 1);
    EXPECT_FALSE(first.watch.IsWatching());
    second.watch.Stop();
}

TEST_F(FdWatchTest, PausedWatchReportsNothingUntilStartedAgain)
{
    Owner owner;
    owner.onReport = [](Owner& self) { self.watch.Pause(); };
    ASSERT_TRUE(owner.watch.Start(m_fds[0], POLL_READABLE, Owner::OnReady, &owner));
    ASSERT_TRUE(RunUntil([&] { return owner.reports == 1; }));
    ASSERT_TRUE(RunPasses(3));
    EXPECT_EQ(owner.reports, 1) << "a paused watch was reported while the pipe stayed readable";
    owner.onReport = nullptr;
    ASSERT_TRUE(owner.watch.Start(m_fds[0], POLL_READABLE, Owner::OnReady, &owner));
    ASSERT_TRUE(RunUntil([&] { return owner.reports >= 2; }));
    owner.watch.Stop();
}

} // namespace
