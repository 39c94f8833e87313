/*
 * Cuts text into lines and trims them as views into the caller's buffer, and loads whole files
 * into strings. The views copy nothing, so the text passed in must outlive them. Both file readers
 * share one regular-file read; the UTF-8 one adds a validity check, so bad encoding ends the same
 * way as a file that cannot be read.
 */
#include "VornDBCore/Discovery/ConfigurationText.h"

#include "VornKit/Platform/AtomicFile.h"
#include "VornKit/Text/Utf8.h"

#include <array>
#include <limits>

namespace vorndb::configuration_text {
namespace {

constexpr std::array<std::string_view, 3> kMultiByteLineBreaks = {"\xC2\x85", "\xE2\x80\xA8",
                                                                  "\xE2\x80\xA9"}; // NEL, LS, PS

// The byte length of the line break at `at`, 0 when there is none.
std::size_t lineBreakLength(std::string_view text, std::size_t at)
{
    // Reads without a bounds check: `at` must be below text.size().
    switch (text[at]) {
    case '\n':
    case '\v':
    case '\f': return 1;
    // substr stops at the end of the text, so a CR as the last byte is compared alone and counts
    // as a break of one byte.
    case '\r': return text.substr(at, 2) == "\r\n" ? 2 : 1;
    default: break;
    }
    for (std::string_view lineBreak : kMultiByteLineBreaks) {
        if (text.substr(at, lineBreak.size()) == lineBreak) {
            return lineBreak.size();
        }
    }
    return 0;
}

} // namespace

std::vector<std::string_view> nonEmptyLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = lineBreakLength(text, at);
        if (length == 0) {
            ++at;
            continue;
        }
        // In "a\n\nb" the second LF is met with at and start both 2, so no empty line is pushed.
        if (at > start) {
            lines.push_back(text.substr(start, at - start));
        }
        at += length;
        start = at;
    }
    // A last line without a closing break is still pending here.
    if (start < text.size()) {
        lines.push_back(text.substr(start));
    }
    return lines;
}

std::string_view trimmingSpacesAndTabs(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    // For " \ta b " first is 2 and the last match 4, so 3 bytes remain: "a b".
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::optional<std::string> readRegularFile(const std::filesystem::path &file)
{
    // Anything else, a named pipe say, could block the read or fail halfway.
    return vorn::AtomicFile::readRegular(file, std::numeric_limits<std::size_t>::max());
}

std::optional<std::string> readUTF8File(const std::filesystem::path &file)
{
    auto text = readRegularFile(file);
    if (!text || !vorn::utf8::isValid(*text)) {
        return std::nullopt;
    }
    return text;
}

} // namespace vorndb::configuration_text
