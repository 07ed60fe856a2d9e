#include "platform/process_watch.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <pthread.h>
#include <sched.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The readiness set reports a job's pipe with the job's address, its process
// descriptor with the address and this bit, the wake-up with 0.
constexpr uint64_t kEndBit = 1;
constexpr int kEventsPerWait = 64;
constexpr size_t kReadChunk = 64 * 1024;

std::atomic<int> g_nGraceMs { kWatchGraceMs };

// Made once, under the starter's lock, by the first job watched; never
// destroyed, as the thread waits on it until the server ends.
struct CWatch {
    int epoll { -1 };
    int wake { -1 };
    std::vector<CStartJob*> incoming; // handed over, not yet in the thread's list
    long nJobs { 0 };
};

CWatch& Watch()
{
    static CWatch* watch = new CWatch;
    return *watch;
}

int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void CloseWatched(int epoll, int& fd)
{
    if (fd < 0)
        return;
    // Out of the set before the close: a program being started elsewhere
    // may share the descriptor for a moment, and would keep it in the set.
    epoll_ctl(epoll, EPOLL_CTL_DEL, fd, nullptr);
    close(fd);
    fd = -1;
}

// Reads what the pipe holds, up to the bound of what is kept.
void ReadOutput(CStartJob& job)
{
    CProcessStart& start = job.start;
    char buf[kReadChunk];
    while (!job.bEof && start.strOutput.size() < kWatchedOutputBytes) {
        size_t room = std::min(sizeof buf, kWatchedOutputBytes - start.strOutput.size());
        ssize_t n = read(start.fdOutput, buf, room);
        if (n > 0) {
            if (job.nFirstOutputMs < 0)
                job.nFirstOutputMs = NowMs();
            start.strOutput.append(buf, static_cast<size_t>(n));
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
            job.bEof = true; // the end of the output, or a read that failed
        } else if (errno != EINTR) {
            return;
        }
    }
}

// The program has ended and its output with it: it is reaped, and nothing
// of it is left but its output.
void Reap(int epoll, CStartJob& job)
{
    CProcessStart& start = job.start;
    CloseWatched(epoll, start.fdOutput);
    close(start.fdProcess); // out of the set since the end was seen
    start.fdProcess = -1;
    while (waitpid(start.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    start.bReaped = true;
}

// The owner takes the program over, running or with children holding its
// output: its descriptors leave the watch's set (the process descriptor of
// one that has ended has left it already), open.
void GiveBack(int epoll, CStartJob& job)
{
    epoll_ctl(epoll, EPOLL_CTL_DEL, job.start.fdOutput, nullptr);
    if (!job.start.bExited)
        epoll_ctl(epoll, EPOLL_CTL_DEL, job.start.fdProcess, nullptr);
}

// One look at a job after its reports; true when the watch is done with it.
bool Look(int epoll, CStartJob& job, int64_t now)
{
    CProcessStart& start = job.start;
    if (job.bEndReported && !start.bExited) {
        // The write end the watch holds goes, so that the output ends once
        // whatever else holds it has gone; most of the time, now. The
        // process descriptor, which would report the end again and again,
        // leaves the set.
        start.bExited = true;
        job.nEndMs = now;
        epoll_ctl(epoll, EPOLL_CTL_DEL, start.fdProcess, nullptr);
        close(start.fdOutputWrite);
        start.fdOutputWrite = -1;
        job.bReadable = true;
    }
    if (job.bReadable) {
        job.bReadable = false;
        ReadOutput(job);
    }
    if (job.bStopping) {
        // Killed, and given back at once: the owner, or the server as it
        // ends, sees to the rest. What it wrote is not wanted.
        KillProcessGroup(start.pid); // not reaped yet
        start.strOutput.clear();
        GiveBack(epoll, job);
        return true;
    }
    if (start.bExited && job.bEof) {
        Reap(epoll, job);
        return true;
    }
    // A program that has ended may still have its output held for a moment
    // by a program being started, which shares the server's descriptors
    // until its exec; one held beyond that is held by a child of its own.
    bool full = start.strOutput.size() >= kWatchedOutputBytes;
    int64_t since = start.bExited ? job.nEndMs : job.nFirstOutputMs;
    bool waited = since >= 0 && now - since >= WatchGraceMs();
    if (full || waited) {
        GiveBack(epoll, job);
        return true;
    }
    return false;
}

// Milliseconds until the first grace runs out, -1 when none runs.
int Timeout(const std::vector<CStartJob*>& jobs, int64_t now)
{
    int64_t first = -1;
    for (const CStartJob* job : jobs) {
        int64_t since = job->start.bExited ? job->nEndMs : job->nFirstOutputMs;
        if (since >= 0) {
            int64_t due = since + WatchGraceMs();
            if (first < 0 || due < first)
                first = due;
        }
    }
    return first < 0 ? -1 : static_cast<int>(std::max<int64_t>(first - now, 0));
}

void WatchMain()
{
    // Signals are the loop's, and the watch starts nothing, so SIGCHLD too.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    // As the helpers: a batch thread does not take the loop's processor from
    // it each time a program writes or ends.
    struct sched_param batch {};
    pthread_setschedparam(pthread_self(), SCHED_BATCH, &batch);

    CWatch& w = Watch();
    std::vector<CStartJob*> jobs;
    epoll_event events[kEventsPerWait];
    for (;;) {
        int n = epoll_wait(w.epoll, events, kEventsPerWait, Timeout(jobs, NowMs()));
        if (n < 0 && errno != EINTR)
            n = 0;
        {
            std::lock_guard<std::mutex> lock(StartLock());
            for (CStartJob* job : w.incoming)
                job->bListed = true, jobs.push_back(job);
            w.incoming.clear();
            bool stopping = StartsStopping();
            for (CStartJob* job : jobs)
                job->bStopping = job->bStopping || job->bCancelled || stopping;
        }
        for (int i = 0; i < n; ++i) {
            uint64_t data = events[i].data.u64;
            if (data == 0) {
                uint64_t count;
                ssize_t ignored = read(w.wake, &count, sizeof count);
                (void)ignored;
                continue;
            }
            auto* job = reinterpret_cast<CStartJob*>(data & ~kEndBit);
            if (data & kEndBit)
                job->bEndReported = true;
            else
                job->bReadable = true;
        }
        int64_t now = NowMs();
        std::vector<CStartJob*> finished;
        auto over = [&](CStartJob* job) {
            if (!Look(w.epoll, *job, now))
                return false;
            finished.push_back(job);
            return true;
        };
        jobs.erase(std::remove_if(jobs.begin(), jobs.end(), over), jobs.end());
        if (finished.empty())
            continue;
        std::lock_guard<std::mutex> lock(StartLock());
        for (CStartJob* job : finished) {
            job->bWatched = false;
            --w.nJobs;
            FinishStartLocked(job);
        }
    }
}

// Under the starter's lock. A watch that cannot be made now (no descriptors
// left, no thread) is tried again with the next program.
bool MakeWatch(CWatch& w)
{
    w.epoll = epoll_create1(EPOLL_CLOEXEC);
    w.wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event wake {};
    wake.events = EPOLLIN;
    wake.data.u64 = 0;
    if (w.epoll >= 0 && w.wake >= 0 && epoll_ctl(w.epoll, EPOLL_CTL_ADD, w.wake, &wake) == 0) {
        try {
            std::thread(WatchMain).detach();
            return true;
        } catch (const std::system_error&) {
        }
    }
    if (w.epoll >= 0)
        close(w.epoll);
    if (w.wake >= 0)
        close(w.wake);
    w.epoll = w.wake = -1;
    return false;
}

} // namespace

bool WatchStartedJob(CStartJob* job)
{
    CWatch& w = Watch();
    bool stopping;
    {
        std::lock_guard<std::mutex> lock(StartLock());
        if (w.epoll < 0 && !MakeWatch(w))
            return false;
        // Into the set under the lock: the watch takes the job into its list
        // under it before it looks at any report, so it never hears of a job
        // it does not hold.
        auto base = reinterpret_cast<uint64_t>(job);
        epoll_event output {};
        output.events = EPOLLIN;
        output.data.u64 = base;
        epoll_event end {};
        end.events = EPOLLIN;
        end.data.u64 = base | kEndBit;
        if (epoll_ctl(w.epoll, EPOLL_CTL_ADD, job->start.fdOutput, &output) != 0)
            return false;
        if (epoll_ctl(w.epoll, EPOLL_CTL_ADD, job->start.fdProcess, &end) != 0) {
            epoll_ctl(w.epoll, EPOLL_CTL_DEL, job->start.fdOutput, nullptr);
            return false;
        }
        job->bWatched = true;
        w.incoming.push_back(job);
        ++w.nJobs;
        stopping = job->bCancelled || StartsStopping();
    }
    // A program cancelled before the watch had it is killed at once.
    if (stopping)
        WakeWatch();
    return true;
}

void WakeWatch()
{
    CWatch& w = Watch();
    int wake;
    {
        std::lock_guard<std::mutex> lock(StartLock());
        wake = w.wake;
    }
    uint64_t one = 1;
    if (wake >= 0) {
        ssize_t ignored = write(wake, &one, sizeof one);
        (void)ignored;
    }
}

int WatchGraceMs()
{
    return g_nGraceMs.load(std::memory_order_relaxed);
}

void SetWatchGraceMs(int ms)
{
    g_nGraceMs.store(ms, std::memory_order_relaxed);
}

long WatchedJobs()
{
    return Watch().nJobs;
}
