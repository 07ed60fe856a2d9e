#include "http/body_source.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

void CBodySource::OpenFile(int fd, uint64_t length)
{
    Close();
    m_kind = BodyKind::FileBySendFile;
    m_fd = fd;
    m_nRemaining = length;
}

void CBodySource::OpenBytes(std::shared_ptr<const std::string> bytes)
{
    Close();
    m_kind = BodyKind::FileInMemory;
    m_nRemaining = bytes->size();
    m_pBytes = std::move(bytes);
}

void CBodySource::OpenPipe(int fd, CFdWatch* watch)
{
    Close();
    m_kind = BodyKind::Pipe;
    m_fd = fd;
    if (watch)
        m_watch.TakeOver(*watch);
}

bool CBodySource::Seek(uint64_t offset, uint64_t length)
{
    if (m_kind == BodyKind::FileInMemory) {
        if (offset > m_pBytes->size() || length > m_pBytes->size() - offset)
            return false;
        m_nOffset = offset;
    } else if (!IsFile() || lseek(m_fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
        return false;
    }
    m_nRemaining = length;
    return true;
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
    ssize_t n = 0;
    if (m_kind == BodyKind::FileInMemory) {
        std::memcpy(buf, m_pBytes->data() + m_nOffset, room);
        n = static_cast<ssize_t>(room);
    } else if (room > 0) {
        n = read(m_fd, buf, room);
    }
    if (n > 0 && IsFile())
        Consumed(static_cast<size_t>(n));
    return n;
}

void CBodySource::Consumed(size_t count)
{
    if (count > m_nRemaining)
        count = static_cast<size_t>(m_nRemaining);
    m_nRemaining -= count;
    m_nOffset += count;
    if (m_nRemaining == 0)
        Close();
}

std::string_view CBodySource::Bytes() const
{
    if (m_kind != BodyKind::FileInMemory)
        return {};
    return std::string_view(*m_pBytes).substr(static_cast<size_t>(m_nOffset), static_cast<size_t>(m_nRemaining));
}

bool CBodySource::WaitReadable(void (*onReadable)(void*), void* context)
{
    if (m_kind != BodyKind::Pipe)
        return false;
    m_pOnReadable = onReadable;
    m_pContext = context;
    m_bWaiting = m_watch.Start(m_fd, POLL_READABLE, OnWatchReady, this);
    return m_bWaiting;
}

void CBodySource::EndWait()
{
    if (m_bWaiting)
        OnWatchReady(this, POLL_READABLE);
}

void CBodySource::OnWatchReady(void* owner, uint32_t)
{
    // Output or the program's end: one report, then the send loop reads. The
    // pipe stays in the set for the rest of the pass: the read that follows
    // often finds it empty and waits again at once.
    auto* self = static_cast<CBodySource*>(owner);
    self->m_watch.Pause();
    self->m_bWaiting = false;
    if (self->m_pOnReadable)
        self->m_pOnReadable(self->m_pContext);
}

void CBodySource::Close()
{
    // The watch ends before the descriptor it watches is closed: a program
    // being started on another thread may share it for a moment.
    m_watch.Stop();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_pBytes.reset();
    m_nOffset = 0;
    m_kind = BodyKind::None;
    m_nRemaining = 0;
    m_pOnReadable = nullptr;
    m_bWaiting = false;
    m_pContext = nullptr;
}
