#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorndb {

// A whole number as RESP headers and integer replies write it: an optional sign, then one or more
// ASCII digits and nothing else, within the signed 64-bit range.
std::optional<std::int64_t> readRESPNumber(std::string_view text);

// The shortest text that reads back as the same double; integral values in plain notation end in ".0".
// The infinities give "inf" and "-inf", NaN gives "nan". Independent of the C locale.
std::string formatRESPDouble(double value);

// Reads a RESP3 double line: "inf", "-inf" and "nan" in any case, otherwise a decimal number.
std::optional<double> readRESPDouble(std::string_view text);

} // namespace vorndb
