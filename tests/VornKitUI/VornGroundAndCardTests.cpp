/*
 * Renders the ground background and the glass card into images and compares single pixels with
 * colours worked out by hand. Each widget is painted over opaque black, so a translucent surface
 * shows up as a plain channel value.
 */
#include "VornKit/UI/Glass/VornGlassCard.h"
#include "VornKit/UI/Glass/VornGroundBackground.h"
#include "support/gui/GuiTestApplication.h"

#include <QImage>
#include <QLabel>

#include <gtest/gtest.h>

using vorn::VornProductPalette;

namespace {

// DrawChildren without DrawWindowBackground leaves out the background Qt would fill in, so the
// image holds what the widget and its children paint themselves.
QImage drawn(QWidget &widget, QSize size)
{
    widget.resize(size);
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::black);
    widget.render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

void expectNear(QRgb actual, const QColor &expected, int tolerance, const char *where)
{
    EXPECT_NEAR(qRed(actual), expected.red(), tolerance) << where;
    EXPECT_NEAR(qGreen(actual), expected.green(), tolerance) << where;
    EXPECT_NEAR(qBlue(actual), expected.blue(), tolerance) << where;
}

// Plain source-over blending of an opaque pair, rounded by the added 0.5. White at 0.09 over a red
// of 70 gives 22.95 + 63.7 + 0.5, cut to 87.
QColor over(const QColor &top, double opacity, const QColor &bottom)
{
    const auto mix = [&](int a, int b) { return static_cast<int>(a * opacity + b * (1 - opacity) + 0.5); };
    return {mix(top.red(), bottom.red()), mix(top.green(), bottom.green()), mix(top.blue(), bottom.blue())};
}

} // namespace

TEST(VornGroundBackground, RunsThePaletteDiagonallyUnderAGlowFromTheTopLeft)
{
    vorn::test::guiApplication();
    for (const auto palette : VornProductPalette::allCases()) {
        vorn::VornGroundBackground ground(palette);
        const QImage image = drawn(ground, {800, 600});
        const auto stops = palette.groundStops();
        // Inside the glow's start radius it is at full strength; it is gone at the far corner.
        expectNear(image.pixel(0, 0), over(Qt::white, 0.09, stops.topLeft), 2, "top left");
        expectNear(image.pixel(799, 599), stops.bottomRight, 2, "bottom right");
        expectNear(image.pixel(400, 300), stops.middle, 3, "centre");
    }
}

TEST(VornGlassCard, PadsItsContentOnASubtleSurface)
{
    vorn::test::guiApplication();
    auto *content = new QLabel(QStringLiteral("Orders"));
    vorn::VornGlassCard card(16, 12, content);
    const QImage image = drawn(card, {200, 80});
    EXPECT_EQ(content->geometry().topLeft(), QPoint(16, 16));
    // QRect's bottom right is the last pixel inside, hence 17 and not 16: with 16 of padding in a
    // width of 200, the last content column is 183.
    EXPECT_EQ(content->geometry().bottomRight(), QPoint(200 - 17, 80 - 17));
    // This pixel lies in the padding, past the border and before the label. Over black the red
    // channel is the opacity itself: 0.06 * 255 = 15.3.
    EXPECT_NEAR(qRed(image.pixel(8, 40)), 0.06 * 255, 1.0);                 // surface1
    // The border blends over the surface: 0.14 + 0.86 * 0.06 = 0.1916, about 49 of 255.
    EXPECT_NEAR(qRed(image.pixel(0, 40)), (0.14 + 0.86 * 0.06) * 255, 2.0); // borderSubtle over it
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 255);
    EXPECT_EQ(qRed(image.pixel(0, 0)), 0); // outside the rounded corner
}
