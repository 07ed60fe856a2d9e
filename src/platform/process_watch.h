#pragma once
// The watch of started programs: one thread, with a readiness set of its own,
// that holds each program it is given (its output pipe and its process
// descriptor) from its start until its end. It reads the output into memory
// and, on the program's end, closes the pipe's write end, reads the rest and
// reaps the program: the owner's callback then comes once, with the whole
// output and no descriptor left. That is the end of most programs, which
// write a page and exit within a moment; the loop then pays nothing for them
// but the start's hand-over and the answer.
//
// A program that writes more than kWatchedOutputBytes, or is still running
// kWatchGraceMs after its first output (so that a program which streams its
// output is not held back beyond that), or whose output is still held
// kWatchGraceMs after its end (by a child of its own), is given back to the owner running, with its
// descriptors and the output read so far, and streamed from the loop.
//
// A program whose owner cancels it, or every program when the server ends, is
// killed with its whole process group and given back at once, for its owner
// to reap.
// Inside the platform layer only: the starter's helpers hand programs over.

#include <cstddef>

#include "platform/process_jobs.h"

constexpr size_t kWatchedOutputBytes = 64 * 1024;
constexpr int kWatchGraceMs = 20;

// The grace in use; tests set another, so that a loaded machine that holds
// a program back between its output and its end does not change the path it
// takes.
int WatchGraceMs();
void SetWatchGraceMs(int ms);

// On a helper thread, right after a start that succeeded with an output pipe
// and a process descriptor: the watch takes the job over. False when there
// is no watch (its thread or its readiness set could not be made, or took
// no more descriptors); the job is then to be finished as it is.
bool WatchStartedJob(CStartJob* job);

// The watch looks at its jobs' cancellations now. Without the lock.
void WakeWatch();

// Jobs the watch holds. Under the starter's lock.
long WatchedJobs();
