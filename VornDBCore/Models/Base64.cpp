/*
 * Turns bytes into Base64 text and back by treating three bytes as one 24-bit block of four 6-bit
 * values. Both directions share kAlphabet, where the position of a character is its value.
 * Encoding takes any bytes, while decoding gives up at the first character that does not fit.
 */
#include "VornDBCore/Models/Base64.h"

#include <array>

namespace vorndb {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// A value from 0 to 63, or -1 for a character outside the alphabet, "=" included.
int sextet(char c)
{
    const auto pos = kAlphabet.find(c);
    return pos == std::string_view::npos ? -1 : static_cast<int>(pos);
}

} // namespace

std::string base64Encode(std::span<const std::uint8_t> bytes)
{
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t block = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6) {
            out += kAlphabet[(block >> shift) & 0x3F];
        }
    }
    // One or two bytes left over are filled up with zero bits: 0x4D 0x61 gives "TWE=", and 0x4D
    // alone gives "TQ==".
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        std::uint32_t block = bytes[i] << 16;
        if (rest == 2) {
            block |= bytes[i + 1] << 8;
        }
        out += kAlphabet[(block >> 18) & 0x3F];
        out += kAlphabet[(block >> 12) & 0x3F];
        out += rest == 2 ? kAlphabet[(block >> 6) & 0x3F] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text)
{
    // Empty text passes this test and gives an empty vector.
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        std::array<int, 4> values{};
        int padding = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const char c = text[i + k];
            // Padding counts only in the last two places of the last group; "TQ=A" fails at its
            // "A".
            if (c == '=' && last && k >= 2) {
                values[k] = 0;
                ++padding;
            } else if (padding > 0 || (values[k] = sextet(c)) < 0) {
                return std::nullopt; // data after padding, or a character outside the alphabet
            }
        }
        const std::uint32_t block = (values[0] << 18) | (values[1] << 12) | (values[2] << 6) | values[3];
        // The first byte is present in every group; each "=" takes away one of the other two.
        out.push_back(static_cast<std::uint8_t>(block >> 16));
        if (padding < 2) {
            out.push_back(static_cast<std::uint8_t>(block >> 8));
        }
        if (padding < 1) {
            out.push_back(static_cast<std::uint8_t>(block));
        }
    }
    return out;
}

} // namespace vorndb
