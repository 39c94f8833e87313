#pragma once

#include "VornKit/UI/Emblems/VornEmblemTone.h"
#include "VornKit/UI/Emblems/VornFlatDraw.h"

#include <QPainter>

namespace vorn::emblem {

// The artwork's short hand over VornFlatDraw: one painter and one tone, shapes in drawing units.
struct Canvas {
    QPainter &painter;
    const VornEmblemTone &tone;

    void fill(const QPainterPath &path, const VornFlatPaint &paint) const { VornFlatDraw::fill(painter, path, paint); }
    void stroke(double width, const QPainterPath &path, const VornFlatPaint &paint) const
    {
        VornFlatDraw::stroke(painter, path, width, paint);
    }
    // A clear gap in white glass that the next shape stands in; a flat tone draws nothing.
    void glassGap(const QPainterPath &path) const
    {
        if (tone.isWhiteGlass()) {
            fill(path, VornFlatPaint::cutout(1));
        }
    }

    VornFlatPaint primary() const { return tone.primary(); }
    VornFlatPaint accent() const { return tone.accent(); }
    VornFlatPaint onPrimaryAccent() const { return tone.onPrimaryAccent(); }
    VornFlatPaint mid() const { return tone.mid(); }
    VornFlatPaint soft() const { return tone.soft(); }
    VornFlatPaint strokePaint() const { return tone.stroke(); }
    VornFlatPaint primaryAlpha(double alpha) const { return tone.primaryAlpha(alpha); }
    VornFlatPaint accentAlpha(double alpha) const { return tone.accentAlpha(alpha); }
    VornFlatPaint cutout(double alpha) const { return tone.cutout(alpha); }
    // The accent, drawn as the primary colour in white glass.
    VornFlatPaint accentOrPrimary() const { return tone.pick(tone.primary(), tone.accent()); }
    // The accent, drawn as the mid paint in white glass.
    VornFlatPaint accentOrMid() const { return tone.pick(tone.mid(), tone.accent()); }
    // The accent, cut out at exactly `alpha` in white glass.
    VornFlatPaint accentOrCut(double alpha) const { return tone.pick(VornFlatPaint::cutout(alpha), tone.accent()); }
};

inline QPainterPath rect(double x, double y, double w, double h, double r)
{
    return VornFlatDraw::roundedRect(x, y, w, h, r);
}
inline QPainterPath circle(double cx, double cy, double r)
{
    return VornFlatDraw::circle(cx, cy, r);
}
inline QPainterPath polygon(std::initializer_list<QPointF> points)
{
    return VornFlatDraw::polygon(points);
}
inline QPainterPath polyline(std::initializer_list<QPointF> points)
{
    return VornFlatDraw::polyline(points);
}
inline QPainterPath line(double x1, double y1, double x2, double y2)
{
    return VornFlatDraw::line({x1, y1}, {x2, y2});
}
inline QPainterPath arc(double cx, double cy, double r, double fromDegrees, double toDegrees)
{
    return VornFlatDraw::arc(cx, cy, r, fromDegrees, toDegrees);
}

} // namespace vorn::emblem
