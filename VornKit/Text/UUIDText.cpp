/*
 * Checks UUID text and formats raw bytes as that text, both on the same 36-character layout with
 * dashes at indexes 8, 13, 18 and 23.
 */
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

std::string uuidText(const UUIDBytes &bytes, bool lowerCase)
{
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // These count bytes, not characters: two digits per byte plus the earlier dashes put the
        // dashes at text indexes 8, 13, 18 and 23.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text += '-';
        }
        text += hexDigit(bytes[i] >> 4, !lowerCase);
        text += hexDigit(bytes[i], !lowerCase);
    }
    return text;
}

void markRandomUUID(UUIDBytes &bytes)
{
    // The low four bits stay random, so 0xAB becomes 0x4B; byte 8 keeps six bits, so 0xFF becomes
    // 0xBF.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
}

} // namespace vorn
