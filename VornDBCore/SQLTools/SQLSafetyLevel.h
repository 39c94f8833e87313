#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string_view>

namespace vorndb {

// How dangerous a text is; the cases are ordered, so comparisons follow safe < caution < destructive.
enum class SQLSafetyLevel : std::uint8_t { safe, caution, destructive };

std::string_view rawValue(SQLSafetyLevel level);
// Exact match with a raw value ("safe", "caution", "destructive").
std::optional<SQLSafetyLevel> sqlSafetyLevelFromRawValue(std::string_view raw);

void to_json(nlohmann::json &json, const SQLSafetyLevel &level);
void from_json(const nlohmann::json &json, SQLSafetyLevel &level);

} // namespace vorndb
