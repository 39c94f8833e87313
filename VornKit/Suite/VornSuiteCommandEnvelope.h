#pragma once

#include "VornKit/Suite/VornLiveActivityTile.h"
#include "VornKit/Suite/VornSuiteCommandKind.h"

#include <chrono>
#include <optional>
#include <string>

namespace vorn {

// One command from another suite program, as its target receives it.
struct VornSuiteCommandEnvelope {
    std::chrono::system_clock::time_point timestamp{};
    VornSuiteApp targetApp = VornSuiteApp::vornDB;
    VornSuiteCommandKind kind = VornSuiteCommandKind::dbOpenConnection;
    std::optional<std::string> targetName{};
    std::optional<std::string> payload{};

    bool operator==(const VornSuiteCommandEnvelope &) const = default;
};

} // namespace vorn
