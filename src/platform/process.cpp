#include "platform/process.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fstream>
#include <csignal>
#include <cstdlib>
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

// The command name of a running process of this user; empty for another
// user's, an ended or a vanished process.
std::string RunningCommandName(pid_t pid)
{
    std::string folder = "/proc/" + std::to_string(pid);
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0 || st.st_uid != getuid())
        return "";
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
