/*
 * Fills a widget's whole rectangle with the palette's linear gradient and a white radial glow over
 * it. The repaint hands over to the static painting routine, which takes all it needs as
 * arguments, so the same ground can be drawn with another painter without this widget.
 */
#include "VornKit/UI/Glass/VornGroundBackground.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

namespace vorn {

VornGroundBackground::VornGroundBackground(VornProductPalette palette, QWidget *parent)
    : QWidget(parent), palette_(palette)
{
    // Opaque: nothing behind it needs drawing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void VornGroundBackground::setProductPalette(VornProductPalette palette)
{
    if (palette_ != palette) {
        palette_ = palette;
        update();
    }
}

void VornGroundBackground::paintGround(QPainter &painter, const QRectF &rect, VornProductPalette palette)
{
    const auto stops = palette.groundStops();
    QLinearGradient ground(rect.topLeft(), rect.bottomRight());
    ground.setColorAt(0.0, stops.topLeft);
    ground.setColorAt(0.5, stops.middle);
    ground.setColorAt(1.0, stops.bottomRight);
    painter.fillRect(rect, ground);

    // Full strength up to the start radius of 20, faded out at 520.
    constexpr qreal startRadius = 20;
    constexpr qreal endRadius = 520;
    const QColor glowColor = QColor::fromRgbF(1, 1, 1, 0.09F);
    QRadialGradient glow(rect.topLeft(), endRadius);
    // Alpha holds at 0.09 up to 20 / 520, about 0.038 of the radius, then falls to zero. Past 520
    // the default pad spread repeats the transparent last stop, leaving the plain gradient.
    glow.setColorAt(0.0, glowColor);
    glow.setColorAt(startRadius / endRadius, glowColor);
    glow.setColorAt(1.0, QColor(255, 255, 255, 0));
    painter.fillRect(rect, glow);
}

void VornGroundBackground::paintEvent(QPaintEvent * /*event*/)
{
    QPainter painter(this);
    paintGround(painter, rect(), palette_);
}

} // namespace vorn
