/*
 * Draws plain text over a limited number of lines, with its own wrapping and eliding. One
 * line-breaking routine serves both the height calculation and the painting, so the height
 * reported for a width fits the lines drawn at it. Changes to text, font or line count also tell
 * the layout, while colour and elide mode only repaint.
 */
#include "VornKit/UI/Glass/VornTextLine.h"

#include "VornKit/UI/Glass/VornDisplayText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace vorn {

VornTextLine::VornTextLine(const QFont &font, const QColor &color, QWidget *parent)
    : QWidget(parent), font_(font), color_(color)
{
    QWidget::setFont(font_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void VornTextLine::setText(const QString &text)
{
    // Compared after the conversion, so input that gives the same line causes no new layout.
    const QString line = vornOneLine(text);
    if (line != text_) {
        text_ = line;
        setAccessibleName(text_);
        updateGeometry();
        update();
    }
}

void VornTextLine::setColor(const QColor &color)
{
    if (color != color_) {
        color_ = color;
        update();
    }
}

void VornTextLine::setFont(const QFont &font)
{
    // Measuring and painting read font_, so it is set together with the widget's own font.
    font_ = font;
    QWidget::setFont(font_);
    updateGeometry();
    update();
}

void VornTextLine::setMaximumLines(int lines)
{
    // Zero or a negative count becomes 1.
    maximumLines_ = std::max(1, lines);
    // Several lines take their height from the width, which a fixed height would cut.
    QSizePolicy policy(QSizePolicy::Preferred, maximumLines_ > 1 ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    policy.setHeightForWidth(maximumLines_ > 1);
    setSizePolicy(policy);
    updateGeometry();
    update();
}

void VornTextLine::setElideMode(Qt::TextElideMode mode)
{
    elideMode_ = mode;
    update();
}

QStringList VornTextLine::linesFor(qreal width) const
{
    const QFontMetricsF metrics(font_);
    if (text_.isEmpty()) {
        return {};
    }
    if (maximumLines_ == 1) {
        return {metrics.elidedText(text_, elideMode_, width)};
    }
    QStringList lines;
    QTextLayout layout(text_, font_);
    // A word longer than the line is broken too, so no line runs past the width.
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // With three lines allowed, two break normally and the third elides everything from its
        // start on. The chosen elide mode applies only to the single-line case above.
        if (lines.size() + 1 == maximumLines_) {
            // The last line takes the rest, cut at its tail.
            lines << metrics.elidedText(text_.mid(line.textStart()), Qt::ElideRight, width);
            break;
        }
        lines << text_.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

QSize VornTextLine::sizeHint() const
{
    const QFontMetricsF metrics(font_);
    // Asks for the full text on one line; a narrower widget wraps or elides it.
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text_))),
            static_cast<int>(std::ceil(metrics.height()))};
}

QSize VornTextLine::minimumSizeHint() const
{
    const QFontMetricsF metrics(font_);
    const qreal ellipsis = metrics.horizontalAdvance(QStringLiteral("…"));
    // The widget may shrink to an ellipsis, or to the text itself where that is narrower, which
    // for empty text is 0.
    return {static_cast<int>(std::ceil(std::min(ellipsis, metrics.horizontalAdvance(text_)))),
            static_cast<int>(std::ceil(metrics.height()))};
}

int VornTextLine::heightForWidth(int width) const
{
    const QFontMetricsF metrics(font_);
    // Empty text has no lines but still takes the height of one, so the row doesn't collapse.
    const auto count = std::max<qsizetype>(1, linesFor(width).size());
    return static_cast<int>(std::ceil(metrics.height() * static_cast<qreal>(count)));
}

void VornTextLine::paintEvent(QPaintEvent * /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font_);
    painter.setPen(color_);
    const QFontMetricsF metrics(font_);
    qreal y = 0;
    for (const auto &line : linesFor(width())) {
        painter.drawText(QRectF(0, y, width(), metrics.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += metrics.height();
    }
}

} // namespace vorn
