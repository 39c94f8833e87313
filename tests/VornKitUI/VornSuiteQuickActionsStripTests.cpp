/*
 * Checks the strip as a widget: which chips appear for a host, in what order, and with what
 * counts, texts, colours, size and keyboard use. All tests but the drawing one fake the installed
 * siblings in a SuiteHome, build a strip and wait with lookedUp for the search for siblings to
 * end, since the chips depend on what it finds. They then read the chip widgets directly, and
 * those that press a chip compare the reports in messages_. The drawing test paints single chips
 * into images and needs no strip.
 */
#include "SuiteQuickActionsStripFixture.h"

#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "support/gui/GuiTestHelpers.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorn {
namespace {

using test::SuiteHome;
using App = VornSuiteApp;
using SuiteQuickActionsStrip = test::SuiteQuickActionsStripTest;

// Builds one strip per row of the table and compares its chips as a whole list, so a chip that is
// missing, extra or out of order fails the row.
TEST_F(SuiteQuickActionsStrip, ShowsTheChipsOfEachAvailableSiblingWithCountsAndLayout)
{
    struct Case {
        const char *name;
        App host;
        // A sibling can be found by its command line (clis) or by its installed entry (entries);
        // either one is enough for its group to appear, unless it is the host itself.
        std::vector<App> clis;
        std::vector<App> entries;
        // No value and 0 are different inputs that must look the same. A positive frozen count
        // adds the thaw chip; a positive problematic count only puts a number on the kill chip,
        // which is there anyway.
        std::optional<std::int64_t> frozen;
        std::optional<std::int64_t> problematic;
        bool compact;
        std::vector<std::pair<std::string, std::string>> chips; // kind, title
    };
    const std::pair<std::string, std::string> offload{"ramSmartOffload", "Smart RAM Offload"};
    const std::pair<std::string, std::string> diskLab{"ramOpenDiskLab", "Virtual Disk Lab"};
    const std::pair<std::string, std::string> killFrozen{"killAllFrozen", "Kill Frozen"};
    const std::pair<std::string, std::string> target{"killOpenCrosshair", "Target Window"};
    const std::pair<std::string, std::string> quickHUD{"killToggleQuickHUD", "Quick Kill HUD"};
    const std::pair<std::string, std::string> usage{"killOpenAnalytics24h", "24h Usage"};
    const std::pair<std::string, std::string> pulseHUD{"pulseToggleHUD", "Pulse HUD"};
    const std::pair<std::string, std::string> thermals{"pulseOpenThermalsPower", "Thermals & Fan"};
    const std::vector<App> all{App::vornRAM, App::vornKill, App::vornPulse};
    // clang-format off
    const Case cases[] = {
        {"all three, no figures", App::vornDB, all, {}, std::nullopt, std::nullopt, false,
         {offload, diskLab, killFrozen, target, quickHUD, usage, pulseHUD, thermals}},
        {"zero counts are no counts", App::vornDB, all, {}, 0, 0, false,
         {offload, diskLab, killFrozen, target, quickHUD, usage, pulseHUD, thermals}},
        {"counts", App::vornDB, all, {}, 3, 2, false,
         {offload, {"ramThawAll", "Thaw Apps (3)"}, diskLab, {"killAllFrozen", "Kill Frozen (2)"}, target, quickHUD,
          usage, pulseHUD, thermals}},
        {"compact drops three chips", App::vornDB, all, {}, 3, 2, true,
         {offload, {"ramThawAll", "Thaw Apps (3)"}, {"killAllFrozen", "Kill Frozen (2)"}, target, quickHUD,
          pulseHUD}},
        {"installed without a command line", App::vornDB, {}, all, 1, std::nullopt, false,
         {offload, {"ramThawAll", "Thaw Apps (1)"}, diskLab, killFrozen, target, quickHUD, usage, pulseHUD,
          thermals}},
        {"a host of the suite hides its own group", App::vornKill, all, all, std::nullopt, 5, false,
         {offload, diskLab, pulseHUD, thermals}},
        {"only what can be found", App::vornRAM, {App::vornRAM}, {App::vornPulse}, 2, 2, false,
         {pulseHUD, thermals}},
    };
    // clang-format on
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh home for each row keeps the siblings of one row out of the next.
        const SuiteHome home;
        for (const auto app : c.clis) {
            home.installCLI(app);
        }
        for (const auto app : c.entries) {
            home.installEntry(app);
        }
        const VornSuiteQuickActionsStrip strip(c.host, c.frozen ? frozen(*c.frozen) : std::nullopt,
                                               c.problematic ? problematic(*c.problematic) : std::nullopt,
                                               VornLanguage::en, c.compact, nullptr);
        ASSERT_TRUE(lookedUp(strip));
        const auto shown = chips(strip);
        std::vector<std::pair<std::string, std::string>> seen;
        for (auto *shownChip : shown) {
            // Object names are "vornSuiteAction." followed by the kind. The prefix is 16
            // characters long, so mid(16) turns vornSuiteAction.ramThawAll into ramThawAll.
            seen.emplace_back(shownChip->objectName().mid(16).toStdString(), shownChip->text().toStdString());
            EXPECT_EQ(shownChip->isCompact(), c.compact);
            // The title at stake is "Thermals & Fan": text() must give it back with its single &,
            // as the list compares it, and still no shortcut may be set.
            EXPECT_TRUE(shownChip->shortcut().isEmpty()) << "an \"&\" in the title became an Alt key";
            // Only the kill chip with a count is emphasized: "Kill Frozen (2)" is, while "Kill
            // Frozen" and "Thaw Apps (3)" are not.
            EXPECT_EQ(shownChip->isEmphasized(), shownChip->text().startsWith("Kill Frozen ("))
                << shownChip->text().toStdString();
        }
        EXPECT_EQ(seen, c.chips);
        const auto *header = strip.findChild<QWidget *>("vornSuiteQuickActionsHeader");
        ASSERT_NE(header, nullptr);
        // The strip is never shown in this test, so isVisible() would be false in every row.
        // isVisibleTo asks whether the header would show if its parent did.
        EXPECT_EQ(header->isVisibleTo(header->parentWidget()), !c.compact);
    }
}

TEST_F(SuiteQuickActionsStrip, ChipsCarryTheirTintSymbolAndHelp)
{
    const SuiteHome home;
    home.installCLI(App::vornRAM);
    home.installCLI(App::vornKill);
    home.installCLI(App::vornPulse);
    // The frozen count must be above zero, or there would be no thaw chip for the lookup of
    // ramThawAll to find.
    const VornSuiteQuickActionsStrip strip(App::vornDB, frozen(1), problematic(2), VornLanguage::en, false, nullptr);
    ASSERT_TRUE(lookedUp(strip));
    struct Expected {
        const char *kind;
        QColor tint;
        const char *symbol;
        const char *help;
    };
    // The tint goes by sibling, except that thawing takes the warning colour and killing frozen
    // apps the danger colour.
    const Expected expected[] = {
        {"ramSmartOffload", QColor(0xA9, 0x8B, 0xFF), "bolt.fill",
         "Trigger VornRAM smart memory offload in the background"},
        {"ramThawAll", VornGlassTokens::warning(), "sun.max.fill", "Resume all apps frozen by VornRAM"},
        {"ramOpenDiskLab", QColor(0xA9, 0x8B, 0xFF), "externaldrive.badge.timemachine",
         "Open VornRAM Virtual Disk & mmap Pool Lab"},
        {"killAllFrozen", VornGlassTokens::danger(), "xmark.octagon.fill",
         "Terminate unresponsive or frozen apps via VornKill"},
        {"killOpenCrosshair", QColor(0xFF, 0x6B, 0x81), "scope",
         "Activate VornKill crosshair to click-kill any frozen window"},
        {"killToggleQuickHUD", QColor(0xFF, 0x6B, 0x81), "bolt.circle.fill", "Toggle VornKill floating Quick Kill HUD"},
        {"killOpenAnalytics24h", QColor(0xFF, 0x6B, 0x81), "chart.bar.xaxis",
         "Open VornKill 24h CPU / RAM / Disk analytics"},
        {"pulseToggleHUD", QColor(0x38, 0xE8, 0xFF), "rectangle.inset.topright.filled",
         "Show or hide the VornPulse floating desktop telemetry HUD"},
        {"pulseOpenThermalsPower", QColor(0x38, 0xE8, 0xFF), "thermometer.medium",
         "Open VornPulse live thermal sensors, fan RPM & power view"},
    };
    for (const auto &e : expected) {
        const auto *found = chip(strip, e.kind);
        ASSERT_NE(found, nullptr) << e.kind;
        EXPECT_EQ(found->tint(), e.tint) << e.kind;
        EXPECT_EQ(found->symbol(), e.symbol) << e.kind;
        EXPECT_EQ(found->toolTip(), e.help) << e.kind;
        // The accessible name follows the visible text, count included, so for the thaw chip it is
        // "Thaw Apps (1)".
        EXPECT_EQ(found->accessibleName(), found->text()) << e.kind;
        // StrongFocus accepts focus both by Tab and by a click.
        EXPECT_EQ(found->focusPolicy(), Qt::StrongFocus) << e.kind;
    }
}

TEST_F(SuiteQuickActionsStrip, AnEmphasizedChipDrawsWhiteOnAStrongerFill)
{
    const QColor danger = VornGlassTokens::danger();
    const auto render = [](VornSuiteActionChip &chip) {
        chip.resize(chip.sizeHint());
        QImage image(chip.size(), QImage::Format_ARGB32);
        image.fill(Qt::black);
        // DrawChildren alone leaves out the window background, so the black from fill() stays
        // behind the chip and its translucent fill can be measured against it.
        chip.render(&image, {}, {}, QWidget::DrawChildren);
        return image;
    };
    const auto whitePixels = [](const QImage &image) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // The weakest channel decides: a pixel counts only if red, green and blue are all
                // above 220, so a pure red of 255, 0, 0 does not.
                count += std::min({pixel.red(), pixel.green(), pixel.blue()}) > 220 ? 1 : 0;
            }
        }
        return count;
    };
    // The two chips differ only in the fourth argument, the emphasis; the fifth asks for the
    // compact size.
    VornSuiteActionChip emphasized("Kill Frozen (2)", "xmark.octagon.fill", danger, true, false);
    VornSuiteActionChip plain("Kill Frozen (2)", "xmark.octagon.fill", danger, false, false);
    const QImage strong = render(emphasized);
    const QImage faint = render(plain);
    EXPECT_GT(whitePixels(strong), 30);
    // No pixel of the plain chip comes near white, so its symbol and text are drawn in another
    // colour.
    EXPECT_EQ(whitePixels(faint), 0);
    // A point of bare fill inside the right end of the capsule: the tint at 0.30 and at 0.14 over black.
    const QPoint fill(strong.width() - 5, strong.height() / 2);
    // Over black, the red channel is the tint's own times its opacity: 255 * 0.30 is 76.5 and 255
    // * 0.14 is 35.7. The margin of 3 leaves room for rounding and is far smaller than the gap
    // between the two.
    EXPECT_NEAR(strong.pixelColor(fill).red(), 255 * 0.30, 3);
    EXPECT_NEAR(faint.pixelColor(fill).red(), 255 * 0.14, 3);
    // The compact chip is smaller in every way.
    VornSuiteActionChip compact("Kill Frozen (2)", "xmark.octagon.fill", danger, true, true);
    EXPECT_LT(compact.sizeHint().width(), emphasized.sizeHint().width());
    EXPECT_LT(compact.sizeHint().height(), emphasized.sizeHint().height());
}

TEST_F(SuiteQuickActionsStrip, WithoutAnotherSiblingTheStripTakesNoRoomUntilOneAppears)
{
    for (const bool compact : {false, true}) {
        SCOPED_TRACE(compact ? "compact" : "bar");
        const SuiteHome home;
        // The host's own app is present in both ways, and the strip gets a frozen count of 4, yet
        // none of this earns a chip.
        home.installCLI(App::vornRAM);
        home.installEntry(App::vornRAM);
        QWidget host;
        auto *layout = new QVBoxLayout(&host);
        auto *above = new QLabel("above");
        auto *strip =
            new VornSuiteQuickActionsStrip(App::vornRAM, frozen(4), std::nullopt, VornLanguage::en, compact, nullptr);
        ASSERT_TRUE(lookedUp(*strip));
        auto *below = new QLabel("below");
        // The layout makes host the parent of the widgets, so they are deleted with it at the end
        // of each round.
        layout->addWidget(above);
        layout->addWidget(strip);
        layout->addWidget(below);
        // Takes up the spare height, so each widget sits right under its neighbour and the
        // positions can be compared exactly.
        layout->addStretch();
        host.resize(900, 300);
        ASSERT_TRUE(test::showAndWait(host));

        EXPECT_TRUE(strip->isEmpty());
        EXPECT_FALSE(strip->isVisible());
        EXPECT_EQ(strip->sizeHint(), QSize(0, 0));
        // QRect::bottom() is the last row inside the rectangle, hence the + 1. One spacing and not
        // two shows that the hidden strip leaves no gap of its own.
        EXPECT_EQ(below->y(), above->geometry().bottom() + 1 + layout->spacing());
        strip->show(); // a host asking to see it changes nothing while it is empty
        EXPECT_FALSE(strip->isVisible());

        home.installCLI(App::vornPulse);
        // refresh() searches again and the result arrives later. Visibility and height are awaited
        // together, because the strip can count as visible before the layout has given it any
        // room.
        strip->refresh();
        ASSERT_TRUE(QTest::qWaitFor([&] { return strip->isVisible() && strip->height() > 0; }));
        // The compact strip leaves out the thermals chip, so it has one chip where the bar has
        // two.
        EXPECT_EQ(names(*strip), (compact ? std::vector<std::string>{"vornSuiteAction.pulseToggleHUD"}
                                          : std::vector<std::string>{"vornSuiteAction.pulseToggleHUD",
                                                                     "vornSuiteAction.pulseOpenThermalsPower"}));
        EXPECT_EQ(strip->height(), strip->sizeHint().height());
        EXPECT_EQ(below->y(), strip->geometry().bottom() + 1 + layout->spacing());
    }
}

TEST_F(SuiteQuickActionsStrip, InTurkishEveryTextIsTurkishAndALanguageChangeRelabels)
{
    const SuiteHome home;
    home.installCLI(App::vornRAM); // found, yet not installed
    VornSuiteQuickActionsStrip strip(App::vornDB, frozen(3), std::nullopt, VornLanguage::tr, false, recorder());
    ASSERT_TRUE(lookedUp(strip));
    strip.resize(1000, strip.sizeHint().height());
    ASSERT_TRUE(test::showAndWait(strip));

    EXPECT_EQ(strip.findChild<QLabel *>("vornSuiteQuickActionsTitle")->text(), "Suite Hızlı İşlemler");
    std::vector<std::string> titles;
    for (auto *shown : chips(strip)) {
        titles.push_back(shown->text().toStdString());
        // A chip narrower than its hint would have to cut its text.
        EXPECT_GE(shown->width(), shown->sizeHint().width()) << titles.back();
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Akıllı RAM Aç", "Donukları Uyandır (3)", "Sanal Disk Lab"}));
    EXPECT_EQ(chip(strip, "ramThawAll")->toolTip(), "VornRAM tarafından dondurulan tüm uygulamaları uyandır");

    // The command line was enough to make this chip appear, but opening a screen needs the
    // installed program, so the press is answered with a refusal.
    test::click(chip(strip, "ramOpenDiskLab"));
    ASSERT_TRUE(heard(1));
    EXPECT_EQ(messages_, std::vector<std::string>{"VornRAM kurulu değil"});

    // The pointer is kept to show that the same widget survives the language change. Chips built
    // anew would lose the keyboard focus and leave pointers like this one dangling.
    auto *thaw = chip(strip, "ramThawAll");
    strip.setLanguage(VornLanguage::en);
    EXPECT_EQ(chip(strip, "ramThawAll"), thaw); // relabelled in place
    EXPECT_EQ(thaw->text(), "Thaw Apps (3)");
    EXPECT_EQ(strip.findChild<QLabel *>("vornSuiteQuickActionsTitle")->text(), "Suite Actions");
    // The same press now reports in English, so the chip's messages follow the language change as
    // well as its title.
    test::click(chip(strip, "ramOpenDiskLab"));
    ASSERT_TRUE(heard(2));
    EXPECT_EQ(messages_.back(), "VornRAM is not installed");
}

TEST_F(SuiteQuickActionsStrip, ChipsAreReachedByTabAndPressedBySpaceNeverByReturn)
{
    const SuiteHome home;
    home.installCLI(App::vornRAM);
    // With no frozen count there is no thaw chip, which makes the Disk Lab chip the next Tab stop
    // after the offload chip.
    VornSuiteQuickActionsStrip strip(App::vornDB, std::nullopt, std::nullopt, VornLanguage::en, false, recorder());
    ASSERT_TRUE(lookedUp(strip));
    strip.resize(800, strip.sizeHint().height());
    ASSERT_TRUE(test::showAndWait(strip));
    // Widgets get keyboard focus only in the active window, so without this hasFocus() below could
    // not become true.
    strip.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&strip));
    auto *offload = chip(strip, "ramSmartOffload");
    auto *lab = chip(strip, "ramOpenDiskLab");
    offload->setFocus(Qt::TabFocusReason);
    QTest::keyClick(offload, Qt::Key_Tab);
    ASSERT_TRUE(QTest::qWaitFor([&] { return lab->hasFocus(); }));
    // Return and Enter must leave the chip alone. As reports come later, the comparison at the end
    // matters too: it allows one message, the one from Space.
    QTest::keyClick(lab, Qt::Key_Return);
    QTest::keyClick(lab, Qt::Key_Enter);
    EXPECT_TRUE(messages_.empty());
    QTest::keyClick(lab, Qt::Key_Space);
    ASSERT_TRUE(heard(1));
    EXPECT_EQ(messages_, std::vector<std::string>{"VornRAM is not installed"});
}

} // namespace
} // namespace vorn
