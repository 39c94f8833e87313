#pragma once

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

} // namespace vorn
