#include "cgi_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

namespace ssi {
namespace {

void CloseFd(int& nFd)
{
    if (nFd >= 0)
        close(nFd);
    nFd = -1;
}

// Everything above 2 must not reach the program, whatever the server or we
// left open by mistake. Marking the descriptors close-on-exec (instead of
// closing them) keeps the error-report pipe working until the exec.
void MarkDescriptorsCloseOnExec()
{
#ifdef CLOSE_RANGE_CLOEXEC
    if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return;
#endif
    long nMax = sysconf(_SC_OPEN_MAX);
    if (nMax < 0 || nMax > 65536)
        nMax = 65536;
    for (int nFd = 3; nFd < nMax; ++nFd)
        fcntl(nFd, F_SETFD, FD_CLOEXEC);
}

std::vector<char*> CStrings(const std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (const std::string& str : strings)
        pointers.push_back(const_cast<char*>(str.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// Runs in the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void ExecChild(const CCgiLaunch& launch, char* const* argv, char* const* envp, int nNull, int nOut,
    int nReport)
{
    signal(SIGPIPE, SIG_DFL); // an ignored SIGPIPE would be inherited through exec
    int nError = 0;
    if (dup2(nNull, 0) < 0 || dup2(nOut, 1) < 0 || dup2(nNull, 2) < 0)
        nError = errno;
    else if (chdir(launch.m_strWorkDir.c_str()) != 0)
        nError = errno;
    if (nError == 0) {
        MarkDescriptorsCloseOnExec();
        execve(argv[0], argv, envp);
        nError = errno;
    }
    ssize_t nIgnored = write(nReport, &nError, sizeof nError);
    (void)nIgnored;
    _exit(127);
}

void ReadAll(int nFd, pid_t pid, CCgiRun& run, size_t nMax)
{
    char buffer[65536];
    while (true) {
        ssize_t nRead = read(nFd, buffer, sizeof buffer);
        if (nRead < 0 && errno == EINTR)
            continue;
        if (nRead <= 0)
            return;
        size_t nRoom = nMax - run.m_strOutput.size();
        if (static_cast<size_t>(nRead) > nRoom) {
            run.m_strOutput.append(buffer, nRoom);
            run.m_bTruncated = true;
            kill(pid, SIGKILL);
            return;
        }
        run.m_strOutput.append(buffer, static_cast<size_t>(nRead));
    }
}

void Reap(pid_t pid)
{
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

bool IsHeaderLine(std::string_view line)
{
    size_t nColon = line.find(':');
    if (nColon == 0 || nColon == std::string_view::npos)
        return false;
    for (char c : line.substr(0, nColon))
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_')
            return false;
    return true;
}

std::string_view TrimSpaces(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

} // namespace

CCgiRun RunCgi(const CCgiLaunch& launch)
{
    CCgiRun run;
    if (launch.m_args.empty())
        return run;
    int outPipe[2] = { -1, -1 };
    int reportPipe[2] = { -1, -1 };
    int nNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (nNull < 0 || pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(reportPipe, O_CLOEXEC) != 0) {
        CloseFd(nNull);
        CloseFd(outPipe[0]);
        CloseFd(outPipe[1]);
        return run;
    }
    // Everything the child needs is prepared before fork.
    std::vector<char*> argv = CStrings(launch.m_args);
    std::vector<char*> envp = CStrings(launch.m_env);
    pid_t pid = fork();
    if (pid == 0)
        ExecChild(launch, argv.data(), envp.data(), nNull, outPipe[1], reportPipe[1]);
    CloseFd(nNull);
    CloseFd(outPipe[1]);
    CloseFd(reportPipe[1]);
    if (pid < 0) {
        CloseFd(outPipe[0]);
        CloseFd(reportPipe[0]);
        return run;
    }
    // The report pipe closes by itself at a successful exec; an errno
    // arriving on it means the program never ran.
    int nError = 0;
    ssize_t nReport;
    do
        nReport = read(reportPipe[0], &nError, sizeof nError);
    while (nReport < 0 && errno == EINTR);
    CloseFd(reportPipe[0]);
    if (nReport > 0) {
        CloseFd(outPipe[0]);
        Reap(pid);
        return run;
    }
    run.m_bStarted = true;
    ReadAll(outPipe[0], pid, run, launch.m_nMaxOutputBytes);
    CloseFd(outPipe[0]);
    Reap(pid);
    return run;
}

CCgiAnswer SplitCgiOutput(std::string_view output)
{
    CCgiAnswer answer;
    size_t nPos = 0;
    while (nPos < output.size()) {
        size_t nEol = output.find('\n', nPos);
        size_t nNext = nEol == std::string_view::npos ? output.size() : nEol + 1;
        std::string_view line = output.substr(nPos, nNext - nPos);
        std::string_view content = TrimSpaces(line.substr(0, line.size() - (nEol == std::string_view::npos ? 0 : 1)));
        if (content.empty()) {
            answer.m_strBody = std::string(output.substr(nNext));
            return answer;
        }
        if (!IsHeaderLine(content)) {
            // No header block at all, or one broken off without the empty
            // line: what follows is taken as the body.
            answer.m_strBody = std::string(output.substr(nPos));
            return answer;
        }
        size_t nColon = content.find(':');
        if (nColon == 8 && strncasecmp(content.data(), "Location", 8) == 0)
            answer.m_strLocation = std::string(TrimSpaces(content.substr(nColon + 1)));
        nPos = nNext;
    }
    return answer; // output that is all header lines has an empty body
}

} // namespace ssi
