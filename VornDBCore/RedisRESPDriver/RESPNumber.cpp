/*
 * Converts between numbers and their RESP text. The decoder reads lengths, counts and integers
 * through the integer reader, and RESP3 doubles through the floating-point one. Both readers
 * accept a text only if all of it is a number and otherwise return nullopt, leaving the error
 * message to the caller.
 */
#include "VornDBCore/RedisRESPDriver/RESPNumber.h"

#include "VornKit/Text/ASCIICase.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace vorndb {
namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

std::optional<std::int64_t> readRESPNumber(std::string_view text)
{
    // Lengths and counts are short runs of digits: read those without the general path.
    if (!text.empty() && text.size() <= 18) {
        // Eighteen nines stay below the 64-bit maximum of about 9.22e18, so this loop needs no
        // overflow check.
        std::int64_t value = 0;
        bool digits = true;
        for (const char c : text) {
            if (!isDigit(c)) {
                digits = false;
                break;
            }
            value = value * 10 + (c - '0');
        }
        if (digits) {
            return value;
        }
    }
    // from_chars takes no leading plus, so it is removed first: "+5" reads as 5, while "+-5" is
    // refused.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return std::nullopt;
        }
    }
    const std::string_view digits = (!text.empty() && text.front() == '-') ? text.substr(1) : text;
    if (digits.empty() || !isDigit(digits.front())) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Refuses trailing characters, as in "12a", and values out of range: 9223372036854775808
    // fails, -9223372036854775808 still fits.
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::string formatRESPDouble(double value)
{
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value > 0 ? "inf" : "-inf";
    }
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // well within 64 characters.
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    std::string text(buffer.data(), result.ptr);
    // Keeps whole numbers recognisable as doubles: 3 becomes "3.0", while "1e+22" stays as it is.
    if (text.find_first_of(".e") == std::string::npos) {
        text += ".0";
    }
    return text;
}

std::optional<double> readRESPDouble(std::string_view text)
{
    const std::string lowered = vorn::ascii::lowercased(text);
    if (lowered == "inf") {
        return std::numeric_limits<double>::infinity();
    }
    if (lowered == "-inf") {
        return -std::numeric_limits<double>::infinity();
    }
    if (lowered == "nan") {
        return std::numeric_limits<double>::quiet_NaN();
    }
    std::string_view number = text;
    if (!number.empty() && number.front() == '+') {
        number.remove_prefix(1);
    }
    // from_chars would take "inf" spellings and a second sign; the cases above are the only words.
    if (number.empty() || !(isDigit(number.front()) || number.front() == '.' || number.front() == '-')) {
        return std::nullopt;
    }
    // A minus needs a digit or point after it, which keeps "-nan" and "-infinity" from from_chars.
    if (number.front() == '-' && (number.size() < 2 || !(isDigit(number[1]) || number[1] == '.'))) {
        return std::nullopt;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // Checked before the error because an out-of-range number still reports where its text ended,
    // so "1e999x" is refused here rather than becoming infinity.
    if (end != number.data() + number.size()) {
        return std::nullopt;
    }
    if (error == std::errc::result_out_of_range) {
        // Beyond the double range: an infinity for a large exponent, zero for a small one.
        const bool negative = number.front() == '-';
        // from_chars leaves `value` unset in this case, so the result is built from the signs:
        // "1e999" gives infinity and "-1e-999" gives negative zero.
        const std::size_t e = number.find_first_of("eE");
        const bool tiny = e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-';
        const double magnitude = tiny ? 0.0 : std::numeric_limits<double>::infinity();
        return negative ? -magnitude : magnitude;
    }
    if (error != std::errc()) {
        return std::nullopt;
    }
    return value;
}

} // namespace vorndb
