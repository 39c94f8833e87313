/*
 * Starts real child processes, hands their pids to VornChildReaper and probes them with signal 0
 * to see whether they have been collected. The reaping runs on the shared VornExecutor, so
 * shutting that executor down ends it, and reopening it lets new children be reaped.
 */
#include "VornKit/Foundation/VornChildReaper.h"
#include "VornKit/Foundation/VornExecutor.h"
#include "VornKit/Foundation/VornProcessRunner.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <thread>

using namespace vorn;
using namespace std::chrono_literals;

namespace {

// Gone means reaped: a zombie still answers kill(pid, 0).
bool waitUntilReaped(pid_t child, std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (::kill(child, 0) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms); // a poll interval
    }
    // The last probe decides, so a child reaped right at the deadline still counts.
    return ::kill(child, 0) != 0;
}

class ChildReaper : public ::testing::Test {
protected:
    // A shut down executor refuses work, and it is shared by the whole process, so later tests
    // need it open again.
    void TearDown() override { VornExecutor::shared().reopen(); }
};

} // namespace

TEST_F(ChildReaper, ChildrenNobodyWaitsForAreReapedOnceTheyEnd)
{
    const pid_t quick = VornProcessRunner::launch("/bin/sh", {"-c", "exit 3"});
    const pid_t slower = VornProcessRunner::launch("/bin/sh", {"-c", "sleep 0.3"});
    VornChildReaper::reap(quick);
    VornChildReaper::reap(slower);
    EXPECT_TRUE(waitUntilReaped(quick, 10s));
    EXPECT_TRUE(waitUntilReaped(slower, 10s));
}

TEST_F(ChildReaper, AQuitStopsTheReapingAtOnceAndLeavesTheChildAlone)
{
    const pid_t lasting = VornProcessRunner::launch("/bin/sleep", {"60"});
    VornChildReaper::reap(lasting);
    const auto report = VornExecutor::shared().shutdown(10s);
    EXPECT_TRUE(report.clean);
    EXPECT_EQ(::kill(lasting, 0), 0) << "still running, not killed by the quit";
    ::kill(lasting, SIGKILL);
    int status = 0;
    // waitpid can return this pid only if nobody has collected the child yet, which shows that the
    // reaper let go of it.
    EXPECT_EQ(::waitpid(lasting, &status, 0), lasting) << "left for its parent to reap";

    // After the program takes work again, a new child is reaped as before.
    VornExecutor::shared().reopen();
    const pid_t next = VornProcessRunner::launch("/bin/sh", {"-c", "exit 0"});
    VornChildReaper::reap(next);
    EXPECT_TRUE(waitUntilReaped(next, 10s));
}
