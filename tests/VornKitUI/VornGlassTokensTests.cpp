/*
 * Pins the design values of the UI kit: glass token colours, the nine product palettes and the
 * text fonts. The colour tests compare getters with tables of literals and need no application
 * object. The font tests create one first, because Qt needs it to resolve and measure fonts. A
 * changed shade, a reordered palette or a different point conversion therefore fails by name.
 */
#include "VornKit/UI/Emblems/VornProductPalette.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornTextStyle.h"
#include "support/gui/GuiTestApplication.h"

#include <QFontInfo>
#include <QFontMetricsF>

#include <gtest/gtest.h>

using vorn::vornColor;
using vorn::VornGlassTokens;
using vorn::VornProductPalette;

TEST(VornGlassTokens, AreWhiteAtTheirOpacityOrOpaqueColours)
{
    struct Case {
        const char *name;
        // A reference works whether the getter returns a lasting object or a value: a temporary
        // bound in this braced list lives as long as the array.
        const QColor &token;
        QColor expected;
    };
    // The expected colour takes the same float route as a token would, because QColor keeps
    // channels as 16-bit integers and its comparison is exact.
    const auto white = [](float opacity) { return QColor::fromRgbF(1, 1, 1, opacity); };
    const Case cases[] = {
        {"surface1", VornGlassTokens::surface1(), white(0.06F)},
        {"surface2", VornGlassTokens::surface2(), white(0.10F)},
        {"surface3", VornGlassTokens::surface3(), white(0.16F)},
        {"borderSubtle", VornGlassTokens::borderSubtle(), white(0.14F)},
        {"borderStrong", VornGlassTokens::borderStrong(), white(0.28F)},
        {"textPrimary", VornGlassTokens::textPrimary(), white(0.96F)},
        {"textSecondary", VornGlassTokens::textSecondary(), white(0.72F)},
        {"textMuted", VornGlassTokens::textMuted(), white(0.50F)},
        {"success", VornGlassTokens::success(), QColor(0x3E, 0xE6, 0xA8)},
        {"warning", VornGlassTokens::warning(), QColor(0xFF, 0xB8, 0x4D)},
        {"danger", VornGlassTokens::danger(), QColor(0xFF, 0x64, 0x7C)},
        {"accentViolet", VornGlassTokens::accentViolet(), QColor(0xA9, 0x8B, 0xFF)},
        {"accentCyan", VornGlassTokens::accentCyan(), QColor(0x38, 0xE8, 0xFF)},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.token, c.expected) << c.name;
        EXPECT_EQ(c.token.spec(), QColor::Rgb) << c.name;
    }
}

TEST(VornGlassTokens, HexColourIgnoresBitsAboveTwentyFour)
{
    EXPECT_EQ(vornColor(0x3EE6A8, 1), VornGlassTokens::success());
    // The top byte is dropped and not read as alpha: 0xFF3EE6A8 keeps 0x3EE6A8, and the opacity
    // comes from the second argument alone.
    EXPECT_EQ(vornColor(0xFF3EE6A8, 1), VornGlassTokens::success());
    // Both sides go through QColor, since 0.5 is rounded to a 16-bit step when stored and may not
    // come back as exactly 0.5.
    EXPECT_EQ(vornColor(0x123456, 0.5).alphaF(), QColor::fromRgbF(0, 0, 0, 0.5F).alphaF());
    EXPECT_EQ(vornColor(0x123456).rgb(), qRgb(0x12, 0x34, 0x56));
}

TEST(VornProductPalette, RawValueMatchesExactly)
{
    EXPECT_EQ(VornProductPalette::fromRawValue("deepIndigo"), VornProductPalette(VornProductPalette::deepIndigo));
    // Wrong case, a trailing space, an empty name and a partial name all give no value, so the
    // lookup neither trims nor folds case.
    for (const char *other : {"DeepIndigo", "deepindigo", "deepIndigo ", "", "indigo"}) {
        EXPECT_FALSE(VornProductPalette::fromRawValue(other).has_value()) << other;
    }
}

TEST(VornProductPalette, NineCasesInOrderWithTheirColours)
{
    struct Case {
        const char *name;
        QRgb topLeft, middle, bottomRight, accent;
    };
    const Case cases[] = {
        {"deepViolet", 0x462A7D, 0x311F59, 0x1D133B, 0xA98BFF}, {"deepCrimson", 0x7A2248, 0x4A1634, 0x240D1D, 0xFF6B9D},
        {"deepAmber", 0x783C1E, 0x4A2515, 0x24130C, 0xFFA95C},  {"deepEmerald", 0x156256, 0x103F3D, 0x0B2124, 0x47E6C1},
        {"deepCobalt", 0x1D4E89, 0x16335E, 0x0D1C38, 0x5CC4FF}, {"deepIndigo", 0x24347A, 0x182356, 0x0D1433, 0x7CA4FF},
        {"deepAbyss", 0x1F4A5C, 0x153445, 0x0C1F2B, 0x66D9EF},  {"deepCoral", 0x6E1F63, 0x471645, 0x240B26, 0xF472D0},
        {"deepCyan", 0x0D5668, 0x0B3A4A, 0x07202B, 0x38E8FF},
    };
    const auto &all = VornProductPalette::allCases();
    // Must stop the test on a mismatch, because the loop runs to all.size() and uses the same
    // index into cases.
    ASSERT_EQ(all.size(), std::size(cases));
    for (std::size_t i = 0; i < all.size(); ++i) {
        const auto &c = cases[i];
        // Comparing by position makes the order of allCases() part of the contract, not just its
        // content.
        EXPECT_EQ(all[i].rawValue(), c.name);
        const auto stops = all[i].groundStops();
        EXPECT_EQ(stops.topLeft, vornColor(c.topLeft)) << c.name;
        EXPECT_EQ(stops.middle, vornColor(c.middle)) << c.name;
        EXPECT_EQ(stops.bottomRight, vornColor(c.bottomRight)) << c.name;
        EXPECT_EQ(all[i].accentColor(), vornColor(c.accent)) << c.name;
    }
}

TEST(VornProductPalette, RgbStopsAreTheRoundedListNotTheGroundColours)
{
    const VornProductPalette violet = VornProductPalette::deepViolet;
    EXPECT_EQ(violet.groundStops().topLeft, QColor(0x46, 0x2A, 0x7D));
    // The list holds the channels rounded to three decimals: 0x46 is 70 / 255 = 0.2745, kept as
    // 0.275; 0x2A gives 0.1647, kept as 0.165; 0x7D gives 0.4902, kept as 0.49.
    EXPECT_EQ(violet.rgbStops()[0], (VornProductPalette::RGB{0.275, 0.165, 0.49}));
    // The ground colour comes from the hex value, about 0.2745, so the two sources differ slightly
    // and one cannot replace the other in an exact comparison.
    EXPECT_NE(violet.groundStops().topLeft.redF(), 0.275F);
    const VornProductPalette cobalt = VornProductPalette::deepCobalt;
    // The last stop follows the same rounding: 0x0D1C38 is 13, 28 and 56 of 255, so 0.051, 0.11
    // and 0.22.
    EXPECT_EQ(cobalt.rgbStops()[2], (VornProductPalette::RGB{0.051, 0.11, 0.22}));
}

TEST(VornTextStyle, DesignPointsBecomeDevicePixels)
{
    vorn::test::guiApplication();
    struct Case {
        vorn::VornTextStyle style;
        double points;
        QFont::Weight weight;
    };
    const Case cases[] = {
        {vorn::VornTextStyle::title2, 17, QFont::Normal},   {vorn::VornTextStyle::headline, 13, QFont::DemiBold},
        {vorn::VornTextStyle::callout, 12, QFont::Normal},  {vorn::VornTextStyle::caption, 11, QFont::Normal},
        {vorn::VornTextStyle::caption2, 10, QFont::Normal},
    };
    for (const auto &c : cases) {
        const QFont font = vorn::vornFont(c.style);
        // A design point is one pixel at 96 dpi, while a font point is 1/72 inch. Title2 at 17
        // thus asks for 17 * 72 / 96 = 12.75 points, which is 17 pixels again at 96 dpi.
        EXPECT_DOUBLE_EQ(font.pointSizeF(), c.points * 72 / 96);
        EXPECT_EQ(font.weight(), c.weight);
    }
}

// The machines that run this also carry a "monospace" face that fontconfig does not mark fixed pitch
// (scripts/setup --test installs it), so a font taken from the system unchecked fails here.
TEST(VornTextStyle, TheMonospacedFontIsFixedPitchAtEverySizeAndWeightInUse)
{
    vorn::test::guiApplication();
    // Mixes glyphs that are narrow in a proportional face, such as i, l and the bar, with wide
    // ones such as W and M, so unequal widths show up.
    const QString sample = QStringLiteral("iW.M0l_m|");
    for (const double points : {9.0, 10.0, 11.5, 12.5}) {
        for (const QFont::Weight weight : {QFont::Normal, QFont::DemiBold, QFont::Bold}) {
            const QFont font = vorn::vornMonospacedFont(points, weight);
            // QFontInfo describes the font that was really matched, whereas QFont only repeats
            // what was asked for.
            EXPECT_TRUE(QFontInfo(font).fixedPitch()) << QFontInfo(font).family().toStdString();
            const QFontMetricsF metrics(font);
            const double width = metrics.horizontalAdvance(sample.front());
            // Without this, a font that measured every glyph as zero would pass the equal-width
            // check below.
            EXPECT_GT(width, 0);
            for (const QChar c : sample) {
                EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(c), width)
                    << QFontInfo(font).family().toStdString() << " '" << QString(c).toStdString() << "' at " << points;
            }
            EXPECT_DOUBLE_EQ(font.pointSizeF(), points * 72 / 96);
            EXPECT_EQ(font.weight(), weight);
        }
    }
}
