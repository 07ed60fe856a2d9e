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

#include <chrono>
#include <string>

#include "platform/process_starter.h"
#include "platform/process_watch.h"
#include "support/loop_fixture.h"
#include "support/temp_dir.h"

namespace {

struct Outcome {
    bool done { false };
    CProcessStart start;
    int nPipeBytes { 0 }; // of the output pipe once the program runs
};

void OnStarted(void* owner, CProcessStart& start, const CProcessJob&)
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

    // Starts the job watched, its output and error into the pipe the start
    // makes, and waits for the callback.
    Outcome RunWatched(const std::string& script)
    {
        CProcessJob job;
        job.argv = { "/bin/sh", "-c", script };
        job.strFolder = m_dir.Path();
        job.bOutputPipe = job.bWatch = true;
        job.fdOut = job.fdErr = kOutputPipe;
        Outcome outcome;
        EXPECT_TRUE(StartProcessLater(std::move(job), OnStarted, &outcome));
        EXPECT_TRUE(RunUntil([&] { return outcome.done; }));
        return outcome;
    }

    // What a watched program left to its owner, closed and reaped; its
    // exit status.
    static int Release(CProcessStart& start)
    {
        for (int fd : { start.fdOutput, start.fdOutputWrite, start.fdProcess })
            if (fd >= 0)
                close(fd);
        int status = 0;
        if (!start.bReaped && start.pid > 0)
            waitpid(start.pid, &status, 0);
        return status;
    }

    TempDir m_dir;
};

// Watched programs: one that ends comes back once, reaped, with its whole
// output; one that streams or holds its output open comes back running,
// with its descriptors and what it had written, for the loop to go on.
TEST_F(ProcessStarterTest, WatchedProgramComesBackEndedOrForTheOwnerToStream)
{
    // Long enough that no program here is held back that long between its
    // output and its end, even on a loaded machine.
    constexpr int grace = 300;
    SetWatchGraceMs(grace);
    const std::string big = std::to_string(kWatchedOutputBytes + 5000);
    struct Case {
        const char* name;
        std::string script;
        bool reaped, exited;
        size_t bytes; // of output given with the callback
        int minMs;    // before the callback came
    } cases[] = {
        { "ends", "echo out; echo err >&2", true, true, 8, 0 },
        { "ends silent", "exit 3", true, true, 0, 0 },
        { "more than kept", "head -c " + big + " /dev/zero; exec sleep 30", false, false, kWatchedOutputBytes, 0 },
        { "writes and works on", "echo head; exec sleep 30", false, false, 5, grace },
        { "child holds output", "echo parent; sleep 30 & exit 0", false, true, 7, grace },
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto before = std::chrono::steady_clock::now();
        Outcome outcome = RunWatched(c.script);
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before).count();
        CProcessStart& start = outcome.start;
        ASSERT_EQ(start.error, 0);
        EXPECT_EQ(start.bReaped, c.reaped);
        EXPECT_EQ(start.bExited, c.exited);
        EXPECT_EQ(start.strOutput.size(), c.bytes);
        EXPECT_GE(ms, c.minMs);
        if (c.reaped) {
            EXPECT_EQ(start.fdOutput, -1);
            EXPECT_EQ(start.fdProcess, -1);
            EXPECT_EQ(start.fdOutputWrite, -1);
            EXPECT_EQ(waitpid(start.pid, nullptr, WNOHANG), -1) << "reaped already";
        } else {
            EXPECT_GE(start.fdOutput, 0);
            EXPECT_GE(start.fdProcess, 0);
            EXPECT_EQ(start.fdOutputWrite >= 0, !c.exited) << "the watch closes it at the end";
            kill(-start.pid, SIGKILL);
        }
        if (std::string(c.name) == "ends") {
            EXPECT_EQ(start.strOutput, "out\nerr\n");
        }
        Release(start);
    }
    SetWatchGraceMs(kWatchGraceMs);
}

// A watched program its owner gives up, or that still runs as the server
// ends, is killed with its whole group and given back at once, not reaped.
TEST_F(ProcessStarterTest, WatchedProgramGivenUpIsKilledWithItsGroup)
{
    for (bool serverEnds : { false, true }) {
        SCOPED_TRACE(serverEnds ? "the server ends" : "the owner cancels");
        CProcessJob job;
        job.argv = { "/bin/sh", "-c", "sleep 30 & echo $! > child; wait" };
        job.strFolder = m_dir.Path();
        job.bOutputPipe = job.bWatch = true;
        job.fdOut = job.fdErr = kOutputPipe;
        Outcome outcome;
        CStartJob* started = StartProcessLater(std::move(job), OnStarted, &outcome);
        ASSERT_TRUE(started);
        std::string childPid;
        ASSERT_TRUE(RunUntil([&] { childPid = ReadFile(m_dir.Path() + "/child"); return !childPid.empty() && childPid.back() == '\n'; }));
        EXPECT_FALSE(outcome.done) << "a silent program stays with the watch";
        if (serverEnds) {
            FinishProcessStarts();
        } else {
            CancelProcessStart(started);
            ASSERT_TRUE(RunUntil([&] { return outcome.done; }));
        }
        ASSERT_TRUE(outcome.done);
        EXPECT_FALSE(outcome.start.bReaped);
        int status = Release(outcome.start);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        pid_t child = std::stoi(childPid);
        bool gone = false;
        for (int i = 0; i < 200 && !gone; ++i) {
            std::string stat = ReadFile("/proc/" + std::to_string(child) + "/stat");
            gone = stat.empty() || stat.find(") Z") != std::string::npos;
            if (!gone)
                usleep(10000);
        }
        EXPECT_TRUE(gone) << "the program's child is killed with it";
    }
}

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
