/*
 * Builds rounded paths for the glass surface and the focus ring, limits the radius to what the
 * rectangle can hold, and restores the painter's state afterwards.
 */
#include "VornKit/UI/Glass/VornGlassShape.h"

#include "VornKit/UI/Glass/VornGlassTokens.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace vorn {

void paintVornGlassShape(QPainter &painter, const QRectF &rect, qreal radius, const QColor &fill, const QColor &border)
{
    // Half the shorter side is the largest usable radius: a 100 by 24 rectangle asked for 20 gets
    // 12, a capsule.
    const qreal r = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(rect, r, r);
    painter.fillPath(shape, fill);
    if (border.alpha() > 0) {
        QPainterPath edge;
        const qreal inner = std::max<qreal>(r - 0.5, 0);
        // A stroke is centred on its path, so a 1-wide line inset by 0.5 covers exactly the
        // outermost unit. The radius shrinks by the same 0.5 to keep both curves concentric.
        edge.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), inner, inner);
        QPen pen(border, 1);
        pen.setMiterLimit(10);
        painter.strokePath(edge, pen);
    }
    painter.restore();
}

void paintVornFocusRing(QPainter &painter, const QRectF &rect, qreal radius)
{
    paintVornFocusRing(painter, rect, radius, VornGlassMetrics::focusRing());
}

void paintVornFocusRing(QPainter &painter, const QRectF &rect, qreal radius, const QColor &ring)
{
    constexpr qreal width = VornGlassMetrics::focusRingWidth;
    const qreal r = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(1); // a pressed or dimmed control still shows where the focus is
    QPainterPath path;
    const qreal inner = std::max<qreal>(r - width / 2, 0);
    // With a width of 2 the path is inset by 1 and a radius of 8 becomes 7, so the ring fills the
    // outer 2 units.
    path.addRoundedRect(rect.adjusted(width / 2, width / 2, -width / 2, -width / 2), inner, inner);
    painter.strokePath(path, QPen(ring, width));
    painter.restore();
}

} // namespace vorn
