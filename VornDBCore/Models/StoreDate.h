#pragma once

// The date form of the connection store's files: ISO 8601 internet date-time in UTC with whole
// seconds and a "Z" suffix, such as 2026-03-01T09:41:07Z.

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace vorndb {

// A moment in time; the records keep it at full precision, the files in whole seconds.
using Date = std::chrono::system_clock::time_point;

// Fractions of a second are dropped (rounded towards the past).
std::string storeDateString(Date date);
// Whole seconds only, "Z" or a numeric offset (+02:00); fractions, other layouts, impossible
// dates and moments a Date cannot hold (before 1677-09-21T00:12:44Z or after 2262-04-11T23:47:16Z)
// give nothing.
std::optional<Date> parseStoreDate(std::string_view text);

// JSON helpers for records that hold dates (a bare Date is a library type, so no ADL to_json).
nlohmann::json storeDateJSON(Date date);
Date storeDateFromJSON(const nlohmann::json &json);

} // namespace vorndb
