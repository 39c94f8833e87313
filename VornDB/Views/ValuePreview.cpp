#include "VornDB/Views/ValuePreview.h"

#include "VornKit/UI/Glass/VornTextPreview.h"

namespace vorndb {

ValuePreview ValuePreview::of(std::string_view value, std::size_t maxBytes, std::size_t maxLineCharacters)
{
    ValuePreview preview;
    preview.totalBytes = value.size();
    const std::size_t kept = vorn::VornTextPreview::wholeCharactersWithin(value, maxBytes);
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

QString ValuePreview::singleLine(std::string_view value, std::size_t maxCharacters)
{
    // A character takes at most four bytes: the prefix holds the first maxCharacters, and one more to see
    // whether the line goes on.
    const std::size_t kept = vorn::VornTextPreview::wholeCharactersWithin(value, 4 * maxCharacters + 4);
    QString line = QString::fromUtf8(value.data(), static_cast<qsizetype>(kept));
    bool cut = kept < value.size();
    for (qsizetype at = 0; at < line.size(); ++at) {
        if (line.at(at) == QLatin1Char('\n') || line.at(at) == QLatin1Char('\r')) {
            line.truncate(at);
            cut = true;
            break;
        }
    }
    if (static_cast<std::size_t>(line.size()) > maxCharacters) {
        qsizetype keep = static_cast<qsizetype>(maxCharacters);
        // Never half a surrogate pair.
        if (keep > 0 && line.at(keep - 1).isHighSurrogate()) {
            --keep;
        }
        line.truncate(keep);
        cut = true;
    }
    if (cut) {
        line += QChar(0x2026);
    }
    return line;
}

} // namespace vorndb
