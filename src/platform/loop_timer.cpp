#include "platform/loop_timer.h"

#include "platform/event_loop.h"

bool CLoopTimer::Start(uint64_t delayMs, uint64_t repeatMs)
{
    if (!m_handle) {
        if (m_handle.Open([](uv_timer_t* h) { return uv_timer_init(GetLoop(), h); }, this) != 0)
            return false;
    }
    if (uv_timer_start(m_handle.Get(), OnTimer, delayMs, repeatMs) != 0) {
        m_handle.Close();
        return false;
    }
    return true;
}

void CLoopTimer::Stop()
{
    if (m_handle)
        uv_timer_stop(m_handle.Get());
}

void CLoopTimer::OnTimer(uv_timer_t* handle)
{
    if (auto* self = static_cast<CLoopTimer*>(handle->data))
        self->m_callback();
}
