/*
 * Draws one emblem for each identity from vornClean to vornShield. draw() checks that range, wraps
 * the painter and tone in a Canvas and calls the function that the drawings table holds at the
 * identity's distance from vornClean. Shapes are painted in call order and nothing is kept between
 * calls. In white glass a cutout works on what is already painted, so bodies come first, then
 * cutouts, then whatever must stay visible inside them. Paints are asked of the tone, which lets
 * one drawing serve white glass and flat tones alike.
 */
#include "VornKit/UI/Emblems/VornEmblemArtworkSystemNet.h"

#include "VornKit/UI/Emblems/VornEmblemCanvas.h"

namespace vorn {

namespace {

using namespace emblem;

// Mirrored about x = 50 (73 pairs with 27, 65.8 with 34.2); closing the path adds the left
// shoulder. The Tor, Wall, Backup and Shield drawings place their details by these coordinates, so
// a change here moves the edge under all four.
QPainterPath shieldOutline()
{
    QPainterPath shield;
    shield.moveTo(50, 22.5);
    shield.lineTo(73, 31.2);
    shield.cubicTo(73, 49.6, 65.8, 65.8, 50, 76.5);
    shield.cubicTo(34.2, 65.8, 27, 49.6, 27, 31.2);
    shield.closeSubpath();
    return shield;
}

void drawVornClean(const Canvas &c)
{
    c.stroke(5.5, arc(50, 50, 24, 45, 280), c.primary());
    c.stroke(5.5, arc(50, 50, 24, -50, 20), c.accent());
    c.fill(polygon({{50, 39}, {61, 50}, {50, 61}, {39, 50}}), c.primary());
    c.fill(polygon({{50, 45.2}, {54.8, 50}, {50, 54.8}, {45.2, 50}}), c.cutout(1));
}

void drawVornRAM(const Canvas &c)
{
    // The chip is centred on 50 both ways, so one value serves as x for the top and bottom pins
    // and as y for the side pins. The pins stop at 30 and 70, exactly where the body begins.
    for (const double x : {38, 50, 62}) {
        c.stroke(3.8, line(x, 22, x, 30), c.mid());
        c.stroke(3.8, line(x, 70, x, 78), c.mid());
        c.stroke(3.8, line(22, x, 30, x), c.mid());
        c.stroke(3.8, line(70, x, 78, x), c.mid());
    }
    c.fill(rect(30, 30, 40, 40, 8), c.primary());
    c.fill(rect(40.5, 40.5, 19, 19, 4.5), c.onPrimaryAccent());
}

void drawVornPulse(const Canvas &c)
{
    c.fill(circle(50, 50, 25.5), c.soft());
    c.stroke(4.2, circle(50, 50, 25.5), c.primary());
    c.stroke(4, polyline({{27, 52}, {37, 52}, {43, 36}, {51, 63}, {57, 45}, {62, 52}, {73, 52}}), c.primary());
    // Sits on the trace's third point, (43, 36), so the two must move together.
    c.fill(circle(43, 36, 3.2), c.accent());
}

void drawVornKill(const Canvas &c)
{
    c.fill(polygon({{39, 23}, {61, 23}, {77, 39}, {77, 61}, {61, 77}, {39, 77}, {23, 61}, {23, 39}}), c.primary());
    c.stroke(5.8, line(40, 40, 60, 60), c.cutout(1));
    c.stroke(5.8, line(60, 40, 40, 60), c.cutout(1));
}

void drawVornVolt(const Canvas &c)
{
    c.fill(rect(21, 33, 52, 34, 8), c.soft());
    c.stroke(3.8, rect(21, 33, 52, 34, 8), c.primary());
    // The outline's stroke reaches 73 + 1.9 = 74.9, so a terminal starting at 75 just meets it.
    c.fill(rect(75, 43, 4.8, 14, 2.4), c.primary());
    c.fill(polygon({{50, 36.5}, {39.5, 51.5}, {47.5, 51.5}, {44.5, 63.5}, {56.5, 48.5}, {48.5, 48.5}}),
           c.accentOrPrimary());
}

void drawVornDisplay(const Canvas &c)
{
    c.fill(rect(32, 23, 45, 31, 6.5), c.mid());
    // The gap is the front screen grown by 2 on every side (22 - 2 = 20, 46 + 4 = 50). It must
    // come after the back screen, which it clears, and before the front one, which it would
    // otherwise erase.
    c.glassGap(rect(20, 32, 50, 36, 8));
    c.fill(rect(22, 34, 46, 32, 7), c.primary());
    c.fill(circle(45, 50, 8.2), c.cutout(1));
    c.fill(circle(45, 50, 4.2), c.accent());
    c.fill(rect(36, 71, 18, 4.4, 2.2), c.primaryAlpha(0.8));
}

void drawVornInput(const Canvas &c)
{
    c.fill(rect(31, 23, 32, 52, 16), c.primary());
    c.fill(rect(44.5, 31, 5, 12, 2.5), c.onPrimaryAccent());
    c.stroke(2.2, line(31, 45, 63, 45), c.cutout(0.5));
    c.stroke(3.4, arc(64, 49, 9, -42, 42), c.accent());
    c.stroke(3.4, arc(64, 49, 15, -42, 42), c.mid());
}

void drawVornAgentBrowser(const Canvas &c)
{
    // Four tiles of 24.5 with a gap of 5 between them: 23 + 24.5 = 47.5, and the next starts at
    // 52.5. The last tile's centre is 52.5 + 12.25 = 64.75, where its dot goes.
    c.fill(rect(23, 23, 24.5, 24.5, 6.5), c.primary());
    c.fill(rect(28, 28, 14.5, 3.2, 1.6), c.cutout(0.55));
    c.fill(rect(52.5, 23, 24.5, 24.5, 6.5), c.primaryAlpha(0.36));
    c.fill(rect(23, 52.5, 24.5, 24.5, 6.5), c.primaryAlpha(0.36));
    c.fill(rect(52.5, 52.5, 24.5, 24.5, 6.5), c.accentAlpha(0.95));
    c.fill(circle(64.75, 64.75, 4), c.cutout(0.65));
}

void drawVornRemote(const Canvas &c)
{
    VornFlatDraw::displayFrame(c.painter, c.tone);
    c.stroke(3.4, line(34, 39.5, 61, 39.5), c.primary());
    c.stroke(3.4, polyline({{55.5, 34.2}, {61.5, 39.5}, {55.5, 44.8}}), c.primary());
    c.stroke(3.4, line(66, 50, 39, 50), c.accent());
    c.stroke(3.4, polyline({{44.5, 44.7}, {38.5, 50}, {44.5, 55.3}}), c.accent());
}

void drawVornLink(const Canvas &c)
{
    c.fill(rect(23, 26, 24, 48, 6.5), c.primary());
    c.fill(rect(31, 31, 8, 2.6, 1.3), c.cutout(0.75));
    c.stroke(3.6, arc(52, 50, 7.5, -45, 45), c.accent());
    c.stroke(3.6, arc(52, 50, 13.5, -45, 45), c.accent());
    c.fill(rect(70, 29, 8, 42, 4), c.mid());
}

void drawVornBeam(const Canvas &c)
{
    // The three arcs share the dot's centre and stop 4 degrees short of a quarter turn at both
    // ends.
    c.stroke(5, arc(28, 72, 44, -86, -4), c.mid());
    c.stroke(5.2, arc(28, 72, 30, -86, -4), c.primary());
    c.stroke(5.2, arc(28, 72, 16.5, -86, -4), c.accent());
    c.fill(circle(28, 72, 6.5), c.primary());
}

void drawVornNet(const Canvas &c)
{
    c.stroke(3.8, arc(50, 40, 13, -42, 42), c.accent());
    c.stroke(3.8, arc(50, 40, 22, -42, 42), c.mid());
    // 138 to 222 is 180 plus or minus 42, the mirror image of the waves on the other side.
    c.stroke(3.8, arc(50, 40, 13, 138, 222), c.accent());
    c.stroke(3.8, arc(50, 40, 22, 138, 222), c.mid());
    c.fill(circle(50, 40, 5.8), c.accentOrPrimary());
    c.stroke(5, line(50, 46, 50, 75), c.primary());
    c.stroke(5, line(37, 75, 63, 75), c.primary());
}

void drawVornDNS(const Canvas &c)
{
    VornFlatDraw::splitShield(c.painter, c.tone);
    c.stroke(3.4, line(38, 49, 62, 49), c.cutout(1));
    c.fill(circle(38, 49, 4.5), c.cutout(1));
    c.fill(circle(62, 49, 4.5), c.cutout(1));
    // Cut wider than the accent dot drawn next, which leaves a clear ring of 7.4 - 4.8 = 2.6
    // around it. In the other order the cut would take the dot away.
    c.fill(circle(50, 49, 7.4), c.cutout(1));
    c.fill(circle(50, 49, 4.8), c.accent());
}

void drawVornProxy(const Canvas &c)
{
    c.fill(circle(47, 48, 22.5), c.soft());
    c.stroke(3.8, circle(47, 48, 22.5), c.primary());
    c.stroke(2.8, line(25, 48, 69, 48), c.primary());
    c.stroke(2.8, VornFlatDraw::ellipse(47, 48, 11, 22.5), c.primary());
    // The diamond's corners lie 13.5 from its centre against 11.5 for the accent one, which makes
    // a rim of about 1.4 measured square to the sides.
    c.glassGap(polygon({{66, 51.5}, {79.5, 65}, {66, 78.5}, {52.5, 65}}));
    c.fill(polygon({{66, 53.5}, {77.5, 65}, {66, 76.5}, {54.5, 65}}), c.accent());
    c.fill(circle(66, 65, 3.8), c.cutout(1));
}

void drawVornTor(const Canvas &c)
{
    c.fill(shieldOutline(), c.primary());
    c.stroke(3, circle(50, 48, 14.5), c.cutout(0.7));
    c.stroke(3, circle(50, 48, 8.5), c.cutout(0.9));
    c.fill(circle(50, 48, 3.8), c.onPrimaryAccent());
}

void drawVornDownloader(const Canvas &c)
{
    c.stroke(4.4, polyline({{41, 27}, {50, 35}, {59, 27}}), c.accent());
    c.stroke(5.5, line(50, 34, 50, 59), c.primary());
    c.stroke(5.5, polyline({{37, 49}, {50, 61.5}, {63, 49}}), c.primary());
    c.fill(rect(25, 69, 50, 6.2, 3.1), c.mid());
}

void drawVornTorrent(const Canvas &c)
{
    c.fill(circle(50, 50, 26), c.soft());
    c.stroke(4, circle(50, 50, 26), c.primary());
    c.stroke(4.4, line(41, 35, 41, 61), c.primary());
    c.stroke(4.4, polyline({{34.5, 55}, {41, 62}, {47.5, 55}}), c.primary());
    // The second arrow is the first turned half round (50, 50): (41, 35) becomes (59, 65). Change
    // both together to keep the balance.
    c.stroke(4.4, line(59, 65, 59, 39), c.accent());
    c.stroke(4.4, polyline({{52.5, 45}, {59, 38}, {65.5, 45}}), c.accent());
}

void drawVornMan(const Canvas &c)
{
    c.fill(polygon({{22, 46}, {76, 24}, {47, 53}}), c.primary());
    c.fill(polygon({{47, 53}, {76, 24}, {56, 76}}), c.mid());
    // The crease follows the edge both halves share but ends 2 units short of the tip at (76, 24),
    // so the point stays whole.
    c.stroke(2.2, line(47, 53, 74, 26), c.cutout(1));
    c.fill(rect(24, 63, 15, 4.4, 2.2), c.accent());
    c.fill(rect(24, 71, 10, 4.4, 2.2), c.accent());
}

void drawVornTerm(const Canvas &c)
{
    c.fill(rect(21, 25, 58, 50, 11), c.soft());
    c.stroke(1.6, rect(21, 25, 58, 50, 11), c.strokePaint());
    // The sixth point, (39.5, 50), is the inner notch that turns the outline into a chevron.
    c.fill(polygon({{30, 40.5}, {34.4, 36.2}, {48.2, 50}, {34.4, 63.8}, {30, 59.5}, {39.5, 50}}), c.primary());
    c.fill(rect(50.5, 56.5, 18.5, 5.8, 2.9), c.accent());
}

void drawVornDB(const Canvas &c)
{
    c.fill(rect(25, 24, 50, 14, 7), c.primary());
    c.fill(rect(25, 43, 50, 14, 7), c.mid());
    c.fill(rect(25, 62, 50, 14, 7), c.primary());
    c.fill(circle(35, 31, 3), c.cutout(1));
    c.fill(circle(35, 50, 3), c.cutout(1));
    c.fill(rect(32, 67, 14, 4, 2), c.onPrimaryAccent());
}

void drawVornServe(const Canvas &c)
{
    c.stroke(3.6, arc(50, 35, 12, -135, -45), c.accent());
    c.stroke(3.2, arc(50, 35, 19, -135, -45), c.mid());
    c.fill(rect(22, 38, 56, 16.5, 6), c.primary());
    c.fill(rect(22, 58.5, 56, 16.5, 6), c.mid());
    // Each light is centred in its 16.5-high unit: 38 + 8.25 = 46.25 here and 58.5 + 8.25 = 66.75
    // below.
    c.fill(circle(32, 46.25, 3.2), c.onPrimaryAccent());
    c.fill(rect(42, 44.5, 26, 3.4, 1.7), c.cutout(0.75));
    c.fill(circle(32, 66.75, 3.2), c.cutout(1));
    c.fill(rect(42, 65, 20, 3.4, 1.7), c.cutout(0.65));
}

void drawVornPass(const Canvas &c)
{
    VornFlatDraw::splitShield(c.painter, c.tone);
    c.fill(circle(50, 45, 7.2), c.cutout(1));
    // Starts at 49, above the round cut's lower edge at 52.2, so the two join into one keyhole
    // without a seam.
    c.fill(polygon({{46.5, 49}, {53.5, 49}, {55, 61}, {45, 61}}), c.cutout(1));
    c.fill(circle(50, 45, 3.4), c.accent());
}

void drawVornContainer(const Canvas &c)
{
    c.fill(polygon({{50, 22.5}, {72.5, 35}, {50, 47}, {27.5, 35}}), c.primary());
    // The side faces end at x = 48 and x = 52, leaving a gap of 4 between them. In white glass the
    // faces differ only by opacity: the primary's own on top, 0.65 here and 0.38 on the right. A
    // flat tone gives the right face the accent instead.
    c.fill(polygon({{25.5, 38}, {48, 50.3}, {48, 75.5}, {25.5, 62.6}}), c.primaryAlpha(c.tone.isWhiteGlass() ? 0.65 : 0.72));
    c.fill(polygon({{74.5, 38}, {52, 50.3}, {52, 75.5}, {74.5, 62.6}}),
           c.tone.pick(c.primaryAlpha(0.38), c.accentAlpha(0.92)));
    c.stroke(2.5, line(57, 54, 69, 47.4), c.cutout(0.65));
    c.stroke(2.5, line(57, 62.5, 69, 55.9), c.cutout(0.65));
}

void drawVornDisk(const Canvas &c)
{
    c.fill(rect(25, 22, 50, 56, 9), c.primary());
    c.fill(polygon({{50, 35}, {61, 47}, {39, 47}}), c.cutout(0.9));
    c.fill(rect(39, 51, 22, 4, 2), c.cutout(0.75));
    c.fill(rect(32, 64, 24, 4.5, 2.25), c.onPrimaryAccent());
    c.fill(circle(64, 66.25, 2.8), c.cutout(1));
}

void drawVornGit(const Canvas &c)
{
    c.stroke(5, line(36, 30, 36, 70), c.primary());
    QPainterPath branch;
    branch.moveTo(36, 66);
    // The control points lie straight above the start and straight below the end, so the curve
    // leaves and arrives vertically and meets both lines of the graph smoothly.
    branch.cubicTo(36, 48, 64, 58, 64, 40);
    c.stroke(5, branch, c.accent());
    // Only the first element names its type; the others are converted to it, so their numbers and
    // paints must fit that tuple. The dots come after the lines to cover their ends.
    for (const auto &[x, y, paint] : {std::tuple{36.0, 29.0, c.primary()}, {36.0, 71.0, c.primary()}, {64.0, 38.0, c.accent()}}) {
        c.fill(circle(x, y, 7.5), paint);
        c.fill(circle(x, y, 3), c.cutout(1));
    }
}

void drawVornWall(const Canvas &c)
{
    c.fill(shieldOutline(), c.primary());
    c.stroke(2.6, line(28, 43, 72, 43), c.cutout(1));
    c.stroke(2.6, line(31, 55, 69, 55), c.cutout(1));
    c.stroke(2.6, line(50, 30, 50, 43), c.cutout(1));
    c.stroke(2.6, line(41, 43, 41, 55), c.cutout(1));
    c.stroke(2.6, line(59, 43, 59, 55), c.cutout(1));
    // Fills the brick between the joints at 41 and 59, 0.7 clear of their 2.6-wide strokes.
    // accentOrCut keeps the cut at exactly 0.5 in white glass, where cutout(0.5) would give 0.575.
    c.fill(rect(43, 45, 14, 8, 2), c.accentOrCut(0.5));
}

void drawVornVM(const Canvas &c)
{
    c.fill(rect(27, 55, 46, 20, 6.5), c.mid());
    c.glassGap(rect(20, 23, 60, 40, 9));
    c.fill(rect(22, 25, 56, 36, 8), c.primary());
    c.fill(rect(41, 34, 18, 18, 4.5), c.cutout(1));
    c.fill(rect(45.5, 38.5, 9, 9, 2.2), c.accent());
}

void drawVornPhone(const Canvas &c)
{
    c.fill(rect(45, 28, 30, 48, 7), c.mid());
    // Same rule as a front screen over a back one: 2 units wider on every side, drawn between the
    // two phones.
    c.glassGap(rect(23, 22, 36, 56, 8.5));
    c.fill(rect(25, 24, 32, 52, 7.5), c.primary());
    c.fill(rect(35, 29.5, 12, 2.8, 1.4), c.cutout(0.75));
    c.fill(circle(41, 50, 8.2), c.cutout(1));
    c.fill(circle(41, 50, 4.4), c.accent());
}

void drawVornRescue(const Canvas &c)
{
    c.stroke(10.5, circle(50, 50, 21.5), c.primary());
    // Four bands of 24 degrees, centred a quarter turn apart. Their stroke is 0.5 wider than the
    // ring's, so they overlap it by 0.25 on both edges and leave no thin rim of the primary.
    for (const auto &[from, to] : {std::pair{-102.0, -78.0}, {78.0, 102.0}, {-12.0, 12.0}, {168.0, 192.0}}) {
        c.stroke(11, arc(50, 50, 21.5, from, to), c.accentOrCut(0.62));
    }
}

void drawVornSMART(const Canvas &c)
{
    c.fill(rect(23, 22, 54, 56, 10), c.primary());
    // In white glass 0.42 is raised to the tone's floor of 0.55; a flat tone uses 0.42 as it
    // stands.
    c.stroke(3, circle(50, 44.5, 14.5), c.cutout(0.42));
    c.stroke(3.5, polyline({{30, 45}, {39.5, 45}, {44.5, 34.5}, {51.5, 54.5}, {56.5, 41}, {60.5, 45}, {70, 45}}),
             c.cutout(1));
    c.fill(rect(31, 65.5, 25, 4.5, 2.25), c.onPrimaryAccent());
    c.fill(circle(65, 67.75, 3), c.cutout(1));
}

void drawVornVPN(const Canvas &c)
{
    VornFlatDraw::splitShield(c.painter, c.tone);
    c.fill(polygon({{50, 39.5}, {58, 48.5}, {50, 57.5}, {42, 48.5}}), c.onPrimaryAccent());
}

void drawVornBackup(const Canvas &c)
{
    c.fill(shieldOutline(), c.primary());
    c.stroke(3.4, arc(50, 49, 12.5, -50, 225), c.cutout(0.92));
    // Covers the arc's 225-degree end, near (41.2, 40.2) with angles running clockwise from the
    // right. A new radius or end angle means moving this triangle too.
    c.fill(polygon({{37, 43}, {44.5, 36.5}, {45, 44.5}}), c.cutout(0.92));
    c.stroke(3.4, polyline({{50, 41.5}, {50, 49.5}, {56.5, 53}}), c.cutout(1));
    c.fill(circle(50, 49.5, 2.8), c.accent());
}

void drawVornShield(const Canvas &c)
{
    c.fill(shieldOutline(), c.primary());
    c.stroke(2.8, arc(50, 48.5, 13.5, 0, 270), c.cutout(0.95));
    // Fills the quarter the ring leaves open, 270 to 360 degrees, held back 8 degrees at both ends
    // so that the two arcs stay apart.
    c.stroke(3.6, arc(50, 48.5, 13.5, -82, -8), c.onPrimaryAccent());
    // The four ticks straddle the ring by 3 on either side: its top is at 48.5 - 13.5 = 35, midway
    // between 32 and 38.
    c.stroke(2.5, line(50, 32, 50, 38), c.cutout(1));
    c.stroke(2.5, line(50, 59, 50, 65), c.cutout(1));
    c.stroke(2.5, line(33.5, 48.5, 39.5, 48.5), c.cutout(1));
    c.stroke(2.5, line(60.5, 48.5, 66.5, 48.5), c.cutout(1));
    c.stroke(3.2, line(50, 48.5, 58.2, 40.3), c.cutout(1));
    c.fill(circle(50, 48.5, 5.2), c.cutout(1));
    c.fill(circle(50, 48.5, 2.7), c.accentOrPrimary());
}

using Drawing = void (*)(const Canvas &);
// Indexed from vornClean.
constexpr Drawing drawings[] = {
    drawVornClean,   drawVornRAM,    drawVornPulse,  drawVornKill,       drawVornVolt,   drawVornDisplay,
    drawVornInput,   drawVornAgentBrowser, drawVornRemote, drawVornLink, drawVornBeam,   drawVornNet,
    drawVornDNS,     drawVornProxy,  drawVornTor,    drawVornDownloader, drawVornTorrent, drawVornMan,
    drawVornTerm,    drawVornDB,     drawVornServe,  drawVornPass,       drawVornContainer, drawVornDisk,
    drawVornGit,     drawVornWall,   drawVornVM,     drawVornPhone,      drawVornRescue, drawVornSMART,
    drawVornVPN,     drawVornBackup, drawVornShield,
};
// Catches a missing or extra entry but not two swapped ones: the table must follow the order of
// the identities.
static_assert(std::size(drawings) == VornAppIdentity::vornShield - VornAppIdentity::vornClean + 1);

} // namespace

bool VornEmblemArtworkSystemNet::draw(VornAppIdentity identity, QPainter &painter, const VornEmblemTone &tone)
{
    if (identity < VornAppIdentity::vornClean || identity > VornAppIdentity::vornShield) {
        return false;
    }
    // The check above keeps the index within 0...32, the table's 33 entries.
    drawings[identity - VornAppIdentity::vornClean](Canvas{painter, tone});
    return true;
}

} // namespace vorn
