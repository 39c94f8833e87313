#pragma once

#include <algorithm>
#include <string_view>

namespace vorndb {

// Command names and keywords as the server matches them: ASCII letters without regard to case.
inline bool isRedisCommandWord(std::string_view argument, std::string_view word)
{
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    return argument.size() == word.size() && std::equal(argument.begin(), argument.end(), word.begin(),
                                                        [&](char a, char b) { return lower(a) == lower(b); });
}

} // namespace vorndb
