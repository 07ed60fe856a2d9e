#pragma once
// Waits on the server's loop for a descriptor (a pipe, a process descriptor)
// to become readable or writable, for code that needs no other part of
// libuv. Level-triggered: while watched, the callback runs on every pass in
// which the descriptor is ready. Owns its handle, not the descriptor, which
// must outlive the watch: Close() before closing it. Loop thread only.

#include <functional>

#include <uv.h>

#include "platform/uv_handle.h"

class CFdWatcher {
public:
    enum : int { READABLE = UV_READABLE, WRITABLE = UV_WRITABLE };
    // status is 0, or a negative libuv error for a descriptor in error.
    using Callback = std::function<void(int status, int events)>;

    explicit CFdWatcher(Callback callback) : m_callback(std::move(callback)) { }

    // Watches fd for the events (READABLE, WRITABLE or both), replacing what
    // was watched before; a watcher stays bound to the first descriptor it
    // was given until Close(). False when the loop refuses.
    bool Watch(int fd, int events);
    void Stop();
    void Close();
    bool IsOpen() const { return static_cast<bool>(m_handle); }

private:
    static void OnReady(uv_poll_t* handle, int status, int events);

    Callback m_callback;
    CUvHandle<uv_poll_t> m_handle;
};
