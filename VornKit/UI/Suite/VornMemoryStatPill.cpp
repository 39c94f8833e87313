/*
 * Draws a small tile of stacked text lines from the figure last passed to setFigure. That call
 * stores the texts and requests a new layout as well as a repaint, because an empty third line
 * takes no height. The size hint and the painting walk the same fonts, insets and spacing from top
 * to bottom, so a change to one must be made in the other or lines get cut.
 */
#include "VornKit/UI/Suite/VornMemoryStatPill.h"

#include "VornKit/UI/Glass/VornDisplayText.h"
#include "VornKit/UI/Glass/VornGlassShape.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornTextStyle.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

constexpr qreal horizontalInset = 9;
constexpr qreal verticalInset = 7;
constexpr qreal spacing = 2;
constexpr qreal valuePoints = 10.5;
constexpr qreal smallestValueScale = 0.8;

QFont labelFont()
{
    return vornSystemFont(9.5);
}

QFont valueFont(qreal scale = 1)
{
    return vornMonospacedFont(valuePoints * scale, QFont::Bold);
}

QFont detailFont()
{
    return vornMonospacedFont(9);
}

} // namespace

VornMemoryStatPill::VornMemoryStatPill(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void VornMemoryStatPill::setFigure(const QString &label, const QString &value, const QString &detail,
                                   const QColor &tint)
{
    label_ = vornOneLine(label);
    value_ = vornOneLine(value);
    detail_ = vornOneLine(detail);
    tint_ = tint;
    setAccessibleName(label_);
    // Assistive tools hear the value and the detail as one phrase, without a trailing comma when
    // there is no detail.
    setAccessibleDescription(detail_.isEmpty() ? value_ : value_ + QStringLiteral(", ") + detail_);
    updateGeometry();
    update();
}

QSize VornMemoryStatPill::sizeHint() const
{
    // The value is measured at full size, so a tile given its hinted width has no need to shrink
    // it.
    qreal height = QFontMetricsF(labelFont()).height() + spacing + QFontMetricsF(valueFont()).height();
    qreal width = std::max(QFontMetricsF(labelFont()).horizontalAdvance(label_),
                           QFontMetricsF(valueFont()).horizontalAdvance(value_));
    // The gap belongs to the detail line; the painting adds it under the same condition.
    if (!detail_.isEmpty()) {
        height += spacing + QFontMetricsF(detailFont()).height();
        width = std::max(width, QFontMetricsF(detailFont()).horizontalAdvance(detail_));
    }
    return {static_cast<int>(std::ceil(width + 2 * horizontalInset)),
            static_cast<int>(std::ceil(height + 2 * verticalInset))};
}

QSize VornMemoryStatPill::minimumSizeHint() const
{
    // The least width is 2 * 9 + 24 = 42, where the texts may be elided; the height stays that of
    // the hint.
    return {static_cast<int>(2 * horizontalInset + 24), sizeHint().height()};
}

void VornMemoryStatPill::paintEvent(QPaintEvent * /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintVornGlassShape(painter, rect(), 8, VornGlassTokens::surface1(), Qt::transparent);
    // A tile narrower than its two insets, 18 together, gets zero room instead of a negative
    // width.
    const qreal room = std::max<qreal>(0, width() - 2 * horizontalInset);
    qreal y = verticalInset;

    const QFontMetricsF labelMetrics(labelFont());
    painter.setFont(labelFont());
    painter.setPen(VornGlassTokens::textMuted());
    painter.drawText(QRectF(horizontalInset, y, room, labelMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     labelMetrics.elidedText(label_, Qt::ElideRight, room));
    y += labelMetrics.height() + spacing;

    // Taken from the unscaled font, so shrinking the value moves neither its row nor the detail
    // below.
    const qreal lineHeight = QFontMetricsF(valueFont()).height();
    const qreal natural = QFontMetricsF(valueFont()).horizontalAdvance(value_);
    // With room for 80, a value 90 wide is scaled by 0.89 and about fits. One 200 wide would need
    // 0.4, stops at 0.8, and the elision below cuts the rest.
    const qreal scale = natural > room && natural > 0 ? std::max(smallestValueScale, room / natural) : 1.0;
    const QFont font = valueFont(scale);
    const QFontMetricsF valueMetrics(font);
    painter.setFont(font);
    painter.setPen(tint_);
    painter.drawText(QRectF(horizontalInset, y, room, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     valueMetrics.elidedText(value_, Qt::ElideRight, room));
    y += lineHeight;

    if (!detail_.isEmpty()) {
        y += spacing;
        const QFontMetricsF detailMetrics(detailFont());
        painter.setFont(detailFont());
        painter.setPen(VornGlassTokens::textSecondary());
        painter.drawText(QRectF(horizontalInset, y, room, detailMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         detailMetrics.elidedText(detail_, Qt::ElideMiddle, room));
    }
}

} // namespace vorn
