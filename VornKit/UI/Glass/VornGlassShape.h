#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace vorn {

// The glass look's one shape: a rounded rectangle filled, then outlined by a 1-point border drawn
// inside its edge so the shape does not grow. A radius of half the height makes a capsule.
void paintVornGlassShape(QPainter &painter, const QRectF &rect, qreal radius, const QColor &fill, const QColor &border);

} // namespace vorn
