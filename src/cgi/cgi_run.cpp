#include "cgi/cgi_run.h"

#include <cassert>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "cgi/cgi_client.h"
#include "cgi/cgi_turns.h"
#include "cgi/terminal_relay.h"
#include "site/request.h"
#include "platform/process_starter.h"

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

// Where the system gives no process descriptors (kernels before 5.3, and
// valgrind, which does not know the call), one SIGCHLD handler for the whole
// server writes a byte to a pipe, and the pipe's watch looks at every program
// still running. A full pipe loses nothing: a byte is pending already, and
// one look finds every program that has ended since.
int g_childNotices[2] = { -1, -1 };
CFdWatch* g_pChildNoticeWatch = nullptr;

void OnSigchld(int)
{
    int saved = errno;
    ssize_t ignored = write(g_childNotices[1], "", 1);
    (void)ignored;
    errno = saved;
}

bool ProgramHasEnded(pid_t pid)
{
    siginfo_t info {};
    // WNOWAIT: seen, not reaped, so that the pid stays ours until detached.
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// The standard input of a program that is given no body is the null
// device, which it opens itself, so that the server keeps no descriptor for
// it; where the system has none, an empty pipe serves.
bool HaveNullDevice()
{
    static const bool have = access("/dev/null", R_OK) == 0;
    return have;
}

} // namespace

CCgiRun::CCgiRun(CCgiClient* pClient)
    : m_pClient(pClient)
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
    CloseFd(m_fdInRead);
    CloseFd(m_fdRelayRead);
    CloseFd(m_fdRelayWrite);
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
    // Programs being started are started first, so that none is missed.
    FinishProcessStarts();
    for (CCgiRun* run = g_pFirstRun; run; run = run->m_pNextRun)
        run->KillGroup();
}

int CCgiRun::Start(CCgiLaunch& launch, CRequest& request)
{
    IgnoreBrokenPipes();
    // What commonly keeps a program from starting (it, or its interpreter, is
    // missing or not executable) is found here, so that such a request is
    // answered at once; the start itself may still fail later.
    if (launch.argv.empty() || access(launch.argv[0].c_str(), X_OK) != 0)
        return launch.argv.empty() ? -ENOENT : -errno;
    // A body kept in a file is the program's standard input itself, read
    // from its start; a body in memory goes in through a pipe; a program
    // without a body reads the null device.
    int bodyFile = request.m_hBodyFile;
    m_bBodyInPipe = bodyFile < 0
        && ((request.m_nContentLength > 0 && !request.m_body.empty()) || !HaveNullDevice());
    int error = m_bBodyInPipe ? MakeInputPipe(m_fdInRead) : 0;
    if (error == 0 && bodyFile >= 0 && lseek(bodyFile, 0, SEEK_SET) != 0)
        error = -errno;
    // The connection frees its body as soon as its client goes, which may be
    // before the helper has given the program its input: the run holds a
    // descriptor of the body's file of its own until the start is back, so
    // that the number the helper uses never comes to name another file.
    if (error == 0 && bodyFile >= 0 && (m_fdInRead = fcntl(bodyFile, F_DUPFD_CLOEXEC, 0)) < 0)
        error = -errno;
    if (error == 0)
        error = HandOver(launch, m_fdInRead);
    if (error != 0)
        return error;
    // The request (with the body's file) stays while the program starts.
    m_pStartRequest = &request;
    m_pStartRequest->IncRef();
    return 0;
}

// The input pipe is made only for a body held in memory; the output pipe is
// made by the start. Both are close-on-exec: the program gets its ends as
// descriptors 0 to 2 only, and no other program ever inherits them.
int CCgiRun::MakeInputPipe(int& inRead)
{
    int in[2];
    if (pipe2(in, O_CLOEXEC) != 0)
        return -errno;
    inRead = in[0];
    m_fdIn = in[1];
    if (fcntl(m_fdIn, F_SETFL, O_NONBLOCK) != 0)
        return -errno;
    return 0;
}

// The program is started by the helper thread, and the loop goes on at
// once; OnStarted brings the outcome. Its standard output and error are the
// output pipe; in show mode the server's own, except that those that are a
// terminal are the pipe of a relay, which shows what may be shown (the
// output pipe then only tells of the program's end). input: what the
// program reads (the input pipe's read end or the body's file), or -1 for
// the null device. The turn counts from here.
//
// A program that is given no body through a pipe is watched off the loop
// until it ends, or until its output is better streamed (process_watch.h):
// most come back ended, with their whole output.
int CCgiRun::HandOver(CCgiLaunch& launch, int input)
{
    CProcessJob job;
    job.argv = launch.argv;
    job.env = std::move(launch.env);
    job.strFolder = launch.strFolder;
    job.fdIn = input;
    job.bOutputPipe = true;
    job.bWatch = !m_bBodyInPipe && !launch.bShow;
    if (!launch.bShow) {
        job.fdOut = job.fdErr = kOutputPipe;
        job.nOutputPipeBytes = kOutputPipeBytes;
    } else if (int terminal = CTerminalRelay::TerminalDescriptor(); terminal >= 0) {
        int relay[2];
        if (pipe2(relay, O_CLOEXEC) != 0)
            return -errno;
        m_fdRelayRead = relay[0];
        m_fdRelayWrite = relay[1];
        m_nTerminal = terminal;
        job.fdOut = isatty(STDOUT_FILENO) ? m_fdRelayWrite : -1;
        job.fdErr = isatty(STDERR_FILENO) ? m_fdRelayWrite : -1;
    }
    m_pStartJob = StartProcessLater(std::move(job), OnStarted, this);
    if (!m_pStartJob)
        return -EAGAIN;
    m_bStarting = true;
    CgiProgramStarted();
    return 0;
}

// The helper has started the program, or failed to; or the watch is done
// with it. The program has its own copies of its ends now; the server's
// copies of them are closed, and the output pipe's ends are the run's.
void CCgiRun::OnStarted(void* owner, CProcessStart& start, const CProcessJob& job)
{
    auto* self = static_cast<CCgiRun*>(owner);
    ++self->m_nCallbacks;
    self->m_bStarting = false;
    self->m_pStartJob = nullptr;
    self->m_fdOut = start.fdOutput;
    self->m_fdOutWrite = start.fdOutputWrite;
    CloseFd(self->m_fdInRead);
    CloseFd(self->m_fdRelayWrite);
    CRequest* pRequest = std::exchange(self->m_pStartRequest, nullptr);
    if (start.error != 0)
        self->FailStart(-start.error, job);
    else if (start.bReaped)
        self->Ended(start);
    else
        self->Started(start, *pRequest);
    pRequest->DecRef();
    --self->m_nCallbacks;
    self->MaybeFree();
}

// The watch saw the program to its end: its whole output is here, and the
// program is reaped. The turn is given back.
void CCgiRun::Ended(CProcessStart& start)
{
    m_pid = start.pid;
    m_bSpawned = true;
    m_bExited = true;
    m_bReaped = true;
    m_bBodyDone = true;
    m_bEof = true;
    m_strPending = std::move(start.strOutput);
    CgiProgramEnded();
    MaybeStartAnswer();
}

// The program runs, or has ended while a child of its own still holds its
// output; what the watch read of it comes first.
void CCgiRun::Started(CProcessStart& start, CRequest& request)
{
    m_pid = start.pid;
    m_fdProcess = start.fdProcess;
    m_bSpawned = true;
    m_strPending = std::move(start.strOutput);
    // The relay ends by itself with the program's output.
    if (m_fdRelayRead >= 0)
        CTerminalRelay::Start(std::exchange(m_fdRelayRead, -1), m_nTerminal);
    // Where the system gives no process descriptor, the end comes by signal.
    // Without a watch of its end the program could never be reaped: it is
    // stopped, and its end comes all the same.
    bool watched = m_fdProcess >= 0 ? m_childWatch.Start(m_fdProcess, POLL_READABLE, OnChildReady, this)
                                    : WatchChildBySignal();
    if (!watched) {
        KillGroup();
        while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        m_bReaped = true;
        OnChildReady(this, 0);
        return;
    }
    // A client that left while its program was starting takes it along.
    if (m_bDetached) {
        KillGroup();
        return;
    }
    if (m_bBodyInPipe) {
        m_pRequest = &request;
        m_pRequest->IncRef();
        m_body = m_pRequest->m_body;
        WriteBody();
    } else {
        m_bBodyDone = true;
    }
    if (!m_outWatch.Start(m_fdOut, POLL_READABLE, OnOutputReady, this)) {
        m_bEof = true; // nothing can be read: the answer ends at once
        CloseFd(m_fdOut);
    }
    MaybeStartAnswer();
}

// Nothing runs. The connection answers the client and says why; the turn is
// given back.
void CCgiRun::FailStart(int error, const CProcessJob& job)
{
    m_bExited = true;
    m_bReaped = true;
    CloseFd(m_fdRelayRead);
    CloseOutputWriteEnd();
    if (CCgiClient* pClient = m_pClient) {
        Detach(true);
        CCgiLaunch launch;
        launch.argv = job.argv;
        pClient->CgiStartFailed(error, launch);
    }
    CgiProgramEnded();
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
    m_inWatch.Stop();
    CloseFd(m_fdIn);
    m_body = {};
    if (m_pRequest) {
        m_pRequest->DecRef();
        m_pRequest = nullptr;
    }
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
        m_outWatch.Stop();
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
    if (!m_pClient || m_bAnswered)
        return;
    bool decided = m_bEof || m_strPending.size() >= kFirstPieceBytes;
    bool inputDone = m_bBodyDone || m_bEof || m_strPending.size() >= kPendingLimit;
    if (!decided || !inputDone)
        return;
    m_bAnswered = true;
    m_outWatch.Pause(); // the connection watches the pipe from now on
    // The answer may end the connection and detach this run; the run is not
    // freed while one of its handlers is on the stack.
    m_pClient->StartCgiAnswer();
}

int CCgiRun::TakeOutput(std::string& piece)
{
    m_bAnswered = true;
    m_outWatch.Pause();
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
    m_pClient = nullptr;
    // A program still with the helper or the watch is stopped there, and
    // comes back killed, to be reaped here.
    if (m_bStarting)
        CancelProcessStart(m_pStartJob);
    // A program that is still running, or whose children still hold an
    // output nobody reads any more, is stopped with its whole group.
    if (outputPending || !m_bExited)
        KillGroup();
    if (m_bExited)
        Reap();
    FinishBody();
    StopOutputWatch();
    CloseFd(m_fdOut);
    // While the program starts, the helper may still give it this end.
    if (!m_bSpawned && !m_bStarting)
        CloseOutputWriteEnd();
    MaybeFree();
}

// The program's pid still names its group and no other: the program is not
// reaped yet, so neither the pid nor the group id can have been reused.
void CCgiRun::KillGroup()
{
    if (!m_bSpawned || m_bReaped)
        return;
    KillProcessGroup(m_pid);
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
    if (m_bDetached && m_nCallbacks == 0 && !m_bStarting && (!m_bSpawned || m_bReaped))
        delete this;
}

// The process descriptor reports only the program's end, and is not needed
// after it. The exit is seen without reaping the program: until the run is
// detached the zombie keeps the pid, and with it the process group's id, from
// being given to anyone else.
void CCgiRun::OnChildReady(void* owner, uint32_t)
{
    static_cast<CCgiRun*>(owner)->OnProgramEnded();
}

void CCgiRun::OnProgramEnded()
{
    ++m_nCallbacks;
    m_bExited = true;
    m_bEndBySignal = false;
    m_childWatch.Stop();
    CloseFd(m_fdProcess);
    CloseOutputWriteEnd();
    // Most programs end with their output written: it is read now rather
    // than on another pass.
    if (m_bDetached) {
        Reap();
    } else if (m_bAnswered) {
        m_pClient->CgiProgramGone();
    } else if (m_outWatch.IsWatching()) {
        ReadOutput();
        MaybeStartAnswer();
    }
    // The turn goes to the next request in line.
    CgiProgramEnded();
    --m_nCallbacks;
    MaybeFree();
}

bool CCgiRun::WatchChildBySignal()
{
    if (!g_pChildNoticeWatch) {
        if (pipe2(g_childNotices, O_CLOEXEC | O_NONBLOCK) != 0)
            return false;
        auto* watch = new CFdWatch;
        if (!watch->Start(g_childNotices[0], POLL_READABLE, OnChildNotice, nullptr)) {
            delete watch;
            CloseFd(g_childNotices[0]);
            CloseFd(g_childNotices[1]);
            return false;
        }
        struct sigaction action {};
        action.sa_handler = OnSigchld;
        action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
        sigemptyset(&action.sa_mask);
        sigaction(SIGCHLD, &action, nullptr);
        g_pChildNoticeWatch = watch;
    }
    m_bEndBySignal = true;
    // The program may have ended before the handler was there: look on the
    // next pass in any case.
    OnSigchld(SIGCHLD);
    return true;
}

void CCgiRun::OnChildNotice(void*, uint32_t)
{
    char drain[256];
    while (read(g_childNotices[0], drain, sizeof drain) > 0) {
    }
    std::vector<CCgiRun*> ended;
    for (CCgiRun* run = g_pFirstRun; run; run = run->m_pNextRun)
        if (run->m_bEndBySignal && !run->m_bExited && ProgramHasEnded(run->m_pid))
            ended.push_back(run);
    for (CCgiRun* run : ended) {
        // Handling one program's end may have freed another run of the list.
        bool live = false;
        for (CCgiRun* r = g_pFirstRun; r && !live; r = r->m_pNextRun)
            live = r == run;
        if (live && !run->m_bExited)
            run->OnProgramEnded();
    }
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
