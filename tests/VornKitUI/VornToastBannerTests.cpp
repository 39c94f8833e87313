/*
 * Draws toasts into images and reads pixels back to check the symbol's colour, the shadow around
 * the capsule and the wrapping of long messages. Positions are taken from capsuleRect(), which is
 * read after the toast has been resized, so the samples follow the capsule rather than the
 * widget's outer edge.
 */
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornToastBanner.h"
#include "support/gui/GuiTestApplication.h"

#include <QImage>

#include <gtest/gtest.h>

using vorn::VornGlassTokens;
using vorn::VornToastBanner;

namespace {

// Rendering with DrawChildren alone leaves out the widget's window background, so the white fill
// stays visible behind translucent parts and shading can be measured against 255.
QImage onWhite(VornToastBanner &toast)
{
    toast.resize(toast.sizeHint());
    QImage image(toast.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    toast.render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

// Pixels of the symbol's area in exactly `colour`.
int pixelsOf(const QImage &image, const QRect &area, const QColor &colour)
{
    int count = 0;
    // QRect::bottom() and right() are the last row and column inside the rectangle, hence the
    // inclusive loops.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            count += image.pixel(x, y) == colour.rgb() ? 1 : 0;
        }
    }
    return count;
}

} // namespace

TEST(VornToastBanner, ErrorShowsTheWarningTriangleInWarningColourAndSuccessTheCheckInSuccessColour)
{
    vorn::test::guiApplication();
    struct Case {
        bool isError;
        QColor shown;
        QColor absent;
    };
    const Case cases[] = {{true, VornGlassTokens::warning(), VornGlassTokens::success()},
                          {false, VornGlassTokens::success(), VornGlassTokens::warning()}};
    for (const auto &c : cases) {
        VornToastBanner toast(QStringLiteral("Saved"), c.isError);
        const QImage image = onWhite(toast);
        const QRect capsule = toast.capsuleRect();
        // The symbol starts 16 pixels inside the capsule and is 14 wide; this strip keeps the
        // message text out of the count.
        const QRect symbolArea(capsule.left() + 16, capsule.top(), 14, capsule.height());
        EXPECT_GT(pixelsOf(image, symbolArea, c.shown), 20) << c.isError;
        EXPECT_EQ(pixelsOf(image, symbolArea, c.absent), 0) << c.isError;
        // Searched over the whole image: even an error must not use the danger colour.
        EXPECT_EQ(pixelsOf(image, image.rect(), VornGlassTokens::danger()), 0) << c.isError;
    }
}

TEST(VornToastBanner, PaintsItsOwnShadowBelowTheCapsule)
{
    vorn::test::guiApplication();
    VornToastBanner toast(QStringLiteral("Connection closed"), false);
    const QImage image = onWhite(toast);
    const QRect capsule = toast.capsuleRect();
    const int x = capsule.center().x();
    // Three pixels outside the capsule on either side; a lower red value means a darker shadow.
    const int below = qRed(image.pixel(x, capsule.bottom() + 3));
    const int above = qRed(image.pixel(x, capsule.top() - 3));
    EXPECT_LT(below, 235);                   // visibly shaded
    EXPECT_LT(below, above);                 // cast downwards
    EXPECT_GT(qRed(image.pixel(0, 0)), 250); // and soft: the corners stay clear
    // The capsule itself: black at 0.84 over white and over the shadow showing through it.
    const int capsuleLevel = qRed(image.pixel(capsule.left() + capsule.height(), capsule.top() + 3));
    // White shows through at 0.16, and 255 * 0.16 is 40.8, so 41 is the upper bound. The shadow
    // underneath can only darken that, and 25 limits by how much.
    EXPECT_LE(capsuleLevel, 41);
    EXPECT_GE(capsuleLevel, 25);
}

// A message wider than the room it is given wraps onto lines, all of them drawn, none elided.
TEST(VornToastBanner, ALongMessageWrapsWithinTheWidthItIsGiven)
{
    vorn::test::guiApplication();
    VornToastBanner toast(
        QStringLiteral("Geri bildirim için bir adres ayarlanmamış. Ortamda HALVANON_FEEDBACK_BASE_URL "
                       "değişkenini ya da ayarlarda anahtarı hizmetin adresine ayarlayın."),
        false);
    const QSize oneLine = toast.sizeHint();
    EXPECT_EQ(toast.sizeForWidth(oneLine.width()), oneLine) << "where it fits, one line";
    const QSize wrapped = toast.sizeForWidth(400);
    EXPECT_LE(wrapped.width(), 400);
    EXPECT_GT(wrapped.height(), oneLine.height());

    toast.resize(wrapped);
    QImage image(toast.size(), QImage::Format_ARGB32);
    // Black here, unlike in onWhite(), so that bright pixels can only come from what the toast
    // draws.
    image.fill(Qt::black);
    toast.render(&image, {}, {}, QWidget::DrawChildren);
    // Text (white) in the capsule's top and bottom thirds: lines drawn there, not one centred line.
    const QRect capsule = toast.capsuleRect();
    // Skips the 16 pixel inset, the 14 pixel symbol and an 8 pixel gap, so a bright symbol is not
    // counted as text.
    const QRect text = capsule.adjusted(16 + 14 + 8, 10, -16, -10);
    const auto whiteIn = [&](const QRect &area) {
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                count += qRed(image.pixel(x, y)) > 200 ? 1 : 0;
            }
        }
        return count;
    };
    EXPECT_GT(whiteIn(QRect(text.left(), text.top(), text.width(), text.height() / 3)), 20);
    EXPECT_GT(whiteIn(QRect(text.left(), text.bottom() - text.height() / 3, text.width(), text.height() / 3)), 20);
}
