#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <thread>

namespace vorn::test {

// Threads of this process now, as /proc/self/task lists them.
inline std::size_t processThreadCount()
{
    std::size_t count = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator task("/proc/self/task", error), end; !error && task != end;
         task.increment(error)) {
        ++count;
    }
    return count;
}

// Waits until at most `count` threads are left or `bound` has passed; returns the count seen last.
// A joined thread may stay listed for a moment while the kernel finishes it.
inline std::size_t waitForProcessThreadsAtMost(std::size_t count, std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    std::size_t seen = processThreadCount();
    while (seen > count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2)); // a poll interval, not a wait for the outcome
        seen = processThreadCount();
    }
    return seen;
}

} // namespace vorn::test
