#pragma once
// CFdWatch: a descriptor that is not a socket (a pipe end, a process
// descriptor) in the server's readiness set, with one handler for its
// reports. It does not own the descriptor: Stop (or the destructor) takes the
// descriptor out of the set, and its owner closes it afterwards. Unlike a
// socket, it is told only what the system reports, never a kind it has just
// asked for, so a pipe that has nothing yet costs no read. Loop thread only.
//
// The handler may destroy the watch, and the object that holds it: nothing
// of the watch is touched after the handler returns.

#include <cstdint>

#include "platform/socket_poller.h"

class CFdWatch final : private CPollTarget {
public:
    using Handler = void (*)(void* owner, uint32_t ready);

    CFdWatch() = default;
    ~CFdWatch() { Stop(); }
    CFdWatch(const CFdWatch&) = delete;
    CFdWatch& operator=(const CFdWatch&) = delete;

    // Watches the descriptor for the kinds (POLL_READABLE, POLL_WRITABLE);
    // hang-ups and errors are reported with the kinds wanted. A watch already
    // started only changes its kinds. False when the system refuses.
    bool Start(int fd, uint32_t kinds, Handler handler, void* owner);

    // Stops the reports; always before the descriptor is closed, since a
    // program being started may share it for a moment and keep it in the set.
    void Stop();

    // Stops the reports but keeps the descriptor in the set until the end of
    // the pass of the loop, so that a watch started again within the pass
    // (the common case: a pipe read empty, then waited for again) costs no
    // system call. The descriptor stays open; Stop still comes before its
    // close.
    void Pause();

    // Takes over the other watch's descriptor and registration, paused, so
    // that a descriptor passed on to a new owner is not taken out of the set
    // and put back. The other watch is left stopped.
    void TakeOver(CFdWatch& other);

    bool IsWatching() const { return m_pEntry != nullptr; }

private:
    bool OnReady(uint32_t ready) override;

    CPollEntry* m_pEntry { nullptr };
    Handler m_handler { nullptr };
    void* m_pOwner { nullptr };
    bool m_bPaused { false }; // reports of the pass that still come are dropped
};
