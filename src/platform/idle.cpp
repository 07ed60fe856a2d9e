/*
 * Runs idle work from a libuv check handle, which fires once per loop pass, just after polling for
 * I/O. The handle outlives the driver until its close callback frees it.
 */
#include "platform/idle.h"

#include "platform/event_loop.h"

CIdleDriver::CIdleDriver(Handler handler, Limit passLimit)
    : m_handler(std::move(handler))
    , m_passLimit(std::move(passLimit))
    , m_pCheck(new uv_check_t)
{
    uv_check_init(GetLoop(), m_pCheck);
    m_pCheck->data = this;
    uv_check_start(m_pCheck, OnCheck);
    // The check handle must not keep the loop alive on its own.
    uv_unref(reinterpret_cast<uv_handle_t*>(m_pCheck));
}

CIdleDriver::~CIdleDriver()
{
    m_pCheck->data = nullptr;
    uv_close(reinterpret_cast<uv_handle_t*>(m_pCheck), [](uv_handle_t* h) { delete reinterpret_cast<uv_check_t*>(h); });
}

void CIdleDriver::RunPass()
{
    // A limit of 3 calls the handler with 0, 1 and 2 unless it returns false sooner.
    long limit = m_passLimit ? m_passLimit() : 1;
    for (long count = 0; count < limit; ++count)
        if (!m_handler(count))
            break;
}

void CIdleDriver::OnCheck(uv_check_t* handle)
{
    if (auto* self = static_cast<CIdleDriver*>(handle->data))
        self->RunPass();
}
