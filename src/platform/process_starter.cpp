#include "platform/process_starter.h"

#include <cassert>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <fcntl.h>
#include <algorithm>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include <uv.h>

#include "platform/event_loop.h"
#include "platform/process_jobs.h"
#include "platform/process_watch.h"

namespace {

// Each helper waits until the program it starts has called exec, and on a
// busy machine that includes the wait for a processor to run the new process
// on: one helper alone would start programs one after the other, and leave
// processors idle meanwhile. So a helper is added whenever a start is handed
// over while every helper is busy, up to a bound. With few processors the
// wait for one is long and many starts are worth overlapping; with many,
// the starts are quick, and more helpers starting at once only contend for
// the server's memory map, which every new process shares until its exec.
// A quiet server keeps one helper.
int MaxHelpers()
{
    cpu_set_t set;
    int processors = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    return std::clamp(32 / std::max(processors, 1), 3, 16);
}

// The helper's side and the loop's side meet under the lock: jobs go one
// way, outcomes the other. The wake-up is closed only when no job is left
// that could still send it.
struct CStarter {
    std::mutex lock;
    std::condition_variable jobReady;
    std::condition_variable jobDone;
    std::deque<CStartJob*> todo;
    std::vector<CStartJob*> done;
    int nRunning { 0 }; // jobs the helpers have taken and not yet given back
    int nThreads { 0 };
    int nIdle { 0 }; // helpers waiting for a job
    int nMaxThreads { MaxHelpers() };
    bool bStopping { false }; // the server ends: watched programs are killed

    // Loop side.
    uv_async_t* wake { nullptr };
    long nPending { 0 }; // handed over, callback not run yet
};

// Never destroyed: the helper thread may still wait on it while the program
// ends.
CStarter& Starter()
{
    static CStarter* starter = new CStarter;
    return *starter;
}

constexpr const char* kNullDevice = "/dev/null";
constexpr size_t kChildStackBytes = 64 * 1024;

// What the new process needs, made before it exists: it may not allocate.
struct CChildArgs {
    char* const* argv { nullptr };
    char* const* envp { nullptr };
    const char* folder { nullptr };
    int fdIn { -1 };
    int fdOut { -1 };
    int fdErr { -1 };
    int nOutputPipeBytes { 0 };
    int nSchedulingPolicy { -1 }; // to be restored, when not -1
    struct sched_param schedulingParam {};
    int error { 0 }; // set by the new process when it cannot run the program
};

// The scheduling the server's threads had before a helper made itself a
// batch thread, for its programs; policy -1 when the helper kept it.
struct CScheduling {
    int nPolicy { -1 };
    struct sched_param param {};
};

// A descriptor becomes a standard one of the program. One that is already
// in its place loses its close-on-exec flag instead.
__attribute__((no_sanitize("address", "undefined"))) bool MoveTo(int fd, int target)
{
    if (fd == target)
        return fcntl(fd, F_SETFD, 0) == 0;
    return dup2(fd, target) == target;
}

// An output of the program made blocking: the pipe's other end may be the
// server's non-blocking one, made so by the same call that made the pipe.
__attribute__((no_sanitize("address", "undefined"))) bool MoveOutputTo(int fd, int target)
{
    if (!MoveTo(fd, target))
        return false;
    int flags = fcntl(target, F_GETFL);
    return flags >= 0 && ((flags & O_NONBLOCK) == 0 || fcntl(target, F_SETFL, flags & ~O_NONBLOCK) == 0);
}

// Runs in the new process, on the helper's spare stack and in the server's
// memory, while the helper waits: it calls nothing that allocates or takes
// a lock, and leaves by exec or _exit. Every signal is blocked in it (the
// helper blocks all but SIGCHLD, which it has no child yet to be told of); a
// disposition that is not the default is made the default before they are
// let through at the exec, so that no handler of the server ever runs in it,
// and no signal the server ignores stays ignored in the program.
__attribute__((no_sanitize("address", "undefined"))) int ChildMain(void* p)
{
    auto& a = *static_cast<CChildArgs*>(p);
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, nullptr);
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction now {};
        // The C library refuses its own signals and SIGKILL and SIGSTOP are
        // always the default: those queries fail and are passed by.
        if (sigaction(sig, nullptr, &now) == 0 && now.sa_handler != SIG_DFL)
            sigaction(sig, &standard, nullptr);
    }
    // The helper's batch scheduling is the server's own affair: the program
    // is scheduled as the server is.
    if (a.nSchedulingPolicy >= 0)
        sched_setscheduler(0, a.nSchedulingPolicy, &a.schedulingParam);
    bool ready = setsid() >= 0;
    if (ready && a.fdIn >= 0) {
        ready = MoveTo(a.fdIn, STDIN_FILENO);
    } else if (ready) {
        int null = open(kNullDevice, O_RDONLY);
        ready = null >= 0 && MoveTo(null, STDIN_FILENO);
        if (null > STDIN_FILENO)
            close(null);
    }
    ready = ready && (a.fdOut < 0 || MoveOutputTo(a.fdOut, STDOUT_FILENO));
    ready = ready && (a.fdErr < 0 || MoveOutputTo(a.fdErr, STDERR_FILENO));
    // A pipe keeps the size it was given: a smaller one only makes the
    // program wait for its reader sooner.
    if (ready && a.fdOut >= 0 && a.nOutputPipeBytes > 0)
        fcntl(STDOUT_FILENO, F_SETPIPE_SZ, a.nOutputPipeBytes);
    ready = ready && chdir(a.folder) == 0;
    if (ready) {
        // Everything the server opens is close-on-exec already; this also
        // keeps out what a library opened without it, or what the server
        // inherited.
        close_range(STDERR_FILENO + 1, ~0U, 0);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execve(a.argv[0], a.argv, a.envp);
    }
    a.error = errno != 0 ? errno : ENOEXEC;
    _exit(127);
}

// Runs on the helper thread. The new process shares the server's memory and
// runs on `stack` until its exec, while the helper waits (a copy of the
// server's memory would cost the starting thread a time that grows with the
// server; a stack kept by the helper spares a map and unmap, and the
// processors' address caches, at every start).
// The output pipe of the job, when it asks for one: its ends close-on-exec,
// both non-blocking (the program makes its own end blocking again).
bool MakeOutputPipe(const CProcessJob& job, CProcessStart& start)
{
    if (!job.bOutputPipe)
        return true;
    int out[2];
    if (pipe2(out, O_CLOEXEC | O_NONBLOCK) != 0) {
        start.error = errno;
        return false;
    }
    start.fdOutput = out[0];
    start.fdOutputWrite = out[1];
    return true;
}

int Resolve(int fd, const CProcessStart& start)
{
    return fd == kOutputPipe ? start.fdOutputWrite : fd;
}

void Spawn(const CProcessJob& job, CProcessStart& start, char* stack, const CScheduling& scheduling);

// Runs on the helper thread. Nothing is left of a start that fails: the
// pipe it made is closed again.
void Start(const CProcessJob& job, CProcessStart& start, char* stack, const CScheduling& scheduling)
{
    if (job.argv.empty()) {
        start.error = ENOENT;
        return;
    }
    if (!MakeOutputPipe(job, start))
        return;
    Spawn(job, start, stack, scheduling);
    if (start.error == 0)
        return;
    for (int* fd : { &start.fdOutput, &start.fdOutputWrite })
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
}

void Spawn(const CProcessJob& job, CProcessStart& start, char* stack, const CScheduling& scheduling)
{
    std::vector<char*> args;
    for (const std::string& word : job.argv)
        args.push_back(const_cast<char*>(word.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env;
    for (const std::string& entry : job.env)
        env.push_back(const_cast<char*>(entry.c_str()));
    env.push_back(nullptr);

    CChildArgs child;
    child.argv = args.data();
    child.envp = env.data();
    child.folder = job.strFolder.c_str();
    child.fdIn = job.fdIn;
    child.fdOut = Resolve(job.fdOut, start);
    child.fdErr = Resolve(job.fdErr, start);
    child.nOutputPipeBytes = job.nOutputPipeBytes;
    child.nSchedulingPolicy = scheduling.nPolicy;
    child.schedulingParam = scheduling.param;
    // The stack grows down from its end, which the call wants aligned.
    auto top = reinterpret_cast<uintptr_t>(stack + kChildStackBytes) & ~uintptr_t { 15 };
    pid_t pid = clone(ChildMain, reinterpret_cast<void*>(top), CLONE_VM | CLONE_VFORK | SIGCHLD, &child);
    if (pid < 0) {
        start.error = errno;
        return;
    }
    if (child.error != 0) {
        // The process ended without running the program: it is reaped here.
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        start.error = child.error;
        return;
    }
    start.pid = pid;
    // Nothing else reaps the program, so its descriptor can be opened after
    // the start: one that has ended already is a zombie, whose descriptor
    // reports the end at once. Called through the system call itself: older
    // C libraries have no wrapper for it.
    start.fdProcess = static_cast<int>(syscall(SYS_pidfd_open, start.pid, 0));
    // A system without process descriptors (older kernels, valgrind) leaves
    // the owner to watch the end another way.
    if (start.fdProcess >= 0 || errno == ENOSYS)
        return;
    // Without it the end could not be seen: the program is stopped.
    start.error = errno;
    KillProcessGroup(start.pid);
    while (waitpid(start.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    start.pid = 0;
}

void HelperMain()
{
    // Signals are the loop's to take, except SIGCHLD: the end of a program
    // is signalled to the thread that started it, and one that blocks the
    // signal has the system hand it on to the loop, which it wakes for a
    // signal that is ignored.
    sigset_t all;
    sigfillset(&all);
    sigdelset(&all, SIGCHLD);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    // Woken with a job while the loop runs, a helper of normal scheduling
    // would take the loop's processor from it at once, and the loop would
    // pay for the switch away and back; as a batch thread it waits for the
    // loop's pass to end, or runs on another processor. Its programs are
    // scheduled normally again.
    CScheduling scheduling;
    struct sched_param batch {};
    if (pthread_getschedparam(pthread_self(), &scheduling.nPolicy, &scheduling.param) != 0
        || scheduling.nPolicy == SCHED_BATCH
        || pthread_setschedparam(pthread_self(), SCHED_BATCH, &batch) != 0)
        scheduling.nPolicy = -1;
    CStarter& s = Starter();
    // The stack each program it starts runs on until its exec; only what
    // the new processes use of it is ever touched.
    std::unique_ptr<char[]> stack(new char[kChildStackBytes]);
    std::unique_lock<std::mutex> lock(s.lock);
    for (;;) {
        s.jobReady.wait(lock, [&s] { return !s.todo.empty(); });
        --s.nIdle;
        CStartJob* job = s.todo.front();
        s.todo.pop_front();
        ++s.nRunning;
        lock.unlock();
        Start(job->job, job->start, stack.get(), scheduling);
        const CProcessStart& start = job->start;
        bool watched = job->job.bWatch && start.error == 0 && start.fdProcess >= 0 && start.fdOutput >= 0
            && WatchStartedJob(job);
        lock.lock();
        --s.nRunning;
        ++s.nIdle;
        // A watched job is the watch's now, and may be over already: the
        // server's end, waiting for the helpers, is told all the same.
        if (watched)
            s.jobDone.notify_all();
        else
            FinishStartLocked(job);
    }
}

} // namespace

std::mutex& StartLock()
{
    return Starter().lock;
}

bool StartsStopping()
{
    return Starter().bStopping;
}

void FinishStartLocked(CStartJob* job)
{
    CStarter& s = Starter();
    s.done.push_back(job);
    // Under the lock: the loop closes the wake-up only under it, and only
    // once no job is left to send it.
    uv_async_send(s.wake);
    s.jobDone.notify_all();
}

namespace {

void RunCallbacks()
{
    CStarter& s = Starter();
    std::vector<CStartJob*> done;
    {
        std::lock_guard<std::mutex> lock(s.lock);
        done.swap(s.done);
    }
    for (CStartJob* job : done) {
        --s.nPending;
        job->done(job->owner, job->start, job->job);
        delete job;
    }
    if (s.nPending == 0 && s.wake) {
        std::lock_guard<std::mutex> lock(s.lock);
        uv_close(reinterpret_cast<uv_handle_t*>(s.wake), [](uv_handle_t* h) { delete reinterpret_cast<uv_async_t*>(h); });
        s.wake = nullptr;
    }
}

void OnWake(uv_async_t*)
{
    RunCallbacks();
}

} // namespace

CStartJob* StartProcessLater(CProcessJob job, ProcessStarted done, void* owner)
{
    CStarter& s = Starter();
    if (!s.wake) {
        auto* wake = new uv_async_t;
        if (uv_async_init(GetLoop(), wake, OnWake) != 0) {
            delete wake;
            return nullptr;
        }
        s.wake = wake;
    }
    assert(s.wake->loop == GetLoop());
    auto* item = new CStartJob { std::move(job), done, owner, {} };
    {
        std::lock_guard<std::mutex> lock(s.lock);
        // Jobs not yet taken beyond the helpers that wait for one: add a helper.
        if (s.nThreads < s.nMaxThreads && static_cast<int>(s.todo.size()) >= s.nIdle) {
            try {
                std::thread(HelperMain).detach();
                ++s.nThreads;
                ++s.nIdle; // from its start: it takes a job before it first waits
            } catch (const std::system_error&) {
            }
        }
        if (s.nThreads == 0) {
            if (s.nPending == 0) {
                uv_close(reinterpret_cast<uv_handle_t*>(s.wake), [](uv_handle_t* h) { delete reinterpret_cast<uv_async_t*>(h); });
                s.wake = nullptr;
            }
            delete item;
            return nullptr;
        }
        s.todo.push_back(item);
        ++s.nPending;
    }
    // Told once the lock is free, so that the helper woken does not at once
    // wait for it.
    s.jobReady.notify_one();
    return item;
}

void KillProcessGroup(pid_t pid)
{
    if (kill(-pid, SIGKILL) != 0)
        kill(pid, SIGKILL);
}

void CancelProcessStart(CStartJob* start)
{
    bool watched;
    {
        std::lock_guard<std::mutex> lock(StartLock());
        start->bCancelled = true;
        watched = start->bWatched;
    }
    if (watched)
        WakeWatch();
}

void FinishProcessStarts()
{
    CStarter& s = Starter();
    {
        std::lock_guard<std::mutex> lock(s.lock);
        s.bStopping = true;
    }
    WakeWatch();
    {
        std::unique_lock<std::mutex> lock(s.lock);
        s.jobDone.wait(lock, [&s] { return s.todo.empty() && s.nRunning == 0 && WatchedJobs() == 0; });
        s.bStopping = false;
    }
    RunCallbacks();
}

long PendingProcessStarts()
{
    return Starter().nPending;
}
