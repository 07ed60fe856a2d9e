#include "platform/idle.h"

#include <cassert>

#include "platform/event_loop.h"

CIdleDriver::CIdleDriver(Handler handler, Limit passLimit)
    : m_handler(std::move(handler))
    , m_passLimit(std::move(passLimit))
{
    int rc = m_check.Open([](uv_check_t* h) { return uv_check_init(GetLoop(), h); }, this);
    if (rc == 0)
        rc = uv_check_start(m_check.Get(), OnCheck);
    // A check handle cannot fail on a live loop; if it ever does, the hit
    // queue would silently stop draining, which must not pass unseen.
    assert(rc == 0);
    // The check handle must not keep the loop alive on its own.
    uv_unref(m_check.Base());
}

CIdleDriver::~CIdleDriver() = default;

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
