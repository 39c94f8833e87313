#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace vorn {

// The glass look's one shape: a rounded rectangle filled, then outlined by a 1-point border drawn
// inside its edge so the shape does not grow. A radius of half the height makes a capsule.
void paintVornGlassShape(QPainter &painter, const QRectF &rect, qreal radius, const QColor &fill, const QColor &border);

// The keyboard focus ring over a shape of that radius: the focus colour, the ring's width, inside the
// edge, so a focused control keeps its size and its neighbours stay untouched.
void paintVornFocusRing(QPainter &painter, const QRectF &rect, qreal radius);
void paintVornFocusRing(QPainter &painter, const QRectF &rect, qreal radius, const QColor &ring);

} // namespace vorn
