#pragma once
// What the program starter and the watch of started programs share: the
// record of a start handed over, and the lock under which the loop, the
// helpers and the watch meet. Inside the platform layer only.

#include <cstdint>
#include <mutex>

#include "platform/process_starter.h"

struct CStartJob {
    CProcessJob job;
    ProcessStarted done { nullptr };
    void* owner { nullptr };
    CProcessStart start;

    // Under the starter's lock.
    bool bCancelled { false }; // the owner no longer wants the program
    bool bWatched { false };   // handed to the watch, and not given back yet

    // The watch's own, on its thread.
    bool bListed { false };        // in the watch's list
    bool bStopping { false };      // cancelled, or the server ends
    bool bReadable { false };      // the output pipe has reported
    bool bEndReported { false };   // the process descriptor has reported
    bool bEof { false };           // the output has been read to its end
    int64_t nFirstOutputMs { -1 }; // when output was first read
    int64_t nEndMs { -1 };         // when the program's end was seen
};

// The lock of the starter's queues, and of the fields of CStartJob that
// say so.
std::mutex& StartLock();

// The job is over, started or not, watched or not: its callback runs on the
// loop. Under the starter's lock.
void FinishStartLocked(CStartJob* job);

// Whether the server is ending, and every program being watched is to be
// killed. Under the starter's lock.
bool StartsStopping();
