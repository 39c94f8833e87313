#include "VornKit/Text/UUIDText.h"

#include "VornKit/Text/ASCIICase.h"
#include "VornKit/Text/Hex.h"

namespace vorn {

std::optional<std::string> canonicalUUIDText(std::string_view text)
{
    if (text.size() != 36) {
        return std::nullopt;
    }
    std::string upper(text);
    for (std::size_t index = 0; index < upper.size(); ++index) {
        const bool dash = index == 8 || index == 13 || index == 18 || index == 23;
        if (dash ? upper[index] != '-' : !isHexDigit(upper[index])) {
            return std::nullopt;
        }
        upper[index] = ascii::upper(upper[index]);
    }
    return upper;
}

} // namespace vorn
