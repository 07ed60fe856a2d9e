#include "cgi/cgi_run.h"

#include <cassert>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "cgi/cgi_turns.h"
#include "cgi/terminal_relay.h"
#include "http/request.h"
#include "http/request_socket.h"

namespace {

long g_nLiveRuns = 0;
CCgiRun* g_pFirstRun = nullptr;

// The program may run this far ahead of its client.
constexpr int kOutputPipeBytes = 100000;
// "Location: " is ten bytes: fewer cannot decide the status of the answer.
constexpr size_t kFirstPieceBytes = 10;
// Output held while the body is still going in. Beyond it the answer starts
// anyway, so that a program that writes without reading is paced by its
// client instead of by the server's memory.
constexpr size_t kPendingLimit = 256 * 1024;
constexpr size_t kReadChunk = 64 * 1024;

void CloseFd(int& fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// A program that stops reading must cost a write EPIPE, not the server.
void IgnoreBrokenPipes()
{
    static const bool ignored = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
    (void)ignored;
}

// A descriptor that becomes readable when the process ends. Called through
// the system call itself: older C libraries have no wrapper for it.
int OpenProcessDescriptor(pid_t pid)
{
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

// The standard input of a program that is given no body, which reads the
// end of its input at once. The program opens it itself, so the server keeps
// no descriptor for it; where the system has none, an empty pipe serves.
constexpr const char* kNullDevice = "/dev/null";

bool HaveNullDevice()
{
    static const bool have = access(kNullDevice, R_OK) == 0;
    return have;
}

} // namespace

CCgiRun::CCgiRun(CRequestSocket* pSocket)
    : m_pSocket(pSocket)
{
    ++g_nLiveRuns;
    m_pNextRun = g_pFirstRun;
    if (g_pFirstRun)
        g_pFirstRun->m_pPrevRun = this;
    g_pFirstRun = this;
}

CCgiRun::~CCgiRun()
{
    assert(!m_childWatch.IsWatching() && !m_inWatch.IsWatching() && !m_outWatch.IsWatching());
    CloseFd(m_fdIn);
    CloseFd(m_fdOut);
    CloseFd(m_fdOutWrite);
    CloseFd(m_fdProcess);
    if (m_pRequest)
        m_pRequest->DecRef();
    if (m_pPrevRun)
        m_pPrevRun->m_pNextRun = m_pNextRun;
    else
        g_pFirstRun = m_pNextRun;
    if (m_pNextRun)
        m_pNextRun->m_pPrevRun = m_pPrevRun;
    --g_nLiveRuns;
}

long CCgiRun::LiveCount()
{
    return g_nLiveRuns;
}

void CCgiRun::StopAll()
{
    for (CCgiRun* run = g_pFirstRun; run; run = run->m_pNextRun)
        run->KillGroup();
}

int CCgiRun::Start(const CCgiLaunch& launch, CRequest& request)
{
    IgnoreBrokenPipes();
    // A body kept in a file is the program's standard input itself, read
    // from its start; a body in memory goes in through a pipe; a program
    // without a body reads the null device.
    int bodyFile = request.m_hBodyFile;
    bool bodyInPipe = bodyFile < 0
        && ((request.m_nContentLength > 0 && !request.m_body.empty()) || !HaveNullDevice());
    int inRead = -1;
    int error = MakePipes(bodyInPipe, inRead);
    if (error == 0 && bodyFile >= 0 && lseek(bodyFile, 0, SEEK_SET) != 0)
        error = -errno;
    if (error == 0)
        error = Spawn(launch, bodyFile >= 0 ? bodyFile : inRead);
    CloseFd(inRead); // the program has its own copy now
    if (error == 0)
        error = WatchChild();
    if (error == 0 && bodyInPipe)
        StartBody(request);
    else
        m_bBodyDone = true;
    if (error == 0)
        error = StartOutputWatch();
    return error;
}

// Both pipes are close-on-exec: the program gets its ends as descriptors 0 to
// 2 only, and no other program ever inherits them. The input pipe is made
// only for a body held in memory.
int CCgiRun::MakePipes(bool bodyInPipe, int& inRead)
{
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return -errno;
    m_fdOut = out[0];
    m_fdOutWrite = out[1];
    // A smaller pipe only makes the program wait for its client sooner.
    fcntl(m_fdOut, F_SETPIPE_SZ, kOutputPipeBytes);
    // Only the server's ends are non-blocking; the program's stay as
    // programs expect them. A read end has no other status flag to keep.
    if (fcntl(m_fdOut, F_SETFL, O_NONBLOCK) != 0)
        return -errno;
    if (!bodyInPipe)
        return 0;

    int in[2];
    if (pipe2(in, O_CLOEXEC) != 0)
        return -errno;
    inRead = in[0];
    m_fdIn = in[1];
    if (fcntl(m_fdIn, F_SETFL, O_NONBLOCK) != 0)
        return -errno;
    return 0;
}

namespace {

// The actions that give the program its standard descriptors and its folder.
// In show mode the program keeps the server's standard output and error,
// except that those that are a terminal are the relay's pipe (terminalWrite).
int MakeFileActions(posix_spawn_file_actions_t& actions, const CCgiLaunch& launch, int input, int outWrite,
    int terminalWrite)
{
    int error = input >= 0 ? posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO)
                           : posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, kNullDevice, O_RDONLY, 0);
    for (int fd : { STDOUT_FILENO, STDERR_FILENO }) {
        if (error == 0 && !launch.bShow)
            error = posix_spawn_file_actions_adddup2(&actions, outWrite, fd);
        else if (error == 0 && terminalWrite >= 0 && isatty(fd))
            error = posix_spawn_file_actions_adddup2(&actions, terminalWrite, fd);
    }
    if (error == 0)
        error = posix_spawn_file_actions_addchdir_np(&actions, launch.strFolder.c_str());
    // Everything the server opens is close-on-exec already; this also keeps
    // out what a library opened without it, or what the server inherited.
    if (error == 0)
        error = posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    return error;
}

// A session of its own makes the program the leader of a process group that
// can be killed as a whole, children included. It starts with default signal
// handling and no blocked signals, whatever the server has set.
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

} // namespace

// posix_spawn, unlike execvp, never hands a file that is not a program to the
// shell: such a file fails to start (ENOEXEC) like a missing one. input: what
// the program reads (the input pipe's read end or the body's file), or -1 for
// the null device.
int CCgiRun::Spawn(const CCgiLaunch& launch, int input)
{
    std::vector<char*> args;
    for (const std::string& word : launch.argv)
        args.push_back(const_cast<char*>(word.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env;
    for (const std::string& entry : launch.env)
        env.push_back(const_cast<char*>(entry.c_str()));
    env.push_back(nullptr);

    // In show mode, output meant for a terminal goes through the relay.
    int terminal[2] = { -1, -1 };
    int terminalFd = launch.bShow ? CTerminalRelay::TerminalDescriptor() : -1;
    if (terminalFd >= 0 && pipe2(terminal, O_CLOEXEC) != 0)
        return -errno;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    int error = MakeFileActions(actions, launch, input, m_fdOutWrite, terminal[1]);
    if (error == 0)
        error = MakeAttributes(attributes);
    if (error == 0)
        error = posix_spawn(&m_pid, args[0], &actions, &attributes, args.data(), env.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    CloseFd(terminal[1]);
    if (error != 0) {
        CloseFd(terminal[0]);
        return -error;
    }
    // The relay ends by itself with the program's output.
    if (terminal[0] >= 0)
        CTerminalRelay::Start(terminal[0], terminalFd);
    m_bSpawned = true;
    CgiProgramStarted();
    return 0;
}

// The program's end is watched through its process descriptor. Nothing else
// in the server reaps it, so the descriptor can be opened after the start:
// a program that has ended already is a zombie, and its descriptor reports
// the end at once. Without a descriptor there is no way to see the end: the
// program is stopped and reaped here, and the start counts as failed.
int CCgiRun::WatchChild()
{
    m_fdProcess = OpenProcessDescriptor(m_pid);
    int error = m_fdProcess < 0 ? -errno : 0;
    if (error == 0 && !m_childWatch.Start(m_fdProcess, POLL_READABLE, OnChildReady, this))
        error = -ENOMEM;
    if (error == 0)
        return 0;
    KillGroup();
    while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    m_bExited = true;
    m_bReaped = true;
    CloseFd(m_fdProcess);
    CloseOutputWriteEnd();
    CgiProgramEnded();
    return error;
}

void CCgiRun::StartBody(CRequest& request)
{
    m_pRequest = &request;
    m_pRequest->IncRef();
    m_body = m_pRequest->m_body;
    WriteBody();
}

// Writes what the pipe takes; the rest waits for the pipe to drain.
void CCgiRun::WriteBody()
{
    while (m_nBodySent < m_body.size()) {
        ssize_t n = write(m_fdIn, m_body.data() + m_nBodySent, m_body.size() - m_nBodySent);
        if (n > 0) {
            m_nBodySent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)
            && m_inWatch.Start(m_fdIn, POLL_WRITABLE, OnInputReady, this))
            return;
        break; // the program has closed its input: the rest is not wanted
    }
    FinishBody();
}

// After the body the program reads the end of its input.
void CCgiRun::FinishBody()
{
    m_bBodyDone = true;
    m_inWatch.Stop(true);
    CloseFd(m_fdIn);
    m_body = {};
    if (m_pRequest) {
        m_pRequest->DecRef();
        m_pRequest = nullptr;
    }
}

int CCgiRun::StartOutputWatch()
{
    return m_outWatch.Start(m_fdOut, POLL_READABLE, OnOutputReady, this) ? 0 : -ENOMEM;
}

void CCgiRun::ReadOutput()
{
    char buf[kReadChunk];
    while (m_fdOut >= 0 && m_strPending.size() < kPendingLimit) {
        ssize_t n = read(m_fdOut, buf, sizeof buf);
        if (n > 0) {
            m_strPending.append(buf, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        // The end of the output, or a read that failed: nothing more will
        // be read from the pipe.
        m_bEof = true;
        m_outWatch.Stop(true);
        CloseFd(m_fdOut);
        return;
    }
}

void CCgiRun::StopOutputWatch()
{
    m_outWatch.Stop();
}

// The pipe's end comes once the program (and every child holding its output)
// has gone and this last writer is closed.
void CCgiRun::CloseOutputWriteEnd()
{
    if (m_fdOutWrite < 0)
        return;
    if (::close(m_fdOutWrite) != 0)
        std::fprintf(stderr, "GetLastError: %s\n", std::strerror(errno));
    m_fdOutWrite = -1;
}

void CCgiRun::MaybeStartAnswer()
{
    if (!m_pSocket || m_bAnswered)
        return;
    bool decided = m_bEof || m_strPending.size() >= kFirstPieceBytes;
    bool inputDone = m_bBodyDone || m_bEof || m_strPending.size() >= kPendingLimit;
    if (!decided || !inputDone)
        return;
    m_bAnswered = true;
    StopOutputWatch(); // the connection watches the pipe from now on
    // The answer may end the connection and detach this run; the run is not
    // freed while one of its handlers is on the stack.
    m_pSocket->StartCgiAnswer();
}

int CCgiRun::TakeOutput(std::string& piece)
{
    m_bAnswered = true;
    StopOutputWatch();
    piece = std::move(m_strPending);
    m_strPending.clear();
    if (m_bEof)
        CloseFd(m_fdOut);
    int fd = m_fdOut;
    m_fdOut = -1;
    return fd;
}

void CCgiRun::Detach(bool outputPending)
{
    if (m_bDetached)
        return;
    m_bDetached = true;
    m_pSocket = nullptr;
    // A program that is still running, or whose children still hold an
    // output nobody reads any more, is stopped with its whole group.
    if (outputPending || !m_bExited)
        KillGroup();
    if (m_bExited)
        Reap();
    FinishBody();
    StopOutputWatch();
    CloseFd(m_fdOut);
    if (!m_bSpawned)
        CloseOutputWriteEnd();
    MaybeFree();
}

// The program's pid still names its group and no other: the program is not
// reaped yet, so neither the pid nor the group id can have been reused.
void CCgiRun::KillGroup()
{
    if (!m_bSpawned || m_bReaped)
        return;
    if (kill(-m_pid, SIGKILL) != 0)
        kill(m_pid, SIGKILL);
}

void CCgiRun::Reap()
{
    if (m_bReaped)
        return;
    int status = 0;
    waitpid(m_pid, &status, WNOHANG);
    m_bReaped = true;
}

void CCgiRun::MaybeFree()
{
    if (m_bDetached && m_nCallbacks == 0 && (!m_bSpawned || m_bReaped))
        delete this;
}

// The process descriptor reports only the program's end, and is not needed
// after it. The exit is seen without reaping the program: until the run is
// detached the zombie keeps the pid, and with it the process group's id, from
// being given to anyone else.
void CCgiRun::OnChildReady(void* owner, uint32_t)
{
    auto* self = static_cast<CCgiRun*>(owner);
    ++self->m_nCallbacks;
    self->m_bExited = true;
    self->m_childWatch.Stop(true);
    CloseFd(self->m_fdProcess);
    self->CloseOutputWriteEnd();
    if (self->m_bDetached) {
        self->Reap();
    } else if (self->m_outWatch.IsWatching()) {
        // Most programs end with their output written: read it now rather
        // than on another pass.
        self->ReadOutput();
        self->MaybeStartAnswer();
    }
    // The turn goes to the next request in line.
    CgiProgramEnded();
    --self->m_nCallbacks;
    self->MaybeFree();
}

void CCgiRun::OnInputReady(void* owner, uint32_t ready)
{
    auto* self = static_cast<CCgiRun*>(owner);
    ++self->m_nCallbacks;
    if (ready & POLL_ERROR)
        self->FinishBody();
    else
        self->WriteBody();
    if (self->m_bBodyDone)
        self->MaybeStartAnswer();
    --self->m_nCallbacks;
    self->MaybeFree();
}

void CCgiRun::OnOutputReady(void* owner, uint32_t)
{
    auto* self = static_cast<CCgiRun*>(owner);
    ++self->m_nCallbacks;
    // A hang-up is read like data: the read tells the end.
    self->ReadOutput();
    self->MaybeStartAnswer();
    --self->m_nCallbacks;
    self->MaybeFree();
}
