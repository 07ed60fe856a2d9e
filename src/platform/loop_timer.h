#pragma once
// A timer of the server's loop for code that needs no other part of libuv.
// The callback runs on the loop thread; the timer stops and its handle is
// closed when the object goes, so a callback never reaches a destroyed owner.

#include <cstdint>
#include <functional>

#include <uv.h>

#include "platform/uv_handle.h"

class CLoopTimer {
public:
    using Callback = std::function<void()>;

    explicit CLoopTimer(Callback callback)
        : m_callback(std::move(callback)) {}

    // Starts or restarts the timer: first after delayMs, then every repeatMs
    // (0: once). False when the loop refused it; the timer is then stopped.
    bool Start(uint64_t delayMs, uint64_t repeatMs = 0);
    void Stop();

private:
    static void OnTimer(uv_timer_t* handle);

    Callback m_callback;
    CUvHandle<uv_timer_t> m_handle;
};
