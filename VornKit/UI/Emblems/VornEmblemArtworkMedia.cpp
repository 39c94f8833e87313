/*
 * Draws emblems as fixed stacks of shapes in a space centred on (50, 50) with y growing downwards;
 * later shapes lie over earlier ones, so the order of the calls is part of the picture. draw()
 * turns an identity into an index into a table of plain functions and hands the chosen one a
 * Canvas joining the caller's painter and tone. The functions ask that canvas for paints by role,
 * and two of them get extra shades from tints(). Those that move or clip the painter restore it
 * before they return.
 */
#include "VornKit/UI/Emblems/VornEmblemArtworkMedia.h"

#include "VornKit/UI/Emblems/VornEmblemCanvas.h"

#include <cmath>
#include <numbers>

namespace vorn {

namespace {

using namespace emblem;

double radians(double degrees)
{
    return degrees * std::numbers::pi / 180;
}

void drawVornView(const Canvas &c)
{
    c.fill(rect(22, 25, 56, 50, 9), c.primary());
    c.fill(polygon({{28, 69}, {44, 46}, {57, 69}}), c.cutout(0.88));
    // The second triangle overlaps the first between x = 47 and 57, so swapping the two fills
    // changes which one is in front.
    c.fill(polygon({{47, 69}, {60, 52}, {72, 69}}), c.cutout(0.54));
    c.fill(circle(63, 38, 5.8), c.onPrimaryAccent());
}

void drawVornShot(const Canvas &c)
{
    // Each bracket is one polyline, so its corner is a single join. The four mirror each other
    // about 50: 24 pairs with 76 and 37 with 63.
    c.stroke(4.6, polyline({{24, 37}, {24, 24}, {37, 24}}), c.primary());
    c.stroke(4.6, polyline({{63, 24}, {76, 24}, {76, 37}}), c.primary());
    c.stroke(4.6, polyline({{76, 63}, {76, 76}, {63, 76}}), c.primary());
    c.stroke(4.6, polyline({{37, 76}, {24, 76}, {24, 63}}), c.primary());
    c.fill(circle(50, 50, 14), c.mid());
    c.fill(circle(50, 50, 7.5), c.accentOrPrimary());
}

void drawVornCam(const Canvas &c)
{
    c.fill(circle(50, 50, 26), c.primary());
    // Each line starts on the inner circle and ends 48 degrees further round, near the rim: for i
    // = 0 it runs from (60.5, 50) to about (67.1, 69).
    for (int i = 0; i < 6; ++i) {
        const double from = radians(60.0 * i);
        const double to = radians(60.0 * i + 48);
        c.stroke(2.6,
                 line(50 + 10.5 * std::cos(from), 50 + 10.5 * std::sin(from), 50 + 25.5 * std::cos(to),
                      50 + 25.5 * std::sin(to)),
                 c.cutout(1));
    }
    // Painted after the lines to cover their inner ends; the smaller accent disc then leaves a
    // ring 4 units wide.
    c.fill(circle(50, 50, 10.5), c.cutout(1));
    c.fill(circle(50, 50, 6.5), c.accent());
}

void drawVornCut(const Canvas &c)
{
    // The blocks leave a gap from x = 42 to 50 in both rows, and the upright bar at 44.5 to 47.5
    // stands in it. The strong and faint paints swap sides between the rows.
    c.fill(rect(21, 31, 21, 11, 3.4), c.primary());
    c.fill(rect(50, 31, 29, 11, 3.4), c.primaryAlpha(0.38));
    c.fill(rect(21, 46.5, 21, 11, 3.4), c.primaryAlpha(0.32));
    c.fill(rect(50, 46.5, 29, 11, 3.4), c.primary());
    c.fill(rect(28, 62, 44, 8, 3), c.primaryAlpha(0.24));
    c.fill(rect(44.5, 26.5, 3, 48, 1.5), c.accentOrPrimary());
    c.fill(polygon({{40.6, 22.5}, {51.4, 22.5}, {46, 29.8}}), c.accentOrPrimary());
}

void drawVornPlay(const Canvas &c)
{
    c.fill(rect(21, 26, 58, 48, 9), c.primary());
    c.fill(polygon({{43, 38}, {62, 48.5}, {43, 59}}), c.cutout(1));
    c.fill(rect(29, 65, 42, 3.6, 1.8), c.cutout(0.45));
    // Same origin and height as the track before it, but 22 of its 42 units long, so it covers the
    // left part.
    c.fill(rect(29, 65, 22, 3.6, 1.8), c.onPrimaryAccent());
}

void drawVornConvert(const Canvas &c)
{
    c.stroke(5, arc(50, 50, 24, -145, -20), c.primary());
    c.fill(polygon({{74, 34}, {73, 47}, {62, 41}}), c.primary());
    // The second arrow is the first turned by 180 degrees about (50, 50): -145 becomes 35, and
    // (74, 34) becomes (26, 66). Change both together to keep that symmetry.
    c.stroke(5, arc(50, 50, 24, 35, 160), c.mid());
    c.fill(polygon({{26, 66}, {27, 53}, {38, 59}}), c.mid());
    c.fill(polygon({{50, 40.5}, {59.5, 50}, {50, 59.5}, {40.5, 50}}), c.accent());
}

void drawVornPDF(const Canvas &c)
{
    // The sheet comes from a shared helper that takes painter and tone directly; the text bars
    // must follow it to lie on top.
    VornFlatDraw::foldedSheet(c.painter, c.tone);
    c.fill(rect(35, 47.5, 22, 4.2, 2.1), c.cutout(0.55));
    c.fill(rect(35, 56, 30, 4.2, 2.1), c.cutout(0.55));
    c.fill(rect(35, 64.5, 17, 4.2, 2.1), c.cutout(0.55));
}

void drawVornRead(const Canvas &c)
{
    c.fill(rect(22, 27, 26, 46, 6), c.primary());
    c.fill(rect(52, 27, 26, 46, 6), c.mid());
    c.fill(rect(28, 40, 14, 3.6, 1.8), c.cutout(0.7));
    c.fill(rect(28, 49, 14, 3.6, 1.8), c.cutout(0.55));
    c.fill(rect(28, 58, 10, 3.6, 1.8), c.cutout(0.55));
    // The top edge lies on the page's own edge at y = 27, and the point at (64, 43.5) cuts the
    // notch between the two tails at 48.
    c.fill(polygon({{59, 27}, {69, 27}, {69, 48}, {64, 43.5}, {59, 48}}), c.accentOrPrimary());
}

void drawVornMixer(const Canvas &c)
{
    for (const double x : {29.8, 47.8, 65.8}) {
        c.fill(rect(x, 25, 4.4, 50, 2.2), c.primaryAlpha(0.24));
    }
    // The three fills end where their tracks do, at y = 75: 42 + 33, 57 + 18 and 36 + 39. To move
    // one, change its start and height by opposite amounts.
    c.fill(rect(29.8, 42, 4.4, 33, 2.2), c.accent());
    c.fill(rect(47.8, 57, 4.4, 18, 2.2), c.primaryAlpha(0.8));
    c.fill(rect(65.8, 36, 4.4, 39, 2.2), c.accent());
    // Each knob spans the top of its fill, as 37.5 to 44.9 does for the fill starting at 42, so
    // the two have to move together.
    c.fill(rect(25, 37.5, 14, 7.4, 2.6), c.primary());
    c.fill(rect(43, 53.5, 14, 7.4, 2.6), c.primary());
    c.fill(rect(61, 32, 14, 7.4, 2.6), c.primary());
}

void drawVornMusic(const Canvas &c)
{
    // The stems end at y = 67 and 61, the centre heights of the two discs, and the slanted beam
    // covers their tops.
    c.fill(rect(37, 29, 5.5, 38, 2.75), c.primary());
    c.fill(rect(65, 24, 5.5, 37, 2.75), c.primary());
    c.fill(polygon({{37, 29}, {70.5, 22}, {70.5, 31}, {37, 38}}), c.accent());
    c.fill(circle(33.5, 67, 8.8), c.primary());
    c.fill(circle(61.5, 61, 8.8), c.primary());
}

void drawVornVoice(const Canvas &c)
{
    c.fill(rect(41.5, 23, 17, 30, 8.5), c.primary());
    // The arc passes through its lowest point at 90 degrees, (50, 46 + 15), which is where the
    // stem below begins.
    c.stroke(4.2, arc(50, 46, 15, 10, 170), c.mid());
    c.stroke(4.2, line(50, 61, 50, 72), c.primary());
    c.stroke(4.4, line(40, 73, 60, 73), c.primary());
    c.fill(rect(23, 37, 4.8, 18, 2.4), c.accent());
    c.fill(rect(72.2, 37, 4.8, 18, 2.4), c.accent());
}

void drawVornWave(const Canvas &c)
{
    struct Bar {
        double x, height;
        bool strong;
    };
    constexpr Bar bars[] = {{24, 18, false},  {32.5, 32, true},  {41, 46, true}, {49.5, 38, false},
                            {58, 50, true},   {66.5, 28, false}, {75, 16, false}};
    for (const auto &bar : bars) {
        // Caps the corner radius at half the height: a bar of 3 would get 1.5. The heights listed
        // are all above 5.2, so each gets 2.6 and fully rounded ends.
        const double radius = bar.height < 5.2 ? bar.height / 2 : 2.6;
        // Bars are centred on y = 50, so a height of 46 runs from 27 to 73; a height of zero or
        // less gives an empty path.
        const auto shape = bar.height <= 0 ? QPainterPath() : rect(bar.x - 2.6, 50 - bar.height / 2, 5.2, bar.height, radius);
        c.fill(shape, bar.strong ? c.primary() : c.mid());
    }
    // Centred on x = 49.5, the middle of the fourth bar, and painted over it.
    c.fill(rect(48.1, 21, 2.8, 58, 1.4), c.accentOrPrimary());
}

void drawVornCanvas(const Canvas &c)
{
    c.stroke(2.6, line(29, 32, 71, 68), c.mid());
    QPainterPath curve;
    curve.moveTo(26, 71);
    curve.cubicTo(26, 32, 74, 68, 74, 29);
    c.stroke(4.8, curve, c.primary());
    // The dots and squares come last because they cover the ends of the line and the curve.
    c.fill(circle(29, 32, 5.2), c.accent());
    c.fill(circle(71, 68, 5.2), c.accent());
    c.fill(rect(21, 66, 10.5, 10.5, 2.6), c.primary());
    c.fill(rect(68.5, 23.5, 10.5, 10.5, 2.6), c.primary());
}

void drawVornDesign(const Canvas &c)
{
    c.fill(rect(23, 23, 24, 24, 5.5), c.mid());
    c.fill(rect(53, 53, 24, 24, 5.5), c.mid());
    c.fill(rect(53, 23, 24, 24, 5.5), c.accent());
    c.painter.save();
    c.painter.translate(50, 50);
    // From here to restore() shapes are placed relative to the centre, with the x axis pointing to
    // the upper right.
    c.painter.rotate(-45);
    // Two units larger on every side than the bar that follows, which leaves a border separating
    // it from the squares.
    c.fill(rect(-34, -9.5, 68, 19, 5.8), c.cutout(1));
    c.fill(rect(-32, -7.5, 64, 15, 4.5), c.primary());
    for (const double t : {-20, -10, 0, 10, 20}) {
        c.fill(rect(t - 1.2, -7.5, 2.4, 5.5, 1), c.cutout(0.88));
    }
    c.painter.restore();
}

void drawVornPhoto(const Canvas &c)
{
    // Reaches down to y = 35, past the body's top edge at 32, so that the body painted next joins
    // it without a gap.
    c.fill(rect(37, 25, 26, 10, 4), c.mid());
    c.fill(rect(21, 32, 58, 41, 9), c.primary());
    c.fill(circle(50, 52.5, 13.5), c.cutout(1));
    c.fill(circle(50, 52.5, 8.8), c.primary());
    c.fill(circle(50, 52.5, 4.4), c.onPrimaryAccent());
    c.fill(circle(69, 40, 2.8), c.onPrimaryAccent());
}

// The two extra tints of the cube and the television: shades of the primary colour when flat.
struct Tints {
    VornFlatPaint a, b;
};

// The fallback stands in for an invalid primary colour, the light pair serves bright primaries,
// and the shares serve the others.
struct TintRule {
    double fallback[3];
    QColor lightA, lightB;
    double darkA, darkB; // share of the colour, the rest is the light cut-out colour
};

Tints tints(const Canvas &c, const TintRule &rule, const Tints &glass)
{
    // The caller's glass paints are returned unchanged, and the rule is not consulted.
    if (c.tone.isWhiteGlass()) {
        return glass;
    }
    const QColor primary = c.tone.primaryColor().toRgb();
    double rgb[3] = {rule.fallback[0], rule.fallback[1], rule.fallback[2]};
    if (primary.isValid()) {
        rgb[0] = primary.redF();
        rgb[1] = primary.greenF();
        rgb[2] = primary.blueF();
    }
    // Weighted brightness of the primary: white gives 1 and takes the light pair, while the
    // fallback (0.17, 0.21, 0.54) gives about 0.24 and goes on to the mix.
    if (0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2] > 0.72) {
        return {VornFlatPaint::fill(rule.lightA), VornFlatPaint::fill(rule.lightB)};
    }
    const QColor light = VornEmblemTone::flatCutoutColor(1);
    const double lightRGB[3] = {light.redF(), light.greenF(), light.blueF()};
    // A share of 0.6 keeps 60% of the primary and takes 40% from the light colour, channel by
    // channel.
    const auto mix = [&](double share) {
        return VornFlatPaint::fill(QColor::fromRgbF(static_cast<float>(share * rgb[0] + (1 - share) * lightRGB[0]),
                                                    static_cast<float>(share * rgb[1] + (1 - share) * lightRGB[1]),
                                                    static_cast<float>(share * rgb[2] + (1 - share) * lightRGB[2])));
    };
    return {mix(rule.darkA), mix(rule.darkB)};
}

void drawVornGameStudio(const Canvas &c)
{
    static const TintRule rule{{0.17, 0.21, 0.54}, QColor(95, 134, 194), QColor(66, 98, 150), 0.6, 0.42};
    const auto [a, b] = tints(c, rule, {c.mid(), c.primaryAlpha(0.28)});
    // The outline is a regular hexagon of radius 29: left and right are about 24.9 and 75.1, and
    // the literals 21, 35.5, 64.5 and 79 come from the same radius. Changing 29 here alone would
    // distort it.
    const double left = 50 - 29 * std::cos(radians(30));
    const double right = 50 + 29 * std::cos(radians(30));
    c.fill(polygon({{left, 35.5}, {41, 26.2}, {50, 31.4}, {33.9, 40.7}}), a);
    c.fill(polygon({{41, 26.2}, {50, 31.4}, {45.4, 34.1}}), b);
    c.fill(polygon({{left, 35.5}, {33.9, 40.7}, {33.9, 59.3}, {left, 64.5}}), a);
    c.fill(polygon({{left, 64.5}, {33.9, 59.3}, {50, 79}}), a);
    c.fill(polygon({{33.9, 59.3}, {50, 68.6}, {50, 79}}), b);
    c.fill(polygon({{41, 44.8}, {50, 50}, {50, 60.4}, {41, 55.2}}), c.accent());
    c.fill(polygon({{50, 21}, {right, 35.5}, {50, 50}, {41, 44.8}, {57, 35.5}, {41, 26.2}}), c.primary());
    c.fill(polygon({{50, 50}, {right, 35.5}, {right, 45.9}, {59, 55.2}}), a);
    c.fill(polygon({{right, 45.9}, {66.1, 59.3}, {66.1, 51.2}}), b);
    c.fill(polygon({{right, 45.9}, {right, 64.5}, {66.1, 59.3}}), a);
    c.fill(polygon({{50, 50}, {59, 55.2}, {59, 63.3}, {66.1, 59.3}, {right, 64.5}, {50, 79}}), c.primary());
}

void drawVornTV(const Canvas &c)
{
    static const TintRule rule{{0.15, 0.18, 0.51}, QColor(112, 144, 196), QColor(126, 156, 206), 0.44, 0.56};
    const auto [a, b] = tints(c, rule, {c.mid(), c.mid()});
    c.painter.save();
    // Cuts the two slanted strokes off at the body's top edge, y = 31.5. The clip must be lifted
    // before the body is drawn, or the body would be clipped away.
    c.painter.setClipRect(QRectF(0, 0, 100, 31.5));
    c.stroke(3.2, line(41, 21.8, 48.2, 31.8), a);
    c.stroke(3.2, line(59, 21.8, 51.8, 31.8), a);
    c.painter.restore();
    c.fill(rect(19.5, 31.5, 61, 40.5, 7), c.primary());
    c.fill(rect(24.8, 36.8, 40.5, 29.9, 4.2), c.cutout(1));
    c.fill(polygon({{40.2, 44.2}, {53.2, 51.75}, {40.2, 59.3}}), c.primary());
    c.fill(rect(69.2, 38.2, 6.2, 6.2, 3.1), c.onPrimaryAccent());
    for (const double y : {50.0, 55.5, 61.0}) {
        c.fill(rect(69.2, y, 6.2, 2.5, 1.25), c.cutout(0.55));
    }
    c.fill(rect(35.5, 76.2, 29, 3.8, 1.9), b);
}

using Drawing = void (*)(const Canvas &);
// Indexed from vornView; the studio screen's slot is empty.
constexpr Drawing drawings[] = {
    drawVornView,  drawVornShot,  drawVornCam,   nullptr,        drawVornCut,   drawVornPlay,
    drawVornConvert, drawVornPDF, drawVornRead,  drawVornMixer,  drawVornMusic, drawVornVoice,
    drawVornWave,  drawVornCanvas, drawVornDesign, drawVornPhoto, drawVornGameStudio, drawVornTV,
};
// Checks the number of entries, not their order: two swapped functions would still compile.
static_assert(std::size(drawings) == VornAppIdentity::vornTV - VornAppIdentity::vornView + 1);

} // namespace

bool VornEmblemArtworkMedia::draw(VornAppIdentity identity, QPainter &painter, const VornEmblemTone &tone)
{
    // Must come before the subtraction, which would otherwise index outside the table.
    if (identity < VornAppIdentity::vornView || identity > VornAppIdentity::vornTV) {
        return false;
    }
    const Drawing drawing = drawings[identity - VornAppIdentity::vornView];
    // Case 31 gives index 3, the empty slot, and is reported as not drawn here.
    if (drawing == nullptr) {
        return false;
    }
    drawing(Canvas{painter, tone});
    return true;
}

} // namespace vorn
