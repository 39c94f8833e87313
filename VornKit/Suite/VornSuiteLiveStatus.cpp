/*
 * Turns the live status records into JSON text and back, limits their values and tells whether a
 * record is still current. On the publishing side a record passes through limited(), where its
 * type has one, and then toJSON(), which writes the common head and its own keys into an object
 * handed over by encode. On the reading side fromJSON() builds the record inside a callback of
 * decode, and isFresh() then judges it by the timestamp and process id it carries. The focus and
 * task readers fill in absent keys and finish with limited(), while the other readers keep the
 * numbers as read. Nothing here holds state between calls, and limited() changes a copy, so the
 * source record stays as it was.
 */
#include "VornKit/Suite/VornSuiteLiveStatus.h"

#include "VornKit/Suite/VornSuiteFiles.h"
#include "VornKit/Suite/VornSuiteJsonFields.h"

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

using namespace suitejson;
using Json = nlohmann::json;
using Clock = std::chrono::system_clock;

// Both tests must pass: a recent record whose process has exited is not fresh, and neither is an
// old one whose process still runs. The age is tested first, so the process lookup is skipped for
// an outdated record.
bool fresh(Clock::time_point timestamp, std::int32_t pid, Clock::time_point now, double maxAgeSeconds)
{
    return VornSuiteFiles::isRecent(timestamp, now, maxAgeSeconds) && VornSuiteFiles::isPIDAlive(pid);
}

// NaN needs its own case because its comparisons are all false and std::clamp would hand it back
// unchanged; here it becomes the low end. Infinities land on the nearer end, so plus infinity in 0
// to 1 gives 1. The low end must not exceed the high one, or std::clamp has no defined result.
double clamped(double value, double low, double high)
{
    return std::isnan(value) ? low : std::clamp(value, low, high);
}

// Writes the two keys that all records share. The readers take both without a fallback, and
// isFresh() depends on them, so each toJSON() calls this first.
void head(Json &json, Clock::time_point timestamp, std::int32_t pid)
{
    json["timestamp"] = dateText(timestamp);
    json["senderPID"] = pid;
}

// An empty optional leaves its key out entirely instead of writing null or a zero, so a reader can
// tell an unavailable value from a real 0.
template <typename T> void optionalKey(Json &json, const char *key, const std::optional<T> &value)
{
    if (value) {
        // Chosen at compile time. Reals go through finite, so a present but infinite reading costs
        // the whole record its JSON; integers and strings have no such case and are assigned
        // directly.
        if constexpr (std::is_same_v<T, double>) {
            json[key] = finite(*value);
        } else {
            json[key] = *value;
        }
    }
}

// The key names must match those optionalRect() reads. One coordinate that is not finite is enough
// for toJSON() to give none for the whole record.
Json rect(const VornScreenRect &frame)
{
    return {{"x", finite(frame.x)}, {"y", finite(frame.y)}, {"width", finite(frame.width)},
            {"height", finite(frame.height)}};
}

// Keeps two cases apart: an absent rectangle gives none and the record is still read, while a
// present value of the wrong kind throws out of the reading callback.
std::optional<VornScreenRect> optionalRect(const Json &json, const char *key)
{
    if (!present(json, key)) {
        return std::nullopt;
    }
    const auto &frame = json.at(key);
    // Checked before the members are read so that the error names the rectangle's key. 302 is the
    // id the JSON library itself uses for a value of the wrong type.
    if (!frame.is_object()) {
        throw Json::type_error::create(302, std::string("\"") + key + "\" must be an object", &frame);
    }
    return VornScreenRect{real(frame, "x"), real(frame, "y"), real(frame, "width"), real(frame, "height")};
}

// A lower limit only; large values pass unchanged. For example, -3 with a low end of 0 gives 0,
// and 12 stays 12.
std::int64_t atLeast(std::int64_t value, std::int64_t low)
{
    return std::max(value, low);
}

} // namespace

// Pulse

std::optional<double> VornPulseLiveStatus::headlineTempCelsius() const
{
    // Takes the first reading that exists, in the order CPU, SoC, GPU. With no CPU value, SoC 61
    // and GPU 70 the result is 61, even though the GPU is hotter. Presence is what counts, so a
    // CPU reading of 0 still wins, and with no reading at all the result is none.
    return cpuTempCelsius ? cpuTempCelsius : socTempCelsius ? socTempCelsius : gpuTempCelsius;
}

bool VornPulseLiveStatus::isFresh(Clock::time_point now, double maxAgeSeconds) const
{
    return fresh(timestamp, senderPID, now, maxAgeSeconds);
}

std::optional<std::string> VornPulseLiveStatus::toJSON() const
{
    return encode([&](Json &json) {
        head(json, timestamp, senderPID);
        // The percentages are written as they stand, without limiting them to 0 to 100; this
        // record has no limited().
        json["cpuTotalPercent"] = finite(cpuTotalPercent);
        json["gpuTotalPercent"] = finite(gpuTotalPercent);
        json["memoryUsedPercent"] = finite(memoryUsedPercent);
        json["swapUsedBytes"] = swapUsedBytes;
        // Sensors may be missing, so these keys appear only when there is a reading. Their readers
        // below are the optional forms for the same reason.
        optionalKey(json, "cpuTempCelsius", cpuTempCelsius);
        optionalKey(json, "gpuTempCelsius", gpuTempCelsius);
        optionalKey(json, "socTempCelsius", socTempCelsius);
        optionalKey(json, "fanMaxRPM", fanMaxRPM);
        optionalKey(json, "systemWatts", systemWatts);
        json["healthScore"] = healthScore;
        json["thermalState"] = thermalState;
        optionalKey(json, "nvmeHealthPercent", nvmeHealthPercent);
    });
}

std::optional<VornPulseLiveStatus> VornPulseLiveStatus::fromJSON(std::string_view bytes)
{
    return decode<VornPulseLiveStatus>(bytes, [](const Json &json) {
        // Designated initializers must follow the order in which the members are declared, so a
        // new member goes into the same place here and in the struct. Its key must also be spelled
        // exactly as in toJSON(), since nothing else ties the two together.
        return std::optional(VornPulseLiveStatus{.timestamp = date(json, "timestamp"),
                                                 .senderPID = int32(json, "senderPID"),
                                                 .cpuTotalPercent = real(json, "cpuTotalPercent"),
                                                 .gpuTotalPercent = real(json, "gpuTotalPercent"),
                                                 .memoryUsedPercent = real(json, "memoryUsedPercent"),
                                                 .swapUsedBytes = int64(json, "swapUsedBytes"),
                                                 .cpuTempCelsius = optionalReal(json, "cpuTempCelsius"),
                                                 .gpuTempCelsius = optionalReal(json, "gpuTempCelsius"),
                                                 .socTempCelsius = optionalReal(json, "socTempCelsius"),
                                                 .fanMaxRPM = optionalInt64(json, "fanMaxRPM"),
                                                 .systemWatts = optionalReal(json, "systemWatts"),
                                                 .healthScore = int64(json, "healthScore"),
                                                 .thermalState = text(json, "thermalState"),
                                                 .nvmeHealthPercent = optionalInt64(json, "nvmeHealthPercent")});
    });
}

// Kill

bool VornKillLiveStatus::isFresh(Clock::time_point now, double maxAgeSeconds) const
{
    return fresh(timestamp, senderPID, now, maxAgeSeconds);
}

std::optional<std::string> VornKillLiveStatus::toJSON() const
{
    return encode([&](Json &json) {
        head(json, timestamp, senderPID);
        json["totalProcessCount"] = totalProcessCount;
        json["unresponsiveCount"] = unresponsiveCount;
        json["problematicCount"] = problematicCount;
        // Lists are written even when empty, as an empty JSON array, because the reader takes them
        // without a fallback. Only the profile name below may be left out.
        json["unresponsiveAppNames"] = unresponsiveAppNames;
        json["memoryLeakCount"] = memoryLeakCount;
        json["autoFrozenPIDs"] = autoFrozenPIDs;
        optionalKey(json, "activeFocusProfileName", activeFocusProfileName);
        json["reclaimedFocusBytes"] = reclaimedFocusBytes;
        json["listeningPortCount"] = listeningPortCount;
    });
}

std::optional<VornKillLiveStatus> VornKillLiveStatus::fromJSON(std::string_view bytes)
{
    return decode<VornKillLiveStatus>(bytes, [](const Json &json) {
        // All keys but activeFocusProfileName are read without a fallback, so a key added here in
        // the same way also has to be written by each publisher of the record.
        return std::optional(VornKillLiveStatus{.timestamp = date(json, "timestamp"),
                                                .senderPID = int32(json, "senderPID"),
                                                .totalProcessCount = int64(json, "totalProcessCount"),
                                                .unresponsiveCount = int64(json, "unresponsiveCount"),
                                                .problematicCount = int64(json, "problematicCount"),
                                                .unresponsiveAppNames = texts(json, "unresponsiveAppNames"),
                                                .memoryLeakCount = int64(json, "memoryLeakCount"),
                                                .autoFrozenPIDs = int32s(json, "autoFrozenPIDs"),
                                                .activeFocusProfileName = optionalText(json, "activeFocusProfileName"),
                                                .reclaimedFocusBytes = int64(json, "reclaimedFocusBytes"),
                                                .listeningPortCount = int64(json, "listeningPortCount")});
    });
}

// Mixer

VornMixerAudioAppItem VornMixerAudioAppItem::limited() const
{
    auto copy = *this;
    // A channel may go up to 2, twice its default of 1, while the master volume stops at 1. A
    // volume of 2.7 becomes 2, and NaN becomes 0.
    copy.volume = clamped(volume, 0, 2);
    // Only the lower end is limited, so plus infinity survives this step and is left for toJSON()
    // to refuse. The zero is written as a float because std::max needs both arguments to have one
    // type.
    copy.rmsLevel = std::isnan(rmsLevel) ? 0 : std::max(rmsLevel, 0.0F);
    return copy;
}

VornMixerLiveStatus VornMixerLiveStatus::limited() const
{
    auto copy = *this;
    // Limits the master volume alone. The channels are copied as they are; each has its own
    // limited(), to be applied when the channel is built.
    copy.masterVolume = clamped(masterVolume, 0, 1);
    return copy;
}

std::int64_t VornMixerLiveStatus::activePlayingCount() const
{
    // A channel that plays while muted is not counted. With one playing, one playing but muted and
    // one idle channel, this gives 1 and mutedCount() also gives 1.
    return std::count_if(channels.begin(), channels.end(),
                         [](const auto &channel) { return channel.isPlayingAudio && !channel.isMuted; });
}

std::int64_t VornMixerLiveStatus::mutedCount() const
{
    // Counts muted channels whether they play or not. An idle channel that is not muted is in
    // neither count, so the two need not add up to the number of channels.
    return std::count_if(channels.begin(), channels.end(), [](const auto &channel) { return channel.isMuted; });
}

bool VornMixerLiveStatus::isFresh(Clock::time_point now, double maxAgeSeconds) const
{
    return fresh(timestamp, senderPID, now, maxAgeSeconds);
}

std::optional<std::string> VornMixerLiveStatus::toJSON() const
{
    return encode([&](Json &json) {
        head(json, timestamp, senderPID);
        json["masterVolume"] = finite(masterVolume);
        json["outputDeviceName"] = outputDeviceName;
        // Set to an empty array before the loop so that the key exists even without channels;
        // fromJSON() looks it up with at(), which throws when it is missing.
        json["channels"] = Json::array();
        for (const auto &channel : channels) {
            // A braced list of pairs that each start with a string becomes a JSON object, so each
            // channel is one object in the array. The order of the channels is kept.
            json["channels"].push_back({{"id", channel.id},
                                        {"bundleID", channel.bundleID},
                                        {"appName", channel.appName},
                                        {"isPlayingAudio", channel.isPlayingAudio},
                                        {"isMuted", channel.isMuted},
                                        {"volume", finite(channel.volume)},
                                        {"rmsLevel", finite(channel.rmsLevel)}});
        }
    });
}

std::optional<VornMixerLiveStatus> VornMixerLiveStatus::fromJSON(std::string_view bytes)
{
    return decode<VornMixerLiveStatus>(bytes, [](const Json &json) {
        // The plain fields come first and the channels start empty; they are appended below, once
        // the list has been checked.
        VornMixerLiveStatus status{.timestamp = date(json, "timestamp"),
                                   .senderPID = int32(json, "senderPID"),
                                   .masterVolume = real(json, "masterVolume"),
                                   .outputDeviceName = text(json, "outputDeviceName"),
                                   .channels = {}};
        const auto &list = json.at("channels");
        // Needed because the JSON library lets other kinds be iterated too: an object would yield
        // its values and null would yield nothing, so a wrong kind could pass for an empty list.
        if (!list.is_array()) {
            throw Json::type_error::create(302, "\"channels\" must be a list", &list);
        }
        for (const auto &channel : list) {
            // One element of the wrong kind throws out of the callback instead of being skipped,
            // so a status with only some of its channels is never returned.
            if (!channel.is_object()) {
                throw Json::type_error::create(302, "a channel must be an object", &channel);
            }
            // Volumes and levels are kept as read; a caller that needs the promised ranges applies
            // limited() to the item. The level is read as a double and narrowed to the member's
            // float.
            status.channels.push_back({.id = text(channel, "id"),
                                       .bundleID = text(channel, "bundleID"),
                                       .appName = text(channel, "appName"),
                                       .isPlayingAudio = flag(channel, "isPlayingAudio"),
                                       .isMuted = flag(channel, "isMuted"),
                                       .volume = real(channel, "volume"),
                                       .rmsLevel = static_cast<float>(real(channel, "rmsLevel"))});
        }
        // Moved so that the channel list is handed over instead of copied.
        return std::optional(std::move(status));
    });
}

// Music

VornMusicLiveStatus VornMusicLiveStatus::limited() const
{
    auto copy = *this;
    // Times get a lower limit only, with NaN taken as 0. The position is not held to the duration,
    // so 250 seconds of 200 stays 250 and progress() has to cope with it.
    copy.elapsedSeconds = std::isnan(elapsedSeconds) ? 0 : std::max(elapsedSeconds, 0.0);
    copy.durationSeconds = std::isnan(durationSeconds) ? 0 : std::max(durationSeconds, 0.0);
    copy.volume = clamped(volume, 0, 1);
    return copy;
}

double VornMusicLiveStatus::progress() const
{
    // Written as a negated comparison so that NaN is caught along with zero and negative
    // durations. Without it the division below could give NaN or infinity.
    if (!(durationSeconds > 0)) {
        return 0;
    }
    // 90 of 200 seconds gives 0.45. A position past the end, such as 250 of 200, gives 1, and a
    // negative or NaN position gives 0.
    return clamped(elapsedSeconds / durationSeconds, 0, 1);
}

bool VornMusicLiveStatus::isFresh(Clock::time_point now, double maxAgeSeconds) const
{
    return fresh(timestamp, senderPID, now, maxAgeSeconds);
}

std::optional<std::string> VornMusicLiveStatus::toJSON() const
{
    return encode([&](Json &json) {
        head(json, timestamp, senderPID);
        json["title"] = title;
        json["artist"] = artist;
        json["album"] = album;
        json["qualityBadge"] = qualityBadge;
        json["isPlaying"] = isPlaying;
        // Any one of these three reals being infinite or NaN makes the result none. limited()
        // removes NaN beforehand, but an infinite time passes through it.
        json["elapsedSeconds"] = finite(elapsedSeconds);
        json["durationSeconds"] = finite(durationSeconds);
        json["volume"] = finite(volume);
    });
}

std::optional<VornMusicLiveStatus> VornMusicLiveStatus::fromJSON(std::string_view bytes)
{
    return decode<VornMusicLiveStatus>(bytes, [](const Json &json) {
        // The times and the volume are not limited on reading, which is why progress() guards
        // against odd durations and positions itself.
        return std::optional(VornMusicLiveStatus{.timestamp = date(json, "timestamp"),
                                                 .senderPID = int32(json, "senderPID"),
                                                 .title = suitejson::text(json, "title"),
                                                 .artist = suitejson::text(json, "artist"),
                                                 .album = suitejson::text(json, "album"),
                                                 .qualityBadge = suitejson::text(json, "qualityBadge"),
                                                 .isPlaying = flag(json, "isPlaying"),
                                                 .elapsedSeconds = real(json, "elapsedSeconds"),
                                                 .durationSeconds = real(json, "durationSeconds"),
                                                 .volume = real(json, "volume")});
    });
}

// Focus

VornFocusLiveStatus VornFocusLiveStatus::limited() const
{
    auto copy = *this;
    copy.remainingSeconds = atLeast(remainingSeconds, 0);
    // At least one second, so that the total can serve as a divisor. The remaining time is not
    // held to the total.
    copy.totalSeconds = atLeast(totalSeconds, 1);
    copy.lockedAppsCount = atLeast(lockedAppsCount, 0);
    copy.blockedDomainsCount = atLeast(blockedDomainsCount, 0);
    copy.completedSessionsToday = atLeast(completedSessionsToday, 0);
    copy.currentStreakDays = atLeast(currentStreakDays, 0);
    // The one count limited at both ends: 140 becomes 100 and -5 becomes 0. The type is spelled
    // out because the member and the literals differ in type, and std::clamp could not deduce one
    // from them.
    copy.focusScorePercent = std::clamp<std::int64_t>(focusScorePercent, 0, 100);
    copy.todayProductiveSeconds = std::isnan(todayProductiveSeconds) ? 0 : std::max(todayProductiveSeconds, 0.0);
    return copy;
}

double VornFocusLiveStatus::progress() const
{
    // The floor of 1 is repeated here because a record filled in by hand may not have gone through
    // limited(), and a total of 0 would divide by zero.
    const double total = static_cast<double>(std::max<std::int64_t>(totalSeconds, 1));
    // The share already elapsed: 1200 seconds left of 1500 gives 1 - 0.8 = 0.2. More time left
    // than the total, such as 1600 of 1500, would be negative and gives 0. The casts matter, since
    // an integer division would drop the fraction.
    return clamped(1 - static_cast<double>(remainingSeconds) / total, 0, 1);
}

bool VornFocusLiveStatus::isFresh(Clock::time_point now, double maxAgeSeconds) const
{
    return fresh(timestamp, senderPID, now, maxAgeSeconds);
}

std::optional<std::string> VornFocusLiveStatus::toJSON() const
{
    return encode([&](Json &json) {
        head(json, timestamp, senderPID);
        json["isRunning"] = isRunning;
        json["isBreak"] = isBreak;
        json["sessionModeRaw"] = sessionModeRaw;
        json["remainingSeconds"] = remainingSeconds;
        json["totalSeconds"] = totalSeconds;
        json["currentIntention"] = currentIntention;
        // The task and project keys are left out when there is none, and the reader then gives
        // empty optionals instead of empty strings.
        optionalKey(json, "activeTaskID", activeTaskID);
        optionalKey(json, "activeTaskTitle", activeTaskTitle);
        optionalKey(json, "activeProjectName", activeProjectName);
        json["isShieldActive"] = isShieldActive;
        json["lockedAppsCount"] = lockedAppsCount;
        json["blockedDomainsCount"] = blockedDomainsCount;
        json["isStrictMode"] = isStrictMode;
        json["isAmbientPlaying"] = isAmbientPlaying;
        json["focusScorePercent"] = focusScorePercent;
        json["completedSessionsToday"] = completedSessionsToday;
        json["currentStreakDays"] = currentStreakDays;
        json["todayProductiveSeconds"] = finite(todayProductiveSeconds);
        json["isDockedInsideVornTask"] = isDockedInsideVornTask;
    });
}

std::optional<VornFocusLiveStatus> VornFocusLiveStatus::fromJSON(std::string_view bytes)
{
    return decode<VornFocusLiveStatus>(bytes, [](const Json &json) {
        // A default-built record supplies the fallbacks for the mode and the two times, so those
        // values live only in the struct. A file without either time reads as 1500 of 1500
        // seconds, a progress of 0.
        VornFocusLiveStatus defaults;
        VornFocusLiveStatus status{
            .timestamp = date(json, "timestamp"),
            .senderPID = int32(json, "senderPID"),
            .isRunning = optionalFlag(json, "isRunning").value_or(false),
            .isBreak = optionalFlag(json, "isBreak").value_or(false),
            .sessionModeRaw = optionalText(json, "sessionModeRaw").value_or(defaults.sessionModeRaw),
            .remainingSeconds = optionalInt64(json, "remainingSeconds").value_or(defaults.remainingSeconds),
            .totalSeconds = optionalInt64(json, "totalSeconds").value_or(defaults.totalSeconds),
            .currentIntention = optionalText(json, "currentIntention").value_or(""),
            .activeTaskID = optionalText(json, "activeTaskID"),
            .activeTaskTitle = optionalText(json, "activeTaskTitle"),
            .activeProjectName = optionalText(json, "activeProjectName"),
            .isShieldActive = optionalFlag(json, "isShieldActive").value_or(false),
            .lockedAppsCount = optionalInt64(json, "lockedAppsCount").value_or(0),
            .blockedDomainsCount = optionalInt64(json, "blockedDomainsCount").value_or(0),
            .isStrictMode = optionalFlag(json, "isStrictMode").value_or(false),
            .isAmbientPlaying = optionalFlag(json, "isAmbientPlaying").value_or(false),
            .focusScorePercent = optionalInt64(json, "focusScorePercent").value_or(0),
            .completedSessionsToday = optionalInt64(json, "completedSessionsToday").value_or(0),
            .currentStreakDays = optionalInt64(json, "currentStreakDays").value_or(0),
            .todayProductiveSeconds = optionalReal(json, "todayProductiveSeconds").value_or(0),
            .isDockedInsideVornTask = optionalFlag(json, "isDockedInsideVornTask").value_or(false)};
        // Limits come last so that they cover both read values and fallbacks: a totalSeconds of 0
        // in the file becomes 1. Only the timestamp and the process id have no fallback above.
        return std::optional(status.limited());
    });
}

// Task

VornScreenRect VornScreenRect::limited() const
{
    // The position passes unchanged, negative values included; only the size is held to 0 or more,
    // with NaN taken as 0. A width of -20 therefore gives an empty rectangle at the same place.
    return {x, y, std::isnan(width) ? 0 : std::max(width, 0.0), std::isnan(height) ? 0 : std::max(height, 0.0)};
}

VornTaskLiveStatus VornTaskLiveStatus::limited() const
{
    auto copy = *this;
    copy.openTodayCount = atLeast(openTodayCount, 0);
    copy.completedTodayCount = atLeast(completedTodayCount, 0);
    copy.overdueCount = atLeast(overdueCount, 0);
    copy.inProgressCount = atLeast(inProgressCount, 0);
    copy.plannedMinutesToday = atLeast(plannedMinutesToday, 0);
    // These two have floors above zero: a capacity of 0 becomes 30 and a next task of 3 minutes
    // becomes 5. The two frames are copied untouched; VornScreenRect has its own limited().
    copy.dailyCapacityMinutes = atLeast(dailyCapacityMinutes, 30);
    copy.nextBestTaskMinutes = atLeast(nextBestTaskMinutes, 5);
    return copy;
}

bool VornTaskLiveStatus::isFresh(Clock::time_point now, double maxAgeSeconds) const
{
    return fresh(timestamp, senderPID, now, maxAgeSeconds);
}

std::optional<std::string> VornTaskLiveStatus::toJSON() const
{
    return encode([&](Json &json) {
        head(json, timestamp, senderPID);
        json["openTodayCount"] = openTodayCount;
        json["completedTodayCount"] = completedTodayCount;
        json["overdueCount"] = overdueCount;
        json["inProgressCount"] = inProgressCount;
        json["plannedMinutesToday"] = plannedMinutesToday;
        json["dailyCapacityMinutes"] = dailyCapacityMinutes;
        optionalKey(json, "nextBestTaskID", nextBestTaskID);
        optionalKey(json, "nextBestTaskTitle", nextBestTaskTitle);
        json["nextBestTaskMinutes"] = nextBestTaskMinutes;
        // A frame's key is written only when the frame is set, which optionalRect() reads back as
        // none.
        if (miniPanelFrame) {
            json["miniPanelFrame"] = rect(*miniPanelFrame);
        }
        if (studioWindowFrame) {
            json["studioWindowFrame"] = rect(*studioWindowFrame);
        }
        json["isFocusDockedInside"] = isFocusDockedInside;
    });
}

std::optional<VornTaskLiveStatus> VornTaskLiveStatus::fromJSON(std::string_view bytes)
{
    return decode<VornTaskLiveStatus>(bytes, [](const Json &json) {
        // Only the timestamp and the process id are required. The fallbacks 360 and 25 repeat the
        // defaults of the struct's members, so a change to one has to be made in both places.
        VornTaskLiveStatus status{
            .timestamp = date(json, "timestamp"),
            .senderPID = int32(json, "senderPID"),
            .openTodayCount = optionalInt64(json, "openTodayCount").value_or(0),
            .completedTodayCount = optionalInt64(json, "completedTodayCount").value_or(0),
            .overdueCount = optionalInt64(json, "overdueCount").value_or(0),
            .inProgressCount = optionalInt64(json, "inProgressCount").value_or(0),
            .plannedMinutesToday = optionalInt64(json, "plannedMinutesToday").value_or(0),
            .dailyCapacityMinutes = optionalInt64(json, "dailyCapacityMinutes").value_or(360),
            .nextBestTaskID = optionalText(json, "nextBestTaskID"),
            .nextBestTaskTitle = optionalText(json, "nextBestTaskTitle"),
            .nextBestTaskMinutes = optionalInt64(json, "nextBestTaskMinutes").value_or(25),
            .miniPanelFrame = optionalRect(json, "miniPanelFrame"),
            .studioWindowFrame = optionalRect(json, "studioWindowFrame"),
            .isFocusDockedInside = optionalFlag(json, "isFocusDockedInside").value_or(false)};
        // Applied after the fallbacks, which already lie above the floors of 30 and 5, so only
        // values from the file can change here. A frame's size stays as the file gave it.
        return std::optional(status.limited());
    });
}

} // namespace vorn
