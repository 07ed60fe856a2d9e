/*
 * One process-wide value overrides the system clock; zero means unset.
 */
#include "platform/clock.h"

namespace {
time_t g_fixedTime = 0;
}

time_t CurrentTime()
{
    return g_fixedTime ? g_fixedTime : time(nullptr);
}

void SetFixedTime(time_t moment)
{
    g_fixedTime = moment;
}
