/*
 * Paints a fixed-size dot that starts in the muted text colour and repaints only when it is given
 * a different one.
 */
#include "VornKit/UI/AI/VornAICardHealthDot.h"

#include "VornKit/UI/Glass/VornGlassRoles.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"

#include <QPainter>

namespace vorn {

VornAICardHealthDot::VornAICardHealthDot(QWidget *parent) : QWidget(parent), color_(VornGlassTokens::textMuted())
{
    setFixedSize(VornGlassRoles::healthDotSide, VornGlassRoles::healthDotSide);
}

void VornAICardHealthDot::setColor(const QColor &color)
{
    if (color_ != color) {
        color_ = color;
        update();
    }
}

void VornAICardHealthDot::paintEvent(QPaintEvent * /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The default pen would draw a black outline around the fill, which would stand out on so
    // small a dot.
    painter.setPen(Qt::NoPen);
    painter.setBrush(color_);
    painter.drawEllipse(QRectF(rect()));
}

} // namespace vorn
