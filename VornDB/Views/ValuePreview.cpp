#include "VornDB/Views/ValuePreview.h"

namespace vorndb {

namespace {

// The longest prefix of at most `limit` bytes that does not end inside a UTF-8 sequence.
std::size_t wholeCharactersWithin(std::string_view text, std::size_t limit)
{
    if (text.size() <= limit) {
        return text.size();
    }
    std::size_t end = limit;
    // Step back over continuation bytes to the start of the sequence cut in two.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return end;
}

} // namespace

ValuePreview ValuePreview::of(std::string_view value, std::size_t maxBytes, std::size_t maxLineCharacters)
{
    ValuePreview preview;
    preview.totalBytes = value.size();
    const std::size_t kept = wholeCharactersWithin(value, maxBytes);
    preview.cut = kept < value.size();
    const QString prefix = QString::fromUtf8(value.data(), static_cast<qsizetype>(kept));
    preview.text.reserve(prefix.size());
    qsizetype lineStart = 0;
    while (lineStart <= prefix.size()) {
        qsizetype lineEnd = prefix.indexOf(QLatin1Char('\n'), lineStart);
        if (lineEnd < 0) {
            lineEnd = prefix.size();
        }
        const qsizetype length = lineEnd - lineStart;
        if (static_cast<std::size_t>(length) > maxLineCharacters) {
            qsizetype keep = static_cast<qsizetype>(maxLineCharacters);
            // Never half a surrogate pair.
            if (keep > 0 && prefix.at(lineStart + keep - 1).isHighSurrogate()) {
                --keep;
            }
            preview.text += QStringView(prefix).mid(lineStart, keep);
            preview.text += QChar(0x2026);
            preview.cut = true;
        } else {
            preview.text += QStringView(prefix).mid(lineStart, length);
        }
        if (lineEnd < prefix.size()) {
            preview.text += QLatin1Char('\n');
        }
        lineStart = lineEnd + 1;
    }
    return preview;
}

} // namespace vorndb
