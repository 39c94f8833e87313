/*
 * Turns text and figures from outside into forms that are fit to display: one-line strings,
 * literal tooltips and whole percentages.
 */
#include "VornKit/UI/Glass/VornDisplayText.h"

#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorn {

QString vornOneLine(std::string_view text)
{
    return vornOneLine(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

QString vornOneLine(const QString &text)
{
    QString line = text;
    for (auto &c : line) {
        const auto category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph) {
            // Replaced one for one, so the length stays the same and a carriage return with a line
            // feed becomes two spaces.
            c = QLatin1Char(' ');
        }
    }
    return line;
}

QString vornPlainToolTip(const QString &text)
{
    if (!Qt::mightBeRichText(text)) {
        return text;
    }
    // pre-wrap keeps runs of spaces, tabs and line breaks as written and still wraps a long line
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

std::int64_t vornWholePercent(double percent)
{
    // Clamping would pass not-a-number through, and llround() has no defined result for it.
    if (std::isnan(percent)) {
        return 0;
    }
    constexpr double low = std::numeric_limits<std::int32_t>::min();
    constexpr double high = std::numeric_limits<std::int32_t>::max();
    // Clamped before rounding: 49.5 gives 50, -0.5 gives -1 and positive infinity gives
    // 2147483647.
    return std::llround(std::clamp(percent, low, high));
}

} // namespace vorn
