// What a program started by the helper finds, and what a start that fails
// reports: a session of its own, default signal handling with nothing
// blocked (although the server ignores SIGPIPE and its helpers block every
// signal), normal scheduling (although the helpers are batch threads), the
// null device as input, blocking output into a pipe of the size asked for,
// the working folder asked for, and only its standard descriptors.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/process_starter.h"
#include "support/loop_fixture.h"
#include "support/temp_dir.h"

namespace {

struct Outcome {
    bool done { false };
    CProcessStart start;
    int nPipeBytes { 0 }; // of the output pipe once the program runs
};

void OnStarted(void* owner, const CProcessStart& start, const CProcessJob&)
{
    auto* outcome = static_cast<Outcome*>(owner);
    outcome->done = true;
    outcome->start = start;
}

class ProcessStarterTest : public LoopFixture {
protected:
    // Starts the job and waits for its outcome; the program's output and
    // error go to a pipe, read to its end once it has been started. Both
    // ends are non-blocking until then, as the server makes them.
    Outcome Run(CProcessJob job, std::string* output = nullptr)
    {
        int out[2];
        EXPECT_EQ(pipe2(out, O_CLOEXEC | O_NONBLOCK), 0);
        job.fdOut = job.fdErr = out[1];
        Outcome outcome;
        EXPECT_TRUE(StartProcessLater(std::move(job), OnStarted, &outcome));
        EXPECT_TRUE(RunUntil([&] { return outcome.done; }));
        fcntl(out[0], F_SETFL, 0);
        outcome.nPipeBytes = fcntl(out[0], F_GETPIPE_SZ);
        close(out[1]);
        char buf[4096];
        for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;)
            if (output)
                output->append(buf, static_cast<size_t>(n));
        close(out[0]);
        if (outcome.start.pid > 0)
            waitpid(outcome.start.pid, nullptr, 0);
        if (outcome.start.fdProcess >= 0)
            close(outcome.start.fdProcess);
        return outcome;
    }

    TempDir m_dir;
};

TEST_F(ProcessStarterTest, ProgramStartsInItsOwnSessionWithDefaultSignalsAndOnlyItsStandardDescriptors)
{
    signal(SIGPIPE, SIG_IGN);                // as the server does
    int stray = open("/dev/null", O_RDONLY); // inherited without close-on-exec
    ASSERT_GE(stray, 0);
    CProcessJob job;
    job.argv = { "/bin/sh", "-c",
        "echo sid=$(($(cut -d' ' -f6 /proc/$$/stat) == $$)); "
        "grep -E '^Sig(Blk|Ign):' /proc/$$/status; "
        "echo in=$(readlink /proc/$$/fd/0) folder=$(pwd); "
        "echo nonblocking=$(($(sed -n 's/^flags:\t*//p' /proc/$$/fdinfo/1) & 04000)); "
        "echo policy=$(cut -d' ' -f41 /proc/$$/stat); "
        "ls /proc/$$/fd | sort -n | tr '\\n' ' '" };
    job.strFolder = m_dir.Path();
    job.nOutputPipeBytes = 100000;
    std::string output;
    Outcome outcome = Run(job, &output);
    close(stray);
    signal(SIGPIPE, SIG_DFL);
    ASSERT_EQ(outcome.start.error, 0);
    EXPECT_GT(outcome.start.pid, 0);
    EXPECT_EQ(output,
        "sid=1\nSigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n"
        "in=/dev/null folder="
            + m_dir.Path() + "\nnonblocking=0\npolicy=0\n0 1 2 ");
    EXPECT_GE(outcome.nPipeBytes, 100000);
}

TEST_F(ProcessStarterTest, ProgramThatCannotRunIsReportedWithTheReasonAndLeavesNoProcess)
{
    m_dir.Write("plain.exe", "not a program\n");
    chmod((m_dir.Path() + "/plain.exe").c_str(), 0755);
    struct Case {
        std::string file;
        std::string folder;
        int error;
    } cases[] = {
        { m_dir.Path() + "/missing.exe", m_dir.Path(), ENOENT },
        { m_dir.Path() + "/plain.exe", m_dir.Path(), ENOEXEC },
        { "/bin/true", m_dir.Path() + "/no-such-folder", ENOENT },
    };
    for (const Case& c : cases) {
        CProcessJob job;
        job.argv = { c.file };
        job.strFolder = c.folder;
        Outcome outcome = Run(job);
        EXPECT_EQ(outcome.start.error, c.error) << c.file << " in " << c.folder;
        EXPECT_EQ(outcome.start.pid, 0) << c.file;
    }
    // Each process that could not run the program has been reaped.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

} // namespace
