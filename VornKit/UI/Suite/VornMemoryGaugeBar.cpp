/*
 * Draws a labelled level bar from values the host pushes in through setGauge, which stores them
 * and asks for both a new layout and a repaint. The size hint and the painting share the same
 * fonts and row height, so the bar lands where the hint reserved room for it. The fraction is
 * stored as given and is limited only when the fill's width is worked out.
 */
#include "VornKit/UI/Suite/VornMemoryGaugeBar.h"

#include "VornKit/UI/Glass/VornDisplayText.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornTextStyle.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

constexpr qreal spacing = 5;

QFont titleFont()
{
    return vornFont(VornTextStyle::caption2, QFont::Bold);
}

QFont valueFont()
{
    return vornMonospacedFont(10.5, QFont::DemiBold);
}

QPainterPath capsule(const QRectF &rect)
{
    QPainterPath path;
    // Qt caps each radius at half the matching side, so the smallest fill, 4 wide and 6 high,
    // becomes a small oval.
    path.addRoundedRect(rect, rect.height() / 2, rect.height() / 2);
    return path;
}

} // namespace

VornMemoryGaugeBar::VornMemoryGaugeBar(QWidget *parent) : QWidget(parent)
{
    // The height never stretches: it follows sizeHint, which depends on the fonts and not on the
    // texts.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void VornMemoryGaugeBar::setGauge(const QString &title, const QString &valueText, double fraction, const QColor &tint)
{
    title_ = vornOneLine(title);
    valueText_ = vornOneLine(valueText);
    fraction_ = fraction;
    tint_ = tint;
    setAccessibleName(title_);
    setAccessibleDescription(valueText_);
    updateGeometry();
    update();
}

qreal VornMemoryGaugeBar::fillWidth(double fraction, qreal width)
{
    // NaN and anything at or below zero draw nothing.
    if (!(fraction > 0) || width <= 0) {
        return 0;
    }
    // The order of the limits matters: the minimum lifts small fills, then the outer limit wins on
    // a tiny bar. At width 200 a fraction of 0.01 gives 2, raised to 4; at width 3 it gives 3.
    return std::min(width, std::max(minimumFill, std::min(fraction, 1.0) * width));
}

qreal VornMemoryGaugeBar::rowHeight() const
{
    return std::max(QFontMetricsF(titleFont()).height(), QFontMetricsF(valueFont()).height());
}

QSize VornMemoryGaugeBar::sizeHint() const
{
    // Painting leaves 6 between the texts, so at the hinted width the title has at least 2 to
    // spare and is not elided.
    const qreal width = QFontMetricsF(titleFont()).horizontalAdvance(title_) + 8 +
                        QFontMetricsF(valueFont()).horizontalAdvance(valueText_);
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(rowHeight() + spacing + barHeight))};
}

QSize VornMemoryGaugeBar::minimumSizeHint() const
{
    return {40, sizeHint().height()};
}

void VornMemoryGaugeBar::paintEvent(QPaintEvent * /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal row = rowHeight();
    const QFontMetricsF valueMetrics(valueFont());
    // A value wider than the whole widget is held to its width and elided, which leaves the title
    // no room.
    const qreal valueWidth = std::min<qreal>(width(), valueMetrics.horizontalAdvance(valueText_));
    painter.setFont(valueFont());
    painter.setPen(VornGlassTokens::textPrimary());
    painter.drawText(QRectF(width() - valueWidth, 0, valueWidth, row), Qt::AlignRight | Qt::AlignVCenter,
                     valueMetrics.elidedText(valueText_, Qt::ElideRight, valueWidth));
    // The value keeps its room; the title gives way.
    const qreal titleWidth = std::max<qreal>(0, width() - valueWidth - 6);
    painter.setFont(titleFont());
    painter.setPen(VornGlassTokens::textSecondary());
    painter.drawText(QRectF(0, 0, titleWidth, row), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(titleFont()).elidedText(title_, Qt::ElideRight, titleWidth));

    const QRectF track(0, row + spacing, width(), barHeight);
    painter.fillPath(capsule(track), QColor(255, 255, 255, 20)); // white at 0.08
    const qreal fill = fillWidth();
    if (fill > 0) {
        const QRectF filled(track.left(), track.top(), fill, track.height());
        // The gradient spans the filled part, not the track, so the fade completes at the fill's
        // end whatever the fraction.
        QLinearGradient gradient(filled.topLeft(), filled.topRight());
        QColor faded = tint_;
        // Multiplying keeps a tint's own transparency: alpha 1 fades to 0.55, alpha 0.5 to 0.275.
        faded.setAlphaF(static_cast<float>(tint_.alphaF() * 0.55));
        gradient.setColorAt(0, tint_);
        gradient.setColorAt(1, faded);
        painter.fillPath(capsule(filled), gradient);
    }
}

} // namespace vorn
