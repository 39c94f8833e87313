#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Hexadecimal digits as protocols and file formats write them: ASCII only, either case, whatever the locale.
namespace vorn {

// The digit's value, or -1 for any other character.
constexpr int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

constexpr bool isHexDigit(char c)
{
    return hexDigitValue(c) >= 0;
}

// The digit of the value's low four bits, lower case unless asked otherwise.
constexpr char hexDigit(unsigned value, bool upperCase = false)
{
    return (upperCase ? "0123456789ABCDEF" : "0123456789abcdef")[value & 0x0F];
}

// Each byte as two digits, the high one first, with nothing between them.
inline void appendHex(std::string &out, std::string_view bytes, bool upperCase = false)
{
    out.reserve(out.size() + bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        out += hexDigit(byte >> 4, upperCase);
        out += hexDigit(byte, upperCase);
    }
}

inline std::string hexText(std::string_view bytes, bool upperCase = false)
{
    std::string out;
    appendHex(out, bytes, upperCase);
    return out;
}

inline std::string hexText(std::span<const std::uint8_t> bytes, bool upperCase = false)
{
    return hexText(std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()), upperCase);
}

} // namespace vorn
