/*
 * Paints a background as a plain rectangle when it has neither radius nor visible border, and as
 * the shared glass shape otherwise.
 */
#include "VornKit/UI/Glass/VornSurface.h"

#include "VornKit/UI/Glass/VornGlassShape.h"

#include <QPainter>

namespace vorn {

VornSurface::VornSurface(QColor fill, qreal radius, QWidget *parent)
    : QWidget(parent), fill_(std::move(fill)), radius_(radius)
{
}

void VornSurface::setFill(const QColor &fill)
{
    if (fill != fill_) {
        fill_ = fill;
        update();
    }
}

void VornSurface::setBorder(const QColor &border)
{
    if (border != border_) {
        border_ = border;
        update();
    }
}

void VornSurface::paintEvent(QPaintEvent * /*event*/)
{
    QPainter painter(this);
    // A visible border sends even a square surface to the shape painter, since fillRect draws no
    // edge.
    if (radius_ <= 0 && border_.alpha() == 0) {
        painter.fillRect(rect(), fill_); // square corners need no antialiasing
        return;
    }
    paintVornGlassShape(painter, QRectF(rect()), radius_, fill_, border_);
}

} // namespace vorn
