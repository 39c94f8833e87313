/*
 * Turns a tile into JSON text and back, and tells whether a tile still counts as live. Writing
 * puts values in order first: progress is clamped and an empty symbol name gets the app's own.
 * Reading demands every key except secondaryMetric and progress, and gives a whole tile or
 * nullopt, never a half-filled one.
 */
#include "VornKit/Suite/VornLiveActivityTile.h"

#include "VornKit/Foundation/JsonInteger.h"
#include "VornKit/Suite/VornSuiteCommandEnvelope.h"
#include "VornKit/Suite/VornSuiteFiles.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorn {

namespace {

// Both conversions use the position as the enumerator's value, so the order must follow Tone's,
// and a new tone needs its name at the matching place.
constexpr std::string_view toneNames[] = {"neutral", "active", "success", "warning", "danger"};

// An absent key and an explicit null read alike; a value of another type throws, which fromJSON
// catches.
std::optional<std::string> optionalText(const nlohmann::json &json, const char *key)
{
    const auto found = json.find(key);
    if (found == json.end() || found->is_null()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

} // namespace

std::string_view rawValue(VornLiveActivityTile::Tone tone)
{
    return toneNames[static_cast<std::size_t>(tone)];
}

std::optional<VornLiveActivityTile::Tone> liveTileToneFromRawValue(std::string_view text)
{
    for (std::size_t index = 0; index < std::size(toneNames); ++index) {
        if (toneNames[index] == text) {
            return static_cast<VornLiveActivityTile::Tone>(index);
        }
    }
    return std::nullopt;
}

// Both tests must pass: a recent tile whose sender has exited is not fresh, and the process is
// looked up only for a recent one.
bool VornLiveActivityTile::isFresh(std::chrono::system_clock::time_point now, double maxAgeSeconds) const
{
    return VornSuiteFiles::isRecent(timestamp, now, maxAgeSeconds) && VornSuiteFiles::isPIDAlive(senderPID);
}

std::optional<std::string> VornLiveActivityTile::toJSON() const
{
    nlohmann::json json = nlohmann::json::object();
    json["app"] = rawValue(app);
    json["timestamp"] = suiteTimestampText(timestamp);
    json["senderPID"] = senderPID;
    json["titleEN"] = titleEN;
    json["titleTR"] = titleTR;
    json["primaryMetric"] = primaryMetric;
    if (secondaryMetric) {
        json["secondaryMetric"] = *secondaryMetric;
    }
    if (progress) {
        // Clamping leaves NaN as it is and the dump would write null, which reads back as no
        // progress, so the tile is refused. Infinity passes and becomes 1.
        if (std::isnan(*progress)) {
            return std::nullopt;
        }
        json["progress"] = std::clamp(*progress, 0.0, 1.0);
    }
    json["symbolName"] = symbolName.empty() ? std::string(vorn::symbolName(app)) : symbolName;
    json["tone"] = rawValue(tone);
    json["priority"] = priority;
    // Bytes that are not UTF-8 become U+FFFD; the default handler would throw on them.
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<VornLiveActivityTile> VornLiveActivityTile::fromJSON(std::string_view text)
{
    // A key that is not there makes at() throw and a wrong type makes get() throw; both end in the
    // catch below.
    try {
        const auto json = nlohmann::json::parse(text);
        if (!json.is_object()) {
            return std::nullopt;
        }
        const auto app = suiteAppFromRawValue(json.at("app").get<std::string>());
        const auto timestamp = parseSuiteTimestamp(json.at("timestamp").get<std::string>());
        const auto tone = liveTileToneFromRawValue(json.at("tone").get<std::string>());
        const auto pid = jsonInt64(json.at("senderPID"), "senderPID");
        // The range is tested before the cast narrows the number: 4294967297 would otherwise turn
        // into process 1.
        if (!app || !timestamp || !tone || pid < std::numeric_limits<std::int32_t>::min() ||
            pid > std::numeric_limits<std::int32_t>::max()) {
            return std::nullopt;
        }
        VornLiveActivityTile tile;
        tile.app = *app;
        tile.timestamp = *timestamp;
        tile.senderPID = static_cast<std::int32_t>(pid);
        tile.titleEN = json.at("titleEN").get<std::string>();
        tile.titleTR = json.at("titleTR").get<std::string>();
        tile.primaryMetric = json.at("primaryMetric").get<std::string>();
        tile.secondaryMetric = optionalText(json, "secondaryMetric");
        if (const auto progress = json.find("progress"); progress != json.end() && !progress->is_null()) {
            if (!progress->is_number()) {
                return std::nullopt;
            }
            // Taken as it stands, with no clamping on this side: 1.7 in the text stays 1.7.
            tile.progress = progress->get<double>();
        }
        tile.symbolName = json.at("symbolName").get<std::string>();
        tile.tone = *tone;
        tile.priority = jsonInt64(json.at("priority"), "priority");
        return tile;
    } catch (const nlohmann::json::exception &) {
        return std::nullopt;
    }
}

} // namespace vorn
