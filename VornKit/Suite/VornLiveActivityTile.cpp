#include "VornKit/Suite/VornLiveActivityTile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <ctime>

namespace vorn {

std::string_view programName(VornSuiteApp app)
{
    switch (app) {
    case VornSuiteApp::vornDB: return "VornDB";
    }
    return "VornDB";
}

std::string_view rawValue(VornLiveActivityTile::Tone tone)
{
    switch (tone) {
    case VornLiveActivityTile::Tone::neutral: return "neutral";
    case VornLiveActivityTile::Tone::active: return "active";
    case VornLiveActivityTile::Tone::success: return "success";
    case VornLiveActivityTile::Tone::warning: return "warning";
    case VornLiveActivityTile::Tone::danger: return "danger";
    }
    return "neutral";
}

namespace {

std::string isoTimestamp(std::chrono::system_clock::time_point time)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return std::string(text, length);
}

} // namespace

void to_json(nlohmann::json &json, const VornLiveActivityTile &tile)
{
    json = nlohmann::json::object();
    json["app"] = programName(tile.app);
    json["timestamp"] = isoTimestamp(tile.timestamp);
    json["senderPID"] = tile.senderPID;
    json["titleEN"] = tile.titleEN;
    json["titleTR"] = tile.titleTR;
    json["primaryMetric"] = tile.primaryMetric;
    if (tile.secondaryMetric) {
        json["secondaryMetric"] = *tile.secondaryMetric;
    }
    if (tile.progress) {
        json["progress"] = std::clamp(*tile.progress, 0.0, 1.0);
    }
    if (tile.symbolName) {
        json["symbolName"] = *tile.symbolName;
    }
    json["tone"] = rawValue(tile.tone);
    json["priority"] = tile.priority;
}

} // namespace vorn
