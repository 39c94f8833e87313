#include "VornKit/Text/DecimalInteger.h"

#include <charconv>
#include <string>

namespace vorn {

std::optional<std::int64_t> decimalInteger(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Digits only: from_chars alone would take a second sign or stop at a unit letter.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    // Read with its sign, so that the most negative value fits.
    const std::string signedText = (negative ? "-" : "") + std::string(text);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(signedText.data(), signedText.data() + signedText.size(), value);
    if (error != std::errc{} || end != signedText.data() + signedText.size()) {
        return std::nullopt;
    }
    return value;
}

} // namespace vorn
