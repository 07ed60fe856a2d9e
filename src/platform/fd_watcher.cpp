#include "platform/fd_watcher.h"

#include "platform/event_loop.h"

bool CFdWatcher::Watch(int fd, int events)
{
    if (!m_handle && m_handle.Open([fd](uv_poll_t* h) { return uv_poll_init(GetLoop(), h, fd); }, this) != 0)
        return false;
    return uv_poll_start(m_handle.Get(), events, OnReady) == 0;
}

void CFdWatcher::Stop()
{
    if (m_handle)
        uv_poll_stop(m_handle.Get());
}

void CFdWatcher::Close()
{
    m_handle.Close();
}

void CFdWatcher::OnReady(uv_poll_t* handle, int status, int events)
{
    if (auto* self = static_cast<CFdWatcher*>(handle->data))
        self->m_callback(status, events);
}
