#pragma once
// Starting programs without holding up the loop. A start (a new process that
// shares the server's memory until its exec, which the starting thread waits
// for, and the process descriptor that tells of its end) runs on one of a few
// helper threads, more of them while starts overlap; its outcome comes back
// to the loop through a wake-up, where the owner's callback runs. The loop
// only hands over the job: it neither copies itself into the child nor waits
// for its exec.
//
// A program that is watched after its start (most programs of the server)
// costs the loop nothing more until it has ended: the watch reads its output
// and reaps it on a thread of its own (process_watch.h).
//
// The helper holds no descriptor of its own but the output pipe it makes,
// until the start or its watch is over. The descriptors a job names stay the
// owner's and must stay open until the callback has run; so must the owner.
// Every descriptor of the server is close-on-exec, so a program started
// meanwhile keeps none of them; but for the moment between the start and its
// exec the new process shares them, so a descriptor in the readiness set
// must always be taken out of it before it is closed.
// Loop thread only, except for the helper and the watch themselves.

#include <string>
#include <sys/types.h>
#include <vector>

// Names, in CProcessJob's fdOut or fdErr, the output pipe the start makes.
constexpr int kOutputPipe = -2;

struct CProcessJob {
    std::vector<std::string> argv; // argv[0] is the file that is run
    std::vector<std::string> env;  // "NAME=value" entries
    std::string strFolder;         // the working folder
    // The program's standard descriptors: for input -1 is the null device;
    // for output and error -1 keeps the server's own, kOutputPipe is the
    // output pipe.
    // Output and error are blocking in the program, as programs expect,
    // whatever the owner's end of the same pipe is.
    int fdIn { -1 };
    int fdOut { -1 };
    int fdErr { -1 };
    // When not 0, the program's output pipe is given this size first.
    int nOutputPipeBytes { 0 };
    // The start makes a pipe for the program's output: both ends
    // close-on-exec, the owner's read end non-blocking. Its ends come back
    // in CProcessStart, the owner's from then on.
    bool bOutputPipe { false };
    // With the output pipe: the program is watched after its start, off the
    // loop, and the callback comes once it has ended with its output read to
    // the end, which is what most programs do within a moment. It comes
    // sooner, with the program running and its descriptors for the owner to
    // watch, once its output is more than a pipe's worth, or a moment
    // after its first output (see process_watch.h).
    bool bWatch { false };
};

struct CProcessStart {
    int error { 0 }; // 0, or errno's code when nothing runs
    pid_t pid { 0 };
    int fdProcess { -1 }; // readable once the process has ended; the owner's;
                          // -1 where the system has no process descriptors
    // The output pipe's ends, the owner's; the write end is -1 once the
    // watch has seen the program end and closed it.
    int fdOutput { -1 };
    int fdOutputWrite { -1 };
    std::string strOutput;  // what the watch read of the output
    bool bExited { false }; // the watch saw the program end
    // The watch saw the program end and the end of its output, and reaped
    // it: its whole output is in strOutput, no descriptor is left, and the
    // pid names the program no more.
    bool bReaped { false };
};

// The program runs in a session of its own (a process group that can be
// killed as a whole), with default signal handling, no blocked signals and
// only its standard descriptors. The file is run by exec alone: unlike
// execvp, the start never hands a file that is not a program to the shell,
// and such a file fails to start (ENOEXEC) like a missing one.
// The job comes back with the outcome, for what it names; the outcome may be
// taken from.
using ProcessStarted = void (*)(void* owner, CProcessStart& start, const CProcessJob& job);

// Kills a started program with its whole process group (the session it runs
// in), or the program alone when the group is gone. Only while it is not
// reaped: until then neither its pid nor its group's id can name another.
void KillProcessGroup(pid_t pid);

// A start handed over, until its callback has run.
struct CStartJob;

// Hands the job over. Null when it cannot be (no helper thread, no wake-up);
// then nothing runs and the callback will not come.
CStartJob* StartProcessLater(CProcessJob job, ProcessStarted done, void* owner);

// The owner no longer wants the program, whose callback has not come yet. A
// program being watched is killed with its whole process group, and the
// callback comes at once, the program not reaped yet. One whose watch is
// over by then, or that was not watched, is the owner's to stop.
void CancelProcessStart(CStartJob* start);

// Waits for the starts handed over and runs their callbacks now, as the
// server ends and stops every program: programs being watched are killed
// first, as by CancelProcessStart.
void FinishProcessStarts();

// Starts handed over whose callbacks have not run yet.
long PendingProcessStarts();
