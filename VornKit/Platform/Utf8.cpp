/*
 * Walks the bytes once, one character per turn, and stops at the first fault. The lead byte fixes
 * the length and the range of the second byte; later bytes need only lie in 80 to BF. Empty input
 * is valid.
 */
#include "VornKit/Platform/Utf8.h"

#include <cstddef>

namespace vorn {

bool isValidUtf8(std::string_view bytes)
{
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
    const std::size_t size = bytes.size();
    std::size_t i = 0;
    while (i < size) {
        const unsigned char lead = data[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        // The allowed range of the second byte rules out overlong forms, surrogates and values past U+10FFFF.
        unsigned char low = 0x80, high = 0xBF;
        // C0 and C1 fall through to the refusal, as they could only begin overlong forms of ASCII.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            // ED A0 80 would be U+D800: A0 is above 9F, so it fails.
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        // The length test must come first, or data[i + 1] could lie past the end.
        if (size - i < length || data[i + 1] < low || data[i + 1] > high) {
            return false;
        }
        for (std::size_t k = 2; k < length; ++k) {
            if (data[i + k] < 0x80 || data[i + k] > 0xBF) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

} // namespace vorn
