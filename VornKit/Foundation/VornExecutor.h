#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <stop_token>
#include <type_traits>
#include <utility>

namespace vorn {

// The program's one place for background work: a bounded pool of threads, made as work comes and
// retired when idle, and serial strands over it. A job receives a stop token that fires when its
// poster asks it to stop or when the program quits; work that may last (a network wait, a child
// process, a polling loop) watches it. Quitting calls shutdown(), which takes no more work, drops
// what has not started and waits a bounded time for what runs, so no job outlives the objects it
// reaches without the quit knowing it.
class VornExecutor {
public:
    using Job = std::function<void(std::stop_token)>;

    struct Core;
    struct TaskState;
    struct StrandState;

    // What the poster keeps of one job: a way to stop it and to wait until it is over. Copies share
    // the job; an empty handle is over already.
    class Task {
    public:
        Task() = default;
        void requestStop() const;
        // Over: the job returned, or was dropped without running.
        bool isOver() const;
        bool wasDropped() const;
        // True when the job is over within `bound`.
        bool waitFor(std::chrono::milliseconds bound) const;
        void wait() const;

    private:
        friend class VornExecutor;
        explicit Task(std::shared_ptr<TaskState> state) : state_(std::move(state)) {}
        std::shared_ptr<TaskState> state_;
    };

    // Jobs that run one after another, in the order they were posted, each on whichever pool thread
    // is free: the way to keep calls on one connection or one file from interleaving. Copies are the
    // same strand.
    class Strand {
    public:
        template <class Work> Task post(Work work) { return postJob(asJob(std::move(work))); }

    private:
        friend class VornExecutor;
        Strand(std::shared_ptr<Core> core, std::shared_ptr<StrandState> state)
            : core_(std::move(core)), state_(std::move(state))
        {
        }
        Task postJob(Job job);
        std::shared_ptr<Core> core_;
        std::shared_ptr<StrandState> state_;
    };

    struct ShutdownReport {
        bool clean = true;          // every running job ended within the bound
        std::size_t dropped = 0;    // queued jobs that never ran
        std::size_t unfinished = 0; // jobs still running when the bound passed
    };

    // How long a quit waits for running work by default: past it, the quit goes on without them.
    static constexpr std::chrono::milliseconds quitWait{2000};

    // Most of the work is waiting (network, child processes, databases), not computing, so the bound
    // is well above the core count; it only stops a runaway from making threads without end.
    static std::size_t defaultThreadLimit();

    explicit VornExecutor(std::size_t threadLimit = defaultThreadLimit(),
                          std::chrono::milliseconds idleExpiry = std::chrono::seconds(30));
    // Shuts down with quitWait unless that has been done.
    ~VornExecutor();
    VornExecutor(const VornExecutor &) = delete;
    VornExecutor &operator=(const VornExecutor &) = delete;

    // The program's executor, made on first use.
    static VornExecutor &shared();

    // Runs `work` (taking a std::stop_token, or nothing) on a pool thread. After shutdown the work is
    // dropped at once and the handle says so.
    template <class Work> Task post(Work work) { return postJob(asJob(std::move(work))); }
    Strand makeStrand();

    // Takes no more work, drops the queued jobs, asks the running ones to stop and waits for them up
    // to `bound`. Threads whose job is still running then are let go; they hold nothing of the caller.
    ShutdownReport shutdown(std::chrono::milliseconds bound = quitWait);
    // Takes work again after a shutdown: a test program quits many times in one process.
    void reopen();
    bool isAccepting() const;
    // Pool threads alive now, idle or not.
    std::size_t threadCount() const;

    // Waits for `duration` unless `stop` fires first; false when it did. For jobs that poll.
    static bool pause(std::chrono::milliseconds duration, const std::stop_token &stop);

private:
    template <class Work> static Job asJob(Work work)
    {
        if constexpr (std::is_invocable_v<Work &, std::stop_token>) {
            return Job(std::move(work));
        } else {
            return [work = std::move(work)](std::stop_token) mutable { work(); };
        }
    }
    Task postJob(Job job);

    std::shared_ptr<Core> core_;
};

} // namespace vorn
