#include "platform/fd_watch.h"

bool CFdWatch::Start(int fd, uint32_t kinds, Handler handler, void* owner)
{
    m_handler = handler;
    m_pOwner = owner;
    m_bPaused = false;
    if (!m_pEntry) {
        m_pEntry = PollRegister(fd, this, false);
        if (!m_pEntry)
            return false;
    }
    if (PollSelect(m_pEntry, kinds))
        return true;
    Stop();
    return false;
}

void CFdWatch::Stop()
{
    m_bPaused = false;
    if (!m_pEntry)
        return;
    PollUnregister(m_pEntry);
    m_pEntry = nullptr;
}

void CFdWatch::Pause()
{
    if (!m_pEntry || m_bPaused)
        return;
    m_bPaused = true;
    // Wanting nothing is brought to the system at the end of the pass; it
    // cannot be refused.
    PollSelect(m_pEntry, 0);
}

void CFdWatch::TakeOver(CFdWatch& other)
{
    Stop();
    if (!other.m_pEntry)
        return;
    other.Pause();
    m_pEntry = other.m_pEntry;
    m_bPaused = true;
    other.m_pEntry = nullptr;
    other.m_bPaused = false;
    PollRetarget(m_pEntry, this);
}

bool CFdWatch::OnReady(uint32_t ready)
{
    if (m_bPaused)
        return false;
    // The handler may free this object: read what it needs first.
    Handler handler = m_handler;
    void* owner = m_pOwner;
    handler(owner, ready);
    return false;
}
