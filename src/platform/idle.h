#pragma once
// Idle passes on the libuv loop. After every pass of the loop (when the
// callbacks of that pass have run) the idle handler is called with a growing
// count while it returns true, at most passLimit() times, so that a handler
// with endless work (a request that stays unfinished) cannot spin the loop;
// the next pass comes with the next event. Loop thread only.

#include <functional>

#include <uv.h>

#include "platform/uv_handle.h"

class CIdleDriver {
public:
    using Handler = std::function<bool(long count)>;
    using Limit = std::function<long()>;

    CIdleDriver(Handler handler, Limit passLimit);
    ~CIdleDriver();
    CIdleDriver(const CIdleDriver&) = delete;
    CIdleDriver& operator=(const CIdleDriver&) = delete;

    // Runs one idle pass now.
    void RunPass();

private:
    static void OnCheck(uv_check_t* handle);

    Handler m_handler;
    Limit m_passLimit;
    CUvHandle<uv_check_t> m_check;
};
