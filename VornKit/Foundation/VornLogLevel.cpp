/*
 * Maps log levels to their stored and display texts and back. Parsing searches the level list by
 * stored text, so both directions share one spelling, and the JSON converters build on that pair.
 */
#include "VornKit/Foundation/VornLogLevel.h"

#include <nlohmann/json.hpp>

#include <string>

namespace vorn {

std::string_view rawValue(VornLogLevel level)
{
    switch (level) {
    case VornLogLevel::debug: return "debug";
    case VornLogLevel::info: return "info";
    case VornLogLevel::warn: return "warn";
    case VornLogLevel::error: return "error";
    }
    // Reached only by a value outside the enumerators, such as one cast from 7.
    return "debug";
}

std::string_view label(VornLogLevel level)
{
    switch (level) {
    case VornLogLevel::debug: return "DEBUG";
    case VornLogLevel::info: return "INFO";
    case VornLogLevel::warn: return "WARN";
    case VornLogLevel::error: return "ERROR";
    }
    return "DEBUG";
}

const std::array<VornLogLevel, 4> &allLogLevels()
{
    // Static, so the returned reference stays valid; a level left out here could be written but
    // not parsed back.
    static const std::array<VornLogLevel, 4> cases = {VornLogLevel::debug, VornLogLevel::info, VornLogLevel::warn,
                                                      VornLogLevel::error};
    return cases;
}

std::optional<VornLogLevel> logLevelFromRawValue(std::string_view text)
{
    for (auto level : allLogLevels()) {
        if (rawValue(level) == text) {
            return level;
        }
    }
    return std::nullopt;
}

void to_json(nlohmann::json &json, const VornLogLevel &level)
{
    json = std::string(rawValue(level));
}

void from_json(const nlohmann::json &json, VornLogLevel &level)
{
    // Throws by itself when the JSON is not a string.
    const auto text = json.get<std::string>();
    const auto parsed = logLevelFromRawValue(text);
    if (!parsed) {
        throw nlohmann::json::other_error::create(501, "unknown log level '" + text + "'", &json);
    }
    // Assigned only after a successful parse, so a failure leaves the caller's level unchanged.
    level = *parsed;
}

} // namespace vorn
