#pragma once

#include <string>
#include <string_view>

// Case of the 26 ASCII letters only, the same under every locale: for keywords, schemes, tags and
// names a protocol or a file format defines, where "I" must never become a dotless "ı".
namespace vorn::ascii {

constexpr char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string lowercased(std::string_view text);
std::string uppercased(std::string_view text);
bool equalsIgnoringCase(std::string_view text, std::string_view other);

} // namespace vorn::ascii
