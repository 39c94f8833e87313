#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vorn {

// Short display texts for sizes, savings, durations and rates, in decimal (1000-based) units.
// Numbers never follow the C locale: "1.5 KB" stays "1.5 KB" under a comma-decimal locale.
class VornByteFormatter {
public:
    static std::string format(std::int64_t bytes);                               // 1.5 KB
    static double savingsPercent(std::int64_t original, std::int64_t optimized); // 25.0
    // mm:ss below an hour, h:mm:ss from there; NaN and negatives give 00:00, and values past
    // the 64-bit range of seconds are held at its end.
    static std::string formatDuration(double seconds);
    static std::string formatRate(double bytesPerSecond); // 2.5 MB/s
    // The field in double quotes, with an apostrophe before a leading formula character.
    static std::string csvSafeField(std::string_view field);
    // The same field appended to `out`, for writers that build a file a field at a time.
    static void appendCSVSafeField(std::string &out, std::string_view field);
};

} // namespace vorn
