#include "cgi/terminal_relay.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

long g_nLiveRelays = 0;

// Output waiting for the terminal at most; beyond it the pipe is not read
// until the terminal has taken some.
constexpr size_t kPendingLimit = 64 * 1024;

} // namespace

int CTerminalRelay::TerminalDescriptor()
{
    if (isatty(STDOUT_FILENO))
        return STDOUT_FILENO;
    if (isatty(STDERR_FILENO))
        return STDERR_FILENO;
    return -1;
}

long CTerminalRelay::LiveCount()
{
    return g_nLiveRelays;
}

bool CTerminalRelay::Start(int pipeRead, int terminalFd)
{
    // Opening the descriptor's entry under /proc opens the terminal itself
    // again, with status flags of its own.
    std::string path = "/proc/self/fd/" + std::to_string(terminalFd);
    int out = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (out < 0)
        out = fcntl(terminalFd, F_DUPFD_CLOEXEC, 3);
    if (out < 0 || fcntl(pipeRead, F_SETFL, O_NONBLOCK) != 0) {
        if (out >= 0)
            ::close(out);
        ::close(pipeRead);
        return false;
    }
    auto* relay = new CTerminalRelay(pipeRead, out);
    if (!relay->m_pipeWatch.Start(pipeRead, POLL_READABLE, OnPipeReady, relay)) {
        delete relay;
        return false;
    }
    return true;
}

CTerminalRelay::CTerminalRelay(int pipeRead, int terminalOut)
    : m_fdPipe(pipeRead)
    , m_fdTerminal(terminalOut)
{
    ++g_nLiveRelays;
}

CTerminalRelay::~CTerminalRelay()
{
    m_pipeWatch.Stop();
    m_terminalWatch.Stop();
    ::close(m_fdPipe);
    ::close(m_fdTerminal);
    --g_nLiveRelays;
}

void CTerminalRelay::ReadPipe()
{
    char buf[16 * 1024];
    while (m_strPending.size() < kPendingLimit) {
        ssize_t n = read(m_fdPipe, buf, sizeof buf);
        if (n > 0) {
            m_strPending += m_text.Shown(std::string_view(buf, static_cast<size_t>(n)));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // The end of the output (every writer has gone), or a failed read.
        m_strPending += m_text.Finish();
        m_bEnded = true;
        m_pipeWatch.Stop();
        break;
    }
    WriteTerminal();
}

void CTerminalRelay::WriteTerminal()
{
    while (!m_strPending.empty()) {
        ssize_t n = write(m_fdTerminal, m_strPending.data(), m_strPending.size());
        if (n > 0) {
            m_strPending.erase(0, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // The terminal takes no more for now: the pipe waits with it.
        bool full = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        if (full && m_terminalWatch.Start(m_fdTerminal, POLL_WRITABLE, OnTerminalReady, this)) {
            m_pipeWatch.Stop();
            return;
        }
        // The terminal has gone: the rest of the output has nowhere to go.
        m_strPending.clear();
        m_bEnded = true;
        break;
    }
    m_terminalWatch.Stop();
    if (m_bEnded) {
        delete this;
        return;
    }
    if (!m_pipeWatch.IsWatching() && !m_pipeWatch.Start(m_fdPipe, POLL_READABLE, OnPipeReady, this))
        delete this;
}

void CTerminalRelay::OnPipeReady(void* owner, uint32_t)
{
    static_cast<CTerminalRelay*>(owner)->ReadPipe();
}

void CTerminalRelay::OnTerminalReady(void* owner, uint32_t)
{
    static_cast<CTerminalRelay*>(owner)->WriteTerminal();
}
