#pragma once

#include "VornKit/Text/ASCIICase.h"

#include <string_view>

namespace vorndb {

// Command names and keywords as the server matches them: ASCII letters without regard to case.
inline bool isRedisCommandWord(std::string_view argument, std::string_view word)
{
    return vorn::ascii::equalsIgnoringCase(argument, word);
}

} // namespace vorndb
