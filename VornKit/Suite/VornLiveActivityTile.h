#pragma once

#include "VornKit/Suite/VornSuiteApp.h"

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorn {

// One program's live tile: a small status card other suite programs show.
struct VornLiveActivityTile {
    enum class Tone : std::uint8_t { neutral, active, success, warning, danger };

    VornSuiteApp app = VornSuiteApp::vornDB;
    std::chrono::system_clock::time_point timestamp{};
    std::int32_t senderPID = 0;
    std::string titleEN{};
    std::string titleTR{};
    std::string primaryMetric{};
    std::optional<std::string> secondaryMetric{};
    std::optional<double> progress{}; // kept within 0...1 when written
    std::string symbolName{};         // empty: the program's own symbol, which is what gets written
    Tone tone = Tone::neutral;
    std::int64_t priority = 0;

    bool operator==(const VornLiveActivityTile &) const = default;

    // Within `maxAgeSeconds` of `now` either way, and its writer still runs.
    bool isFresh(std::chrono::system_clock::time_point now, double maxAgeSeconds) const;
    // None for a progress that is not a number: such a tile is not written.
    std::optional<std::string> toJSON() const;
    static std::optional<VornLiveActivityTile> fromJSON(std::string_view text);
};

std::string_view rawValue(VornLiveActivityTile::Tone tone);
std::optional<VornLiveActivityTile::Tone> liveTileToneFromRawValue(std::string_view text);

} // namespace vorn
