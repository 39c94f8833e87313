#include "VornKit/Foundation/VornExecutor.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <iterator>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace vorn {

struct VornExecutor::TaskState {
    enum class Phase { queued, running, finished, dropped };

    explicit TaskState(Job work) : job(std::move(work)) {}

    void end(Phase last)
    {
        {
            const std::lock_guard guard(lock);
            phase = last;
        }
        over.notify_all();
    }

    Job job;
    std::stop_source stop;
    std::mutex lock;
    std::condition_variable over;
    Phase phase = Phase::queued;
    std::thread::id runner;
};

struct VornExecutor::StrandState {
    std::deque<std::shared_ptr<TaskState>> jobs;
    // A strand is in the pool's queue at most once, so its jobs never run side by side.
    bool scheduled = false;
};

// Shared by the executor and its threads, so a thread let go at a quit never reaches freed state.
struct VornExecutor::Core : std::enable_shared_from_this<Core> {
    // Exactly one of the two.
    struct Entry {
        std::shared_ptr<TaskState> task;
        std::shared_ptr<StrandState> strand;
    };

    Core(std::size_t threadLimit, std::chrono::milliseconds expiry)
        : limit(std::max<std::size_t>(threadLimit, 1)), idleExpiry(expiry)
    {
    }

    void enqueue(Entry entry, std::vector<std::thread> &finishedThreads);
    // Queues a job alone, or behind `strand`'s; after a shutdown it is dropped instead.
    std::shared_ptr<TaskState> submit(Job job, const std::shared_ptr<StrandState> &strand);
    void work(std::uint64_t myGeneration);
    // The next job of a queue entry, or none when its strand has been emptied by a shutdown.
    std::shared_ptr<TaskState> take(const Entry &entry);

    mutable std::mutex lock;
    std::condition_variable wake;    // the pool's threads wait here for work
    std::condition_variable settled; // a shutdown waits here for the running jobs
    std::deque<Entry> queue;
    std::vector<Entry> running; // each with the job it runs
    std::map<std::thread::id, std::thread> threads;
    std::vector<std::thread> retired; // ended for idleness, waiting to be joined
    std::size_t idle = 0;
    const std::size_t limit;
    const std::chrono::milliseconds idleExpiry;
    bool accepting = true;
    // Threads of an earlier shutdown leave after their job instead of taking new work.
    std::uint64_t generation = 0;
};

namespace {

void dropAll(std::vector<std::shared_ptr<VornExecutor::TaskState>> &tasks)
{
    // The captures go here, outside the executor's lock: their destructors may do anything.
    for (const auto &task : tasks) {
        task->job = nullptr;
        task->end(VornExecutor::TaskState::Phase::dropped);
    }
}

void joinAll(std::vector<std::thread> &threads)
{
    for (auto &thread : threads) {
        if (thread.joinable()) {
            thread.join();
        }
    }
}

} // namespace

// Called with the lock held.
void VornExecutor::Core::enqueue(Entry entry, std::vector<std::thread> &finishedThreads)
{
    queue.push_back(std::move(entry));
    finishedThreads = std::move(retired);
    retired.clear();
    // An idle thread takes one entry; it is counted idle until it wakes, so entries posted before it
    // does need threads of their own.
    if (idle >= queue.size() || threads.size() >= limit) {
        wake.notify_one();
        return;
    }
    try {
        std::thread thread([core = shared_from_this(), born = generation] { core->work(born); });
        const auto id = thread.get_id();
        threads.emplace(id, std::move(thread));
    } catch (const std::system_error &) {
        // No new thread now: a running one takes the job when it is free.
        wake.notify_one();
    }
}

std::shared_ptr<VornExecutor::TaskState> VornExecutor::Core::submit(Job job,
                                                                   const std::shared_ptr<StrandState> &strand)
{
    auto task = std::make_shared<TaskState>(std::move(job));
    std::vector<std::thread> finished;
    bool taken = false;
    {
        const std::lock_guard guard(lock);
        if (accepting) {
            taken = true;
            if (!strand) {
                enqueue({task, nullptr}, finished);
            } else {
                strand->jobs.push_back(task);
                if (!strand->scheduled) {
                    strand->scheduled = true;
                    enqueue({nullptr, strand}, finished);
                }
            }
        }
    }
    joinAll(finished);
    if (!taken) {
        std::vector<std::shared_ptr<TaskState>> refused{task};
        dropAll(refused);
    }
    return task;
}

std::shared_ptr<VornExecutor::TaskState> VornExecutor::Core::take(const Entry &entry)
{
    if (entry.task) {
        return entry.task;
    }
    if (entry.strand->jobs.empty()) {
        entry.strand->scheduled = false;
        return nullptr;
    }
    auto task = std::move(entry.strand->jobs.front());
    entry.strand->jobs.pop_front();
    return task;
}

void VornExecutor::Core::work(std::uint64_t myGeneration)
{
    std::unique_lock held(lock);
    while (generation == myGeneration) {
        if (queue.empty()) {
            if (!accepting) {
                break;
            }
            ++idle;
            const bool woken = wake.wait_for(
                held, idleExpiry, [&] { return !queue.empty() || !accepting || generation != myGeneration; });
            --idle;
            if (!woken) {
                // Idle too long: this thread ends, and the next post joins it.
                if (const auto self = threads.find(std::this_thread::get_id()); self != threads.end()) {
                    retired.push_back(std::move(self->second));
                    threads.erase(self);
                }
                return;
            }
            continue;
        }
        Entry entry = std::move(queue.front());
        queue.pop_front();
        const auto task = take(entry);
        if (!task) {
            continue;
        }
        {
            const std::lock_guard guard(task->lock);
            task->runner = std::this_thread::get_id();
            task->phase = TaskState::Phase::running;
        }
        running.push_back({task, entry.strand});
        held.unlock();

        try {
            task->job(task->stop.get_token());
        } catch (...) {
            // A job reports through its own result; one that throws past it must not end the pool.
        }
        task->job = nullptr;

        held.lock();
        std::erase_if(running, [&](const Entry &each) { return each.task == task; });
        if (entry.strand) {
            if (accepting && !entry.strand->jobs.empty()) {
                // To the back of the queue: a busy strand takes turns with other work.
                queue.push_back(entry);
                wake.notify_one();
            } else {
                entry.strand->scheduled = false;
            }
        }
        task->end(TaskState::Phase::finished);
        settled.notify_all();
    }
}

void VornExecutor::Task::requestStop() const
{
    if (state_) {
        state_->stop.request_stop();
    }
}

bool VornExecutor::Task::isOver() const
{
    if (!state_) {
        return true;
    }
    const std::lock_guard guard(state_->lock);
    return state_->phase == TaskState::Phase::finished || state_->phase == TaskState::Phase::dropped;
}

bool VornExecutor::Task::wasDropped() const
{
    if (!state_) {
        return false;
    }
    const std::lock_guard guard(state_->lock);
    return state_->phase == TaskState::Phase::dropped;
}

bool VornExecutor::Task::waitFor(std::chrono::milliseconds bound) const
{
    if (!state_) {
        return true;
    }
    std::unique_lock held(state_->lock);
    return state_->over.wait_for(held, bound, [&] {
        return state_->phase == TaskState::Phase::finished || state_->phase == TaskState::Phase::dropped;
    });
}

void VornExecutor::Task::wait() const
{
    if (!state_) {
        return;
    }
    std::unique_lock held(state_->lock);
    state_->over.wait(held, [&] {
        return state_->phase == TaskState::Phase::finished || state_->phase == TaskState::Phase::dropped;
    });
}

VornExecutor::Task VornExecutor::Strand::postJob(Job job)
{
    return Task(core_->submit(std::move(job), state_));
}

std::size_t VornExecutor::defaultThreadLimit()
{
    return std::max<std::size_t>(32, 4 * static_cast<std::size_t>(std::thread::hardware_concurrency()));
}

VornExecutor::VornExecutor(std::size_t threadLimit, std::chrono::milliseconds idleExpiry)
    : core_(std::make_shared<Core>(threadLimit, idleExpiry))
{
}

VornExecutor::~VornExecutor()
{
    (void)shutdown(quitWait);
}

VornExecutor &VornExecutor::shared()
{
    static VornExecutor executor;
    return executor;
}

VornExecutor::Task VornExecutor::postJob(Job job)
{
    return Task(core_->submit(std::move(job), nullptr));
}

VornExecutor::Strand VornExecutor::makeStrand()
{
    return Strand(core_, std::make_shared<StrandState>());
}

VornExecutor::ShutdownReport VornExecutor::shutdown(std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    std::vector<std::shared_ptr<TaskState>> dropped;
    std::vector<std::shared_ptr<TaskState>> toStop;
    {
        const std::lock_guard guard(core_->lock);
        core_->accepting = false;
        for (auto &entry : core_->queue) {
            if (entry.task) {
                dropped.push_back(std::move(entry.task));
            } else {
                std::ranges::move(entry.strand->jobs, std::back_inserter(dropped));
                entry.strand->jobs.clear();
                entry.strand->scheduled = false;
            }
        }
        core_->queue.clear();
        for (const auto &entry : core_->running) {
            toStop.push_back(entry.task);
            if (entry.strand) { // the later jobs of a strand whose job runs now
                std::ranges::move(entry.strand->jobs, std::back_inserter(dropped));
                entry.strand->jobs.clear();
            }
        }
        core_->wake.notify_all();
    }
    ShutdownReport report;
    report.dropped = dropped.size();
    dropAll(dropped);
    // Outside the lock: a stop callback may cancel a child process or post again (and be refused).
    for (const auto &task : toStop) {
        task->stop.request_stop();
    }

    std::vector<std::thread> ended;
    std::vector<std::thread> stillRunning;
    {
        std::unique_lock held(core_->lock);
        core_->settled.wait_until(held, deadline, [&] { return core_->running.empty(); });
        report.unfinished = core_->running.size();
        report.clean = core_->running.empty();
        for (auto &entry : core_->threads) {
            const std::thread::id id = entry.first;
            const bool busy =
                std::ranges::any_of(core_->running, [&](const Core::Entry &each) { return each.task->runner == id; });
            (busy ? stillRunning : ended).push_back(std::move(entry.second));
        }
        core_->threads.clear();
        std::ranges::move(core_->retired, std::back_inserter(ended));
        core_->retired.clear();
        ++core_->generation;
        core_->wake.notify_all();
    }
    joinAll(ended);
    for (auto &thread : stillRunning) {
        thread.detach(); // it holds the core, not the executor
    }
    return report;
}

void VornExecutor::reopen()
{
    const std::lock_guard guard(core_->lock);
    core_->accepting = true;
}

bool VornExecutor::isAccepting() const
{
    const std::lock_guard guard(core_->lock);
    return core_->accepting;
}

std::size_t VornExecutor::threadCount() const
{
    const std::lock_guard guard(core_->lock);
    return core_->threads.size();
}

bool VornExecutor::pause(std::chrono::milliseconds duration, const std::stop_token &stop)
{
    std::mutex lock;
    std::condition_variable_any wake;
    std::unique_lock held(lock);
    (void)wake.wait_for(held, stop, duration, [] { return false; });
    return !stop.stop_requested();
}

} // namespace vorn
