/*
 * Checks that styling a plain line edit sets its font, text colour, padding and painted surface,
 * and that styling it again does not add a second surface.
 */
#include "VornKit/UI/Glass/VornGlassInputField.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "support/gui/GuiTestApplication.h"

#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>

#include <gtest/gtest.h>

TEST(VornGlassInputField, GivesALineEditTheGlassSurfaceFontAndPadding)
{
    vorn::test::guiApplication();
    QLineEdit field;
    vorn::vornGlassInputField(field, 4, 10, 7);
    vorn::vornGlassInputField(field, 8, 10, 7); // again: the surface is not laid twice
    EXPECT_FALSE(field.hasFrame());
    // 12.5 pixels at 96 per inch, converted to points: 9.375.
    EXPECT_DOUBLE_EQ(field.font().pointSizeF(), 12.5 * 72 / 96);
    EXPECT_EQ(field.palette().color(QPalette::Text), vorn::VornGlassTokens::textPrimary());
    EXPECT_GE(field.sizeHint().height(), QFontMetrics(field.font()).height() + 2 * 7);

    field.resize(200, field.sizeHint().height());
    QImage image(field.size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    field.render(&image, {}, {}, QWidget::DrawChildren);
    const int middle = image.height() / 2;
    // A surface laid twice would give 1 - 0.9 * 0.9 = 0.19, about 48 instead of 25.5.
    EXPECT_NEAR(qRed(image.pixel(4, middle)), 0.10 * 255, 1.0);                 // surface2
    EXPECT_NEAR(qRed(image.pixel(0, middle)), (0.14 + 0.86 * 0.10) * 255, 2.0); // borderSubtle over it
}
