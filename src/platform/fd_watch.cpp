#include "platform/fd_watch.h"

bool CFdWatch::Start(int fd, uint32_t kinds, Handler handler, void* owner)
{
    m_handler = handler;
    m_pOwner = owner;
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
    if (!m_pEntry)
        return;
    PollUnregister(m_pEntry);
    m_pEntry = nullptr;
}

bool CFdWatch::OnReady(uint32_t ready)
{
    // The handler may free this object: read what it needs first.
    Handler handler = m_handler;
    void* owner = m_pOwner;
    handler(owner, ready);
    return false;
}
