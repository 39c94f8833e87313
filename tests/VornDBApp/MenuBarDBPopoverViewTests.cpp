// The tray popover's view over a real view model: rows, subtitle, tag and the order of its actions.
#include "VornDB/App/MenuBarDBController.h"
#include "VornDB/App/TrayIcons.h"
#include "VornDB/StudioTestSupport.h"
#include "VornDB/Views/MenuBarDBPopoverView.h"
#include "VornDBApp/GuiApplication.h"
#include "VornKit/UI/Emblems/VornBrandMark.h"
#include "support/gui/GuiTestHelpers.h"
#include "support/gui/StudioFixtures.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorndb::test {
namespace {

using vorn::test::findWidget;

// The view as the tray shows it, counting the calls of its open-studio action and what was true then.
struct PopoverUnderTest {
    explicit PopoverUnderTest(DBStudioViewModel &model)
        : view(model, [this, &model] {
              opened.push_back(model.connections().isConnecting() ||
                                       model.connections().activeConnectionID().has_value()
                                   ? "after"
                                   : "before");
          })
    {
        vorn::test::showAndWait(view);
    }
    std::vector<std::string> opened;
    MenuBarDBPopoverView view;

    QStringList rowNames()
    {
        QStringList names;
        for (std::size_t index = 0;; ++index) {
            auto *row = findWidget<QAbstractButton>(&view, QString("popoverConnectionRow%1").arg(index));
            if (row == nullptr) {
                return names;
            }
            names << row->text();
        }
    }
    QString subtitle() { return findWidget<QLabel>(&view, "popoverSubtitle")->text(); }
};

void saveAll(DBStudioViewModel &model, const std::vector<DatabaseConnectionProfile> &profiles)
{
    for (const auto &profile : profiles) {
        model.connections().saveConnection(profile, std::nullopt, false);
    }
}

TEST(MenuBarDBPopoverView, SevenSavedShowTheFirstFiveInOrderAndCountAllSeven)
{
    ensureGuiApplication();
    StudioFixture studio;
    saveAll(*studio.model, vorn::test::studioFixtureProfiles());
    ASSERT_EQ(studio.model->connections().connections().size(), 7U);
    PopoverUnderTest popover(*studio.model);

    QStringList firstFive;
    for (std::size_t index = 0; index < 5; ++index) {
        firstFive << QString::fromStdString(studio.model->connections().connections()[index].name);
    }
    EXPECT_EQ(popover.rowNames(), firstFive);
    EXPECT_EQ(popover.subtitle(), "7 saved connection(s)");
    EXPECT_EQ(findWidget<QLabel>(&popover.view, "popoverProductName")->text(), "VornDB");
    const auto *mark = findWidget<vorn::VornBrandMark>(&popover.view, "popoverBrandMark");
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->markSize(), 22);
    EXPECT_EQ(mark->shownIdentity(), vorn::VornAppIdentity::vornDB);
    EXPECT_EQ(findWidget<QWidget>(&popover.view, "popoverSSHTag"), nullptr);
    EXPECT_EQ(findWidget<QWidget>(&popover.view, "popoverDiscoverButton"), nullptr);
    EXPECT_EQ(popover.view.width(), MenuBarDBPopoverView::popoverWidth);
    const int height = popover.view.sizeHint().height();
    EXPECT_GE(height, MenuBarDBController::popoverMinimumHeight);
    EXPECT_LE(height, MenuBarDBController::popoverMaximumHeight);
}

TEST(MenuBarDBPopoverView, ARowOpensTheStudioFirstThenConnectsAndTheRowTurnsActive)
{
    ensureGuiApplication();
    StudioFixture studio;
    const auto file = studio.dir / "shop.sqlite";
    makeDatabase(file, "CREATE TABLE items (id INTEGER PRIMARY KEY);");
    const auto shop = sqliteProfile("Shop", file);
    saveAll(*studio.model, {sqliteProfile("Other", std::nullopt), shop});
    PopoverUnderTest popover(*studio.model);

    const auto rows = popover.rowNames();
    ASSERT_TRUE(rows.contains("Shop"));
    vorn::test::click(findWidget<QWidget>(&popover.view, QString("popoverConnectionRow%1").arg(rows.indexOf("Shop"))));
    EXPECT_EQ(popover.opened, std::vector<std::string>{"before"});
    ASSERT_TRUE(waitUntil([&] { return studio.model->connections().activeConnectionID() == shop.id; }));
    EXPECT_EQ(popover.subtitle(), QString("Shop \u00b7 SQLite"));
    auto *row = findWidget<QAbstractButton>(&popover.view, QString("popoverConnectionRow%1").arg(rows.indexOf("Shop")));
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->property("active").toBool());
}

TEST(MenuBarDBPopoverView, WithNothingSavedTheDiscoveryButtonOpensTheStudioThenTheSheetAndAScan)
{
    ensureGuiApplication();
    StudioFixture studio;
    studio.model->discovery().setDiscoveryPortTable({});
    PopoverUnderTest popover(*studio.model);
    EXPECT_TRUE(popover.rowNames().isEmpty());
    EXPECT_EQ(popover.subtitle(), "0 saved connection(s)");
    auto *discover = findWidget<QAbstractButton>(&popover.view, "popoverDiscoverButton");
    ASSERT_NE(discover, nullptr);
    EXPECT_EQ(discover->text(), "Discover Local & VornServe DBs");

    bool sheetBeforeOpen = true;
    MenuBarDBPopoverView view(*studio.model, [&] { sheetBeforeOpen = studio.model->discovery().showDiscoverySheet(); });
    ASSERT_TRUE(vorn::test::showAndWait(view));
    vorn::test::click(findWidget<QWidget>(&view, "popoverDiscoverButton"));
    EXPECT_FALSE(sheetBeforeOpen);
    EXPECT_TRUE(studio.model->discovery().showDiscoverySheet());
    EXPECT_TRUE(waitUntil([&] { return !studio.model->discovery().isScanningDiscovery(); }, std::chrono::seconds(20)));
}

TEST(MenuBarDBPopoverView, OpenSQLiteShowsTheStudioBeforeItsPanel)
{
    ensureGuiApplication();
    StudioFixture studio;
    std::size_t panelsWhenOpened = 99;
    MenuBarDBPopoverView view(*studio.model, [&] { panelsWhenOpened = studio.platform->openPanels.size(); });
    ASSERT_TRUE(vorn::test::showAndWait(view));
    vorn::test::click(findWidget<QWidget>(&view, "popoverOpenSQLiteButton"));
    EXPECT_EQ(panelsWhenOpened, 0U);
    EXPECT_EQ(studio.platform->openPanels.size(), 1U); // cancelled by the script: nothing opens
}

TEST(MenuBarDBPopoverView, InTurkishTheButtonsAndCountChangeButNotTheProductName)
{
    ensureGuiApplication();
    StudioFixture studio;
    saveAll(*studio.model, vorn::test::studioFixtureProfiles());
    PopoverUnderTest popover(*studio.model);
    studio.model->setLanguage(vorn::VornLanguage::tr);
    EXPECT_EQ(popover.subtitle(), "7 kayıtlı bağlantı");
    EXPECT_EQ(findWidget<QAbstractButton>(&popover.view, "popoverOpenSQLiteButton")->text(), "SQLite Aç");
    EXPECT_EQ(findWidget<QAbstractButton>(&popover.view, "popoverOpenStudioButton")->text(), "Stüdyoyu Aç");
    EXPECT_EQ(findWidget<QLabel>(&popover.view, "popoverProductName")->text(), "VornDB");
}

TEST(MenuBarDBPopoverView, AVeryLongNameStaysOnOneLineWithinTheWidth)
{
    ensureGuiApplication();
    StudioFixture studio;
    auto profile = sqliteProfile(std::string(400, 'n'), std::nullopt, EnvironmentTag::production);
    saveAll(*studio.model, {profile});
    PopoverUnderTest popover(*studio.model);
    auto *row = findWidget<QWidget>(&popover.view, "popoverConnectionRow0");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(popover.view.width(), MenuBarDBPopoverView::popoverWidth);
    EXPECT_LE(popover.view.minimumSizeHint().width(), MenuBarDBPopoverView::popoverWidth);
    EXPECT_LE(row->geometry().right(), popover.view.width() - 14);
    EXPECT_LT(row->height(), 2 * QFontMetrics(row->font()).height() + 12) << "the name wrapped";
}

TEST(TrayIcons, TheOutlineWhenIdleTheFilledSymbolWhenConnectedAndTheTintOnlyWithATunnel)
{
    ensureGuiApplication();
    const auto centre = [](TrayState state) {
        const QImage image = trayIcon(state).pixmap(QSize(48, 48)).toImage();
        return image.pixelColor(24, 10); // inside the body, between the top cap and the split
    };
    EXPECT_LT(centre(TrayState::idle).alpha(), 40) << "the idle symbol is an outline";
    EXPECT_EQ(centre(TrayState::connected).alpha(), 255);
    EXPECT_EQ(centre(TrayState::connected).rgb(), trayTint(TrayState::connected).rgb());
    EXPECT_EQ(centre(TrayState::tunnelled).rgb(), QColor::fromRgbF(0.49F, 0.64F, 1.0F).rgb());
    EXPECT_EQ(traySymbol(TrayState::idle), "cylinder.split.1x2");
    EXPECT_EQ(traySymbol(TrayState::tunnelled), "cylinder.split.1x2.fill");
}

TEST(MenuBarDBController, ToolTipNamesTheConnectionOrIdleAndTheTunnelsInTheLanguage)
{
    ensureGuiApplication();
    StudioFixture studio;
    EXPECT_EQ(MenuBarDBController::toolTip(*studio.model), "VornDB \u00b7 Idle \u00b7 0 SSH tunnels");
    studio.model->setLanguage(vorn::VornLanguage::tr);
    EXPECT_EQ(MenuBarDBController::toolTip(*studio.model), "VornDB \u00b7 Hazır \u00b7 0 SSH tüneli");
    const auto file = studio.dir / "a.sqlite";
    makeDatabase(file, "CREATE TABLE x (id INTEGER);");
    ASSERT_TRUE(studio.addAndConnect(sqliteProfile("Ledger", file)));
    EXPECT_EQ(MenuBarDBController::toolTip(*studio.model), "VornDB \u00b7 Ledger \u00b7 0 SSH tüneli");
}

} // namespace
} // namespace vorndb::test
