/*
 * Tests emblem drawing from its geometry up to the shared image cache. The lower tests check the
 * mapping of drawing units to pixels, the paints a tone hands out and how cut-outs erase, by
 * reading single pixels back. The upper ones go through the renderer's requests, in points and
 * scale, and check how those are rounded, cached, bounded in bytes, encoded as PNG and answered on
 * several threads. Expected alphas are paint opacities times 255, so changing a tone or an
 * emblem's layout changes the numbers here.
 */
#include "VornKit/UI/Emblems/VornEmblemRenderer.h"
#include "VornKit/UI/Emblems/VornFlatDraw.h"
#include "support/gui/GuiTestApplication.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

using vorn::VornAppIdentity;
using vorn::VornEmblemRenderer;
using vorn::VornEmblemTone;
using vorn::VornFlatDraw;
using vorn::VornFlatPaint;

namespace {

// The pixel a drawing unit lands on in an n-pixel emblem, taken from the geometry alone.
QPoint pixelOf(double unitX, double unitY, int pixels)
{
    // Sixty units span 88 % of the image and unit 50 is its centre. At 200 pixels a unit is 2.933
    // pixels, so (60, 31) gives (129.33, 44.27) and lands on pixel (129, 44).
    const double scale = 0.88 * pixels / 60;
    return {static_cast<int>(std::floor(pixels / 2.0 + (unitX - 50) * scale)),
            static_cast<int>(std::floor(pixels / 2.0 + (unitY - 50) * scale))};
}

// Takes the width as the size for both axes, so the image has to be square.
int alphaAt(const QImage &image, double unitX, double unitY)
{
    return qAlpha(image.pixel(pixelOf(unitX, unitY, image.width())));
}

} // namespace

// Thirty units from the centre must be 88 pixels at size 200, to the right for a larger x and
// upwards for a smaller y, so a flipped axis would fail as well.
TEST(VornEmblemRenderer, TheDrawingSpacePutsSixtyUnitsAcrossEightyEightPercent)
{
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    VornFlatDraw::applyDrawingSpace(painter, 200);
    EXPECT_EQ(painter.transform().map(QPointF(50, 50)), QPointF(100, 100));
    EXPECT_NEAR(painter.transform().map(QPointF(80, 50)).x() - 100, 0.44 * 200, 1e-9);
    EXPECT_NEAR(painter.transform().map(QPointF(50, 20)).y() - 100, -0.44 * 200, 1e-9);
}

// Each probe sits well inside a shape or a gap, away from smoothed edges. Opacities become alphas
// by 255: 0.98 gives 250, 0.46 gives 117, and a cut-out of 0.86 on a plate leaves 0.98 x 0.14,
// about 35.
TEST(VornEmblemRenderer, TheStudioEmblemIsThreePlatesWithTwoLightsAndABar)
{
    vorn::test::guiApplication();
    const QImage image = VornEmblemRenderer::drawnImage(VornAppIdentity::vornDB, 200, VornEmblemTone::whiteGlass());
    ASSERT_EQ(image.size(), QSize(200, 200));
    EXPECT_EQ(alphaAt(image, 35, 31), 0);             // the upper light is a clear hole
    EXPECT_EQ(alphaAt(image, 35, 50), 0);             // so is the middle one
    EXPECT_EQ(alphaAt(image, 60, 31), 250);           // upper plate, 0.98
    EXPECT_NEAR(alphaAt(image, 60, 50), 117, 1);      // middle plate, 0.46
    EXPECT_EQ(alphaAt(image, 60, 69), 250);           // lowest plate
    EXPECT_NEAR(alphaAt(image, 39, 69), 35, 1);       // the bar leaves 0.98 x 0.14
    EXPECT_EQ(alphaAt(image, 50, 40.5), 0);           // between the plates
    EXPECT_EQ(alphaAt(image, 22, 50), 0);             // beside them
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
}

TEST(VornEmblemRenderer, TonesGiveTheirPaints)
{
    const auto &glass = VornEmblemTone::whiteGlass();
    const auto flat = VornEmblemTone::flatLight(QColor(30, 60, 140), QColor(240, 120, 40));
    struct Case {
        double asked, glassCut;
    };
    // Glass deepens a cut-out by 1.15 and keeps it between 0.55 and 1: 0.54 becomes 0.621, 0.42
    // would be 0.483 and is raised to 0.55, 0.9 would be 1.035 and is capped at 1.
    for (const auto &[asked, glassCut] : {Case{0.3, 0.55}, Case{0.54, 0.621}, Case{0.9, 1}, Case{0.42, 0.55},
                                          Case{0.5, 0.575}, Case{0, 0.55}, Case{1.2, 1}}) {
        EXPECT_EQ(glass.cutout(asked).kind, VornFlatPaint::Kind::cutout) << asked;
        EXPECT_NEAR(glass.cutout(asked).alpha, glassCut, 1e-9) << asked;
        // A flat tone erases nothing: it answers with a pale colour whose opacity is the asked
        // value, limited to 0 to 1 but not deepened.
        const auto painted = flat.cutout(asked);
        EXPECT_EQ(painted.kind, VornFlatPaint::Kind::color) << asked;
        // The tolerance is wider than for glass because QColor keeps its alpha in 16 bits, not as
        // a double.
        EXPECT_NEAR(painted.color.alphaF(), std::clamp(asked, 0.0, 1.0), 1e-4) << asked;
        EXPECT_EQ(painted.color.rgb(), QColor(238, 241, 247).rgb()) << asked;
    }
    EXPECT_NEAR(glass.soft().alpha, 0.16, 1e-9);
    EXPECT_NEAR(flat.soft().alpha, 0.11, 1e-9);
    EXPECT_NEAR(glass.stroke().alpha, 0.42, 1e-9);
    EXPECT_NEAR(flat.stroke().alpha, 0.28, 1e-9);
    EXPECT_NEAR(glass.mid().alpha, 0.46, 1e-9);
    EXPECT_NEAR(flat.mid().alpha, 0.46, 1e-9);
    // On the primary plate glass shows its accent by cutting through, while a flat tone paints its
    // ordinary accent colour there.
    EXPECT_EQ(glass.onPrimaryAccent(), VornFlatPaint::cutout(0.86));
    EXPECT_EQ(flat.onPrimaryAccent(), flat.accent());
    EXPECT_EQ(flat.mid().color.rgb(), QColor(30, 60, 140).rgb());
    EXPECT_NEAR(glass.primary().color.alphaF(), 0.98, 1e-3);
    EXPECT_NEAR(glass.accent().color.alphaF(), 0.72, 1e-3);
}

TEST(VornEmblemRenderer, AShapeAfterACutOutPaintsNormally)
{
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const auto &glass = VornEmblemTone::whiteGlass();
    VornFlatDraw::fill(painter, VornFlatDraw::roundedRect(0, 0, 100, 100, 0), glass.primary());
    VornFlatDraw::fill(painter, VornFlatDraw::roundedRect(10, 10, 40, 40, 0), glass.cutout(1));
    // Erasing needs another composition mode, and the fill has to put the normal one back;
    // otherwise the next shape would erase too.
    EXPECT_EQ(painter.compositionMode(), QPainter::CompositionMode_SourceOver);
    VornFlatDraw::fill(painter, VornFlatDraw::roundedRect(30, 30, 40, 40, 0), glass.mid());
    painter.end();
    // The three probes lie in the hole alone, in the overlap of hole and last square, and in the
    // overlap of plate and last square. The last one reaches 0.46 + 0.98 x 0.54 = 0.989, an alpha
    // of about 252.
    EXPECT_EQ(qAlpha(image.pixel(20, 20)), 0);   // erased
    EXPECT_EQ(qAlpha(image.pixel(40, 40)), 117); // painted over the hole
    EXPECT_GT(qAlpha(image.pixel(60, 60)), 250); // painted over the plate
}

TEST(VornEmblemRenderer, DrawsEveryIdentity)
{
    vorn::test::guiApplication();
    for (const auto identity : VornAppIdentity::allCases()) {
        QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        VornFlatDraw::applyDrawingSpace(painter, 64);
        EXPECT_TRUE(VornEmblemRenderer::drawFlatEmblem(identity, painter, VornEmblemTone::whiteGlass()))
            << identity.rawValue();
        painter.end();
        // Guards against an emblem that reports success but draws next to nothing: more than 204
        // of the 4096 pixels must be over half opaque. A glass mid tone, at 117, does not count.
        int opaque = 0;
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                opaque += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
            }
        }
        EXPECT_GT(opaque, 64 * 64 / 20) << identity.rawValue();
    }
}

TEST(VornEmblemRenderer, CachesImagesByProgramPointsAndScale)
{
    vorn::test::guiApplication();
    const QImage first = VornEmblemRenderer::image(VornAppIdentity::vornDB, 22, 2, false);
    EXPECT_EQ(first.size(), QSize(44, 44));
    EXPECT_EQ(first.deviceIndependentSize(), QSizeF(22, 22));
    EXPECT_EQ(VornEmblemRenderer::cacheKey(VornAppIdentity::vornDB, 22, 2, false),
              QStringLiteral("vorndb_22pt_x2_glass"));
    // The key is built from the limited request, not the raw one: 5 points are raised to 10 and a
    // scale of 0.5 to 1, so requests that end up alike share an entry.
    EXPECT_EQ(VornEmblemRenderer::cacheKey(VornAppIdentity::vornDB, 5, 0.5, true),
              QStringLiteral("vorndb_10pt_x1_tpl"));
    // QImage::cacheKey() names the pixel buffer, so equal keys mean that the same image was handed
    // out, not that an equal one was drawn again.
    EXPECT_EQ(VornEmblemRenderer::image(VornAppIdentity::vornDB, 22, 2, false).cacheKey(), first.cacheKey());

    const QImage templated = VornEmblemRenderer::image(VornAppIdentity::vornDB, 22, 2, true);
    EXPECT_NE(templated.cacheKey(), first.cacheKey());
    EXPECT_TRUE(VornEmblemRenderer::isTemplate(templated));
    EXPECT_FALSE(VornEmblemRenderer::isTemplate(first));
    // A template differs in its mark and its cache entry, not in its pixels.
    EXPECT_EQ(templated.convertToFormat(QImage::Format_ARGB32), first.convertToFormat(QImage::Format_ARGB32));

    // One pixel count, two sizes on screen: each request gets the points it asked for.
    const QImage large = VornEmblemRenderer::image(VornAppIdentity::vornGit, 44, 1, false);
    // Both come to 44 pixels, so a cache keyed by pixel count alone would return the 44-point
    // image here and show it at twice the size.
    const QImage sharp = VornEmblemRenderer::image(VornAppIdentity::vornGit, 22, 2, false);
    EXPECT_NE(sharp.cacheKey(), large.cacheKey());
    EXPECT_EQ(large.deviceIndependentSize(), QSizeF(44, 44));
    EXPECT_EQ(sharp.deviceIndependentSize(), QSizeF(22, 22));
    EXPECT_EQ(sharp.size(), QSize(44, 44));
}

TEST(VornEmblemRenderer, TheCacheIsBoundByBytesNotByCount)
{
    vorn::test::guiApplication();
    // Six 2000-pixel emblems are about 92 MiB; the largest request, 64 MiB alone, is not kept.
    for (int points = 1000; points < 1006; ++points) {
        // A 2000-pixel image takes 2000 x 2000 x 4 bytes, about 15.3 MiB. The budget is checked
        // after each request, so going over it for a moment between two requests fails too.
        EXPECT_FALSE(VornEmblemRenderer::image(VornAppIdentity::vornDB, points, 2).isNull());
        EXPECT_LE(VornEmblemRenderer::cachedBytes(), VornEmblemRenderer::cacheBudgetBytes);
    }
    // An image too large to keep must still be returned to the caller.
    EXPECT_FALSE(VornEmblemRenderer::image(VornAppIdentity::vornDB, 2048, 2).isNull());
    EXPECT_LE(VornEmblemRenderer::cachedBytes(), VornEmblemRenderer::cacheBudgetBytes);

    // Small emblems are still shared.
    const QImage small = VornEmblemRenderer::image(VornAppIdentity::vornPad, 22, 2);
    EXPECT_EQ(VornEmblemRenderer::image(VornAppIdentity::vornPad, 22, 2).cacheKey(), small.cacheKey());
}

TEST(VornEmblemRenderer, RoundsAndClampsTheRequest)
{
    struct Case {
        double points, scale;
        int pixels;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // Points are raised to at least 10, the scale is held between 1 and 3, and the product is
    // rounded with halves going up (20.5 gives 21) and raised to at least 16. Not-a-number counts
    // as 10 points or as scale 3. Above 4096 pixels, or for infinite points, the answer is 0,
    // meaning no image.
    for (const auto &[points, scale, pixels] : {Case{22, 2, 44}, Case{5, 1, 16}, Case{10, 0.5, 16},
                                                 Case{20, 0.5, 20}, Case{20, 5, 60}, Case{10.2, 2, 20},
                                                 Case{10.25, 2, 21}, Case{nan, 2, 20}, Case{20, nan, 60},
                                                 Case{infinity, 2, 0}, Case{2048, 2, 4096}, Case{2048.5, 2, 0}}) {
        EXPECT_EQ(VornEmblemRenderer::pixelCount(points, scale), pixels) << points << " x " << scale;
    }
    vorn::test::guiApplication();
    const QImage small = VornEmblemRenderer::image(VornAppIdentity::vornPad, 5, 1);
    EXPECT_EQ(small.size(), QSize(16, 16));
    // The 16 pixels stand for the raised 10 points, a device pixel ratio of 1.6, so the pixel
    // minimum does not enlarge the emblem on screen.
    EXPECT_EQ(small.deviceIndependentSize(), QSizeF(10, 10));
    EXPECT_TRUE(VornEmblemRenderer::image(VornAppIdentity::vornPad, 3000, 2).isNull());
}

TEST(VornEmblemRenderer, MakesPngDataOfExactlyThePixelsAsked)
{
    vorn::test::guiApplication();
    // Eight lies below the 16-pixel minimum of the on-screen requests, which must not apply here.
    for (const int pixels : {8, 1024}) {
        const auto data = VornEmblemRenderer::pngData(VornAppIdentity::vornDB, pixels);
        // Stops the test before the empty result would be dereferenced.
        ASSERT_TRUE(data) << pixels;
        EXPECT_TRUE(data->startsWith("\x89PNG"));
        EXPECT_EQ(QImage::fromData(*data, "PNG").size(), QSize(pixels, pixels));
    }
    // Sizes that can't be made give no data instead of being brought into range.
    EXPECT_FALSE(VornEmblemRenderer::pngData(VornAppIdentity::vornDB, 5000));
    EXPECT_FALSE(VornEmblemRenderer::pngData(VornAppIdentity::vornDB, 0));
    EXPECT_FALSE(VornEmblemRenderer::pngData(VornAppIdentity::vornDB, -3));
}

TEST(VornEmblemRenderer, ThreadsAskingAtOnceGetEqualImages)
{
    vorn::test::guiApplication();
    // Sized before the threads start, so the references they hold stay valid; each thread writes
    // to its own element and needs no lock.
    std::vector<QImage> images(8);
    {
        // The inner block matters: leaving it destroys the jthreads, which joins them before the
        // images are read.
        std::vector<std::jthread> threads;
        for (auto &image : images) {
            threads.emplace_back([&image] {
                // The threads walk the identities in the same order, so they tend to ask for the
                // same uncached image at the same time.
                for (const auto identity : VornAppIdentity::allCases()) {
                    const QImage drawn = VornEmblemRenderer::image(identity, 17, 3);
                    if (identity == VornAppIdentity::vornShield) {
                        image = drawn;
                    }
                }
            });
        }
    }
    // Drawn directly at 17 x 3 = 51 pixels, so the images handed to the threads are measured
    // against a separate drawing.
    const QImage expected = VornEmblemRenderer::drawnImage(VornAppIdentity::vornShield, 51, VornEmblemTone::whiteGlass());
    for (const auto &image : images) {
        EXPECT_EQ(image.size(), QSize(51, 51));
        EXPECT_EQ(image.convertToFormat(QImage::Format_ARGB32), expected.convertToFormat(QImage::Format_ARGB32));
    }
}
