/*
 * Applies the header's single-character mapping across whole strings, byte by byte, so UTF-8
 * sequences pass through unchanged.
 */
#include "VornKit/Text/ASCIICase.h"

#include <algorithm>

namespace vorn::ascii {

std::string lowercased(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), lower);
    return result;
}

std::string uppercased(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), upper);
    return result;
}

bool equalsIgnoringCase(std::string_view text, std::string_view other)
{
    // Both ends are given, so texts of different length compare unequal instead of reading past
    // the shorter.
    return std::equal(text.begin(), text.end(), other.begin(), other.end(),
                      [](char a, char b) { return lower(a) == lower(b); });
}

} // namespace vorn::ascii
