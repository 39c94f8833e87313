/*
 * Draws emblems as layers of simple shapes, back to front, in a space centred on (50, 50). draw()
 * uses the identity directly as an index into a table of functions and wraps painter and tone in
 * the Canvas they share. Where one shape sits on another, a slightly larger outline often goes in
 * between through glassGap() or a cutout; it has to follow the layer below and precede the shape
 * on top.
 */
#include "VornKit/UI/Emblems/VornEmblemArtworkProductivity.h"

#include "VornKit/UI/Emblems/VornEmblemCanvas.h"

#include <cmath>
#include <numbers>

namespace vorn {

namespace {

using namespace emblem;

void drawVornDesk(const Canvas &c)
{
    // Wide and narrow tiles swap sides between the rows: 32 + 4 + 18 above and 18 + 4 + 32 below,
    // so both rows span 23 to 77.
    c.fill(rect(23, 23, 32, 24.5, 6), c.primary());
    c.fill(rect(28, 28.5, 15, 3.2, 1.6), c.cutout(0.65));
    c.fill(rect(59, 23, 18, 24.5, 6), c.accent());
    c.fill(rect(23, 52.5, 18, 24.5, 6), c.mid());
    c.fill(rect(45, 52.5, 32, 24.5, 6), c.mid());
    c.fill(rect(50, 58, 18, 3.2, 1.6), c.cutout(0.65));
}

void drawClipWeave(const Canvas &c)
{
    c.fill(rect(23, 22, 36, 42, 7), c.mid());
    c.fill(rect(41, 36, 36, 42, 7), c.primary());
    c.fill(rect(48, 46, 22, 3.8, 1.9), c.cutout(0.75));
    c.fill(rect(48, 54.5, 16, 3.8, 1.9), c.cutout(0.6));
    c.fill(rect(61, 21, 16, 16, 5), c.accent());
    c.stroke(2.6, line(65.5, 29, 72.5, 29), c.cutout(1));
    // The arrowhead's middle point is the shaft's end, (72.5, 29); move both to keep them joined.
    c.stroke(2.6, polyline({{69.5, 26}, {72.5, 29}, {69.5, 32}}), c.cutout(1));
}

void drawMetastrip(const Canvas &c)
{
    c.fill(circle(50, 50, 25), c.soft());
    c.stroke(4.5, circle(50, 50, 25), c.primary());
    c.fill(circle(50, 50, 12.5), c.mid());
    c.fill(circle(50, 50, 5.5), c.primary());
    // A wider stroke along the same line goes first: 8.6 against 4.4 leaves a margin of 2.1 on
    // each side, separating the slash from the rings.
    c.stroke(8.6, line(27, 73, 73, 27), c.cutout(1));
    c.stroke(4.4, line(27, 73, 73, 27), c.accentOrPrimary());
}

void drawSurfacer(const Canvas &c)
{
    // The three layers widen from 40 to 48 to 56 about x = 50, and each starts 5 units above the
    // end of the one behind it.
    c.fill(rect(30, 24, 40, 14, 5), c.primaryAlpha(0.28));
    c.fill(rect(26, 33, 48, 16, 6), c.mid());
    c.fill(rect(22, 44, 56, 32, 8), c.primary());
    c.fill(rect(38, 55, 24, 5.5, 2.75), c.onPrimaryAccent());
}

void drawNamesmith(const Canvas &c)
{
    c.fill(rect(22, 25, 56, 20, 7), c.soft());
    c.stroke(3, rect(22, 25, 56, 20, 7), c.primary());
    c.fill(rect(30, 33, 18, 4.2, 2.1), c.primary());
    c.fill(rect(52, 29.5, 3.4, 11, 1.7), c.accent());
    c.fill(rect(22, 52, 56, 9.5, 4.5), c.primary());
    // This bar, the gap of 4 and the accent block add up to 56, the width of the row above.
    c.fill(rect(22, 66, 42, 9.5, 4.5), c.mid());
    c.fill(rect(68, 66, 10, 9.5, 4.5), c.accent());
}

void drawParkbay(const Canvas &c)
{
    c.fill(rect(34, 22, 32, 28, 6), c.mid());
    c.stroke(4.2, line(50, 31, 50, 52), c.accentOrPrimary());
    c.stroke(4.2, polyline({{42, 45}, {50, 53.5}, {58, 45}}), c.accentOrPrimary());
    // The path is left open, so the tray has no top edge. Its corners mirror each other about x =
    // 50: 23 pairs with 77 and 31 with 69.
    QPainterPath tray;
    tray.moveTo(23, 54);
    tray.lineTo(23, 68);
    tray.cubicTo(23, 72.5, 26.5, 76, 31, 76);
    tray.lineTo(69, 76);
    tray.cubicTo(73.5, 76, 77, 72.5, 77, 68);
    tray.lineTo(77, 54);
    c.stroke(5.5, tray, c.primary());
}

void drawVornLaunch(const Canvas &c)
{
    // Only the first pair is spelled out; it fixes the element type for the braces after it.
    for (const auto &[x, y] : {std::pair{25, 25}, {58, 25}, {25, 58}, {58, 58}}) {
        c.stroke(4.6, rect(x, y, 17, 17, 6.5), c.primary());
    }
    // The square's corners at 42 and 58 are the inner corners of the four frames, and it is
    // painted over them.
    c.fill(rect(42, 42, 16, 16, 3.5), c.accentOrMid());
    c.stroke(4.6, rect(42, 42, 16, 16, 3.5), c.primary());
}

void drawVornClip(const Canvas &c)
{
    c.fill(rect(26, 27, 48, 51, 8), c.primary());
    // The outline is 2 units wider on each side than the clip that follows, and it comes after the
    // body.
    c.glassGap(rect(35, 20, 30, 13.5, 6.5));
    c.fill(rect(37, 21, 26, 11, 5.5), c.accent());
    c.fill(rect(44, 25, 12, 3, 1.5), c.cutout(0.85));
    c.fill(rect(35, 43, 30, 4.2, 2.1), c.cutout(0.7));
    c.fill(rect(35, 53, 24, 4.2, 2.1), c.cutout(0.55));
    c.fill(rect(35, 63, 18, 4.2, 2.1), c.cutout(0.55));
}

void drawVornPad(const Canvas &c)
{
    c.fill(rect(25, 22, 50, 56, 8.5), c.primary());
    c.fill(rect(33, 33, 26, 4.2, 2.1), c.cutout(0.75));
    c.fill(rect(33, 42, 19, 4.2, 2.1), c.cutout(0.55));
    c.fill(rect(33, 55.5, 11, 3.4, 1.7), c.cutout(0.9));
    c.fill(rect(33, 62, 11, 3.4, 1.7), c.cutout(0.9));
    c.fill(rect(49, 54.5, 18, 12, 4.5), c.onPrimaryAccent());
}

void drawVornNotePlus(const Canvas &c)
{
    c.fill(rect(25, 22, 46, 54, 8), c.primary());
    c.fill(rect(33, 34, 28, 4.2, 2.1), c.cutout(0.72));
    c.fill(rect(33, 44, 22, 4.2, 2.1), c.cutout(0.56));
    c.fill(rect(33, 54, 15, 4.2, 2.1), c.cutout(0.56));
    // Two units larger on every side than the badge: 52 against 54, and 28 against 24.
    c.glassGap(rect(52, 52, 28, 28, 8.5));
    c.fill(rect(54, 54, 24, 24, 7), c.accent());
    // The two strokes cross at (66, 66), the badge's centre, and reach 5.5 units each way.
    c.stroke(3.4, line(66, 60.5, 66, 71.5), c.cutout(1));
    c.stroke(3.4, line(60.5, 66, 71.5, 66), c.cutout(1));
}

void drawVornFind(const Canvas &c)
{
    // Starts about 19.8 units from the ring's centre, just inside its radius of 20, so the ring
    // painted later covers the joint.
    c.stroke(7.5, line(59, 59, 75, 75), c.primary());
    c.fill(circle(45, 45, 20), c.soft());
    c.stroke(5.5, circle(45, 45, 20), c.primary());
    // With y pointing down, 210 to 270 degrees runs from the upper left to the top.
    c.stroke(3.6, arc(45, 45, 11.5, 210, 270), c.accent());
}

void drawVornFlow(const Canvas &c)
{
    QPainterPath upper;
    upper.moveTo(38, 50);
    upper.cubicTo(50, 50, 49, 34, 61, 34);
    c.stroke(4, upper, c.mid());
    QPainterPath lower;
    lower.moveTo(38, 50);
    lower.cubicTo(50, 50, 49, 66, 61, 66);
    c.stroke(4, lower, c.mid());
    // The curves start and end inside the boxes, so the boxes are painted after them to cover the
    // ends.
    c.fill(rect(22, 40, 20, 20, 6), c.primary());
    c.fill(rect(58, 24, 20, 20, 6), c.accent());
    c.fill(rect(58, 56, 20, 20, 6), c.primary());
}

void drawVornStage(const Canvas &c)
{
    // The two right-hand tiles plus their gap equal the left one's height: 24 + 4 + 24 = 52.
    c.fill(rect(22, 24, 26, 52, 6.5), c.primary());
    c.fill(rect(52, 24, 26, 24, 6.5), c.accent());
    c.fill(rect(52, 52, 26, 24, 6.5), c.mid());
}

void drawVornTab(const Canvas &c)
{
    // Each sheet sits 4 units further left and 10 lower than the one behind it.
    c.fill(rect(31, 24, 46, 28, 7), c.primaryAlpha(0.26));
    c.fill(rect(27, 34, 46, 28, 7), c.mid());
    c.fill(rect(23, 44, 46, 31, 7.5), c.primary());
    c.fill(rect(29.5, 50.5, 18, 4.4, 2.2), c.onPrimaryAccent());
    c.fill(rect(29.5, 60, 32, 3.6, 1.8), c.cutout(0.7));
}

void drawVornPop(const Canvas &c)
{
    c.fill(rect(22, 28, 56, 22, 11), c.primary());
    c.fill(circle(36, 39, 3.4), c.cutout(1));
    c.fill(circle(50, 39, 3.4), c.onPrimaryAccent());
    c.fill(circle(64, 39, 3.4), c.cutout(1));
    // The tail starts at y = 49, one unit above the bubble's lower edge, so no seam shows between
    // them.
    c.fill(polygon({{45, 49}, {55, 49}, {50, 56}}), c.primary());
    c.fill(rect(26, 61, 48, 6.5, 3.25), c.mid());
    c.fill(rect(36, 71, 28, 4.5, 2.25), c.accent());
}

void drawVornNotch(const Canvas &c)
{
    c.fill(rect(21, 26, 58, 44, 8.5), c.soft());
    c.stroke(3.2, rect(21, 26, 58, 44, 8.5), c.primary());
    // Shares the frame's top edge at y = 26 and is painted after the outline, so it covers that
    // stretch of it.
    c.fill(rect(34, 26, 32, 12.5, 5.5), c.primary());
    c.fill(circle(43, 32.5, 2.6), c.onPrimaryAccent());
    c.fill(rect(49, 30.8, 10.5, 3.4, 1.7), c.cutout(0.85));
    c.fill(rect(35, 74, 30, 4.2, 2.1), c.mid());
}

void drawVornFocus(const Canvas &c)
{
    c.fill(rect(43, 21, 14, 5.5, 2.75), c.primary());
    c.fill(circle(50, 53, 23), c.soft());
    c.stroke(4.8, circle(50, 53, 23), c.mid());
    // Runs clockwise from the top through 125 degrees, and is wider than the ring beneath, 5.2
    // against 4.8, so no edge of the ring shows beside it.
    c.stroke(5.2, arc(50, 53, 23, -90, 35), c.accentOrPrimary());
    c.stroke(3.8, line(50, 53, 50, 39), c.primary());
    c.stroke(3.6, line(50, 53, 60, 58), c.primary());
    c.fill(circle(50, 53, 3.5), c.accent());
}

void drawVornTask(const Canvas &c)
{
    c.fill(rect(29, 21, 48, 52, 8), c.mid());
    c.glassGap(rect(21, 27, 50, 52, 9));
    c.fill(rect(22, 28, 48, 50, 8), c.primary());
    // Each dot shares its centre height with its bar: 40 is 38 plus half of 4. The rows are 13
    // apart.
    c.fill(circle(32, 40, 3.4), c.onPrimaryAccent());
    c.fill(rect(39, 38, 23, 4, 2), c.cutout(0.88));
    c.fill(circle(32, 53, 3.4), c.cutout(0.75));
    c.fill(rect(39, 51, 19, 4, 2), c.cutout(0.72));
    c.fill(circle(32, 66, 3.4), c.cutout(0.55));
    // Ends at x = 52, short of the badge's outline, whose left edge is at 69 - 14.5 = 54.5.
    c.fill(rect(39, 64, 13, 4, 2), c.cutout(0.55));
    c.glassGap(circle(69, 67, 14.5));
    c.fill(circle(69, 67, 12.2), c.accent());
    c.stroke(3.4, polyline({{63.5, 67.2}, {67.4, 71.2}, {75.2, 62.8}}), c.cutout(1));
}

void drawVornWake(const Canvas &c)
{
    c.stroke(3.6, line(40, 23, 40, 33), c.accent());
    c.stroke(3.6, line(50, 20, 50, 33), c.accent());
    c.stroke(3.6, line(60, 23, 60, 33), c.accent());
    // The loop begins at x = 63, inside the body that ends at 67, so the body must be painted
    // afterwards to cover its left side.
    c.stroke(4.2, rect(63, 44, 13, 16, 6), c.primary());
    c.fill(rect(25, 39, 42, 29, 9), c.primary());
    c.fill(rect(23, 72, 50, 5.2, 2.6), c.mid());
}

void drawVornTweak(const Canvas &c)
{
    c.fill(rect(23, 27, 54, 20, 10), c.primary());
    // Each knob sits at the centre of its track's rounded end: 77 - 10 = 67 here, and 23 + 10 = 33
    // for the other.
    c.fill(circle(67, 37, 7.2), c.cutout(1));
    c.fill(circle(67, 37, 3.2), c.accent());
    c.fill(rect(23, 53, 54, 20, 10), c.primaryAlpha(0.32));
    c.fill(circle(33, 63, 7.2), c.cutout(1));
}

void drawVornTools(const Canvas &c)
{
    c.stroke(6.5, line(29, 29, 71, 71), c.accent());
    c.fill(circle(29, 29, 5.5), c.accent());
    // Breaks the first diagonal where the second crosses it, with a margin of 1.6 beside the
    // 7.8-wide stroke painted next.
    c.stroke(11, line(43, 57, 57, 43), c.cutout(1));
    c.stroke(7.8, line(29, 71, 66, 34), c.primary());
    c.fill(circle(67, 33, 10.5), c.primary());
    c.painter.save();
    c.painter.translate(67, 33);
    c.painter.rotate(-45);
    // In the turned axes this reaches 14 units from the centre, past the disc's radius of 10.5, so
    // the notch opens to the upper right.
    c.fill(rect(2, -4.2, 12, 8.4, 2), c.cutout(1));
    c.painter.restore();
}

void drawVornUpdate(const Canvas &c)
{
    // Leaves 76 degrees open at the top; the triangle sits on the end at -42 degrees.
    c.stroke(5.2, arc(50, 50, 24, -42, 242), c.primary());
    c.fill(polygon({{72.5, 25.5}, {73.5, 38.5}, {60.8, 35.2}}), c.primary());
    c.stroke(5, line(50, 62, 50, 39), c.accent());
    c.stroke(5, polyline({{41, 47}, {50, 37.5}, {59, 47}}), c.accent());
}

void drawVornZip(const Canvas &c)
{
    c.fill(rect(23, 24, 54, 15, 5), c.primary());
    c.fill(rect(23, 42.5, 54, 15, 5), c.mid());
    c.fill(rect(23, 61, 54, 15, 5), c.primary());
    // Cuts across all three strips at once, so it must come after the last of them.
    c.glassGap(rect(40.5, 21, 19, 58, 5));
    c.fill(rect(43, 22, 14, 56, 4), c.accent());
    c.fill(rect(46.5, 44.5, 7, 11, 2.5), c.cutout(1));
}

void drawVornMind(const Canvas &c)
{
    constexpr double angles[] = {-90, -30, 30, 90, 150, 210};
    QPointF nodes[6];
    for (int k = 0; k < 6; ++k) {
        const double radians = angles[k] * std::numbers::pi / 180;
        // Places six points at radius 23.5, 60 degrees apart: k = 0, at -90 degrees, is the top
        // one, (50, 26.5).
        nodes[k] = {50 + 23.5 * std::cos(radians), 50 + 23.5 * std::sin(radians)};
    }
    for (const auto &node : nodes) {
        // Spokes run from centre to centre and come first; the nodes and the hub then cover their
        // ends.
        c.stroke(3, line(50, 50, node.x(), node.y()), c.mid());
    }
    for (int k = 0; k < 6; ++k) {
        c.fill(circle(nodes[k].x(), nodes[k].y(), 5.5), k % 2 == 0 ? c.primary() : c.accent());
    }
    c.fill(circle(50, 50, 9.5), c.primary());
    c.fill(circle(50, 50, 3.8), c.cutout(1));
}

void drawVornMail(const Canvas &c)
{
    c.fill(rect(30, 24, 40, 20, 5), c.accentOrMid());
    // Separates the sheet behind from the envelope, starting 2 units above the envelope's top
    // edge.
    c.glassGap(rect(21, 32, 58, 42, 8.5));
    c.fill(rect(22, 34, 56, 40, 8), c.primary());
    c.stroke(3.6, polyline({{26, 39}, {50, 56}, {74, 39}}), c.cutout(1));
}

void drawVornSheet(const Canvas &c)
{
    // The header spans both columns: 26 + 4 + 26 = 56, with the same 4 units between the rows.
    c.fill(rect(22, 24, 56, 13, 5), c.primary());
    c.fill(rect(22, 41, 26, 15, 4.5), c.mid());
    c.fill(rect(52, 41, 26, 15, 4.5), c.accent());
    c.fill(rect(22, 60, 26, 15, 4.5), c.primaryAlpha(0.28));
    c.fill(rect(52, 60, 26, 15, 4.5), c.mid());
}

void drawVornFinder(const Canvas &c)
{
    c.fill(rect(22, 25, 24, 16, 5), c.mid());
    c.fill(rect(22, 31, 56, 14, 6), c.mid());
    // Both panels start at y = 37, over the lower parts of the two shapes before them; 26.5 + 3 +
    // 26.5 fills the same width of 56.
    c.fill(rect(22, 37, 26.5, 38, 6.5), c.primary());
    c.fill(rect(51.5, 37, 26.5, 38, 6.5), c.primaryAlpha(0.75));
    c.fill(rect(56.5, 46, 16.5, 4.2, 2.1), c.onPrimaryAccent());
    c.fill(rect(56.5, 54.5, 12, 3.8, 1.9), c.cutout(0.7));
}

void drawVornOmni(const Canvas &c)
{
    // The rear bubble and its tail have to be complete before the gap is made, since the front
    // bubble overlaps them.
    c.fill(rect(38, 21, 40, 30, 11), c.mid());
    c.fill(polygon({{66, 48}, {76, 56}, {74, 43}}), c.mid());
    c.glassGap(rect(19, 34, 48, 35, 12));
    c.fill(rect(21, 36, 44, 32, 11), c.primary());
    c.fill(polygon({{28, 65}, {21, 77}, {39, 67}}), c.primary());
    c.fill(circle(33, 52, 3.4), c.cutout(0.88));
    c.fill(circle(43, 52, 3.4), c.onPrimaryAccent());
    c.fill(circle(53, 52, 3.4), c.cutout(0.88));
    // Uses a radius 2.2 larger than the dot's, and comes after both bubbles.
    c.glassGap(circle(74, 25, 9.2));
    c.fill(circle(74, 25, 7), c.accent());
}

using Drawing = void (*)(const Canvas &);
constexpr Drawing drawings[] = {
    drawVornDesk,  drawClipWeave, drawMetastrip, drawSurfacer,    drawNamesmith, drawParkbay,   drawVornLaunch,
    drawVornClip,  drawVornPad,   drawVornNotePlus, drawVornFind, drawVornFlow,  drawVornStage, drawVornTab,
    drawVornPop,   drawVornNotch, drawVornFocus, drawVornTask,    drawVornWake,  drawVornTweak, drawVornTools,
    drawVornUpdate, drawVornZip,  drawVornMind,  drawVornMail,    drawVornSheet, drawVornFinder, drawVornOmni,
};
// The table must have one entry for each case from 0 to vornOmni, in the order of the cases; only
// the count is checked here.
static_assert(std::size(drawings) == VornAppIdentity::vornOmni + 1);

} // namespace

bool VornEmblemArtworkProductivity::draw(VornAppIdentity identity, QPainter &painter, const VornEmblemTone &tone)
{
    const auto index = static_cast<std::size_t>(identity);
    // The index is unsigned, so this one test covers both ends of the range.
    if (index >= std::size(drawings)) {
        return false;
    }
    // Called without a null test, so each slot must hold a function.
    drawings[index](Canvas{painter, tone});
    return true;
}

} // namespace vorn
