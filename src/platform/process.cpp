#include "platform/process.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fstream>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Every descriptor above the standard three is shut in the child. The server
// opens its descriptors close-on-exec, but a library that did not (or a
// descriptor opened by another thread between open and fcntl) must not keep a
// socket or a pipe alive in a browser that may run for hours.
bool AddCloseAbove2(posix_spawn_file_actions_t& actions)
{
    return posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0;
}

// The server ignores SIGPIPE and may block signals on its threads; a program
// it starts must begin with the defaults, or it would misbehave when writing
// to a closed pipe.
bool SetDefaultSignals(posix_spawnattr_t& attr)
{
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    return posix_spawnattr_setsigdefault(&attr, &all) == 0
        && posix_spawnattr_setsigmask(&attr, &none) == 0
        && posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK) == 0;
}

} // namespace

bool SpawnProcess(const std::vector<std::string>& argv, pid_t& pid, int& error)
{
    pid = 0;
    if (argv.empty() || argv[0].empty()) {
        error = ENOENT;
        return false;
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& word : argv)
        args.push_back(const_cast<char*>(word.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    int rc = EINVAL;
    if (AddCloseAbove2(actions) && SetDefaultSignals(attr))
        rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);

    if (rc != 0) {
        pid = 0;
        error = rc;
        return false;
    }
    error = 0;
    return true;
}

namespace {

// The child's side of SpawnProcessAs. Between fork and exec only calls that
// are safe after a fork of a process with threads: another thread may have
// held a lock of the allocator or of stdio at the moment of the fork. A
// failure is written to the pipe as errno's value.
[[noreturn]] void ExecAsUser(const char* path, char* const* args, char* const* envp, const CSpawnUser& user, int errorPipe)
{
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig)
        sigaction(sig, &byDefault, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int error = 0;
    // The groups first: once the user is changed, they can no longer be.
    if (setgroups(user.groups.size(), user.groups.data()) != 0 || setgid(user.gid) != 0 || setuid(user.uid) != 0) {
        error = errno;
    } else {
        close_range(3, static_cast<unsigned>(errorPipe) - 1, 0);
        close_range(static_cast<unsigned>(errorPipe) + 1, ~0U, 0);
        execve(path, args, envp);
        error = errno;
    }
    ssize_t written = write(errorPipe, &error, sizeof error);
    (void)written;
    _exit(127);
}

std::vector<char*> WordPointers(const std::vector<std::string>& words)
{
    std::vector<char*> pointers;
    pointers.reserve(words.size() + 1);
    for (const std::string& word : words)
        pointers.push_back(const_cast<char*>(word.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

bool SpawnProcessAs(const std::vector<std::string>& argv, const CSpawnUser& user, pid_t& pid, int& error)
{
    pid = 0;
    std::string path;
    if (!argv.empty())
        path = argv[0].find('/') != std::string::npos ? argv[0] : FindProgramOnPath(argv[0]);
    if (path.empty()) {
        error = ENOENT;
        return false;
    }
    std::vector<char*> args = WordPointers(argv);
    std::vector<char*> envp = WordPointers(user.environment);
    int errorPipe[2];
    if (pipe2(errorPipe, O_CLOEXEC) != 0) {
        error = errno;
        return false;
    }
    pid_t child = fork();
    if (child == 0)
        ExecAsUser(path.c_str(), args.data(), envp.data(), user, errorPipe[1]);
    close(errorPipe[1]);
    if (child < 0) {
        error = errno;
        close(errorPipe[0]);
        return false;
    }
    // The pipe closes at the program's exec; a word in it is the child's
    // failure, after which the child has ended.
    int childError = 0;
    ssize_t n;
    do {
        n = read(errorPipe[0], &childError, sizeof childError);
    } while (n < 0 && errno == EINTR);
    close(errorPipe[0]);
    if (n == static_cast<ssize_t>(sizeof childError)) {
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
        error = childError;
        return false;
    }
    pid = child;
    error = 0;
    return true;
}

EProcessState PollProcess(pid_t pid, int& nStatus)
{
    nStatus = 0;
    if (pid <= 0)
        return PROCESS_UNKNOWN;
    pid_t rc;
    do {
        rc = waitpid(pid, &nStatus, WNOHANG);
    } while (rc < 0 && errno == EINTR);
    if (rc == 0)
        return PROCESS_RUNNING;
    if (rc == pid)
        return PROCESS_ENDED;
    return PROCESS_UNKNOWN;
}

namespace {

// The command name the system keeps for a name: its first 15 bytes.
std::string CommandName(const std::string& name)
{
    return name.substr(0, 15);
}

// The command name of a running process; empty for an ended (a zombie) or a
// vanished one.
std::string RunningCommandNameOf(const std::string& folder)
{
    std::ifstream statFile(folder + "/stat");
    std::string line;
    std::getline(statFile, line);
    // "pid (name) state ...": the name may itself hold ") ".
    size_t close = line.rfind(") ");
    size_t open = line.find(" (");
    if (open == std::string::npos || close == std::string::npos || close < open || close + 2 >= line.size())
        return "";
    char state = line[close + 2];
    if (state == 'Z' || state == 'X')
        return "";
    return line.substr(open + 2, close - open - 2);
}

// The command name of a running process of this user; empty for another
// user's, an ended or a vanished process.
std::string RunningCommandName(pid_t pid)
{
    std::string folder = "/proc/" + std::to_string(pid);
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0 || st.st_uid != getuid())
        return "";
    return RunningCommandNameOf(folder);
}

bool NameIsOneOf(const std::string& command, const std::vector<std::string>& names)
{
    return !command.empty()
        && std::any_of(names.begin(), names.end(), [&](const std::string& n) { return CommandName(n) == command; });
}

} // namespace

std::vector<pid_t> FindProcessesNamed(const std::vector<std::string>& names)
{
    std::vector<pid_t> found;
    DIR* proc = opendir("/proc");
    if (!proc)
        return found;
    pid_t self = getpid();
    while (dirent* entry = readdir(proc)) {
        char* end = nullptr;
        long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0' || pid == self)
            continue;
        if (NameIsOneOf(RunningCommandName(static_cast<pid_t>(pid)), names))
            found.push_back(static_cast<pid_t>(pid));
    }
    closedir(proc);
    return found;
}

bool IsProcessNamed(pid_t pid, const std::vector<std::string>& names)
{
    return pid > 0 && NameIsOneOf(RunningCommandName(pid), names);
}

std::vector<std::string> RunningProcessArguments(pid_t pid)
{
    std::vector<std::string> words;
    if (pid <= 0)
        return words;
    std::string folder = "/proc/" + std::to_string(pid);
    if (RunningCommandNameOf(folder).empty())
        return words;
    std::ifstream cmdline(folder + "/cmdline", std::ios::binary);
    for (std::string word; std::getline(cmdline, word, '\0');)
        words.push_back(word);
    return words;
}

bool IsProcessRunning(pid_t pid)
{
    int nStatus = 0;
    switch (PollProcess(pid, nStatus)) {
    case PROCESS_RUNNING:
        return true;
    case PROCESS_ENDED:
        return false;
    case PROCESS_UNKNOWN:
        break;
    }
    return pid > 0 && !RunningCommandNameOf("/proc/" + std::to_string(pid)).empty();
}

const std::string& ProgramFolder()
{
    static const std::string folder = [] {
        char path[PATH_MAX];
        ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
        if (n <= 0)
            return std::string();
        std::string exe(path, static_cast<size_t>(n));
        return exe.substr(0, exe.rfind('/') + 1);
    }();
    return folder;
}
