/*
 * Builds simple vector paths and paints them in a fixed 100-unit square, so an emblem drawing
 * needs no pixel sizes. A caller sets up the space once with applyDrawingSpace, builds paths with
 * the shape helpers and hands them to fill or stroke, which turn a VornFlatPaint into a colour and
 * a blend mode. Later shapes land on earlier ones, so the order of calls decides what a cut-out
 * erases.
 */
#include "VornKit/UI/Emblems/VornFlatDraw.h"

#include <QPainter>

namespace vorn {

namespace {

// The blend mode stays changed on the painter, so callers must wrap this in save and restore.
void setPaint(QPainter &painter, const VornFlatPaint &paint, QColor &colour)
{
    if (paint.kind == VornFlatPaint::Kind::cutout) {
        // DestinationOut keeps 1 - alpha of what is already there and ignores the source's hue: a
        // cut-out of 0.55 leaves 45 %.
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        colour = QColor::fromRgbF(0, 0, 0, static_cast<float>(paint.alpha));
    } else {
        colour = paint.color;
    }
}

} // namespace

void VornFlatDraw::applyDrawingSpace(QPainter &painter, int pixels)
{
    const double n = pixels;
    painter.translate(n / 2, n / 2);
    // For 100 pixels the scale is 0.88 * 100 / 60, about 1.467, so x = 20 lands on pixel 6 and x =
    // 80 on pixel 94.
    painter.scale(0.88 * n / 60, 0.88 * n / 60);
    painter.translate(-50, -50);
}

void VornFlatDraw::fill(QPainter &painter, const QPainterPath &path, const VornFlatPaint &paint)
{
    painter.save();
    QColor colour;
    setPaint(painter, paint, colour);
    QPainterPath winding = path;
    // With the winding rule, overlapping parts that run the same way merge instead of leaving
    // holes.
    winding.setFillRule(Qt::WindingFill);
    painter.fillPath(winding, colour);
    painter.restore();
}

void VornFlatDraw::stroke(QPainter &painter, const QPainterPath &path, double width, const VornFlatPaint &paint)
{
    painter.save();
    QColor colour;
    setPaint(painter, paint, colour);
    painter.strokePath(path, QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.restore();
}

QPainterPath VornFlatDraw::roundedRect(double x, double y, double width, double height, double radius)
{
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addRoundedRect(QRectF(x, y, width, height), radius, radius);
    return path;
}

QPainterPath VornFlatDraw::circle(double cx, double cy, double radius)
{
    return ellipse(cx, cy, radius, radius);
}

QPainterPath VornFlatDraw::ellipse(double cx, double cy, double rx, double ry)
{
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addEllipse(QPointF(cx, cy), rx, ry);
    return path;
}

QPainterPath VornFlatDraw::polygon(std::initializer_list<QPointF> points)
{
    QPainterPath path = polyline(points);
    path.closeSubpath();
    return path;
}

QPainterPath VornFlatDraw::polyline(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    bool first = true;
    for (const auto &point : points) {
        if (first) {
            path.moveTo(point);
            first = false;
        } else {
            path.lineTo(point);
        }
    }
    return path;
}

QPainterPath VornFlatDraw::line(QPointF from, QPointF to)
{
    return polyline({from, to});
}

QPainterPath VornFlatDraw::arc(double cx, double cy, double radius, double fromDegrees, double toDegrees)
{
    // Qt's angles turn towards -y, so both the start and the sweep change sign.
    const QRectF rect(cx - radius, cy - radius, 2 * radius, 2 * radius);
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    // An arc from 0 to 90 starts at Qt's angle 0 and sweeps by -90, from the right to the bottom.
    path.arcMoveTo(rect, -fromDegrees);
    path.arcTo(rect, -fromDegrees, -(toDegrees - fromDegrees));
    return path;
}

void VornFlatDraw::displayFrame(QPainter &painter, const VornEmblemTone &tone)
{
    fill(painter, roundedRect(21, 25, 58, 39, 8.5), tone.soft());
    // The outline is centred on the edge, so it reaches 1.5 units outwards, to x = 19.5 and x =
    // 80.5.
    stroke(painter, roundedRect(21, 25, 58, 39, 8.5), 3, tone.primary());
    fill(painter, roundedRect(38, 70, 24, 4.6, 2.3), tone.primaryAlpha(0.82));
}

void VornFlatDraw::foldedSheet(QPainter &painter, const VornEmblemTone &tone)
{
    QPainterPath sheet;
    sheet.moveTo(33, 22);
    sheet.lineTo(56, 22);
    sheet.lineTo(73, 39);
    sheet.lineTo(73, 72);
    // Handles of 3.3 units are 0.55 of the radius 6, which comes close to a quarter circle.
    sheet.cubicTo(73, 75.3, 70.3, 78, 67, 78);
    sheet.lineTo(33, 78);
    sheet.cubicTo(29.7, 78, 27, 75.3, 27, 72);
    sheet.lineTo(27, 28);
    sheet.cubicTo(27, 24.7, 29.7, 22, 33, 22);
    sheet.closeSubpath();
    fill(painter, sheet, tone.primary());

    QPainterPath fold;
    fold.moveTo(56, 22);
    fold.lineTo(56, 34);
    fold.cubicTo(56, 36.8, 58.2, 39, 61, 39);
    fold.lineTo(73, 39);
    fold.closeSubpath();
    // The fold lies on the sheet's side of the diagonal, so it must be painted after the sheet for
    // the cut-out to erase part of it.
    fill(painter, fold, tone.pick(VornFlatPaint::cutout(0.55), tone.accent()));
}

// The halves mirror each other about x = 50 and leave a gap of 2.6 units, from 48.7 to 51.3.
void VornFlatDraw::splitShield(QPainter &painter, const VornEmblemTone &tone)
{
    QPainterPath left;
    left.moveTo(48.7, 23);
    left.lineTo(27, 31.4);
    left.cubicTo(27, 49.4, 33.8, 65.4, 48.7, 76);
    left.closeSubpath();
    fill(painter, left, tone.primary());

    QPainterPath right;
    right.moveTo(51.3, 23);
    right.lineTo(73, 31.4);
    right.cubicTo(73, 49.4, 66.2, 65.4, 51.3, 76);
    right.closeSubpath();
    fill(painter, right, tone.mid());
}

} // namespace vorn
