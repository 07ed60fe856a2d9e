#pragma once
// The present moment in whole seconds of calendar time. Tests may fix it.

#include <ctime>

time_t CurrentTime();

// Fixes the clock at a moment (0 lets it run again).
void SetFixedTime(time_t moment);
