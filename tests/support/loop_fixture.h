#pragma once
// The shared fixture of tests that run the server's loop: a loop of its own,
// a repeating wake-up so that RunUntil can look at its condition, and a
// tear-down that fails the test when a handle is still open.

#include <functional>
#include <future>
#include <string>

#include <gtest/gtest.h>
#include <uv.h>

class LoopFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the loop until the condition holds; false after the time limit.
    bool RunUntil(const std::function<bool()>& condition, int timeoutMs = 10000);

    // Runs a client on another thread while the loop runs here; returns what
    // the client returned.
    template <typename F>
    auto WithClient(F client) -> decltype(client())
    {
        auto future = std::async(std::launch::async, client);
        RunUntil([&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 30000);
        return future.get();
    }

    uv_loop_t m_loop {};
    uv_timer_t m_tick {};
};
