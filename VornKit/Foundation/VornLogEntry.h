#pragma once

#include "VornKit/Foundation/VornLogLevel.h"

#include <string>

#include <nlohmann/json_fwd.hpp>

namespace vorn {

// One line of a log file.
struct VornLogEntry {
    std::string id;        // upper-case UUID, also the entry's identity
    std::string timestamp; // ISO 8601 in UTC with milliseconds: 2026-03-01T09:41:07.250Z
    VornLogLevel level = VornLogLevel::info;
    std::string category;
    std::string message; // already redacted
    std::string version;
    std::string build;

    bool operator==(const VornLogEntry &) const = default;
};

// All seven keys are required when reading.
void to_json(nlohmann::json &json, const VornLogEntry &entry);
void from_json(const nlohmann::json &json, VornLogEntry &entry);

} // namespace vorn
