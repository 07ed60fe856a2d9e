#pragma once
// Starting programs without holding up the loop. A start (a new process that
// shares the server's memory until its exec, which the starting thread waits
// for, and the process descriptor that tells of its end) runs on one of a few
// helper threads, more of them while starts overlap; its outcome comes back
// to the loop through a wake-up, where the owner's callback runs. The loop
// only hands over the job: it neither copies itself into the child nor waits
// for its exec.
//
// The helper holds no descriptor of its own. The descriptors a job names stay
// the owner's and must stay open until the callback has run; so must the
// owner. Every descriptor of the server is close-on-exec, so a program
// started meanwhile keeps none of them; but for the moment between the start
// and its exec the new process shares them, so a descriptor in the readiness
// set must always be taken out of it before it is closed.
// Loop thread only, except for the helper itself.

#include <string>
#include <sys/types.h>
#include <vector>

struct CProcessJob {
    std::vector<std::string> argv; // argv[0] is the file that is run
    std::vector<std::string> env;  // "NAME=value" entries
    std::string strFolder;         // the working folder
    // The program's standard descriptors: for input -1 is the null device;
    // for output and error -1 keeps the server's own.
    // Output and error are blocking in the program, as programs expect,
    // whatever the owner's end of the same pipe is.
    int fdIn { -1 };
    int fdOut { -1 };
    int fdErr { -1 };
    // When not 0, the program's output pipe is given this size first.
    int nOutputPipeBytes { 0 };
};

struct CProcessStart {
    int error { 0 }; // 0, or errno's code when nothing runs
    pid_t pid { 0 };
    int fdProcess { -1 }; // readable once the process has ended; the owner's;
                          // -1 where the system has no process descriptors
};

// The program runs in a session of its own (a process group that can be
// killed as a whole), with default signal handling, no blocked signals and
// only its standard descriptors. The file is run by exec alone: unlike
// execvp, the start never hands a file that is not a program to the shell,
// and such a file fails to start (ENOEXEC) like a missing one.
// The job comes back with the outcome, for what it names.
using ProcessStarted = void (*)(void* owner, const CProcessStart& start, const CProcessJob& job);

// Hands the job over. False when it cannot be (no helper thread, no wake-up);
// then nothing runs and the callback will not come.
bool StartProcessLater(CProcessJob job, ProcessStarted done, void* owner);

// Waits for the starts handed over and runs their callbacks now, as the
// server ends and stops every program.
void FinishProcessStarts();

// Starts handed over whose callbacks have not run yet.
long PendingProcessStarts();
