#include "platform/process_starter.h"

#include <cassert>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <fcntl.h>
#include <algorithm>
#include <mutex>
#include <sched.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include <uv.h>

#include "platform/event_loop.h"

namespace {

struct CJob {
    CProcessJob job;
    ProcessStarted done { nullptr };
    void* owner { nullptr };
    CProcessStart start;
};

// Each helper waits until the program it starts has called exec, and on a
// busy machine that includes the wait for a processor to run the new process
// on: one helper alone would start programs one after the other, and leave
// processors idle meanwhile. So a helper is added whenever a start is handed
// over while every helper is busy, up to a bound. With few processors the
// wait for one is long and many starts are worth overlapping; with many,
// the starts are quick, and more helpers only contend for the server's
// memory map (every start maps and unmaps the new process's first stack).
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
    std::deque<CJob*> todo;
    std::vector<CJob*> done;
    int nRunning { 0 }; // jobs the helpers have taken and not yet given back
    int nThreads { 0 };
    int nIdle { 0 };    // helpers waiting for a job
    int nMaxThreads { MaxHelpers() };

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

int MakeFileActions(posix_spawn_file_actions_t& actions, const CProcessJob& job)
{
    int error = job.fdIn >= 0 ? posix_spawn_file_actions_adddup2(&actions, job.fdIn, STDIN_FILENO)
                              : posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, kNullDevice, O_RDONLY, 0);
    if (error == 0 && job.fdOut >= 0)
        error = posix_spawn_file_actions_adddup2(&actions, job.fdOut, STDOUT_FILENO);
    if (error == 0 && job.fdErr >= 0)
        error = posix_spawn_file_actions_adddup2(&actions, job.fdErr, STDERR_FILENO);
    if (error == 0)
        error = posix_spawn_file_actions_addchdir_np(&actions, job.strFolder.c_str());
    // Everything the server opens is close-on-exec already; this also keeps
    // out what a library opened without it, or what the server inherited.
    if (error == 0)
        error = posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    return error;
}

int MakeAttributes(posix_spawnattr_t& attributes)
{
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    int error = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    if (error == 0)
        error = posix_spawnattr_setsigmask(&attributes, &none);
    if (error == 0)
        error = posix_spawnattr_setsigdefault(&attributes, &all);
    return error;
}

// Runs on the helper thread.
void Start(const CProcessJob& job, CProcessStart& start)
{
    std::vector<char*> args;
    for (const std::string& word : job.argv)
        args.push_back(const_cast<char*>(word.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env;
    for (const std::string& entry : job.env)
        env.push_back(const_cast<char*>(entry.c_str()));
    env.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    int error = job.argv.empty() ? ENOENT : MakeFileActions(actions, job);
    if (error == 0)
        error = MakeAttributes(attributes);
    if (error == 0)
        error = posix_spawn(&start.pid, args[0], &actions, &attributes, args.data(), env.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        start.error = error;
        start.pid = 0;
        return;
    }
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
    if (kill(-start.pid, SIGKILL) != 0)
        kill(start.pid, SIGKILL);
    while (waitpid(start.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    start.pid = 0;
}

void HelperMain()
{
    // Signals are the loop's to take.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    CStarter& s = Starter();
    std::unique_lock<std::mutex> lock(s.lock);
    for (;;) {
        s.jobReady.wait(lock, [&s] { return !s.todo.empty(); });
        --s.nIdle;
        CJob* job = s.todo.front();
        s.todo.pop_front();
        ++s.nRunning;
        lock.unlock();
        Start(job->job, job->start);
        lock.lock();
        --s.nRunning;
        ++s.nIdle;
        s.done.push_back(job);
        // Under the lock: the loop closes the wake-up only under it, and
        // only once no job is left to send it.
        uv_async_send(s.wake);
        s.jobDone.notify_all();
    }
}

void RunCallbacks()
{
    CStarter& s = Starter();
    std::vector<CJob*> done;
    {
        std::lock_guard<std::mutex> lock(s.lock);
        done.swap(s.done);
    }
    for (CJob* job : done) {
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

bool StartProcessLater(CProcessJob job, ProcessStarted done, void* owner)
{
    CStarter& s = Starter();
    if (!s.wake) {
        auto* wake = new uv_async_t;
        if (uv_async_init(GetLoop(), wake, OnWake) != 0) {
            delete wake;
            return false;
        }
        s.wake = wake;
    }
    assert(s.wake->loop == GetLoop());
    auto* item = new CJob { std::move(job), done, owner, {} };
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
            return false;
        }
        s.todo.push_back(item);
        ++s.nPending;
    }
    // Told once the lock is free, so that the helper woken does not at once
    // wait for it.
    s.jobReady.notify_one();
    return true;
}

void FinishProcessStarts()
{
    CStarter& s = Starter();
    {
        std::unique_lock<std::mutex> lock(s.lock);
        s.jobDone.wait(lock, [&s] { return s.todo.empty() && s.nRunning == 0; });
    }
    RunCallbacks();
}

long PendingProcessStarts()
{
    return Starter().nPending;
}
