#include "cgi/cgi_run.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "http/request.h"
#include "http/request_socket.h"
#include "platform/event_loop.h"

namespace {

long g_nLiveRuns = 0;

// The program may run this far ahead of its client.
constexpr int kOutputPipeBytes = 100000;
// "Location: " is ten bytes: fewer cannot decide the status of the answer.
constexpr size_t kFirstPieceBytes = 10;
// Output held while the body is still going in. Beyond it the answer starts
// anyway, so that a program that writes without reading is paced by its
// client instead of by the server's memory.
constexpr size_t kPendingLimit = 256 * 1024;
constexpr size_t kReadChunk = 64 * 1024;

int SetNonBlocking(int fd)
{
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)
        return -errno;
    return 0;
}

void CloseFd(int& fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

} // namespace

CCgiRun::CCgiRun(CRequestSocket* pSocket)
    : m_pSocket(pSocket)
{
    ++g_nLiveRuns;
}

CCgiRun::~CCgiRun()
{
    assert(m_nHandles == 0);
    CloseFd(m_fdIn);
    CloseFd(m_fdOut);
    CloseFd(m_fdOutWrite);
    if (m_pRequest)
        m_pRequest->DecRef();
    --g_nLiveRuns;
}

long CCgiRun::LiveCount()
{
    return g_nLiveRuns;
}

int CCgiRun::Start(const CCgiLaunch& launch, CRequest& request)
{
    // A program that stops reading must cost a write EPIPE, not the server.
    std::signal(SIGPIPE, SIG_IGN);
    // A body kept in a file is the program's standard input itself, read
    // from its start; any other goes in through a pipe.
    int bodyFile = request.m_hBodyFile;
    int inRead = -1;
    int error = MakePipes(inRead, bodyFile < 0);
    if (error == 0 && bodyFile >= 0 && lseek(bodyFile, 0, SEEK_SET) != 0)
        error = -errno;
    if (error == 0)
        error = Spawn(launch, bodyFile >= 0 ? bodyFile : inRead);
    CloseFd(inRead); // the program has its own copy now
    if (error == 0)
        error = StartBody(request);
    if (error == 0)
        error = StartOutputWatch();
    return error;
}

// Both pipes are close-on-exec: the program gets its ends as descriptors 0 to
// 2 only, and no other program ever inherits them.
int CCgiRun::MakePipes(int& inRead, bool withInput)
{
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return -errno;
    m_fdOut = out[0];
    m_fdOutWrite = out[1];
    // A smaller pipe only makes the program wait for its client sooner.
    fcntl(m_fdOut, F_SETPIPE_SZ, kOutputPipeBytes);
    if (!withInput)
        return SetNonBlocking(m_fdOut);

    int in[2];
    if (pipe2(in, O_CLOEXEC) != 0)
        return -errno;
    inRead = in[0];
    m_fdIn = in[1];
    if (int error = SetNonBlocking(m_fdOut))
        return error;
    return SetNonBlocking(m_fdIn);
}

namespace {

// The actions that give the program its standard descriptors and its folder.
int MakeFileActions(posix_spawn_file_actions_t& actions, const CCgiLaunch& launch, int inRead, int outWrite)
{
    int error = posix_spawn_file_actions_adddup2(&actions, inRead, STDIN_FILENO);
    // In show mode the program keeps the server's own terminal.
    if (error == 0 && !launch.bShow)
        error = posix_spawn_file_actions_adddup2(&actions, outWrite, STDOUT_FILENO);
    if (error == 0 && !launch.bShow)
        error = posix_spawn_file_actions_adddup2(&actions, outWrite, STDERR_FILENO);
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
// shell: such a file fails to start (ENOEXEC) like a missing one.
int CCgiRun::Spawn(const CCgiLaunch& launch, int inRead)
{
    std::vector<char*> args;
    for (const std::string& word : launch.argv)
        args.push_back(const_cast<char*>(word.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env;
    for (const std::string& entry : launch.env)
        env.push_back(const_cast<char*>(entry.c_str()));
    env.push_back(nullptr);

    // Watching for the exit starts first, so that no exit can come unseen.
    if (int error = uv_signal_init(GetLoop(), &m_childSignal))
        return error;
    m_childSignal.data = this;
    ++m_nHandles;
    m_bSignalWatched = true;
    if (int error = uv_signal_start(&m_childSignal, OnChildSignal, SIGCHLD))
        return error;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    int error = MakeFileActions(actions, launch, inRead, m_fdOutWrite);
    if (error == 0)
        error = MakeAttributes(attributes);
    if (error == 0)
        error = posix_spawn(&m_pid, args[0], &actions, &attributes, args.data(), env.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return -error;
    m_bSpawned = true;
    return 0;
}

int CCgiRun::StartBody(CRequest& request)
{
    if (request.m_nContentLength <= 0 || request.m_body.empty()) {
        FinishBody();
        return 0;
    }
    m_pRequest = &request;
    m_pRequest->IncRef();
    m_body = m_pRequest->m_body;
    if (int error = uv_poll_init(GetLoop(), &m_inPoll, m_fdIn))
        return error;
    m_inPoll.data = this;
    ++m_nHandles;
    m_bInWatched = true;
    WriteBody();
    return 0;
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
            && uv_poll_start(&m_inPoll, UV_WRITABLE, OnInputWritable) == 0)
            return;
        break; // the program has closed its input: the rest is not wanted
    }
    FinishBody();
}

// After the body the program reads the end of its input.
void CCgiRun::FinishBody()
{
    m_bBodyDone = true;
    if (m_bInWatched) {
        m_bInWatched = false;
        CloseHandle(reinterpret_cast<uv_handle_t*>(&m_inPoll));
    }
    CloseFd(m_fdIn);
    m_body = {};
    if (m_pRequest) {
        m_pRequest->DecRef();
        m_pRequest = nullptr;
    }
}

int CCgiRun::StartOutputWatch()
{
    if (int error = uv_poll_init(GetLoop(), &m_outPoll, m_fdOut))
        return error;
    m_outPoll.data = this;
    ++m_nHandles;
    m_bOutWatched = true;
    return uv_poll_start(&m_outPoll, UV_READABLE, OnOutputReadable);
}

void CCgiRun::ReadOutput()
{
    char buf[kReadChunk];
    while (m_strPending.size() < kPendingLimit) {
        ssize_t n = read(m_fdOut, buf, sizeof buf);
        if (n > 0) {
            m_strPending.append(buf, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        m_bEof = true; // the end of the output, or a read that failed
        StopOutputWatch();
        return;
    }
}

void CCgiRun::StopOutputWatch()
{
    if (m_bOutWatched) {
        m_bOutWatched = false;
        CloseHandle(reinterpret_cast<uv_handle_t*>(&m_outPoll));
    }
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
    // The answer may end the connection and detach this run; the run outlives
    // this call because its closing handles have not called back yet.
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
    // output nobody reads any more, is stopped with its whole group. Its pid
    // still names that group and no other: the program is not reaped yet.
    if (m_bSpawned && !m_bReaped && (outputPending || !m_bExited) && kill(-m_pid, SIGKILL) != 0)
        kill(m_pid, SIGKILL);
    if (m_bExited)
        Reap();
    FinishBody();
    StopOutputWatch();
    CloseFd(m_fdOut);
    if (!m_bSpawned) {
        StopChildWatch();
        CloseOutputWriteEnd();
    }
    MaybeFree();
}

void CCgiRun::CloseHandle(uv_handle_t* handle)
{
    uv_close(handle, OnHandleClosed);
}

void CCgiRun::MaybeFree()
{
    if (m_bDetached && m_nHandles == 0)
        delete this;
}

void CCgiRun::StopChildWatch()
{
    if (m_bSignalWatched) {
        m_bSignalWatched = false;
        CloseHandle(reinterpret_cast<uv_handle_t*>(&m_childSignal));
    }
}

// Every SIGCHLD of the process comes here; only this run's program is looked
// at, so other children stay with their owners. Its exit is seen without
// reaping it: until the run is detached the zombie keeps the pid, and with it
// the process group's id, from being given to anyone else.
void CCgiRun::OnChildSignal(uv_signal_t* signal, int)
{
    auto* self = static_cast<CCgiRun*>(signal->data);
    if (!self->m_bSpawned || self->m_bExited)
        return;
    siginfo_t info {};
    int result = waitid(P_PID, static_cast<id_t>(self->m_pid), &info, WEXITED | WNOHANG | WNOWAIT);
    if (result == 0 && info.si_pid == 0)
        return; // still running
    if (result != 0 && errno == EINTR)
        return;
    if (result != 0)
        self->m_bReaped = true; // someone else has reaped it
    self->m_bExited = true;
    self->CloseOutputWriteEnd();
    self->StopChildWatch();
    if (self->m_bDetached)
        self->Reap();
}

void CCgiRun::Reap()
{
    if (m_bReaped)
        return;
    int status = 0;
    waitpid(m_pid, &status, WNOHANG);
    m_bReaped = true;
}

void CCgiRun::OnInputWritable(uv_poll_t* poll, int status, int)
{
    auto* self = static_cast<CCgiRun*>(poll->data);
    if (status < 0)
        self->FinishBody();
    else
        self->WriteBody();
    if (self->m_bBodyDone)
        self->MaybeStartAnswer();
}

void CCgiRun::OnOutputReadable(uv_poll_t* poll, int status, int)
{
    auto* self = static_cast<CCgiRun*>(poll->data);
    if (status < 0) {
        self->m_bEof = true;
        self->StopOutputWatch();
    } else {
        self->ReadOutput();
    }
    self->MaybeStartAnswer();
}

void CCgiRun::OnHandleClosed(uv_handle_t* handle)
{
    auto* self = static_cast<CCgiRun*>(handle->data);
    --self->m_nHandles;
    self->MaybeFree();
}
