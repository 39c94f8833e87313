#pragma once

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorn {

// The suite programs that publish tiles; only the studio's identity is needed so far.
enum class VornSuiteApp : std::uint8_t { vornDB };

// "VornDB": the program's name, also the base of its live tile file name.
std::string_view programName(VornSuiteApp app);

// One program's live tile: a small status card other suite programs show.
struct VornLiveActivityTile {
    enum class Tone : std::uint8_t { neutral, active, success, warning, danger };

    VornSuiteApp app = VornSuiteApp::vornDB;
    std::chrono::system_clock::time_point timestamp{};
    std::int64_t senderPID = 0;
    std::string titleEN{};
    std::string titleTR{};
    std::string primaryMetric{};
    std::optional<std::string> secondaryMetric{};
    std::optional<double> progress{}; // kept within 0...1 when written
    std::optional<std::string> symbolName{};
    Tone tone = Tone::neutral;
    std::int64_t priority = 0;

    bool operator==(const VornLiveActivityTile &) const = default;
};

std::string_view rawValue(VornLiveActivityTile::Tone tone);
void to_json(nlohmann::json &json, const VornLiveActivityTile &tile);

} // namespace vorn
