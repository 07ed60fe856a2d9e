#pragma once
// Starting a program from an argv array and asking, without waiting, whether it
// has ended. No shell is involved: the words reach the program as they are.

#include <string>
#include <sys/types.h>
#include <vector>

#include "rules/program_search.h" // FindProgramOnPath

// Starts argv[0] with the given arguments, in the server's environment, current
// folder and process group. A first word without "/" is looked up on PATH. The
// program inherits only the standard descriptors 0 to 2, default signal
// handling and an empty signal mask. True with the new pid; false with errno's
// code in error when the program could not be started (nothing is left running
// then).
bool SpawnProcess(const std::vector<std::string>& argv, pid_t& pid, int& error);

// Another user a program is started as, with the environment it gets.
struct CSpawnUser {
    uid_t uid { 0 };
    gid_t gid { 0 };
    std::vector<gid_t> groups;            // the supplementary groups
    std::vector<std::string> environment; // "NAME=value" entries
};

// As SpawnProcess, but the program runs as the user, with the user's
// environment. Needs the right to change user (root).
bool SpawnProcessAs(const std::vector<std::string>& argv, const CSpawnUser& user, pid_t& pid, int& error);

enum EProcessState {
    PROCESS_RUNNING,
    PROCESS_ENDED,   // Ended and reaped now; nStatus holds waitpid's status.
    PROCESS_UNKNOWN, // Not a child of ours (or already reaped).
};

// Reaps the process if it has ended, so that no zombie is left; never blocks.
EProcessState PollProcess(pid_t pid, int& nStatus);

// The running processes of this user whose command name (the file name of the
// program they run, as the system keeps it: at most 15 characters) is one of
// the names. This process is never among them; ended ones (zombies) are not.
std::vector<pid_t> FindProcessesNamed(const std::vector<std::string>& names);

// The arguments of a running process of any user, as it was started (its
// /proc cmdline); empty for an ended or a vanished process.
std::vector<std::string> RunningProcessArguments(pid_t pid);

// Whether the process runs: a child of ours that has ended is reaped (so it
// is not taken for running while a zombie), any other process counts until
// it has ended.
bool IsProcessRunning(pid_t pid);

// Whether the process still runs under one of the names: a pid that has been
// reused by another program does not count.
bool IsProcessNamed(pid_t pid, const std::vector<std::string>& names);

// The folder of the running program with a final "/", "" when it cannot be
// told. The program file does not move while it runs, so the answer is worked
// out once.
const std::string& ProgramFolder();
