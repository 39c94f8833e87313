/*
 * Checks the status records that programs hand to each other as JSON: what decoding fills in,
 * limits or refuses, and which figures are worked out from the fields. The first three tests stay
 * in memory, feeding text to the decoders or setting fields by hand. The last sends records
 * through a bus rooted in a temporary folder, with publishing, reading by age, announcing and
 * clearing in that order.
 */
#include "VornKit/Suite/VornSuiteTelemetryBus.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <cmath>

namespace vorn {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

// The extra fields are pasted straight after the 42, so they must be empty or start with a comma.
std::string stamped(const std::string &rest)
{
    return R"({"timestamp":"2026-12-14T04:15:04Z","senderPID":42)" + rest + "}";
}

TEST(VornSuiteLiveStatus, AFocusFileFillsInAndLimitsWhatItLacks)
{
    // With just a timestamp and a sender, each field checked here takes its default. Remaining
    // equals total, so no time has passed and progress is 0.
    const auto bare = VornFocusLiveStatus::fromJSON(stamped(""));
    ASSERT_TRUE(bare.has_value());
    EXPECT_FALSE(bare->isRunning);
    EXPECT_EQ(bare->sessionModeRaw, "pomodoro25");
    EXPECT_EQ(bare->remainingSeconds, 1500);
    EXPECT_EQ(bare->totalSeconds, 1500);
    EXPECT_EQ(bare->currentIntention, "");
    EXPECT_EQ(bare->activeTaskID, std::nullopt);
    EXPECT_EQ(bare->progress(), 0);

    // A total of 0 is raised to 1, which keeps the division in progress() defined: (1 - 0) / 1
    // gives 1. The score is cut from 250 to 100 and the streak raised from -3 to 0.
    const auto done = VornFocusLiveStatus::fromJSON(
        stamped(R"(,"totalSeconds":0,"remainingSeconds":0,"focusScorePercent":250,"currentStreakDays":-3)"));
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ(done->totalSeconds, 1);
    EXPECT_EQ(done->progress(), 1);
    EXPECT_EQ(done->focusScorePercent, 100);
    EXPECT_EQ(done->currentStreakDays, 0);
    // A field of the wrong type refuses the whole record instead of taking its default, and so
    // does a missing timestamp.
    EXPECT_EQ(VornFocusLiveStatus::fromJSON(stamped(R"(,"isRunning":"yes")")), std::nullopt);
    EXPECT_EQ(VornFocusLiveStatus::fromJSON(R"({"senderPID":42})"), std::nullopt);
}

TEST(VornSuiteLiveStatus, ATaskFileKeepsItsFloorsAndWholeFrames)
{
    // The floors differ from the defaults: a present 10 becomes 30, while an absent capacity
    // becomes 360.
    const auto low = VornTaskLiveStatus::fromJSON(stamped(R"(,"dailyCapacityMinutes":10,"nextBestTaskMinutes":2)"));
    ASSERT_TRUE(low.has_value());
    EXPECT_EQ(low->dailyCapacityMinutes, 30);
    EXPECT_EQ(low->nextBestTaskMinutes, 5);
    const auto bare = VornTaskLiveStatus::fromJSON(stamped(""));
    EXPECT_EQ(bare->dailyCapacityMinutes, 360);
    EXPECT_EQ(bare->nextBestTaskMinutes, 25);
    // A frame without its height is not filled in; it refuses the whole record.
    EXPECT_EQ(VornTaskLiveStatus::fromJSON(stamped(R"(,"miniPanelFrame":{"x":1,"y":2,"width":3})")), std::nullopt);
    const auto framed =
        VornTaskLiveStatus::fromJSON(stamped(R"(,"studioWindowFrame":{"x":1,"y":2,"width":3,"height":4})"));
    ASSERT_TRUE(framed.has_value());
    EXPECT_EQ(framed->studioWindowFrame, (VornScreenRect{1, 2, 3, 4}));
    EXPECT_EQ(VornTaskLiveStatus::fromJSON(*framed->toJSON()), framed);
}

TEST(VornSuiteLiveStatus, DerivedFiguresAndInitialiserLimits)
{
    VornPulseLiveStatus pulse;
    EXPECT_EQ(pulse.headlineTempCelsius(), std::nullopt);
    pulse.gpuTempCelsius = 61;
    EXPECT_EQ(pulse.headlineTempCelsius(), 61);
    // The SoC figure is preferred, not the higher one: 55 replaces the GPU's 61.
    pulse.socTempCelsius = 55;
    EXPECT_EQ(pulse.headlineTempCelsius(), 55);

    VornMixerLiveStatus mixer;
    // Channel b plays but is muted, so it counts as muted and not as active; that leaves a alone
    // as active, and b and c as muted.
    mixer.channels = {{.id = "a", .isPlayingAudio = true, .isMuted = false},
                      {.id = "b", .isPlayingAudio = true, .isMuted = true},
                      {.id = "c", .isPlayingAudio = false, .isMuted = true}};
    EXPECT_EQ(mixer.activePlayingCount(), 1);
    EXPECT_EQ(mixer.mutedCount(), 2);
    mixer.channels[0].volume = 5;
    const auto decoded = VornMixerLiveStatus::fromJSON(*mixer.toJSON());
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->channels[0].volume, 5); // only built records are limited
    EXPECT_EQ(mixer.channels[0].limited().volume, 2);

    VornMusicLiveStatus music;
    EXPECT_EQ(music.progress(), 0);
    music.durationSeconds = 100;
    // 130 of 100 seconds would be 1.3, so progress stops at 1. The duration of 0 above gives 0
    // instead of a division by zero.
    music.elapsedSeconds = 130;
    EXPECT_EQ(music.progress(), 1);
    // JSON has no NaN, so the record cannot be encoded until limited() turns the volume into 0.
    music.volume = std::nan("");
    EXPECT_EQ(music.toJSON(), std::nullopt);
    EXPECT_EQ(music.limited().volume, 0);
}

TEST(VornSuiteLiveStatus, RecordsTravelThroughTheTelemetryFolder)
{
    test::TempDir folder;
    VornSuiteTelemetryBus bus(folder.path());
    // Whole seconds, as in the timestamp text above, so that the record read back can equal the
    // one published.
    const auto now = std::chrono::floor<std::chrono::seconds>(Clock::now());
    VornKillLiveStatus kill{.timestamp = now, .senderPID = ::getpid(), .problematicCount = 3,
                            .unresponsiveAppNames = {"Web"}, .autoFrozenPIDs = {7},
                            .activeFocusProfileName = "Deep"};
    int updates = 0;
    // The observer is registered with the class, not with this bus, and its lambda refers to a
    // local counter; it must be removed before the test returns.
    const auto token = VornSuiteTelemetryBus::observeTelemetryUpdates([&] { ++updates; });
    bus.publishStatus(kill, false);
    EXPECT_EQ(bus.readStatus<VornKillLiveStatus>(now, 10), kill);
    // The age is measured against the time passed in: 11 seconds exceed the limit of 10, though
    // the file is still there.
    EXPECT_EQ(bus.readStatus<VornKillLiveStatus>(now + 11s, 10), std::nullopt);
    VornMusicLiveStatus music{.timestamp = now, .senderPID = ::getpid(), .volume = std::nan("")};
    bus.publishStatus(music, true); // not written, yet announced
    EXPECT_EQ(updates, 1);
    EXPECT_FALSE(fs::exists(folder / VornMusicLiveStatus::fileName));
    VornSuiteTelemetryBus::removeObserver(token);

    // Clearing one program's status leaves the file of another in place.
    bus.clearStatus(VornSuiteApp::vornDB);
    EXPECT_TRUE(fs::exists(folder / VornKillLiveStatus::fileName));
    bus.clearStatus(VornSuiteApp::vornKill);
    EXPECT_FALSE(fs::exists(folder / VornKillLiveStatus::fileName));
}

} // namespace
} // namespace vorn
