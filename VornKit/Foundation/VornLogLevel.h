#pragma once

#include <array>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace vorn {

// Log levels, ordered by severity: debug < info < warn < error.
enum class VornLogLevel { debug, info, warn, error };

std::string_view rawValue(VornLogLevel level); // "debug" ... "error", as written in log files
std::string_view label(VornLogLevel level);    // DEBUG ... ERROR
std::optional<VornLogLevel> logLevelFromRawValue(std::string_view rawValue);
const std::array<VornLogLevel, 4> &allLogLevels();

// JSON form: the raw value; an unknown text fails.
void to_json(nlohmann::json &json, const VornLogLevel &level);
void from_json(const nlohmann::json &json, VornLogLevel &level);

} // namespace vorn
