#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace vorn {

// Hands work from a worker to the program's main thread, where the kit's stores keep their state and
// tell their observers. A program with an event loop installs a poster into it at start; one without
// (the command line) runs posted work where it is posted.
class MainThreadPoster {
public:
    using Job = std::function<void()>;
    using Poster = std::function<void(Job)>;

    static void install(Poster poster); // none restores running in place
    static void post(Job job);
};

// A main thread of the caller's making: jobs wait until `drain` runs them on the draining thread.
class MainThreadQueue {
public:
    // Installs this queue as the program's poster for as long as it lives.
    MainThreadQueue();
    ~MainThreadQueue();
    MainThreadQueue(const MainThreadQueue &) = delete;
    MainThreadQueue &operator=(const MainThreadQueue &) = delete;

    void post(MainThreadPoster::Job job);
    // Runs what is queued, and what those jobs queue in turn; returns how many ran.
    std::size_t drain();

private:
    std::mutex lock_;
    std::deque<MainThreadPoster::Job> jobs_;
};

} // namespace vorn
