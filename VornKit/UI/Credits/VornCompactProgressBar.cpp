/*
 * Paints a rounded track and, over it, a fill whose width follows the ratio. The ratio is stored
 * as given and clamped only for painting, so ratio() can return a value outside 0 to 1.
 */
#include "VornKit/UI/Credits/VornCompactProgressBar.h"

#include "VornKit/UI/Glass/VornGlassShape.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vorn {

VornCompactProgressBar::VornCompactProgressBar(double ratio, QColor tint, QWidget *parent)
    : QWidget(parent)
    , ratio_(ratio)
    , tint_(std::move(tint))
{
    setFixedHeight(barHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void VornCompactProgressBar::setRatio(double ratio)
{
    if (ratio == ratio_) {
        return;
    }
    ratio_ = ratio;
    update();
}

void VornCompactProgressBar::setTint(const QColor &tint)
{
    if (tint == tint_) {
        return;
    }
    tint_ = tint;
    update();
}

double VornCompactProgressBar::clampedRatio(double ratio)
{
    // NaN and negative ratios draw as empty, while infinity becomes a full bar.
    if (std::isnan(ratio) || ratio <= 0) {
        return 0;
    }
    return std::min(ratio, 1.0);
}

qreal VornCompactProgressBar::fillWidth(double ratio, qreal width)
{
    const double r = clampedRatio(ratio);
    if (r == 0 || width <= 0) {
        return 0;
    }
    // At width 100, a ratio of 0.01 gives 1, raised to 4, and 0.5 gives 50. The outer min keeps
    // the sliver inside a track narrower than 4.
    return std::min(width, std::max(minimumFill, r * width));
}

QSize VornCompactProgressBar::sizeHint() const
{
    return {100, barHeight}; // it takes the width its row gives
}

void VornCompactProgressBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0, 0, width(), barHeight);
    const qreal radius = barHeight / 2.0;
    paintVornGlassShape(painter, track, radius, VornGlassTokens::surface2(), Qt::transparent);
    const qreal fill = fillWidth(ratio_, track.width());
    if (fill > 0) {
        // A fill 4 wide takes radius 2, not 2.5, so its corners fit.
        paintVornGlassShape(painter, QRectF(0, 0, fill, barHeight), std::min(radius, fill / 2), tint_,
                            Qt::transparent);
    }
}

} // namespace vorn
