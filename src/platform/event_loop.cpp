#include "platform/event_loop.h"

#include <sys/resource.h>

namespace {
uv_loop_t* g_pLoop = nullptr;
}

uv_loop_t* GetLoop()
{
    if (!g_pLoop)
        g_pLoop = uv_default_loop();
    return g_pLoop;
}

uint64_t LoopNowMs()
{
    return uv_now(GetLoop());
}

void SetLoop(uv_loop_t* loop)
{
    g_pLoop = loop;
}

void RaiseDescriptorLimit()
{
    rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}
