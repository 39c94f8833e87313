#include "VornDBCore/RedisRESPDriver/RedisNameLookup.h"
#include "VornKit/Foundation/VornExecutor.h"
#include "support/ProcessThreads.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace vorndb;
using vorn::VornExecutor;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

// A lookup that the system cannot stop: it answers only when its condition holds.
class SlowResolver {
public:
    explicit SlowResolver(std::function<bool()> answerWhen) : answerWhen_(std::move(answerWhen)) {}

    NameResolver resolver()
    {
        return [this](const std::string &, const std::string &) {
            {
                const std::lock_guard guard(lock_);
                started_ = true;
            }
            changed_.notify_all();
            const auto deadline = Clock::now() + 60s;
            while (!answerWhen_() && Clock::now() < deadline) {
                std::this_thread::sleep_for(5ms); // a poll interval: the condition has no signal of its own
            }
            NameLookupAnswer answer;
            answer.addresses.push_back(ResolvedAddress{});
            return answer;
        };
    }
    bool waitUntilStarted()
    {
        std::unique_lock held(lock_);
        return changed_.wait_for(held, 10s, [&] { return started_; });
    }

private:
    std::function<bool()> answerWhen_;
    std::mutex lock_;
    std::condition_variable changed_;
    bool started_ = false;
};

// Each test may quit the program's executor; the next one finds it taking work again.
class RedisNameLookup : public ::testing::Test {
protected:
    void TearDown() override { VornExecutor::shared().reopen(); }
};

} // namespace

TEST_F(RedisNameLookup, AQuitWhileALookupRunsWaitsForItsAnswerAndLeavesNoThread)
{
    const std::size_t before = vorn::test::processThreadCount();
    // Like a lookup whose name server answers while the quit waits.
    SlowResolver slow([] { return !VornExecutor::shared().isAccepting(); });
    std::optional<NameLookupAnswer> answer;
    std::thread caller([&] { answer = lookUpName("cache.internal", "6379", Clock::now() + 60s, -1, slow.resolver()); });
    ASSERT_TRUE(slow.waitUntilStarted());

    const auto report = VornExecutor::shared().shutdown(10s);
    caller.join();
    EXPECT_TRUE(report.clean);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->addresses.size(), 1U);
    EXPECT_LE(vorn::test::waitForProcessThreadsAtMost(before, 10s), before);
}

TEST_F(RedisNameLookup, WhenTheLookupCannotRunTheCallerDoesNotWaitForItsDeadline)
{
    (void)VornExecutor::shared().shutdown(10s);
    std::atomic<bool> asked{false};
    const auto started = Clock::now();
    const auto answer =
        lookUpName("cache.internal", "6379", Clock::now() + 60s, -1, [&](const std::string &, const std::string &) {
            asked = true;
            return NameLookupAnswer{};
        });
    EXPECT_FALSE(answer.has_value());
    EXPECT_FALSE(asked);
    EXPECT_LT(Clock::now() - started, 30s);
}

TEST_F(RedisNameLookup, ACallerPastItsDeadlineLeavesTheLookupToEndByItself)
{
    std::atomic<bool> release{false};
    SlowResolver slow([&] { return release.load(); });
    const auto answer = lookUpName("cache.internal", "6379", Clock::now() + 2s, -1, slow.resolver());
    EXPECT_FALSE(answer.has_value());
    ASSERT_TRUE(slow.waitUntilStarted());
    release = true;
    // The lookup holds only its own state: it ends with the caller long gone.
    EXPECT_TRUE(VornExecutor::shared().shutdown(10s).clean);
}

TEST_F(RedisNameLookup, TheSystemLookupFindsLoopbackByName)
{
    const auto answer = lookUpName("localhost", "6379", Clock::now() + 10s, -1);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, 0);
    EXPECT_FALSE(answer->addresses.empty());
}
