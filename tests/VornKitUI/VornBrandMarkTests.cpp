/*
 * Checks the emblem and brand mark widgets by painting them into images and comparing pixels with
 * bitmaps from the renderer, with other sizes or with fixed bounds. The tests first obtain the
 * application through guiApplication, since widgets need one. ProgramInfo is shared by the whole
 * process, so the test that changes it puts the old values back.
 */
#include "VornKit/Platform/ProgramInfo.h"
#include "VornKit/UI/Emblems/VornAppEmblem.h"
#include "VornKit/UI/Emblems/VornBrandMark.h"
#include "VornKit/UI/Emblems/VornEmblemRenderer.h"
#include "VornKit/UI/Emblems/VornEmblemTone.h"
#include "support/gui/GuiTestApplication.h"

#include <QPainter>

#include <gtest/gtest.h>

using vorn::VornAppIdentity;
using vorn::VornBrandMark;
using vorn::VornBrandMarkStyle;

namespace {

// Leaves out the window background, so that pixels the widget does not paint keep alpha 0. The
// result is always ARGB32, which lets whole images be compared with ==.
QImage drawn(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, {}, {}, QWidget::DrawChildren);
    return image.convertToFormat(QImage::Format_ARGB32);
}

// The largest single difference, not a sum, with alpha included. For example, (200, 30, 30)
// against (198, 30, 33) at equal alpha gives 3.
int maxChannelDifference(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                     std::abs(qAlpha(a) - qAlpha(b))});
}

// The mean of a 2 x 2 block, channel by channel.
QRgb blockMean(const QImage &image, int x, int y)
{
    // The division rounds down: a sum of 1019 gives 254. x + 1 and y + 1 must still lie inside the
    // image.
    int r = 0, g = 0, b = 0, a = 0;
    for (const QPoint p : {QPoint(x, y), QPoint(x + 1, y), QPoint(x, y + 1), QPoint(x + 1, y + 1)}) {
        const QRgb pixel = image.pixel(p);
        r += qRed(pixel);
        g += qGreen(pixel);
        b += qBlue(pixel);
        a += qAlpha(pixel);
    }
    return qRgba(r / 4, g / 4, b / 4, a / 4);
}

// A plain sum from 0 to 765 that ignores alpha, so it only serves to compare opaque pixels with
// each other.
int brightness(QRgb pixel)
{
    return qRed(pixel) + qGreen(pixel) + qBlue(pixel);
}

} // namespace

TEST(VornBrandMark, ShowsAProgramsEmblemFromABitmapOfItsScreensPixels)
{
    vorn::test::guiApplication();
    VornBrandMark mark(24, VornBrandMarkStyle::app(VornAppIdentity::vornDB));
    EXPECT_EQ(mark.size(), QSize(24, 24));
    EXPECT_EQ(mark.shownIdentity(), VornAppIdentity::vornDB);
    const double ratio = mark.devicePixelRatioF();
    EXPECT_EQ(mark.emblemImage().size(), QSize(24, 24) * ratio);
    // Equal cache keys mean the same image data, not just equal pixels: the mark has to use the
    // renderer's shared bitmap instead of a copy drawn for itself.
    EXPECT_EQ(mark.emblemImage().cacheKey(),
              vorn::VornEmblemRenderer::image(VornAppIdentity::vornDB, 24, ratio).cacheKey());
    const QImage image = drawn(mark);
    EXPECT_GT(qAlpha(image.pixel(17, 5)), 200); // upper plate
    EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0);

    VornBrandMark studio(56); // the studio's own emblem unless told otherwise
    EXPECT_EQ(studio.shownIdentity(), VornAppIdentity::vornDB);
    EXPECT_EQ(studio.emblemImage().size(), QSize(56, 56) * ratio);
}

// Painted where each point is 1, 2 or 3 pixels, an emblem is the bitmap drawn for exactly those pixels,
// never one of another size scaled to fit.
TEST(VornAppEmblem, PaintsTheBitmapOfThePixelRatioItIsPaintedAt)
{
    vorn::test::guiApplication();
    vorn::VornAppEmblem emblem(VornAppIdentity::vornDB, 40);
    VornBrandMark mark(40, VornBrandMarkStyle::app(VornAppIdentity::vornDB));
    for (const int ratio : {1, 2, 3}) {
        // 40 points at ratios 1, 2 and 3 need bitmaps of 40, 80 and 120 pixels.
        const QImage expected = vorn::VornEmblemRenderer::drawnImage(VornAppIdentity::vornDB, 40 * ratio,
                                                                     vorn::VornEmblemTone::whiteGlass())
                                    .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        for (QWidget *widget : {static_cast<QWidget *>(&emblem), static_cast<QWidget *>(&mark)}) {
            QImage painted(QSize(40, 40) * ratio, QImage::Format_ARGB32_Premultiplied);
            // With the ratio set, the widget still paints in 40 x 40 points while the target has
            // 40 * ratio pixels a side. This is how it learns which bitmap to use.
            painted.setDevicePixelRatio(ratio);
            painted.fill(Qt::transparent);
            widget->render(&painted, {}, {}, QWidget::DrawChildren);
            painted.setDevicePixelRatio(1);
            int worst = 0;
            for (int y = 0; y < painted.height(); ++y) {
                for (int x = 0; x < painted.width(); ++x) {
                    worst = std::max(worst, maxChannelDifference(painted.pixel(x, y), expected.pixel(x, y)));
                }
            }
            // One step per channel is left for rounding when the bitmap is blended onto the
            // transparent target. A scaled bitmap would be further off along its edges.
            EXPECT_LE(worst, 1) << widget->metaObject()->className() << " at " << ratio;
        }
    }
}

TEST(VornBrandMark, TheCurrentProgramWithoutAnIdentityShowsTheSuiteMark)
{
    vorn::test::guiApplication();
    // Kept so that the values can be put back at the end; later tests in this process would
    // otherwise run under the example program's name.
    const auto id = vorn::ProgramInfo::desktopFileId();
    const auto display = vorn::ProgramInfo::displayName();
    const auto name = vorn::ProgramInfo::name();
    vorn::ProgramInfo::setDesktopFileId("org.example.viewer");
    vorn::ProgramInfo::setDisplayName("Viewer");
    vorn::ProgramInfo::setName("viewer");

    VornBrandMark mark(32, VornBrandMarkStyle::currentApp());
    // No identity is known for this program, so there is no emblem bitmap either, and the widget
    // paints the suite mark itself.
    EXPECT_EQ(mark.shownIdentity(), std::nullopt);
    EXPECT_TRUE(mark.emblemImage().isNull());
    EXPECT_EQ(drawn(mark), VornBrandMark::suiteMarkImage(32).convertToFormat(QImage::Format_ARGB32));

    // Read anew each time it is drawn.
    vorn::ProgramInfo::setDesktopFileId("com.halvanon.vorndb");
    EXPECT_EQ(mark.shownIdentity(), VornAppIdentity::vornDB);

    vorn::ProgramInfo::setDesktopFileId(id);
    vorn::ProgramInfo::setDisplayName(display);
    vorn::ProgramInfo::setName(name);
}

TEST(VornBrandMark, TheSuiteMarkScalesWithItsSize)
{
    vorn::test::guiApplication();
    const QImage large = VornBrandMark::suiteMarkImage(64).convertToFormat(QImage::Format_ARGB32);
    const QImage small = VornBrandMark::suiteMarkImage(32).convertToFormat(QImage::Format_ARGB32);
    // Well inside each piece: top right, left, bottom right.
    for (const QPoint at : {QPoint(20, 10), QPoint(19, 13), QPoint(8, 18), QPoint(6, 21), QPoint(25, 25), QPoint(20, 26)}) {
        // One pixel of the 32 mark covers a 2 x 2 block of the 64 one: (20, 10) matches the block
        // starting at (40, 20). The points keep away from edges, where smoothing would differ
        // between the sizes.
        const QRgb fromLarge = blockMean(large, at.x() * 2, at.y() * 2);
        EXPECT_EQ(qAlpha(small.pixel(at)), 255) << at.x() << "," << at.y();
        EXPECT_LE(maxChannelDifference(small.pixel(at), fromLarge), 3) << at.x() << "," << at.y();
    }
    // Outside the pieces nothing is drawn.
    EXPECT_EQ(qAlpha(large.pixel(2, 2)), 0);
    EXPECT_EQ(qAlpha(large.pixel(62, 4)), 0);
}

TEST(VornBrandMark, TheGlossIsBrightestOnTheFallingDiagonal)
{
    vorn::test::guiApplication();
    const QImage mark = VornBrandMark::suiteMarkImage(640).convertToFormat(QImage::Format_ARGB32);
    // Along x + y = const the main shading is even, so only the gloss changes.
    const int onDiagonal = brightness(mark.pixel(500, 500));
    // 500 + 500, 460 + 540 and 420 + 580 all make 1000, so the points share the main shading.
    // Brightness has to fall with each step of 40 away from x = y, and on the other side as well.
    EXPECT_GT(onDiagonal, brightness(mark.pixel(460, 540)));
    EXPECT_GT(onDiagonal, brightness(mark.pixel(540, 460)));
    EXPECT_GT(brightness(mark.pixel(460, 540)), brightness(mark.pixel(420, 580)));
    // The main shading is white at the top left and darkest towards the bottom right.
    EXPECT_GT(brightness(mark.pixel(330, 60)), brightness(mark.pixel(600, 480)));
}

TEST(VornAppEmblem, ATemplateTakesThePalettesTextColour)
{
    vorn::test::guiApplication();
    // The third argument asks for a template, which is drawn in the palette's WindowText colour;
    // the emblem further down is made without it.
    vorn::VornAppEmblem emblem(VornAppIdentity::vornDB, 40, true);
    QPalette palette = emblem.palette();
    palette.setColor(QPalette::WindowText, QColor(200, 30, 30));
    emblem.setPalette(palette);
    EXPECT_TRUE(vorn::VornEmblemRenderer::isTemplate(emblem.image()));
    const QImage image = drawn(emblem);
    const QRgb plate = image.pixel(28, 8);
    // Checked before the colours, because the colour of a nearly transparent pixel would be too
    // coarse for a tolerance of 3.
    EXPECT_GT(qAlpha(plate), 200);
    EXPECT_NEAR(qRed(plate), 200, 3);
    EXPECT_NEAR(qGreen(plate), 30, 3);

    vorn::VornAppEmblem glass(VornAppIdentity::vornDB, 40);
    EXPECT_EQ(glass.size(), QSize(40, 40));
    EXPECT_EQ(glass.image().size(), QSize(40, 40) * glass.devicePixelRatioF());
    // The same point without the template setting is close to white, not the text colour.
    const QRgb white = drawn(glass).pixel(28, 8);
    EXPECT_GT(qRed(white), 240);
    EXPECT_GT(qBlue(white), 240);
}
