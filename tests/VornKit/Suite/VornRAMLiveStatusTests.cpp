/*
 * Covers a status record that one process writes as JSON and another reads: the round trip, the
 * refusal of malformed fields, the test for freshness and the limits on offload progress. The
 * tests start from one complete sample and alter single fields, so a changed result can be traced
 * to that field.
 */
#include "VornKit/Suite/VornRAMLiveStatus.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <cmath>

namespace vorn {
namespace {

using namespace std::chrono_literals;

VornRAMLiveStatus sample()
{
    VornRAMLiveStatus status;
    // Whole seconds, because the JSON form refuses fractions; without the floor the record could
    // not come back equal.
    status.timestamp = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    // A process that is certain to be running, as the freshness test needs.
    status.senderPID = ::getpid();
    status.physicalTotalBytes = 17'179'869'184;
    status.usedPercent = 61.5;
    status.diskPoolNames = {"A", "B"};
    status.frozenPIDs = {300, 301};
    status.offloadProgress = VornRAMOffloadLiveProgress{.timestamp = status.timestamp,
                                                        .isRunning = true,
                                                        .stepIndex = 2,
                                                        .totalSteps = 4,
                                                        .fractionCompleted = 0.5,
                                                        .phaseTitleEN = "Freezing",
                                                        .phaseTitleTR = "Donduruluyor",
                                                        .frozenAppNames = {"Web"},
                                                        .livePressure = "warning"};
    return status;
}

TEST(VornRAMLiveStatus, RoundTripsAndRefusesIncompleteRecords)
{
    const auto status = sample();
    const auto json = status.toJSON();
    ASSERT_TRUE(json.has_value());
    EXPECT_EQ(VornRAMLiveStatus::fromJSON(*json), status);

    auto object = nlohmann::json::parse(*json);
    // Null is a valid way to say that no offload is under way, unlike a required key that is left
    // out.
    object["offloadProgress"] = nullptr;
    const auto withoutOffload = VornRAMLiveStatus::fromJSON(object.dump());
    ASSERT_TRUE(withoutOffload.has_value());
    EXPECT_FALSE(withoutOffload->offloadProgress.has_value());

    // Alters one key in a new copy of the valid JSON, so the cases do not add up. A discarded
    // value serves as the signal to erase the key, since null is itself a value that JSON can
    // hold.
    auto changed = [&](const char *key, nlohmann::json value) {
        auto copy = nlohmann::json::parse(*json);
        if (value.is_discarded()) {
            copy.erase(key);
        } else {
            copy[key] = value;
        }
        return VornRAMLiveStatus::fromJSON(copy.dump());
    };
    EXPECT_EQ(changed("ramDiskNames", nlohmann::json::value_t::discarded), std::nullopt);
    // 2^32 is one past what 32 bits can hold and would wrap to 0; the record is refused instead of
    // narrowed.
    EXPECT_EQ(changed("senderPID", 4294967296LL), std::nullopt);
    EXPECT_EQ(changed("physicalUsedBytes", 1.5), std::nullopt);
    EXPECT_EQ(changed("physicalUsedBytes", "1"), std::nullopt);
    EXPECT_EQ(changed("timestamp", "2026-12-14T04:15:04.5Z"), std::nullopt);
    // One element of the wrong type refuses the whole record; the list is not shortened to its
    // good part.
    EXPECT_EQ(changed("frozenPIDs", nlohmann::json::array({1, "2"})), std::nullopt);
    // Unknown keys are ignored, so a writer may add fields without breaking this reader.
    EXPECT_NE(changed("unknown", 1), std::nullopt);

    auto infinite = status;
    // JSON has no infinity, so the record cannot be written at all.
    infinite.usedPercent = INFINITY;
    EXPECT_EQ(infinite.toJSON(), std::nullopt);
}

TEST(VornRAMLiveStatus, FreshWhileRecentAndItsWriterRuns)
{
    auto status = sample();
    const auto now = status.timestamp;
    EXPECT_TRUE(status.isFresh(now + 10s, 10));
    // The limit is inclusive and holds in both directions: a timestamp 10 seconds ahead is still
    // accepted, one 11 seconds old is not.
    EXPECT_TRUE(status.isFresh(now - 10s, 10));
    EXPECT_FALSE(status.isFresh(now + 11s, 10));
    status.senderPID = 1; // another user's process still counts as alive
    EXPECT_TRUE(status.isFresh(now, 10));
    // To POSIX kill() these values mean groups of processes and not a single one, so they can
    // never name a writer.
    for (const std::int32_t pid : {0, -1}) {
        status.senderPID = pid;
        EXPECT_FALSE(status.isFresh(now, 10));
    }
}

TEST(VornRAMLiveStatus, OffloadLimitsApplyToBuiltRecordsOnly)
{
    auto progress = *sample().offloadProgress;
    progress.totalSteps = 0;
    progress.fractionCompleted = 1.7;
    const auto limited = progress.limited();
    EXPECT_EQ(limited.totalSteps, 1);
    EXPECT_EQ(limited.fractionCompleted, 1.0);
    // NaN compares false with both bounds and would slip through a plain clamp, so it needs its
    // own rule: 0.
    progress.fractionCompleted = std::nan("");
    EXPECT_EQ(progress.limited().fractionCompleted, 0.0);
}

} // namespace
} // namespace vorn
