#pragma once

#include <atomic>
#include <functional>
#include <string_view>

namespace vorn {

// Where the kit touches the outside world in a way the GUI thread must never wait on: durable file
// writes, reads of files the user or another program may have put anywhere (a slow disk, a network
// mount), scans of the file system and /proc, and session-bus calls. Each such place reports itself
// here; a test installs an observer to see which of them ran on the GUI thread. Without an observer a
// report costs one relaxed load.
class IOProbe {
public:
    enum class Kind { fileWrite, fileRead, fileScan, busCall };
    using Observer = std::function<void(Kind kind, std::string_view what)>;

    // One observer at a time; none stops observing. The observer runs on the reporting thread and must
    // be safe to call from any thread. Installing waits for no report in flight: install before the work
    // observed and remove after it has settled.
    static void observe(Observer observer);

    static void report(Kind kind, std::string_view what)
    {
        if (active_.load(std::memory_order_relaxed)) {
            deliver(kind, what);
        }
    }

private:
    static void deliver(Kind kind, std::string_view what);
    static std::atomic<bool> active_;
};

} // namespace vorn
