/*
 * Parses a whole string as a signed decimal integer, giving nothing instead of a partial result.
 */
#include "VornDBCore/Models/DecimalInteger.h"

#include <algorithm>
#include <charconv>

namespace vorndb {

std::optional<std::int64_t> parseDecimalInt64(std::string_view text)
{
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        digits.remove_prefix(1);
    }
    // Rejects "", "+" and "+-5", and guarantees that text.front() below has a character to read.
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    // from_chars takes "-" but not "+".
    const std::string_view parsed = text.front() == '+' ? digits : text;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(parsed.data(), parsed.data() + parsed.size(), value);
    // Catches overflow: 9223372036854775808 gives nothing, while the same digits after "-" still
    // fit.
    if (error != std::errc() || end != parsed.data() + parsed.size()) {
        return std::nullopt;
    }
    return value;
}

} // namespace vorndb
