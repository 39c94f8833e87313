/*
 * Converts safety levels to and from text, which is also their JSON form. Parsing compares against
 * rawValue's output, so both directions share one set of names.
 */
#include "VornDBCore/SQLTools/SQLSafetyLevel.h"

#include "VornDBCore/Models/ModelJSON.h"

#include <nlohmann/json.hpp>

#include <string>

namespace vorndb {

std::string_view rawValue(SQLSafetyLevel level)
{
    switch (level) {
    case SQLSafetyLevel::safe: return "safe";
    case SQLSafetyLevel::caution: return "caution";
    case SQLSafetyLevel::destructive: return "destructive";
    }
    return "safe";
}

std::optional<SQLSafetyLevel> sqlSafetyLevelFromRawValue(std::string_view raw)
{
    // A new level must be added to this list too, or its own text would not parse back.
    for (SQLSafetyLevel level : {SQLSafetyLevel::safe, SQLSafetyLevel::caution, SQLSafetyLevel::destructive}) {
        if (rawValue(level) == raw) {
            return level;
        }
    }
    return std::nullopt;
}

void to_json(nlohmann::json &json, const SQLSafetyLevel &level)
{
    json = std::string(rawValue(level));
}

void from_json(const nlohmann::json &json, SQLSafetyLevel &level)
{
    // A JSON value that is not a string throws here, before level is touched.
    const auto raw = json.get<std::string>();
    const auto parsed = sqlSafetyLevelFromRawValue(raw);
    if (!parsed) {
        modeljson::fail("Cannot read a safety level from \"" + raw + "\".");
    }
    level = *parsed;
}

} // namespace vorndb
