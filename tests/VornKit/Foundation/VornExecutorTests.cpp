/*
 * Drives VornExecutor through its public calls: posting jobs directly or through a strand, waiting
 * on the returned tasks, shutting down and reopening. Most tests build their own small executor
 * and hold its jobs at a Gate or a latch, so that the number of running and queued jobs is known
 * when a check is made. Results travel back through atomics, or through plain data that is read
 * after the task handle reports its job over. The gate has to open, or a stop has to fire, before
 * a held job can finish.
 */
#include "VornKit/Foundation/VornExecutor.h"
#include "support/ProcessThreads.h"
#include "support/TestSupport.h"

#include <atomic>
#include <condition_variable>
#include <latch>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using vorn::VornExecutor;
using namespace std::chrono_literals;

namespace {

// A gate jobs wait at until the test opens it (or their stop fires).
class Gate {
public:
    void open()
    {
        {
            // Set under the lock, so a waiter that has just found the gate shut cannot miss the
            // notification before it sleeps.
            const std::lock_guard guard(lock_);
            open_ = true;
        }
        changed_.notify_all();
    }
    // False when the stop came first.
    bool pass(const std::stop_token &stop)
    {
        std::unique_lock held(lock_);
        return changed_.wait(held, stop, [&] { return open_; });
    }
    void passIgnoringStop()
    {
        std::unique_lock held(lock_);
        changed_.wait(held, [&] { return open_; });
    }

private:
    std::mutex lock_;
    // The wait that also wakes on a stop token exists only in the _any variant.
    std::condition_variable_any changed_;
    bool open_ = false;
};

} // namespace

TEST(VornExecutor, AStrandRunsItsJobsOneAtATimeInPostOrderWhileStrandsRunSideBySide)
{
    VornExecutor executor(8);
    constexpr int strands = 4;
    constexpr int jobsEach = 200;
    // The inner vectors have no lock: each is written only by the jobs of one strand, which must
    // not overlap, and read after that strand's last task is over.
    std::vector<std::vector<int>> seen(strands);
    std::vector<std::atomic<int>> inside(strands);
    std::atomic<bool> overlapped{false};
    std::vector<VornExecutor::Task> last(strands);
    for (int s = 0; s < strands; ++s) {
        auto strand = executor.makeStrand();
        for (int j = 0; j < jobsEach; ++j) {
            // Each post overwrites the handle, so the one kept belongs to job 199. As a strand
            // keeps post order, waiting for it covers the 199 jobs before it.
            last[s] = strand.post([&, s, j] {
                // fetch_add returns the count before the addition, so anything but 0 means another
                // job of this strand is still inside.
                if (inside[s].fetch_add(1) != 0) {
                    overlapped = true;
                }
                seen[s].push_back(j);
                inside[s].fetch_sub(1);
            });
        }
    }
    for (const auto &task : last) {
        ASSERT_TRUE(task.waitFor(10s));
    }
    EXPECT_FALSE(overlapped);
    for (int s = 0; s < strands; ++s) {
        ASSERT_EQ(seen[s].size(), static_cast<std::size_t>(jobsEach));
        for (int j = 0; j < jobsEach; ++j) {
            ASSERT_EQ(seen[s][j], j) << "strand " << s;
        }
    }
}

TEST(VornExecutor, NeverRunsMoreThreadsThanItsBound)
{
    VornExecutor executor(3);
    Gate gate;
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    std::atomic<int> starts{0};
    std::latch threeIn(3);
    std::vector<VornExecutor::Task> tasks;
    for (int i = 0; i < 12; ++i) {
        tasks.push_back(executor.post([&] {
            const int now = ++running;
            int seen = most.load();
            // Raises the maximum without a lock. If now is 3 and most was read as 1 but has become
            // 2 meanwhile, the exchange fails, loads 2 into seen and tries again; if it has become
            // 3, the loop ends.
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            // Twelve jobs pass here but the latch counts three, and counting a latch below zero is
            // undefined.
            if (++starts <= 3) {
                threeIn.count_down();
            }
            gate.passIgnoringStop();
            --running;
        }));
    }
    // From here three jobs are held at the gate and the other nine have no thread to run on, so
    // the thread count can be checked without a race.
    threeIn.wait();
    EXPECT_EQ(executor.threadCount(), 3U);
    gate.open();
    for (const auto &task : tasks) {
        ASSERT_TRUE(task.waitFor(10s));
    }
    // Exactly 3: the bound forbids more, and the three that met before the gate opened rule out
    // less.
    EXPECT_EQ(most.load(), 3);
}

// One idle thread is woken for the first of several jobs posted at once; the others must not wait
// behind it, or a job that waits on its neighbours never ends.
TEST(VornExecutor, JobsPostedTogetherToOneIdleThreadRunSideBySide)
{
    for (int round = 0; round < 20; ++round) {
        VornExecutor executor(8);
        ASSERT_TRUE(executor.post([] {}).waitFor(10s)); // leaves one thread idle
        constexpr int together = 4;
        std::atomic<int> arrived{0};
        std::atomic<int> met{0};
        std::vector<VornExecutor::Task> tasks;
        for (int i = 0; i < together; ++i) {
            tasks.push_back(executor.post([&] {
                ++arrived;
                // The wait is bounded so that jobs run one after another fail the test instead of
                // hanging it. The first three would then give up after 3s each, having seen 1, 2
                // and 3 arrivals, and only the fourth would see 4, leaving met at 1.
                const auto deadline = std::chrono::steady_clock::now() + 3s;
                while (arrived.load() < together && std::chrono::steady_clock::now() < deadline) {
                    std::this_thread::sleep_for(1ms);
                }
                met += arrived.load() == together ? 1 : 0;
            }));
        }
        for (const auto &task : tasks) {
            ASSERT_TRUE(task.waitFor(10s));
        }
        ASSERT_EQ(met.load(), together) << "round " << round;
    }
}

TEST(VornExecutor, AShutdownDropsQueuedJobsStopsRunningOnesAndSaysWhetherTheyEndedInTime)
{
    struct Case {
        std::string name;
        bool runningJobHonoursStop;
        int queuedBehind;
        bool clean;
    };
    const Case cases[] = {
        {"a job that watches its stop token ends at once", true, 0, true},
        {"queued jobs never run", true, 5, true},
        {"a job that ignores the stop outlasts the bound", false, 2, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        VornExecutor executor(1); // one thread, so the rest queue behind the first job
        Gate gate;
        std::latch started(1);
        std::atomic<int> queuedRan{0};
        const auto first = executor.post([&](std::stop_token stop) {
            started.count_down();
            if (c.runningJobHonoursStop) {
                // The gate stays shut until the shutdown has returned, so only the stop can end
                // this wait, and pass gives false.
                EXPECT_FALSE(gate.pass(stop));
            } else {
                gate.passIgnoringStop();
            }
        });
        std::vector<VornExecutor::Task> queued;
        auto strand = executor.makeStrand();
        for (int i = 0; i < c.queuedBehind; ++i) {
            // Direct and strand posts alternate, so both kinds of queued work are covered: five
            // jobs make three direct ones and two on the strand.
            queued.push_back((i % 2 == 0 ? executor.post([&] { ++queuedRan; }) : strand.post([&] { ++queuedRan; })));
        }
        // The first job must be running before the shutdown, or it could be dropped with the
        // queued ones and the counts below would be off by one.
        started.wait();

        // The job that ignores its stop cannot end before the gate opens, so a short bound is
        // enough there. That case reports 2 dropped and 1 unfinished.
        const auto report = executor.shutdown(c.clean ? 10s : 100ms);
        EXPECT_EQ(report.clean, c.clean);
        EXPECT_EQ(report.dropped, static_cast<std::size_t>(c.queuedBehind));
        EXPECT_EQ(report.unfinished, c.clean ? 0U : 1U);
        EXPECT_EQ(first.isOver(), c.clean);
        for (const auto &task : queued) {
            EXPECT_TRUE(task.wasDropped());
        }
        gate.open(); // lets a straggler end, so it leaves before the next case
        // The gate and the latch are destroyed before the executor, so the job must have finished
        // with them by here.
        EXPECT_TRUE(first.waitFor(10s));
        EXPECT_EQ(queuedRan.load(), 0);
    }
}

TEST(VornExecutor, WorkPostedAfterAShutdownIsRefusedUntilItReopens)
{
    VornExecutor executor(2);
    (void)executor.shutdown(1s);
    std::atomic<int> ran{0};
    const auto refused = executor.post([&] { ++ran; });
    // A strand can still be made while the executor is closed; it is the post on it that is
    // refused.
    const auto refusedOnStrand = executor.makeStrand().post([&] { ++ran; });
    EXPECT_TRUE(refused.wasDropped());
    EXPECT_TRUE(refusedOnStrand.wasDropped());
    EXPECT_FALSE(executor.isAccepting());

    executor.reopen();
    const auto taken = executor.makeStrand().post([&] { ++ran; });
    ASSERT_TRUE(taken.waitFor(10s));
    EXPECT_FALSE(taken.wasDropped());
    // One, not three: the jobs refused earlier are not kept and run after the reopening.
    EXPECT_EQ(ran.load(), 1);
}

TEST(VornExecutor, ATaskStopsWhenItsPosterAsksAndAThrowingJobLeavesThePoolWorking)
{
    VornExecutor executor(1);
    std::latch started(1);
    const auto waiting = executor.post([&](std::stop_token stop) {
        started.count_down();
        // Nobody else can reach this gate to open it, so the job ends only through its stop token.
        Gate never;
        (void)never.pass(stop);
    });
    started.wait();
    EXPECT_FALSE(waiting.isOver());
    waiting.requestStop();
    ASSERT_TRUE(waiting.waitFor(10s));

    // With one thread, the next job can finish only if the exception neither ended the program nor
    // cost the pool its worker.
    const auto throwing = executor.post([] { throw std::runtime_error("lost"); });
    std::atomic<bool> after{false};
    const auto next = executor.post([&] { after = true; });
    ASSERT_TRUE(next.waitFor(10s));
    EXPECT_TRUE(throwing.isOver());
    EXPECT_TRUE(after);
}

TEST(VornExecutor, IdleThreadsRetireAndAShutdownLeavesNoThreadBehind)
{
    const std::size_t before = vorn::test::processThreadCount();
    {
        // The second argument is the idle time after which a thread ends, kept short so the test
        // need not wait long.
        VornExecutor executor(4, 20ms);
        std::latch allIn(4);
        Gate gate;
        for (int i = 0; i < 4; ++i) {
            (void)executor.post([&] {
                allIn.count_down();
                gate.passIgnoringStop();
            });
        }
        // All four jobs are held at the same moment, which forces the pool to its full four
        // threads.
        allIn.wait();
        EXPECT_EQ(executor.threadCount(), 4U);
        gate.open();
        // Idle past their expiry, the threads end by themselves.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (executor.threadCount() > 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(5ms); // a poll interval
        }
        EXPECT_EQ(executor.threadCount(), 0U);

        // The pool is empty now, so this post has to start a fresh thread, and the shutdown has to
        // end it while its job waits.
        std::latch running(1);
        (void)executor.post([&](std::stop_token stop) {
            running.count_down();
            Gate never;
            (void)never.pass(stop);
        });
        running.wait();
        EXPECT_TRUE(executor.shutdown(10s).clean);
    }
    // An upper bound is enough, since a thread counted at the start may have ended for reasons of
    // its own.
    EXPECT_LE(vorn::test::waitForProcessThreadsAtMost(before, 10s), before);
}

TEST(VornExecutor, APauseEndsEarlyWhenItsStopFires)
{
    std::stop_source source;
    // True means the whole pause went by, false that the stop cut it short.
    EXPECT_TRUE(VornExecutor::pause(1ms, source.get_token()));
    source.request_stop();
    const auto started = std::chrono::steady_clock::now();
    // The stop is already requested when this pause begins, so it must return without sleeping out
    // its hour.
    EXPECT_FALSE(VornExecutor::pause(std::chrono::hours(1), source.get_token()));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}
