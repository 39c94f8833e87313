/*
 * Turns raw value bytes into short text for display and words the caption that says how much is
 * shown. ValuePreview::of keeps the line structure and limits both the total bytes and each line,
 * while cellLine flattens the value to one line. Both cut the bytes before decoding, so a huge
 * value is never converted whole. The byte counts that of collects are of the kind
 * valueShownCaption takes.
 */
#include "VornDB/Views/ValuePreview.h"

#include "VornKit/Localization/VornText.h"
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
    // The <= lets an empty value and the empty line after a final break pass through once. For
    // "ab\ncd" the lines start at 0 and 3, and the next start, 6, is past size 5 and ends the
    // loop.
    while (lineStart <= prefix.size()) {
        qsizetype lineEnd = prefix.indexOf(QLatin1Char('\n'), lineStart);
        if (lineEnd < 0) {
            lineEnd = prefix.size();
        }
        const qsizetype length = lineEnd - lineStart;
        // Lengths are in UTF-16 units. With a limit of 10, a line of 25 keeps 10 and gains an
        // ellipsis.
        if (static_cast<std::size_t>(length) > maxLineCharacters) {
            qsizetype keep = static_cast<qsizetype>(maxLineCharacters);
            // Never half a surrogate pair.
            if (keep > 0 && prefix.at(lineStart + keep - 1).isHighSurrogate()) {
                --keep;
            }
            preview.text += QStringView(prefix).mid(lineStart, keep);
            // Counted again as UTF-8, so "é" adds two bytes as in the value. The ellipsis is not
            // counted, as it is not part of the value.
            preview.shownBytes += static_cast<std::size_t>(QStringView(prefix).mid(lineStart, keep).toUtf8().size());
            preview.text += QChar(0x2026);
            preview.cut = true;
        } else {
            preview.text += QStringView(prefix).mid(lineStart, length);
            preview.shownBytes += static_cast<std::size_t>(QStringView(prefix).mid(lineStart, length).toUtf8().size());
        }
        // The last line has no break after it, so none is added or counted.
        if (lineEnd < prefix.size()) {
            preview.text += QLatin1Char('\n');
            ++preview.shownBytes;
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
    // Runs after the CR LF pairs are replaced; the other way round each pair would leave two
    // spaces.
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
    // Set by either limit, bytes or characters. The ellipsis comes on top of the limit: "abcdefgh"
    // with maxCharacters 5 gives "abcde" and the ellipsis, six in all.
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

// The Turkish sentence names the total first and the shown part second, the reverse of the English
// one, each with its own ending. Totals of "512 bayt" and "100 bayt" shown read "512 baytın 100
// baytı gösteriliyor".
QString valueShownCaption(vorn::VornLanguage language, std::size_t shownBytes, std::size_t totalBytes)
{
    const bool turkish = language == vorn::VornLanguage::tr;
    const std::string shown = valueSizeText(shownBytes, turkish).toStdString();
    const std::string total = valueSizeText(totalBytes, turkish).toStdString();
    // A Turkish ending follows the last word read aloud: "bayt" takes it directly, a unit after an apostrophe.
    const auto ending = [](const std::string &text, const char *suffix) {
        return text.ends_with("bayt") ? text + suffix : text + "'" + suffix;
    };
    return QString::fromStdString(vorn::vornText("Showing " + shown + " of " + total,
                                                 ending(total, "ın") + " " + ending(shown, "ı") + " gösteriliyor",
                                                 language));
}

} // namespace vorndb
