/*
 * Checks how two button classes look and respond by rendering them to images and by sending keys
 * and clicks. The drawing tests share one method: paint over black, read single pixels and compare
 * them with opacities multiplied by 255. Tests that depend on focus, clicks or animation show a
 * window first and wait for the state they need, while the others render an unshown button
 * directly.
 */
#include "VornKit/UI/Glass/VornGlassButton.h"
#include "VornKit/UI/Glass/VornPrimaryButton.h"
#include "support/gui/GuiTestApplication.h"
#include "support/gui/GuiTestHelpers.h"

#include <QDialog>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QSignalSpy>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

using vorn::VornGlassButton;
using vorn::VornPrimaryButton;

namespace {

// The button drawn over opaque black, so a translucent fill shows as its opacity times 255.
QImage onBlack(QWidget &widget)
{
    // This also resizes a button that sits in a layout, so pixel positions taken from its width
    // and height must be read after this call to match the image.
    widget.resize(widget.sizeHint());
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    // Passing DrawChildren alone leaves out the window background, which would otherwise cover the
    // black and spoil the opacity readings.
    widget.render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

// A point of the fill clear of the label and the border.
int fillLevel(const QImage &image)
{
    return qRed(image.pixel(5, image.height() / 2));
}

// Reads the outermost column at mid height, away from the rounded corners, where the border lies
// over the fill.
int borderLevel(const QImage &image)
{
    return qRed(image.pixel(0, image.height() / 2));
}

} // namespace

TEST(VornGlassButton, ActiveAndInactiveFillsDifferByPixel)
{
    vorn::test::guiApplication();
    VornGlassButton inactive(QStringLiteral("Run"), false);
    VornGlassButton active(QStringLiteral("Run"), true);
    const QImage inactiveImage = onBlack(inactive);
    const QImage activeImage = onBlack(active);
    EXPECT_NEAR(fillLevel(inactiveImage), 0.10 * 255, 1.0); // surface2
    EXPECT_NEAR(fillLevel(activeImage), 0.16 * 255, 1.0);   // surface3
    // The border is drawn over the fill: borderSubtle over surface2, borderStrong over surface3.
    EXPECT_NEAR(borderLevel(inactiveImage), (0.14 + 0.86 * 0.10) * 255, 2.0);
    // The strong border covers 0.28 and lets 0.72 of the fill through: 0.28 + 0.72 * 0.16 = 0.395,
    // or about 101. The inactive button gives 0.226, about 58.
    EXPECT_NEAR(borderLevel(activeImage), (0.28 + 0.72 * 0.16) * 255, 2.0);
}

TEST(VornGlassButton, PressedDrawsTheWholeButtonAtOpacity078AtOnce)
{
    vorn::test::guiApplication();
    for (const bool isActive : {false, true}) {
        VornGlassButton button(QStringLiteral("Run"), isActive);
        const int released = fillLevel(onBlack(button));
        // No event loop runs between this and the rendering, so an animated change would still
        // show the released level.
        button.setDown(true);
        const QImage pressed = onBlack(button);
        // Over black, the opacity of the whole button simply multiplies the level of its fill.
        EXPECT_NEAR(fillLevel(pressed), released * VornGlassButton::pressedOpacity, 1.0) << isActive;
    }
}

TEST(VornPrimaryButton, PressEasesOutToASmallerDimmerButton)
{
    vorn::test::guiApplication();
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    auto *button = new VornPrimaryButton(QStringLiteral("Save"));
    layout->addWidget(button);
    ASSERT_TRUE(vorn::test::showAndWait(window));
    // Showing the window may give the button focus, and focus drawing could alter the sampled
    // pixels.
    button->clearFocus();
    const QImage released = onBlack(*button);
    // Row 3 at mid width is used to read the fill above the label.
    EXPECT_NEAR(qRed(released.pixel(button->width() / 2, 3)), 0.96 * 255, 1.0);

    EXPECT_EQ(button->pressAnimation().duration(), 120);
    const QEasingCurve curve = button->pressAnimation().easingCurve();
    // A linear curve would return exactly 0.25 here, and one that eases in would return less.
    EXPECT_GT(curve.valueForProgress(0.25), 0.25); // eased out: quick start, slow end
    EXPECT_NEAR(curve.valueForProgress(1.0), 1.0, 1e-9);

    button->setDown(true);
    button->repaint();
    // Repainting straight after the press must not jump to the end state; the animation has only
    // just started.
    EXPECT_LT(button->pressProgress(), 1.0);
    // The limit is far above the 120 ms duration, so a slow machine does not fail the test.
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->pressProgress() == 1.0; }, 2000));
    const QImage pressed = onBlack(*button);
    EXPECT_NEAR(qRed(pressed.pixel(button->width() / 2, 3)), 0.82 * 255, 1.0);
    // Scaled to 0.98 about the centre: the leftmost column is no longer covered.
    const int releasedEdge = qRed(released.pixel(0, button->height() / 2));
    // Makes sure the released button really covered this column, or the comparison below would
    // prove nothing.
    EXPECT_GT(releasedEdge, 200);
    // Scaling to 0.98 takes 1% of the width off each side, so a button 100 wide uncovers one pixel
    // column at the left.
    EXPECT_LT(qRed(pressed.pixel(0, button->height() / 2)), releasedEdge / 2);
}

// A dialog normally lets Return press a push button, either the focused one or its default. The
// test checks that neither key does so here, and that the dialog itself is not accepted.
TEST(VornGlassButtons, ReturnNeverPressesThemAndSpacePressesTheFocusedOne)
{
    vorn::test::guiApplication();
    QDialog dialog;
    auto *layout = new QHBoxLayout(&dialog);
    auto *glass = new VornGlassButton(QStringLiteral("Cancel"));
    auto *primary = new VornPrimaryButton(QStringLiteral("Save"));
    layout->addWidget(glass);
    layout->addWidget(primary);
    QSignalSpy glassClicks(glass, &QAbstractButton::clicked);
    QSignalSpy primaryClicks(primary, &QAbstractButton::clicked);
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    ASSERT_TRUE(vorn::test::showAndWait(dialog));

    for (QAbstractButton *focused : {static_cast<QAbstractButton *>(glass), static_cast<QAbstractButton *>(primary)}) {
        focused->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return focused->hasFocus(); }, 2000));
        QTest::keyClick(focused, Qt::Key_Return);
        // The keypad's Enter is a separate key code from Return, so both are tried.
        QTest::keyClick(focused, Qt::Key_Enter);
    }
    EXPECT_EQ(glassClicks.count(), 0);
    EXPECT_EQ(primaryClicks.count(), 0);
    EXPECT_EQ(accepted.count(), 0);
    EXPECT_TRUE(dialog.isVisible());

    // The loop left the focus on the other button, so it has to be brought back before Space is
    // sent.
    glass->setFocus(Qt::TabFocusReason);
    QTest::keyClick(glass, Qt::Key_Space);
    EXPECT_EQ(glassClicks.count(), 1);
    // Tab must move on to the second button, which shows that keyboard users can reach both.
    QTest::keyClick(glass, Qt::Key_Tab);
    ASSERT_TRUE(QTest::qWaitFor([&] { return primary->hasFocus(); }, 2000));
    QTest::keyClick(primary, Qt::Key_Space);
    EXPECT_EQ(primaryClicks.count(), 1);
}

TEST(VornGlassButtons, ClicksLandOnlyInsideTheRoundedShape)
{
    vorn::test::guiApplication();
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    auto *glass = new VornGlassButton(QStringLiteral("Cancel"));
    auto *primary = new VornPrimaryButton(QStringLiteral("Save"));
    layout->addWidget(glass);
    layout->addWidget(primary);
    ASSERT_TRUE(vorn::test::showAndWait(window));
    for (QAbstractButton *button : {static_cast<QAbstractButton *>(glass), static_cast<QAbstractButton *>(primary)}) {
        // A new spy for each button starts from zero. The count of 1 after the second click
        // therefore belongs to the padding alone, as the corner click added nothing.
        QSignalSpy clicks(button, &QAbstractButton::clicked);
        vorn::test::click(button, QPoint(1, 1)); // the corner, outside the rounding
        EXPECT_EQ(clicks.count(), 0);
        vorn::test::click(button, QPoint(3, button->height() / 2)); // the padding
        EXPECT_EQ(clicks.count(), 1);
    }
}

// Keyboard focus shows as a ring of the focus colour, two points wide inside the edge, on an active
// button as on an inactive one (the active row once showed none).
TEST(VornGlassButton, TheFocusedButtonShowsARingActiveOrNot)
{
    vorn::test::guiApplication();
    for (const bool isActive : {false, true}) {
        QWidget window;
        auto *layout = new QHBoxLayout(&window);
        auto *button = new VornGlassButton(QStringLiteral("Run"), isActive);
        layout->addWidget(button);
        ASSERT_TRUE(vorn::test::showAndWait(window));
        button->setFocus(Qt::TabFocusReason);
        // Focus arrives only once the window is active, so rendering without this wait could miss
        // the ring.
        ASSERT_TRUE(QTest::qWaitFor([&] { return button->hasFocus(); }, 2000));
        const QImage focused = onBlack(*button);
        const QColor ring = vorn::VornGlassMetrics::focusRing();
        // Both columns of the ring are checked, so a ring only one pixel wide would fail.
        for (const int x : {0, 1}) {
            const QColor edge = focused.pixelColor(x, focused.height() / 2);
            EXPECT_NEAR(edge.red(), ring.red(), 24) << isActive << " x " << x;
            EXPECT_NEAR(edge.green(), ring.green(), 24) << isActive << " x " << x;
            EXPECT_NEAR(edge.blue(), ring.blue(), 24) << isActive << " x " << x;
        }
        button->clearFocus();
        const QImage unfocused = onBlack(*button);
        // Without focus the ring's colour must be gone. Column 1 is read because an active
        // button's border alone already measures about 101 in column 0.
        EXPECT_LT(unfocused.pixelColor(1, unfocused.height() / 2).blue(), 100) << isActive;
    }
}
