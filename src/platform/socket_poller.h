#pragma once
// The readiness set of the server's sockets: one epoll instance of our own,
// watched by a single libuv handle, so that every socket notification still
// runs on the libuv loop. Level-triggered, as the notification model needs:
// a socket that can still be written is told so again on every pass.
// Within a pass the poller also reports without asking the system: a socket
// that sent all it had and still wants to write is told so again, a few
// rounds at most, and a socket that newly asks for reading or writing is
// told so at once, as the platform's sockets post such a notification when
// they are selected. Changes made during a pass reach the epoll set once, at
// its end, and only for sockets still open then: a request that is read,
// answered and closed within one pass (the common case) costs no epoll_ctl.
// A report that finds nothing to do costs one call that would block.
// Loop thread only.

#include <cstdint>

#include <uv.h>

// Readiness bits handed to a registered socket.
enum : uint32_t {
    POLL_READABLE = 1,
    POLL_WRITABLE = 2,
    POLL_DISCONNECT = 4,
    POLL_ERROR = 8,
    // Nothing but the connection's loss (a hang-up or an error, reported as
    // POLL_ERROR): for a socket whose peer has shut down its side, which
    // would otherwise be reported without end.
    POLL_HANGUP = 16,
};

class CPollTarget {
public:
    // Handles a readiness report. True asks for another write report within
    // the same pass: the target sent all it had and can take more at once.
    virtual bool OnReady(uint32_t ready) = 0;

protected:
    ~CPollTarget() = default;
};

// One registration. Opaque to its owner; freed by the poller when it is safe
// (not while a batch of events that may still name it is being handed out).
struct CPollEntry;

// reportAtOnce: kinds newly asked for during a pass are reported within it,
// as sockets want; without it only the system's reports reach the target.
CPollEntry* PollRegister(int fd, CPollTarget* target, bool reportAtOnce = true);
// Sets the kinds wanted (POLL_READABLE | POLL_WRITABLE | POLL_DISCONNECT |
// POLL_HANGUP);
// 0 stops the notifications. False when the system refuses.
bool PollSelect(CPollEntry* entry, uint32_t wanted);
// The target of a registration, or nothing once it has been unregistered
// (valid until the batch of events in progress has been handed out).
CPollTarget* PollTargetOf(const CPollEntry* entry);
// Hands the registration's reports to another target from now on.
void PollRetarget(CPollEntry* entry, CPollTarget* target);
// Removes the registration before the descriptor is closed; no notification
// reaches the target afterwards.
void PollUnregister(CPollEntry* entry);
