#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vorn {

// How a size is written; the units are always decimal (1000 bytes a KB, 1000 KB an MB, ...).
struct ByteSizeStyle {
    std::string_view bytesUnit = " B"; // after a count below a thousand: " B", " bytes", " bayt"
    char decimalMark = '.';            // ',' in Turkish
    int gigabyteDecimals = 1;          // digits after the mark from a gigabyte on
    bool terabytes = false;            // a thousand gigabytes and more as TB, else as GB
};

// "812 bytes", "4.2 KB", "18.6 MB", "1.25 GB": below a thousand the count as it is, from there one digit
// after the mark (rounded half to even, as printf does). The band is chosen before rounding, so 999,999
// bytes is "1000.0 KB". Never the C locale's mark.
std::string byteSizeText(std::uint64_t bytes, const ByteSizeStyle &style = {});

} // namespace vorn
