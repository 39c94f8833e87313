/*
 * Converts between raw values and the browser's text: it parses a typed TTL and formats captions
 * and a hex dump. The functions are independent and keep no state; captions are built in English
 * and Turkish, and the language picks one.
 */
#include "VornDB/Views/RedisBrowserText.h"

#include "VornDB/Views/ValuePreview.h"
#include "VornKit/Localization/VornText.h"
#include "VornKit/Text/DecimalInteger.h"
#include "VornKit/Text/Hex.h"

#include <algorithm>

namespace vorndb {
namespace {

// 200000 as "200,000", or in Turkish "200.000".
std::string groupedCount(std::int64_t count, char separator)
{
    // A negative count is shown as 0, so no minus sign gets into the grouping.
    std::string digits = std::to_string(count < 0 ? 0 : count);
    // Works from the right, so earlier insertions don't shift later ones: 1234567 gets a separator
    // at 4, then at 1, and stops at -2. The position is signed because short numbers start at or
    // below 0.
    for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) {
        digits.insert(static_cast<std::size_t>(at), 1, separator);
    }
    return digits;
}

} // namespace

// Trims blanks and tabs at the ends only, so " 60 " reads as 60. No range is applied to the
// result; that is left to the caller.
std::optional<std::int64_t> redisTTLFromText(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    return vorn::decimalInteger(text);
}

QString redisCollectionCaption(vorn::VornLanguage language, std::size_t shownMembers, std::int64_t totalMembers,
                               std::optional<std::int64_t> memoryBytes)
{
    const auto shown = static_cast<std::int64_t>(shownMembers);
    std::string english = "Showing " + groupedCount(shown, ',') + " of " + groupedCount(totalMembers, ',');
    std::string turkish =
        groupedCount(totalMembers, '.') + " öğeden " + groupedCount(shown, '.') + " tanesi gösteriliyor";
    // An absent, zero or negative size leaves the memory part out, which also keeps a negative
    // number from the unsigned cast.
    if (memoryBytes && *memoryBytes > 0) {
        english += " · " + valueSizeText(static_cast<std::size_t>(*memoryBytes), false).toStdString() + " in memory";
        turkish += " · bellekte " + valueSizeText(static_cast<std::size_t>(*memoryBytes), true).toStdString();
    }
    return QString::fromStdString(vorn::vornText(english, turkish, language));
}

QString redisTTLCaption(std::int64_t ttlSeconds)
{
    // Redis answers -1 for a key without expiry, shown as infinity; 90 gives "TTL: 90s".
    return QStringLiteral("TTL: ") + (ttlSeconds == -1 ? QStringLiteral("∞") : QString::number(ttlSeconds) + "s");
}

QString redisHexDump(const std::string &bytes)
{
    constexpr std::size_t shownLimit = 64 * 1024;
    constexpr std::size_t perLine = 16;
    const std::size_t shown = std::min(bytes.size(), shownLimit);
    std::string dump;
    // A full line takes 77 characters and its line feed; 80 per line leaves room, and 96 covers a
    // partial last line and the ellipsis.
    dump.reserve(shown / perLine * 80 + 96);
    for (std::size_t line = 0; line < shown; line += perLine) {
        if (line > 0) {
            dump += '\n';
        }
        // Eight hex digits of the offset, highest first: the second line starts with 00000010.
        for (int shift = 28; shift >= 0; shift -= 4) {
            dump += vorn::hexDigit(static_cast<unsigned>(line >> shift));
        }
        dump += ' ';
        // The last line may be short. With 3 bytes, the padding is 3 * 13 + 2 = 41 blanks, which
        // keeps its text column under the others.
        const std::size_t end = std::min(line + perLine, shown);
        for (std::size_t at = line; at < end; ++at) {
            const auto byte = static_cast<unsigned char>(bytes[at]);
            dump += ' ';
            dump += vorn::hexDigit(byte >> 4);
            dump += vorn::hexDigit(byte);
        }
        // The bytes as text beside them: printable ASCII as itself, every other byte a dot.
        dump.append(3 * (line + perLine - end) + 2, ' ');
        dump += '|';
        for (std::size_t at = line; at < end; ++at) {
            const auto byte = static_cast<unsigned char>(bytes[at]);
            dump += byte >= 0x20 && byte < 0x7f ? static_cast<char>(byte) : '.';
        }
        dump += '|';
    }
    // Exactly 65,536 bytes are still shown whole; one more adds the ellipsis on a line of its own.
    if (shown < bytes.size()) {
        dump += "\n\u2026";
    }
    return QString::fromStdString(dump);
}

} // namespace vorndb
