/*
 * Repairs captured output on each call, since a tail cut may split a character.
 */
#include "VornKit/Foundation/VornProcessResult.h"

#include "VornKit/Text/Utf8.h"

namespace vorn {

std::string VornProcessResult::stdoutString() const
{
    return utf8::repaired(stdout);
}

std::string VornProcessResult::stderrString() const
{
    return utf8::repaired(stderr);
}

} // namespace vorn
