#include "VornKit/UI/Glass/VornGlassShape.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace vorn {

void paintVornGlassShape(QPainter &painter, const QRectF &rect, qreal radius, const QColor &fill, const QColor &border)
{
    const qreal r = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(rect, r, r);
    painter.fillPath(shape, fill);
    if (border.alpha() > 0) {
        QPainterPath edge;
        const qreal inner = std::max<qreal>(r - 0.5, 0);
        edge.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), inner, inner);
        QPen pen(border, 1);
        pen.setMiterLimit(10);
        painter.strokePath(edge, pen);
    }
    painter.restore();
}

} // namespace vorn
