/*
 * Picks a decimal unit from the exact byte count, then formats the scaled value and puts in the
 * caller's mark.
 */
#include "VornKit/Text/ByteSize.h"

#include <fmt/format.h>

#include <algorithm>

namespace vorn {

std::string byteSizeText(std::uint64_t bytes, const ByteSizeStyle &style)
{
    if (bytes < 1'000) {
        return fmt::format("{}{}", bytes, style.bytesUnit);
    }
    const auto value = static_cast<double>(bytes);
    std::string text;
    std::string_view unit;
    if (bytes < 1'000'000) {
        text = fmt::format("{:.1f}", value / 1e3);
        unit = " KB";
    } else if (bytes < 1'000'000'000) {
        text = fmt::format("{:.1f}", value / 1e6);
        unit = " MB";
    } else if (bytes < 1'000'000'000'000 || !style.terabytes) {
        // Without terabytes this band has no upper end: 2,500,000,000,000 bytes gives "2500.0 GB"
        // by default.
        text = fmt::format("{:.{}f}", value / 1e9, style.gigabyteDecimals);
        unit = " GB";
    } else {
        text = fmt::format("{:.{}f}", value / 1e12, style.gigabyteDecimals);
        unit = " TB";
    }
    // The unit is still apart here, so only the number's own mark can change.
    std::replace(text.begin(), text.end(), '.', style.decimalMark);
    return text.append(unit);
}

} // namespace vorn
