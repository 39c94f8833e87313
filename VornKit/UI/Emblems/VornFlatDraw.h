#pragma once

#include "VornKit/UI/Emblems/VornEmblemTone.h"

#include <QPainterPath>
#include <QPointF>

#include <initializer_list>

class QPainter;

namespace vorn {

// Emblems are drawn in a 100 x 100 space (origin top left, y down, centre (50, 50)); 60 of its
// units fill 88 % of the image's side. Each shape is painted on its own, in its own saved state,
// with winding fills and round caps and joins.
class VornFlatDraw {
public:
    // Sets up the drawing space on a painter over an n x n pixel image.
    static void applyDrawingSpace(QPainter &painter, int pixels);

    static void fill(QPainter &painter, const QPainterPath &path, const VornFlatPaint &paint);
    static void stroke(QPainter &painter, const QPainterPath &path, double width, const VornFlatPaint &paint);

    static QPainterPath roundedRect(double x, double y, double width, double height, double radius);
    static QPainterPath circle(double cx, double cy, double radius);
    static QPainterPath ellipse(double cx, double cy, double rx, double ry);
    static QPainterPath polygon(std::initializer_list<QPointF> points);
    static QPainterPath polyline(std::initializer_list<QPointF> points);
    static QPainterPath line(QPointF from, QPointF to);
    // An arc from `fromDegrees` to `toDegrees`, angles growing from +x towards +y.
    static QPainterPath arc(double cx, double cy, double radius, double fromDegrees, double toDegrees);

    // The shared shapes: a screen on a stand, a sheet with a folded corner, a split shield.
    static void displayFrame(QPainter &painter, const VornEmblemTone &tone);
    static void foldedSheet(QPainter &painter, const VornEmblemTone &tone);
    static void splitShield(QPainter &painter, const VornEmblemTone &tone);
};

} // namespace vorn
