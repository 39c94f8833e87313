/*
 * Defines plain value records for the live state of several programs, each knowing its file name
 * and how to become JSON and be read back. They share one pattern: a timestamp and the sender's
 * process id, the program's own values, and const methods that derive results without changing the
 * record. A reader calls the static fromJSON() and then isFresh(), because a file can outlive the
 * process that wrote it. Member order matters, since the readers fill the records with designated
 * initializers, which must follow it.
 */
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// The live state other suite programs publish in the telemetry folder, one file each. Records built
// with `limited()` hold the values their publishers promise; decoded ones hold what the file said
// (the focus and task records excepted, whose readers fill in and limit as their publishers do).
// `toJSON` gives none for a record holding a real that is not finite.

struct VornPulseLiveStatus {
    static constexpr const char *fileName = "vornpulse-live.json";
    // Defaults to the clock's epoch, so a record whose sender never set the time counts as very
    // old.
    std::chrono::system_clock::time_point timestamp{};
    std::int32_t senderPID = 0;
    double cpuTotalPercent = 0;
    double gpuTotalPercent = 0;
    double memoryUsedPercent = 0;
    std::int64_t swapUsedBytes = 0;
    // Empty means that there is no reading, which is not the same as 0; the key is then left out
    // of the JSON.
    std::optional<double> cpuTempCelsius{};
    std::optional<double> gpuTempCelsius{};
    std::optional<double> socTempCelsius{};
    std::optional<std::int64_t> fanMaxRPM{};
    std::optional<double> systemWatts{};
    std::int64_t healthScore = 0;
    std::string thermalState{};
    std::optional<std::int64_t> nvmeHealthPercent{};

    // Compares all members, the timestamp included, so two records with equal readings taken at
    // different times are not equal.
    bool operator==(const VornPulseLiveStatus &) const = default;
    // Falls back from CPU to SoC to GPU; none when all three are empty.
    std::optional<double> headlineTempCelsius() const;
    bool isFresh(std::chrono::system_clock::time_point now, double maxAgeSeconds) const;
    std::optional<std::string> toJSON() const;
    static std::optional<VornPulseLiveStatus> fromJSON(std::string_view text);
};

// Has no limited(): its counts are written and read as they are. Of its values only the focus
// profile name may be absent.
struct VornKillLiveStatus {
    static constexpr const char *fileName = "vornkill-live.json";
    std::chrono::system_clock::time_point timestamp{};
    std::int32_t senderPID = 0;
    std::int64_t totalProcessCount = 0;
    std::int64_t unresponsiveCount = 0;
    std::int64_t problematicCount = 0;
    std::vector<std::string> unresponsiveAppNames{};
    std::int64_t memoryLeakCount = 0;
    std::vector<std::int32_t> autoFrozenPIDs{};
    std::optional<std::string> activeFocusProfileName{};
    std::int64_t reclaimedFocusBytes = 0;
    std::int64_t listeningPortCount = 0;

    bool operator==(const VornKillLiveStatus &) const = default;
    bool isFresh(std::chrono::system_clock::time_point now, double maxAgeSeconds) const;
    std::optional<std::string> toJSON() const;
    static std::optional<VornKillLiveStatus> fromJSON(std::string_view text);
};

// One entry of VornMixerLiveStatus::channels, declared first because the vector there holds it by
// value and the defaulted comparison needs the complete type.
struct VornMixerAudioAppItem {
    std::string id{};
    std::string bundleID{};
    std::string appName{};
    bool isPlayingAudio = false;
    bool isMuted = false;
    double volume = 1;   // 0...2
    float rmsLevel = 0;  // 0 or more

    bool operator==(const VornMixerAudioAppItem &) const = default;
    VornMixerAudioAppItem limited() const;
};

struct VornMixerLiveStatus {
    static constexpr const char *fileName = "vornmixer-live.json";
    std::chrono::system_clock::time_point timestamp{};
    std::int32_t senderPID = 0;
    double masterVolume = 0;
    std::string outputDeviceName{};
    std::vector<VornMixerAudioAppItem> channels{};

    bool operator==(const VornMixerLiveStatus &) const = default;
    // Limits the master volume only; the channels keep their values.
    VornMixerLiveStatus limited() const;
    // Playing and not muted; a muted channel is left out even while it plays.
    std::int64_t activePlayingCount() const;
    std::int64_t mutedCount() const;
    bool isFresh(std::chrono::system_clock::time_point now, double maxAgeSeconds) const;
    std::optional<std::string> toJSON() const;
    static std::optional<VornMixerLiveStatus> fromJSON(std::string_view text);
};

struct VornMusicLiveStatus {
    static constexpr const char *fileName = "vornmusic-live.json";
    std::chrono::system_clock::time_point timestamp{};
    std::int32_t senderPID = 0;
    std::string title{};
    std::string artist{};
    std::string album{};
    std::string qualityBadge{};
    bool isPlaying = false;
    // Neither time is tied to the other: the position may exceed the duration, and a duration of 0
    // is allowed. progress() gives 0 to 1 in all these cases.
    double elapsedSeconds = 0;
    double durationSeconds = 0;
    double volume = 0;

    bool operator==(const VornMusicLiveStatus &) const = default;
    VornMusicLiveStatus limited() const;
    double progress() const;
    bool isFresh(std::chrono::system_clock::time_point now, double maxAgeSeconds) const;
    std::optional<std::string> toJSON() const;
    static std::optional<VornMusicLiveStatus> fromJSON(std::string_view text);
};

// Its reader accepts a file with little more than the timestamp and the process id, and takes the
// rest from fallbacks.
struct VornFocusLiveStatus {
    static constexpr const char *fileName = "vornfocus-live.json";
    std::chrono::system_clock::time_point timestamp{};
    std::int32_t senderPID = 0;
    bool isRunning = false;
    bool isBreak = false;
    // This default and the two times below also serve as fromJSON()'s fallbacks, so changing them
    // changes how incomplete files are read.
    std::string sessionModeRaw = "pomodoro25";
    // Equal to the total by default, so a fresh record has a progress of 0.
    std::int64_t remainingSeconds = 1500;
    std::int64_t totalSeconds = 1500;
    std::string currentIntention{};
    std::optional<std::string> activeTaskID{};
    std::optional<std::string> activeTaskTitle{};
    std::optional<std::string> activeProjectName{};
    bool isShieldActive = false;
    std::int64_t lockedAppsCount = 0;
    std::int64_t blockedDomainsCount = 0;
    bool isStrictMode = false;
    bool isAmbientPlaying = false;
    std::int64_t focusScorePercent = 0;
    std::int64_t completedSessionsToday = 0;
    std::int64_t currentStreakDays = 0;
    double todayProductiveSeconds = 0;
    bool isDockedInsideVornTask = false;

    bool operator==(const VornFocusLiveStatus &) const = default;
    VornFocusLiveStatus limited() const;
    // The elapsed share, from 0 with all time left to 1 with none left.
    double progress() const;
    bool isFresh(std::chrono::system_clock::time_point now, double maxAgeSeconds) const;
    std::optional<std::string> toJSON() const;
    static std::optional<VornFocusLiveStatus> fromJSON(std::string_view text);
};

// Has to be complete before VornTaskLiveStatus, which holds it in optionals.
struct VornScreenRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const VornScreenRect &) const = default;
    // Holds the size to 0 or more and leaves the position alone, since negative coordinates are
    // allowed.
    VornScreenRect limited() const;
};

struct VornTaskLiveStatus {
    static constexpr const char *fileName = "vorntask-live.json";
    std::chrono::system_clock::time_point timestamp{};
    std::int32_t senderPID = 0;
    std::int64_t openTodayCount = 0;
    std::int64_t completedTodayCount = 0;
    std::int64_t overdueCount = 0;
    std::int64_t inProgressCount = 0;
    std::int64_t plannedMinutesToday = 0;
    // fromJSON() repeats this 360 and the 25 below as its own fallbacks; keep them equal.
    // limited() raises them to at least 30 and 5.
    std::int64_t dailyCapacityMinutes = 360;
    std::optional<std::string> nextBestTaskID{};
    std::optional<std::string> nextBestTaskTitle{};
    std::int64_t nextBestTaskMinutes = 25;
    // Empty when there is no frame to report; a present frame must have all four numbers to be
    // read.
    std::optional<VornScreenRect> miniPanelFrame{};
    std::optional<VornScreenRect> studioWindowFrame{};
    bool isFocusDockedInside = false;

    bool operator==(const VornTaskLiveStatus &) const = default;
    // Limits the counts and minutes but not the two frames.
    VornTaskLiveStatus limited() const;
    bool isFresh(std::chrono::system_clock::time_point now, double maxAgeSeconds) const;
    std::optional<std::string> toJSON() const;
    static std::optional<VornTaskLiveStatus> fromJSON(std::string_view text);
};

} // namespace vorn
