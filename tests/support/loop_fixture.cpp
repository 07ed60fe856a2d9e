/*
 * Gives each test its own libuv loop and, at the end, counts, closes and reports what the test
 * left open on it.
 */
#include "support/loop_fixture.h"

#include <chrono>

#include "platform/event_loop.h"

void LoopFixture::SetUp()
{
    ASSERT_EQ(uv_loop_init(&m_loop), 0);
    SetLoop(&m_loop);
    uv_timer_init(&m_loop, &m_tick);
    auto tick = [](uv_timer_t*) {};
    uv_timer_start(&m_tick, tick, 2, 2);
}

void LoopFixture::TearDown()
{
    uv_timer_stop(&m_tick);
    uv_close(reinterpret_cast<uv_handle_t*>(&m_tick), nullptr);
    // Closing handles finish on the next passes; anything else still open is
    // a leak of the code under test.
    for (int i = 0; i < 10; ++i)
        uv_run(&m_loop, UV_RUN_NOWAIT);
    int open = 0;
    auto closeOpen = [](uv_handle_t* h, void* arg) {
        if (!uv_is_closing(h)) {
            ++*static_cast<int*>(arg);
            uv_close(h, nullptr);
        }
    };
    uv_walk(&m_loop, closeOpen, &open);
    // Close callbacks need further passes; uv_loop_close fails while handles are still on the
    // loop.
    uv_run(&m_loop, UV_RUN_DEFAULT);
    EXPECT_EQ(open, 0) << "handles left open by the test";
    EXPECT_EQ(uv_loop_close(&m_loop), 0);
    SetLoop(nullptr);
}

bool LoopFixture::RunUntil(const std::function<bool()>& condition, int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // UV_RUN_ONCE may block until something happens; the 2 ms tick ends that wait, so the
        // condition and the deadline are looked at again.
        uv_run(&m_loop, UV_RUN_ONCE);
    }
    return true;
}
