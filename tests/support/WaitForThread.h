// SPDX-License-Identifier: MIT
#pragma once
// Waiting, in tests without an event loop, for a condition another thread
// makes true (a worker's result): asked again and again, yielding between,
// until it holds or seconds have passed; the answer is whether it held.
#include <chrono>
#include <functional>
#include <thread>

inline bool waitForThread(const std::function<bool()>& condition, int seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}
