/*
 * Renders symbols offscreen and counts or samples their pixels to check that they are drawn, take
 * the requested tint and have their marks cut out. Each test calls guiApplication() first, because
 * pixmaps need a running GUI application. Images are converted to ARGB32 before pixels are read,
 * so alpha and colour do not depend on the pixmap's own format.
 */
#include "VornKit/UI/Glass/VornSymbols.h"
#include "support/gui/GuiTestApplication.h"

#include <QImage>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Any alpha above 0 counts, so faint edge pixels weigh as much as solid ones; a null or fully
// transparent image gives 0.
int visiblePixels(const QImage &image)
{
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            count += qAlpha(pixels.pixel(x, y)) > 0 ? 1 : 0;
        }
    }
    return count;
}

} // namespace

TEST(VornSymbols, EveryMappedSymbolDrawsWithoutAnIconTheme)
{
    vorn::test::guiApplication();
    // An empty table would let the loop pass without checking anything.
    ASSERT_FALSE(vorn::vornSymbols().empty());
    for (const auto &symbol : vorn::vornSymbols()) {
        const std::string name(symbol.name);
        EXPECT_FALSE(QIcon::hasThemeIcon(
            QString::fromUtf8(symbol.freedesktopName.data(), static_cast<qsizetype>(symbol.freedesktopName.size()))))
            << name << ": the test application must have no icon theme";
        const QImage icon = vorn::vornSymbolIcon(symbol.name).pixmap(24, 24).toImage();
        // More than 72 of the 576 pixels must show: low enough for thin outlines, too high for a
        // stray dot.
        EXPECT_GT(visiblePixels(icon), 24 * 24 / 8) << name;
        const QImage tinted = vorn::vornSymbolPixmap(symbol.name, QSize(16, 16), Qt::red).toImage();
        EXPECT_EQ(tinted.size(), QSize(16, 16)) << name;
        EXPECT_GT(visiblePixels(tinted), 16 * 16 / 8) << name;
    }
}

TEST(VornSymbols, ATintedSymbolTakesOnlyTheGivenColour)
{
    vorn::test::guiApplication();
    const QColor tint(0x3E, 0xE6, 0xA8);
    const QImage image = vorn::vornSymbolPixmap("checkmark.circle.fill", QSize(32, 32), tint, 2.0)
                             .toImage()
                             .convertToFormat(QImage::Format_ARGB32);
    // 32 points at a ratio of 2.0 make 64 pixels a side.
    EXPECT_EQ(image.size(), QSize(64, 64));
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // Edge pixels are partly transparent and may lose colour precision when stored
            // premultiplied, so the exact comparison is limited to opaque ones.
            if (qAlpha(pixel) == 255) {
                ++opaque;
                EXPECT_EQ(pixel, tint.rgb());
            }
        }
    }
    // Without this bound (1024 of 4096 pixels) a blank image would pass the loop above.
    EXPECT_GT(opaque, 64 * 64 / 4);
    // The check mark is cut out of the disc: its centre shows through.
    EXPECT_EQ(qAlpha(image.pixel(30, 40)), 0);
}

// A filled disc's mark is cut out of it: the mark shows through, the disc beside it does not.
TEST(VornSymbols, TheMarksOfFilledDiscsAreCutOut)
{
    vorn::test::guiApplication();
    struct Case {
        const char *name;
        QPoint mark;
        QPoint disc;
    };
    const std::vector<Case> cases{
        {"checkmark.circle.fill", {13, 19}, {6, 16}},
        {"exclamationmark.circle.fill", {16, 13}, {8, 16}},  // the bar
        {"exclamationmark.circle.fill", {16, 23}, {24, 23}}, // the dot
        {"xmark.circle.fill", {16, 16}, {16, 6}},
    };
    for (const auto &[name, mark, disc] : cases) {
        const QImage image =
            vorn::vornSymbolPixmap(name, QSize(32, 32), Qt::red).toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(qAlpha(image.pixel(mark)), 0) << name;
        EXPECT_EQ(qAlpha(image.pixel(disc)), 255) << name;
    }
}

TEST(VornSymbols, UnknownNamesGiveNothing)
{
    vorn::test::guiApplication();
    // The lookup and both drawing calls report an unknown name as null, not as a blank picture of
    // the requested size.
    EXPECT_EQ(vorn::vornSymbol("no.such.symbol"), nullptr);
    EXPECT_TRUE(vorn::vornSymbolIcon("no.such.symbol").isNull());
    EXPECT_TRUE(vorn::vornSymbolPixmap("no.such.symbol", QSize(16, 16), Qt::red).isNull());
}
