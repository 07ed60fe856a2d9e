#include "http/body_source.h"

#include <cerrno>
#include <unistd.h>

#include <uv.h>

#include "platform/event_loop.h"

void CBodySource::OpenFile(int fd, uint64_t length)
{
    Close();
    m_kind = BodyKind::FileBySendFile;
    m_fd = fd;
    m_nRemaining = length;
}

void CBodySource::OpenPipe(int fd)
{
    Close();
    m_kind = BodyKind::Pipe;
    m_fd = fd;
}

void CBodySource::FallBackToBuffer()
{
    if (m_kind == BodyKind::FileBySendFile)
        m_kind = BodyKind::FileThroughBuffer;
}

ssize_t CBodySource::Read(char* buf, size_t room)
{
    if (m_kind == BodyKind::None)
        return 0;
    if (IsFile() && m_nRemaining < room)
        room = static_cast<size_t>(m_nRemaining);
    ssize_t n = room == 0 ? 0 : read(m_fd, buf, room);
    if (n > 0 && IsFile())
        Consumed(static_cast<size_t>(n));
    return n;
}

void CBodySource::Consumed(size_t count)
{
    m_nRemaining -= count < m_nRemaining ? count : m_nRemaining;
    if (m_nRemaining == 0)
        Close();
}

bool CBodySource::WaitReadable(void (*onReadable)(void*), void* context)
{
    if (m_kind != BodyKind::Pipe)
        return false;
    if (!m_pWatcher) {
        auto* watcher = new uv_poll_t;
        if (uv_poll_init(GetLoop(), watcher, m_fd) != 0) {
            delete watcher;
            return false;
        }
        watcher->data = this;
        m_pWatcher = watcher;
    }
    m_pOnReadable = onReadable;
    m_pContext = context;
    return uv_poll_start(m_pWatcher, UV_READABLE, OnWatcherReady) == 0;
}

void CBodySource::OnWatcherReady(uv_poll_t* handle, int, int)
{
    auto* self = static_cast<CBodySource*>(handle->data);
    if (!self)
        return;
    uv_poll_stop(handle);
    if (self->m_pOnReadable)
        self->m_pOnReadable(self->m_pContext);
}

void CBodySource::Close()
{
    if (m_pWatcher) {
        // The watcher's memory goes in its close callback, which may come
        // after this source has gone.
        m_pWatcher->data = nullptr;
        uv_close(reinterpret_cast<uv_handle_t*>(m_pWatcher),
            [](uv_handle_t* h) { delete reinterpret_cast<uv_poll_t*>(h); });
        m_pWatcher = nullptr;
    }
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_kind = BodyKind::None;
    m_nRemaining = 0;
    m_pOnReadable = nullptr;
    m_pContext = nullptr;
}
