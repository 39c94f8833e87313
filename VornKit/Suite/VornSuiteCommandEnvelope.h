#pragma once

#include "VornKit/Suite/VornSuiteApp.h"
#include "VornKit/Suite/VornSuiteCommandKind.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorn {

// One command as it travels between suite programs. In its JSON form the first five keys are required
// and the timestamp is an internet date-time with whole seconds; the optional keys are left out when absent.
struct VornSuiteCommandEnvelope {
    std::string id{}; // upper-case UUID text
    std::chrono::system_clock::time_point timestamp{};
    VornSuiteApp sourceApp = VornSuiteApp::vornDB;
    VornSuiteApp targetApp = VornSuiteApp::vornDB;
    VornSuiteCommandKind kind = VornSuiteCommandKind::dbOpenConnection;
    std::optional<std::int32_t> targetPID{};
    std::optional<std::string> targetName{};
    std::optional<std::string> payload{};

    bool operator==(const VornSuiteCommandEnvelope &) const = default;

    // A fresh random id and the current time, whole seconds, as the bus writes them.
    static VornSuiteCommandEnvelope make(VornSuiteCommandKind kind, VornSuiteApp from, VornSuiteApp to,
                                         std::optional<std::int32_t> targetPID = std::nullopt,
                                         std::optional<std::string> targetName = std::nullopt,
                                         std::optional<std::string> payload = std::nullopt);

    std::string toJSON() const;
    // None for anything that is not one whole, valid envelope.
    static std::optional<VornSuiteCommandEnvelope> fromJSON(std::string_view text);
};

// "2026-12-14T04:15:04Z"; fractions of the second are dropped.
std::string suiteTimestampText(std::chrono::system_clock::time_point time);
// The same form, or "+hh:mm"/"-hh:mm" in place of "Z"; a fraction or a missing zone gives none.
std::optional<std::chrono::system_clock::time_point> parseSuiteTimestamp(std::string_view text);
// A version 4 UUID in upper case.
std::string newSuiteCommandID();

} // namespace vorn
