#include "VornDB/Views/ValuePreview.h"

#include "VornKit/Text/ByteSize.h"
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

QString ValuePreview::cellLine(std::string_view value, std::size_t maxCharacters)
{
    // A character takes at most four bytes: this prefix holds every character the line can show.
    const std::size_t kept = vorn::VornTextPreview::wholeCharactersWithin(value, maxCharacters * 4);
    QString line = QString::fromUtf8(value.data(), static_cast<qsizetype>(kept));
    bool cut = kept < value.size();
    // Each line break, CR LF included, shows as one space.
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (static_cast<std::size_t>(line.size()) > maxCharacters) {
        qsizetype keep = static_cast<qsizetype>(maxCharacters);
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

QString valueSizeText(std::size_t bytes, bool turkish)
{
    return QString::fromStdString(
        vorn::byteSizeText(bytes, {.bytesUnit = turkish ? " bayt" : " bytes", .decimalMark = turkish ? ',' : '.'}));
}

} // namespace vorndb
