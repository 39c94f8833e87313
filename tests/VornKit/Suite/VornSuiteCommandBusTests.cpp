/*
 * Exercises the part of the command bus that works in memory. enqueue() hands an envelope to a
 * listener straight away, or keeps it until startListening() is called for that program. A kept
 * command is handed over once and only while it is fresh enough, judged against the time passed to
 * startListening().
 */
#include "VornKit/Suite/VornSuiteCommandBus.h"

#include <gtest/gtest.h>

#include <vector>

namespace vorn {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

// The target is left at its default, and listeners for vornDB receive the result.
VornSuiteCommandEnvelope command(std::string payload, Clock::time_point timestamp = Clock::now())
{
    VornSuiteCommandEnvelope envelope;
    envelope.timestamp = timestamp;
    envelope.kind = VornSuiteCommandKind::dbRunQuery;
    envelope.payload = std::move(payload);
    return envelope;
}

TEST(VornSuiteCommandBus, HandsCommandsToTheListenerUntilItStops)
{
    VornSuiteCommandBus bus;
    std::vector<VornSuiteCommandEnvelope> received;
    const auto token =
        bus.startListening(VornSuiteApp::vornDB, [&](const auto &envelope) { received.push_back(envelope); });
    EXPECT_TRUE(bus.enqueue(command("SELECT 1")));
    ASSERT_EQ(received.size(), 1U);
    EXPECT_EQ(received[0].payload, "SELECT 1");

    bus.stopListening(token);
    EXPECT_TRUE(bus.enqueue(command("SELECT 2"))); // kept for the next listener
    EXPECT_EQ(received.size(), 1U);
}

TEST(VornSuiteCommandBus, APendingCommandReachesTheNextListenerWhileFresh)
{
    struct Case {
        std::chrono::seconds age;
        bool delivered;
    };
    // The limit of 25 seconds is inclusive. Each case has a bus of its own, so no command is left
    // over from the one before.
    for (const Case &c : {Case{0s, true}, Case{25s, true}, Case{26s, false}}) {
        VornSuiteCommandBus bus;
        const auto now = Clock::now();
        bus.enqueue(command("old", now - 60s));
        bus.enqueue(command("newest", now - c.age)); // replaces the older one
        std::vector<VornSuiteCommandEnvelope> received;
        bus.startListening(
            VornSuiteApp::vornDB, [&](const auto &envelope) { received.push_back(envelope); }, now);
        ASSERT_EQ(received.size(), c.delivered ? 1U : 0U) << c.age.count();
        if (c.delivered) {
            EXPECT_EQ(received[0].payload, "newest");
        }
        // Taken or dropped: a second listener gets nothing.
        std::size_t later = 0;
        bus.startListening(
            VornSuiteApp::vornDB, [&](const auto &) { ++later; }, now);
        EXPECT_EQ(later, 0U);
    }
}

TEST(VornSuiteCommandBus, AHandlerMayStopListeningWhileItRuns)
{
    VornSuiteCommandBus bus;
    int calls = 0;
    // The handler reads the token through a reference, so it must be assigned before the first
    // call. That holds because nothing is pending when listening starts; a waiting command would
    // be handed over inside startListening().
    VornSuiteCommandBus::Token token = 0;
    token = bus.startListening(VornSuiteApp::vornDB, [&](const auto &) {
        ++calls;
        bus.stopListening(token);
    });
    bus.enqueue(command("a"));
    bus.enqueue(command("b"));
    EXPECT_EQ(calls, 1);
}

} // namespace
} // namespace vorn
