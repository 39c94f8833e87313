/*
 * Checks that the glass palette and the application style keep text readable on dark grounds,
 * first by comparing palette colours in pairs, then by measuring pixels of widgets on screen. The
 * second test applies a clashing desktop look, puts the glass style over it and grabs a menu, a
 * combo box list and a menu bar. Style and palettes belong to the whole process, so the clash has
 * to come first, the glass style next and the widgets last.
 */
#include "VornKit/UI/Glass/VornGlassStyle.h"
#include "support/gui/GuiTestApplication.h"
#include "support/gui/GuiTestHelpers.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

namespace {

using vorn::test::contrastRatio;
using vorn::test::dominantColor;
using vorn::test::textContrast;

// Readable body text: the usual 4.5:1; a dark ground keeps below a tenth of white's luminance.
constexpr double readable = 4.5;

bool isDark(const QColor &color)
{
    return contrastRatio(color, Qt::black) < 2.0;
}

// A desktop theme as it was seen to break the look: white text on light grey, in another style.
void applyHostileDesktop()
{
    // Built from one grey, the palette derives its other roles from it; the lines below then force
    // the text roles to white.
    QPalette light(QColor(0xD6, 0xD6, 0xD6));
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        light.setColor(role, Qt::white);
    }
    light.setColor(QPalette::Base, QColor(0xE4, 0xE4, 0xE4));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Windows")));
    QApplication::setPalette(light);
    // Tool tips keep a palette of their own, so the application palette alone would not spoil
    // them.
    QToolTip::setPalette(light);
}

} // namespace

TEST(VornGlassStyle, EveryTextRoleIsReadableOnItsGround)
{
    vorn::test::guiApplication();
    const QPalette palette = vorn::vornGlassPalette();
    struct Case {
        const char *name;
        QPalette::ColorRole text;
        QPalette::ColorRole ground;
    };
    const Case cases[] = {
        {"window", QPalette::WindowText, QPalette::Window},
        {"field", QPalette::Text, QPalette::Base},
        {"list rows", QPalette::Text, QPalette::AlternateBase},
        {"button", QPalette::ButtonText, QPalette::Button},
        {"tool tip", QPalette::ToolTipText, QPalette::ToolTipBase},
        {"selection", QPalette::HighlightedText, QPalette::Highlight},
    };
    for (const auto &c : cases) {
        // Disabled is left out here because it is held to the lower limit of 3.0 further down.
        for (const auto group : {QPalette::Active, QPalette::Inactive}) {
            EXPECT_GE(contrastRatio(palette.color(group, c.text), palette.color(group, c.ground)), readable) << c.name;
            // The selection may be a bright accent, so its ground alone is excused from being
            // dark; its text must still reach the contrast.
            EXPECT_TRUE(isDark(palette.color(group, c.ground)) || c.ground == QPalette::Highlight) << c.name;
        }
    }
    // A hint and a disabled text stay legible, fainter than the text itself.
    EXPECT_GE(contrastRatio(palette.color(QPalette::PlaceholderText), palette.color(QPalette::Base)), 3.0);
    EXPECT_GE(contrastRatio(palette.color(QPalette::Disabled, QPalette::WindowText),
                            palette.color(QPalette::Disabled, QPalette::Window)),
              3.0);
}

TEST(VornGlassStyle, PopUpsAreDarkAndReadableWhateverTheDesktopTheme)
{
    vorn::test::guiApplication();
    applyHostileDesktop();
    vorn::vornApplyGlassStyle();
    EXPECT_EQ(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), vorn::vornGlassPalette().color(QPalette::Window));
    EXPECT_GE(contrastRatio(QToolTip::palette().color(QPalette::ToolTipText),
                            QToolTip::palette().color(QPalette::ToolTipBase)),
              readable);

    QMenu menu;
    for (const char *entry : {"English", "Türkçe", "Deutsch"}) {
        menu.addAction(QString::fromUtf8(entry));
    }
    // popup() returns at once, where exec() would block the test until the menu closed.
    menu.popup(QPoint(40, 40));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    const QImage menuImage = vorn::test::grabImage(&menu);
    EXPECT_TRUE(isDark(dominantColor(menuImage)));
    EXPECT_GE(textContrast(menuImage), readable);

    QWidget window;
    auto *combo = new QComboBox(&window);
    combo->addItems({QStringLiteral("English"), QStringLiteral("Türkçe"), QStringLiteral("Deutsch")});
    ASSERT_TRUE(vorn::test::showAndWait(window));
    combo->showPopup();
    // An open combo box shows its list in a separate top-level window, so that window is the one
    // to wait for.
    QWidget *popup = combo->view()->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    // Only the viewport is grabbed, which leaves the frame around the rows out of the dominant
    // colour.
    const QImage list = vorn::test::grabImage(combo->view()->viewport());
    EXPECT_TRUE(isDark(dominantColor(list)));
    EXPECT_GE(textContrast(list), readable);
    combo->hidePopup();

    QMenuBar bar;
    bar.addMenu(QStringLiteral("File"));
    bar.addMenu(QStringLiteral("Edit"));
    bar.resize(bar.sizeHint().expandedTo(QSize(200, 0)));
    ASSERT_TRUE(vorn::test::showAndWait(bar));
    const QImage barImage = vorn::test::grabImage(&bar);
    EXPECT_TRUE(isDark(dominantColor(barImage)));
    EXPECT_GE(textContrast(barImage), readable);
}
