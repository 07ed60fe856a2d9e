#pragma once
// The one libuv loop of the server. Every socket notification, timer and idle
// step runs on it, on the main thread. The program uses libuv's default loop;
// the window embeds it in Qt's loop.

#include <cstdint>

#include <uv.h>

uv_loop_t* GetLoop();

// The loop's time in milliseconds (monotonic, read once per loop pass).
uint64_t LoopNowMs();

// Points the server at another loop (tests run a loop of their own).
void SetLoop(uv_loop_t* loop);

// Raises the soft descriptor limit to the hard one, so that a busy server runs
// out of descriptors as late as the system allows.
void RaiseDescriptorLimit();
