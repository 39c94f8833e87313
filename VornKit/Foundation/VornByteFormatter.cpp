#include "VornKit/Foundation/VornByteFormatter.h"

#include "VornKit/Text/ByteSize.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>

namespace vorn {

std::string VornByteFormatter::format(std::int64_t bytes)
{
    return byteSizeText(bytes < 0 ? 0 : static_cast<std::uint64_t>(bytes),
                        {.bytesUnit = " B", .gigabyteDecimals = 2, .terabytes = true});
}

double VornByteFormatter::savingsPercent(std::int64_t original, std::int64_t optimized)
{
    if (original <= 0) {
        return 0;
    }
    // In floating point from the start, so a difference past the 64-bit range cannot wrap.
    const auto before = static_cast<double>(original);
    return (before - static_cast<double>(optimized)) / before * 100;
}

std::string VornByteFormatter::formatDuration(double seconds)
{
    const double rounded = std::round(seconds);
    std::int64_t r = 0;
    if (rounded >= 9223372036854775808.0) {
        r = std::numeric_limits<std::int64_t>::max();
    } else if (rounded > 0) {
        r = static_cast<std::int64_t>(rounded);
    }
    const std::int64_t hours = r / 3600;
    const std::int64_t minutes = (r - hours * 3600) / 60;
    const std::int64_t secs = r % 60;
    if (r < 3600) {
        return fmt::format("{:02}:{:02}", minutes, secs);
    }
    return fmt::format("{}:{:02}:{:02}", hours, minutes, secs);
}

std::string VornByteFormatter::formatRate(double bytesPerSecond)
{
    const double x = std::isnan(bytesPerSecond) || bytesPerSecond < 0 ? 0 : bytesPerSecond;
    if (x < 1e3) {
        return fmt::format("{} B/s", static_cast<std::int64_t>(std::round(x)));
    }
    if (x < 1e6) {
        return fmt::format("{:.1f} KB/s", x / 1e3);
    }
    if (x < 1e9) {
        return fmt::format("{:.1f} MB/s", x / 1e6);
    }
    return fmt::format("{:.2f} GB/s", x / 1e9);
}

std::string VornByteFormatter::csvSafeField(std::string_view field)
{
    std::string quoted;
    quoted.reserve(field.size() + 4);
    appendCSVSafeField(quoted, field);
    return quoted;
}

void VornByteFormatter::appendCSVSafeField(std::string &out, std::string_view field)
{
    // A carriage return followed by a line feed is one character that a spreadsheet reads as a
    // line break, not as a formula start; only a lone leading CR is guarded.
    const bool startsWithLineBreak = field.substr(0, 2) == "\r\n";
    const bool formulaStart = !field.empty() && !startsWithLineBreak &&
                              std::string_view("=+-@\t\r").find(field.front()) != std::string_view::npos;

    out += formulaStart ? "\"'" : "\"";
    // A run up to each quote at a time; the quote is doubled.
    for (std::size_t quote = field.find('"'); quote != std::string_view::npos; quote = field.find('"')) {
        out.append(field.substr(0, quote + 1));
        out += '"';
        field.remove_prefix(quote + 1);
    }
    out.append(field);
    out += '"';
}

} // namespace vorn
