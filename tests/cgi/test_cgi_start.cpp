// A program's start on the helper thread and the descriptors it is given: a
// request body kept in a file reaches the program even when the connection
// lets go of its body while the start is still on its way.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "cgi/cgi_client.h"
#include "cgi/cgi_run.h"
#include "platform/file_system.h"
#include "site/request.h"
#include "support/loop_fixture.h"
#include "support/temp_dir.h"

namespace {

class CRecordingClient : public CCgiClient {
public:
    explicit CRecordingClient(CCgiRun*& run)
        : m_run(run)
    {
    }
    void StartCgiAnswer() override
    {
        std::string piece;
        int fd = m_run->TakeOutput(piece);
        if (fd >= 0)
            ::close(fd);
        m_run->Detach(false);
        bAnswered = true;
    }
    void CgiStartFailed(int, const CCgiLaunch&) override { bFailed = true; }
    void StartWaitingCgi() override {}
    void CgiProgramGone() override {}

    bool bAnswered { false };
    bool bFailed { false };

private:
    CCgiRun*& m_run;
};

class CgiStart : public LoopFixture {};

// The connection frees its request's body as soon as its client has gone,
// which may be while the helper has not yet given the program its input.
// The descriptor number the body had is taken by the next file opened; the
// program must read the body all the same, never that file.
TEST_F(CgiStart, ABodyFileFreedWhileTheProgramStartsStillReachesIt)
{
    TempDir dir;
    std::string out = dir.Path() + "/read.txt";
    std::string other = dir.Write("other.txt", "another file");
    for (int attempt = 0; attempt < 5; ++attempt) {
        auto* request = new CRequest;
        request->m_hBodyFile = OpenUnlinkedTempFile();
        ASSERT_GE(request->m_hBodyFile, 0);
        ASSERT_TRUE(WriteAll(request->m_hBodyFile, "the body"));
        request->m_nContentLength = 8;

        CCgiLaunch launch;
        launch.argv = { "/bin/sh", "-c", "cat > " + out + "; echo Content-type: text/plain; echo" };
        launch.strFolder = dir.Path();
        CCgiRun* run = nullptr;
        CRecordingClient client(run);
        run = new CCgiRun(&client);
        ASSERT_EQ(run->Start(launch, *request), 0);

        request->ReleaseBody();
        int intruder = open(other.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(intruder, 0);

        EXPECT_TRUE(RunUntil([&] { return (client.bAnswered || client.bFailed) && CCgiRun::LiveCount() == 0; }));
        EXPECT_FALSE(client.bFailed) << "attempt " << attempt;
        EXPECT_EQ(ReadFile(out), "the body") << "attempt " << attempt;
        ::close(intruder);
        request->DecRef();
    }
}

} // namespace
