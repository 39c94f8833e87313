/*
 * Cuts UTF-8 text to a limit of bytes and lines, and captions a cut with the shown and total
 * sizes.
 */
#include "VornKit/UI/Glass/VornTextPreview.h"

#include "VornKit/Foundation/VornByteFormatter.h"
#include "VornKit/Localization/VornText.h"

namespace vorn {

std::size_t VornTextPreview::wholeCharactersWithin(std::string_view text, std::size_t limit)
{
    if (text.size() <= limit) {
        return text.size();
    }
    std::size_t end = limit;
    // text[end] is the first byte left out; if it continues a character, the cut would split it.
    // For "a€" (1 + 3 bytes) and a limit of 2, end steps back to 1 and drops the € whole.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return end;
}

VornTextPreview VornTextPreview::of(std::string_view text, std::size_t maxBytes, std::size_t maxLines)
{
    VornTextPreview preview;
    preview.totalBytes = text.size();
    std::size_t kept = wholeCharactersWithin(text, maxBytes);
    std::size_t lines = 1;
    for (std::size_t at = 0; at < kept; ++at) {
        // Counting starts at 1, so with maxLines 2 the second newline ends the text and is itself
        // left out.
        if (text[at] == '\n' && ++lines > maxLines) {
            kept = at;
            break;
        }
    }
    preview.shownBytes = kept;
    preview.cut = kept < text.size();
    preview.text = QString::fromUtf8(text.data(), static_cast<qsizetype>(kept));
    return preview;
}

QString VornTextPreview::caption(VornLanguage language) const
{
    if (!cut) {
        return {};
    }
    QString shown = QString::fromStdString(VornByteFormatter::format(static_cast<std::int64_t>(shownBytes)));
    QString total = QString::fromStdString(VornByteFormatter::format(static_cast<std::int64_t>(totalBytes)));
    // Turkish writes decimals with a comma.
    if (language == VornLanguage::tr) {
        shown.replace('.', ',');
        total.replace('.', ',');
    }
    return QString::fromStdString(vornText("Showing %1 of %2", "%2'ın %1'ı gösteriliyor", language)).arg(shown, total);
}

} // namespace vorn
