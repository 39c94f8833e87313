/*
 * Draws the two widgets into images and checks the pixels: the surface's fill, rounding and
 * border, and the label's symbol, colour and size. Surfaces are rendered onto black, so pixels
 * they leave untouched read as black, while labels are checked through the pixmap they hold. Each
 * test calls guiApplication() first, since Qt needs an application object before a widget is made.
 */
#include "VornKit/UI/Glass/VornSurface.h"
#include "VornKit/UI/Glass/VornSymbolLabel.h"
#include "support/gui/GuiTestApplication.h"

#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

QImage drawn(QWidget &widget, QSize size)
{
    widget.resize(size);
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::black);
    // Without DrawWindowBackground only the widget's own painting reaches the image, so a corner
    // it leaves open keeps the black.
    widget.render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

// Opaque pixels of the label's symbol, each checked to be exactly `color`.
int opaquePixelsIn(const QLabel &label, const QColor &color)
{
    const QImage image = label.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Partly transparent pixels, such as smoothed edges, are skipped; only a fully opaque
            // one must match the colour exactly.
            if (qAlpha(image.pixel(x, y)) == 255) {
                ++opaque;
                EXPECT_EQ(image.pixel(x, y), color.rgb()) << x << "," << y;
            }
        }
    }
    return opaque;
}

} // namespace

TEST(VornSurface, FillsSquareOrRoundedWithABorderOnlyWhenGivenOne)
{
    vorn::test::guiApplication();
    const QColor fill(200, 40, 40);
    const QColor border(40, 200, 40);
    struct Case {
        const char *name;
        qreal radius;
        std::optional<QColor> border;
        QRgb corner;   // the top-left pixel
        QRgb leftEdge; // the middle of the left edge
    };
    // At a height of 24 and a radius of 8, row 12 lies on the straight part of the left edge, so
    // it shows the plain border or fill, while the pixel at 0, 0 falls outside the curve.
    const std::vector<Case> cases{
        {"square", 0, std::nullopt, fill.rgb(), fill.rgb()},
        {"rounded", 8, std::nullopt, qRgb(0, 0, 0), fill.rgb()},
        {"rounded with a border", 8, border, qRgb(0, 0, 0), border.rgb()},
    };
    for (const auto &c : cases) {
        vorn::VornSurface surface(fill, c.radius);
        if (c.border) {
            surface.setBorder(*c.border);
        }
        const QImage image = drawn(surface, {40, 24});
        EXPECT_EQ(image.pixel(0, 0), c.corner) << c.name;
        EXPECT_EQ(image.pixel(0, 12), c.leftEdge) << c.name;
        // The centre keeps the fill in each case, so the border stays at the edge.
        EXPECT_EQ(image.pixel(20, 12), fill.rgb()) << c.name;
    }
}

TEST(VornSurface, ANewFillShowsOnTheNextPaint)
{
    vorn::test::guiApplication();
    vorn::VornSurface surface(Qt::transparent, 8);
    EXPECT_EQ(drawn(surface, {40, 24}).pixel(20, 12), qRgb(0, 0, 0));
    surface.setFill(QColor(30, 90, 210));
    EXPECT_EQ(surface.fill(), QColor(30, 90, 210));
    EXPECT_EQ(drawn(surface, {40, 24}).pixel(20, 12), qRgb(30, 90, 210));
}

TEST(VornSymbolLabel, DrawsItsSymbolInItsColourAtExactlyItsSide)
{
    vorn::test::guiApplication();
    struct Case {
        const char *symbol;
        int side;
        QColor color;
    };
    const std::vector<Case> cases{
        {"checkmark.circle.fill", 14, QColor(0x3E, 0xE6, 0xA8)},
        {"exclamationmark.shield.fill", 24, QColor(255, 90, 90)},
        {"xmark.octagon.fill", 10, Qt::white},
    };
    for (const auto &c : cases) {
        vorn::VornSymbolLabel label(c.symbol, c.side, c.color);
        EXPECT_EQ(label.property("symbol").toString(), c.symbol);
        // Fixed: a layout neither stretches nor squeezes the symbol.
        EXPECT_EQ(label.minimumSize(), QSize(c.side, c.side)) << c.symbol;
        EXPECT_EQ(label.maximumSize(), QSize(c.side, c.side)) << c.symbol;
        // Measured without the device pixel ratio, so the check also holds on a scaled display.
        EXPECT_EQ(label.pixmap().deviceIndependentSize(), QSizeF(c.side, c.side)) << c.symbol;
        // More than an eighth of the square must be opaque, which rules out an empty drawing: for
        // side 14 that is 196 / 8, so more than 24 pixels.
        EXPECT_GT(opaquePixelsIn(label, c.color), c.side * c.side / 8) << c.symbol;
        // Decorative unless the view names it.
        EXPECT_TRUE(label.accessibleName().isEmpty()) << c.symbol;
    }
}

TEST(VornSymbolLabel, ANewSymbolReplacesTheOldInTheSameSquare)
{
    vorn::test::guiApplication();
    // An empty symbol gives a null pixmap but still holds its square, so a layout does not shift
    // when the symbol arrives.
    vorn::VornSymbolLabel label(QString(), 16, Qt::white); // an outcome's symbol, before there is an outcome
    EXPECT_TRUE(label.pixmap().isNull());
    EXPECT_EQ(label.size(), QSize(16, 16));

    const QColor danger(255, 69, 58);
    // The name is set before the symbol to show that setSymbol leaves it alone.
    label.setAccessibleName(QStringLiteral("Failed"));
    label.setSymbol(QStringLiteral("exclamationmark.triangle.fill"), danger);
    EXPECT_EQ(label.symbol(), "exclamationmark.triangle.fill");
    EXPECT_EQ(label.color(), danger);
    EXPECT_EQ(label.size(), QSize(16, 16));
    EXPECT_GT(opaquePixelsIn(label, danger), 16 * 16 / 8);
    EXPECT_EQ(label.accessibleName(), "Failed");

    const QColor success(0x3E, 0xE6, 0xA8);
    label.setSymbol(QStringLiteral("checkmark.circle.fill"), success);
    EXPECT_EQ(label.property("symbol").toString(), "checkmark.circle.fill");
    EXPECT_GT(opaquePixelsIn(label, success), 16 * 16 / 8);
}
