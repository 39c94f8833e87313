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
#include <QAction>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace vorndb::test {
namespace {

using vorn::test::findWidget;

// The view as the tray shows it, counting the calls of its open-studio action and what was true then.
struct PopoverUnderTest {
    // The open action notes what the model looked like at the moment it was called: "before" if no
    // connection was active or being made, "after" otherwise. It captures `this` and the model by
    // reference, so the object must stay where it is and the model must outlive it.
    explicit PopoverUnderTest(DBStudioViewModel &model)
        : view(model.context(), model.connections(), model.discovery(), [this, &model] {
              opened.push_back(model.connections().isConnecting() ||
                                       model.connections().activeConnectionID().has_value()
                                   ? "after"
                                   : "before");
          })
    {
        // Shown at once, because the tests measure row positions and sizes that exist only after
        // layout.
        vorn::test::showAndWait(view);
    }
    // Declared ahead of the view, so it is built before the view and destroyed after it, and the
    // open action has a list to write to for as long as the view lives.
    std::vector<std::string> opened;
    MenuBarDBPopoverView view;

    // Counts up from row 0 until no widget has the next name, so the names come in row order and
    // an empty list means that there is no row 0.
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
    // Looks the label up on each call, so it gives the present text after a change of language or
    // connection.
    QString subtitle() { return findWidget<QLabel>(&view, "popoverSubtitle")->text(); }
};

// Leaves none of the profiles active; the test of the opening order relies on that when it expects
// "before".
void saveAll(DBStudioViewModel &model, const std::vector<DatabaseConnectionProfile> &profiles)
{
    for (const auto &profile : profiles) {
        model.connections().saveConnection(profile, std::nullopt, false);
    }
}

TEST(MenuBarDBPopoverView, SevenSavedAreAllListedFiveInViewTheRestScrolledTo)
{
    ensureGuiApplication();
    StudioFixture studio;
    saveAll(*studio.model, vorn::test::studioFixtureProfiles());
    ASSERT_EQ(studio.model->connections().connections().size(), 7U);
    PopoverUnderTest popover(*studio.model);

    // The expected names are taken from the model's list, so the comparison covers their order as
    // well as their presence.
    QStringList all;
    for (const auto &profile : studio.model->connections().connections()) {
        all << QString::fromStdString(profile.name);
    }
    EXPECT_EQ(popover.rowNames(), all);
    EXPECT_EQ(popover.subtitle(), "7 saved connections");
    auto *list = findWidget<QScrollArea>(&popover.view, "popoverConnectionList");
    ASSERT_NE(list, nullptr);
    // Maps the row into the viewport's coordinates and requires its whole rectangle inside, so a
    // row cut off at the edge does not count as in view.
    const auto inView = [&](int index) {
        auto *row = findWidget<QWidget>(&popover.view, QString("popoverConnectionRow%1").arg(index));
        const QRect shown(row->mapTo(list->viewport(), QPoint()), row->size());
        return list->viewport()->rect().contains(shown);
    };
    // Indexes start at 0: 4 is the fifth row and 6 the seventh and last.
    EXPECT_TRUE(inView(4));
    EXPECT_FALSE(inView(6));
    EXPECT_TRUE(list->verticalScrollBar()->isVisible()) << "the rows below the fold can be scrolled to";
    // Qt gives a widget the focus only in an active window, and it is the focus that makes the
    // list scroll to the row.
    popover.view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&popover.view));
    findWidget<QWidget>(&popover.view, "popoverConnectionRow6")->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(inView(6)) << "the keyboard brings the last row into view";
    EXPECT_EQ(findWidget<QLabel>(&popover.view, "popoverProductName")->text(), "VornDB");
    const auto *mark = findWidget<vorn::VornBrandMark>(&popover.view, "popoverBrandMark");
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->markSize(), 22);
    EXPECT_EQ(mark->shownIdentity(), vorn::VornAppIdentity::vornDB);
    // findWidget gives null for an absent widget: there is no tunnel to tag, and the discovery
    // button is for an empty list.
    EXPECT_EQ(findWidget<QWidget>(&popover.view, "popoverSSHTag"), nullptr);
    EXPECT_EQ(findWidget<QWidget>(&popover.view, "popoverDiscoverButton"), nullptr);
    EXPECT_EQ(popover.view.width(), MenuBarDBPopoverView::popoverWidth);
    // The height the view asks for has to lie within the limits the controller sets for its
    // popover.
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
    // A second profile is saved so that the row has to be found by its name and cannot be assumed
    // to be the first.
    saveAll(*studio.model, {sqliteProfile("Other", std::nullopt), shop});
    PopoverUnderTest popover(*studio.model);

    const auto rows = popover.rowNames();
    ASSERT_TRUE(rows.contains("Shop"));
    vorn::test::click(findWidget<QWidget>(&popover.view, QString("popoverConnectionRow%1").arg(rows.indexOf("Shop"))));
    // Checked straight after the click: the studio was opened exactly once, while no connection
    // was active or under way.
    EXPECT_EQ(popover.opened, std::vector<std::string>{"before"});
    ASSERT_TRUE(waitUntil([&] { return studio.model->connections().activeConnectionID() == shop.id; }));
    EXPECT_EQ(popover.subtitle(), QString("Shop \u00b7 SQLite"));
    // The row is looked up again instead of kept from before the click, because a change of
    // connection may rebuild the rows.
    auto *row = findWidget<QAbstractButton>(&popover.view, QString("popoverConnectionRow%1").arg(rows.indexOf("Shop")));
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->property("active").toBool());
}

TEST(MenuBarDBPopoverView, WithNothingSavedTheDiscoveryButtonOpensTheStudioThenTheSheetAndAScan)
{
    ensureGuiApplication();
    StudioFixture studio;
    // The port table is emptied before the click starts a scan, so that the scan has no listed
    // ports to go through.
    studio.model->discovery().setDiscoveryPortTable({});
    PopoverUnderTest popover(*studio.model);
    EXPECT_TRUE(popover.rowNames().isEmpty());
    EXPECT_EQ(popover.subtitle(), "0 saved connections");
    auto *discover = findWidget<QAbstractButton>(&popover.view, "popoverDiscoverButton");
    ASSERT_NE(discover, nullptr);
    EXPECT_EQ(discover->text(), "Discover Local & VornServe DBs");

    // Starts as the opposite of what is expected, so the test also fails if the open action is not
    // called at all.
    bool sheetBeforeOpen = true;
    // A second view is needed because its open action has to record whether the sheet was already
    // asked for; the helper's action records connections instead.
    MenuBarDBPopoverView view(studio.model->context(), studio.model->connections(), studio.model->discovery(),
                              [&] { sheetBeforeOpen = studio.model->discovery().showDiscoverySheet(); });
    ASSERT_TRUE(vorn::test::showAndWait(view));
    vorn::test::click(findWidget<QWidget>(&view, "popoverDiscoverButton"));
    EXPECT_FALSE(sheetBeforeOpen);
    EXPECT_TRUE(studio.model->discovery().showDiscoverySheet());
    // Lets the scan finish before the fixture it works on is destroyed.
    EXPECT_TRUE(waitUntil([&] { return !studio.model->discovery().isScanningDiscovery(); }, std::chrono::seconds(20)));
}

TEST(MenuBarDBPopoverView, AConnectionNamedLikeMarkupShowsItsNameAsWritten)
{
    ensureGuiApplication();
    StudioFixture studio;
    const auto file = studio.dir / "prod.sqlite";
    makeDatabase(file, "CREATE TABLE t (id INTEGER);");
    // Connected as well as saved, so that the name appears both in the subtitle and in a row.
    ASSERT_TRUE(studio.addAndConnect(sqliteProfile("<b>Prod</b>", file)));
    PopoverUnderTest popover(*studio.model);
    auto *subtitle = findWidget<QLabel>(&popover.view, "popoverSubtitle");
    EXPECT_EQ(subtitle->text(), QString("<b>Prod</b> \u00b7 SQLite"));
    // The text alone would be equal even if the label rendered it as bold, so the format is
    // checked too.
    EXPECT_EQ(subtitle->textFormat(), Qt::PlainText);
    EXPECT_EQ(popover.rowNames(), QStringList{"<b>Prod</b>"});
}

TEST(MenuBarDBPopoverView, OpenSQLiteShowsTheStudioBeforeItsPanel)
{
    ensureGuiApplication();
    StudioFixture studio;
    // No real count comes near 99, so an open action that is not called cannot pass for one that
    // saw 0 panels.
    std::size_t panelsWhenOpened = 99;
    MenuBarDBPopoverView view(studio.model->context(), studio.model->connections(), studio.model->discovery(),
                              [&] { panelsWhenOpened = studio.platform->openPanels.size(); });
    ASSERT_TRUE(vorn::test::showAndWait(view));
    vorn::test::click(findWidget<QWidget>(&view, "popoverOpenSQLiteButton"));
    // The studio was opened when no file panel had been asked for yet; the panel follows later,
    // hence the wait below.
    EXPECT_EQ(panelsWhenOpened, 0U);
    // Once a worker has looked at the folder it opens in; cancelled by the script: nothing opens.
    EXPECT_TRUE(waitUntil([&] { return studio.platform->openPanels.size() == 1U; }));
}

TEST(MenuBarDBPopoverView, InTurkishTheButtonsAndCountChangeButNotTheProductName)
{
    ensureGuiApplication();
    StudioFixture studio;
    saveAll(*studio.model, vorn::test::studioFixtureProfiles());
    PopoverUnderTest popover(*studio.model);
    // The language changes while the view is already shown, so its texts have to be updated in
    // place.
    studio.model->context().setLanguage(vorn::VornLanguage::tr);
    EXPECT_EQ(popover.subtitle(), "7 kayıtlı bağlantı");
    // Deletes from the front until one connection is left: six rounds from seven. This reaches the
    // count of one, where English needs the singular.
    while (studio.model->connections().connections().size() > 1) {
        studio.model->connections().deleteConnection(studio.model->connections().connections().front());
    }
    // Turkish keeps the same noun after any number, so just the figure differs from the text for
    // seven.
    EXPECT_EQ(popover.subtitle(), "1 kayıtlı bağlantı");
    studio.model->context().setLanguage(vorn::VornLanguage::en);
    EXPECT_EQ(popover.subtitle(), "1 saved connection");
    studio.model->context().setLanguage(vorn::VornLanguage::tr);
    EXPECT_EQ(findWidget<QAbstractButton>(&popover.view, "popoverOpenSQLiteButton")->text(), "SQLite Aç");
    EXPECT_EQ(findWidget<QAbstractButton>(&popover.view, "popoverOpenStudioButton")->text(), "Stüdyoyu Aç");
    EXPECT_EQ(findWidget<QLabel>(&popover.view, "popoverProductName")->text(), "VornDB");
}

TEST(MenuBarDBPopoverView, AVeryLongNameStaysOnOneLineWithinTheWidth)
{
    ensureGuiApplication();
    StudioFixture studio;
    // 400 letters without a space give no place to break, and the production tag takes room in the
    // same row.
    auto profile = sqliteProfile(std::string(400, 'n'), std::nullopt, EnvironmentTag::production);
    saveAll(*studio.model, {profile});
    PopoverUnderTest popover(*studio.model);
    auto *row = findWidget<QWidget>(&popover.view, "popoverConnectionRow0");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(popover.view.width(), MenuBarDBPopoverView::popoverWidth);
    // The minimum width is checked as well, because a layout whose minimum exceeded the popover's
    // width would push the view wider.
    EXPECT_LE(popover.view.minimumSizeHint().width(), MenuBarDBPopoverView::popoverWidth);
    EXPECT_LE(row->geometry().right(), popover.view.width() - 14);
    // Two lines of text plus 12 pixels is the limit: with a font 16 pixels high the row must stay
    // under 44.
    EXPECT_LT(row->height(), 2 * QFontMetrics(row->font()).height() + 12) << "the name wrapped";
}

TEST(TrayIcons, TheOutlineWhenIdleTheFilledSymbolWhenConnectedAndTheTintOnlyWithATunnel)
{
    ensureGuiApplication();
    // Draws the icon at 48 by 48 and samples a single pixel where a filled body has colour and an
    // outline has none.
    const auto centre = [](TrayState state) {
        const QImage image = trayIcon(state).pixmap(QSize(48, 48)).toImage();
        return image.pixelColor(24, 10); // inside the body, between the top cap and the split
    };
    // Not required to be exactly 0, which leaves room for soft edges; a filled body gives 255.
    EXPECT_LT(centre(TrayState::idle).alpha(), 40) << "the idle symbol is an outline";
    EXPECT_EQ(centre(TrayState::connected).alpha(), 255);
    // rgb() leaves the alpha out, so these two lines compare colour and the line above compares
    // opacity.
    EXPECT_EQ(centre(TrayState::connected).rgb(), trayTint(TrayState::connected).rgb());
    EXPECT_EQ(centre(TrayState::tunnelled).rgb(), QColor::fromRgbF(0.49F, 0.64F, 1.0F).rgb());
    EXPECT_EQ(traySymbol(TrayState::idle), "cylinder.split.1x2");
    EXPECT_EQ(traySymbol(TrayState::tunnelled), "cylinder.split.1x2.fill");
}

TEST(MenuBarDBController, ToolTipNamesTheConnectionOrIdleAndTheTunnelsInTheLanguage)
{
    ensureGuiApplication();
    StudioFixture studio;
    // toolTip is called on the class with a model, so no tray icon has to be created. With nothing
    // connected the middle part is the idle word.
    EXPECT_EQ(MenuBarDBController::toolTip(*studio.model), "VornDB \u00b7 Idle \u00b7 0 SSH tunnels");
    studio.model->context().setLanguage(vorn::VornLanguage::tr);
    EXPECT_EQ(MenuBarDBController::toolTip(*studio.model), "VornDB \u00b7 Hazır \u00b7 0 SSH tüneli");
    const auto file = studio.dir / "a.sqlite";
    makeDatabase(file, "CREATE TABLE x (id INTEGER);");
    ASSERT_TRUE(studio.addAndConnect(sqliteProfile("Ledger", file)));
    // The engine tag of the status title rides along, as the icon's badge shows it.
    EXPECT_EQ(MenuBarDBController::toolTip(*studio.model), "VornDB SQLITE \u00b7 Ledger \u00b7 0 SSH tüneli");
}

// The relative luminance of a colour, and the contrast of two, as legibility is commonly measured.
double luminance(QColor colour)
{
    // Turns a stored colour value into linear light: small values are divided, larger ones go
    // through the power curve, and 0 and 1 stay as they are.
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    // The weights add up to 1, so black gives 0 and white gives 1, with green counting most.
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

double contrast(QColor a, QColor b)
{
    const double one = luminance(a);
    const double two = luminance(b);
    return (std::max(one, two) + 0.05) / (std::min(one, two) + 0.05);
}

TEST(TrayIcons, TheStatusTitleBecomesABadgeThatReadsAtSixteenPixelsOnLightAndDarkPanels)
{
    ensureGuiApplication();
    const struct {
        const char *title;
        const char *badge;
    } texts[] = {{"", ""}, {" SQLITE", "SQ"}, {" PG", "PG"}, {" SSH\u00b73", "3"}, {" SSH\u00b712", "9+"}};
    // An engine tag is cut to two letters, a tunnel count of 3 stays a digit and 12 becomes "9+",
    // so the badge has at most two characters here. An empty title gives no badge.
    for (const auto &text : texts) {
        EXPECT_EQ(trayBadgeText(QString::fromUtf8(text.title)), QString::fromUtf8(text.badge)) << text.title;
    }

    const struct {
        TrayState state;
        const char *title;
    } badged[] = {{TrayState::connected, " PG"}, {TrayState::tunnelled, " SSH\u00b72"}};
    for (const auto &icon : badged) {
        SCOPED_TRACE(icon.title);
        // The same state without a title, so that any difference between the two images comes from
        // the badge.
        const QPixmap plain = trayPixmap(icon.state, {}, 16);
        const QPixmap pixmap = trayPixmap(icon.state, QString::fromUtf8(icon.title), 16);
        // Fatal, because the loops below read pixels up to 15 in both directions.
        ASSERT_EQ(pixmap.size(), QSize(16, 16));
        EXPECT_NE(pixmap.toImage(), plain.toImage()) << "no badge drawn";
        for (const QColor panel : {QColor(Qt::white), QColor(Qt::black), QColor(128, 128, 128)}) {
            // The icon is drawn over an opaque panel colour, so its transparent parts take on that
            // colour as they would in a tray.
            QImage shown(16, 16, QImage::Format_ARGB32);
            shown.fill(panel);
            // The painter is a temporary and ends with this statement, so painting is finished
            // before the pixels are read.
            QPainter(&shown).drawPixmap(0, 0, pixmap);
            // In the badge's corner: something stands out from the panel, and its text from its plate.
            double againstPanel = 0;
            // The two extremes start at the far ends of the range, so that the pixels found move
            // them apart to the real lightest and darkest.
            double lightest = 0;
            double darkest = 1;
            QColor light;
            QColor dark;
            // Covers the lower right 10 by 7 pixels, x from 6 to 15 and y from 9 to 15.
            for (int y = 9; y < 16; ++y) {
                for (int x = 6; x < 16; ++x) {
                    const QColor pixel = shown.pixelColor(x, y);
                    againstPanel = std::max(againstPanel, contrast(pixel, panel));
                    if (luminance(pixel) > lightest) {
                        lightest = luminance(pixel);
                        light = pixel;
                    }
                    if (luminance(pixel) < darkest) {
                        darkest = luminance(pixel);
                        dark = pixel;
                    }
                }
            }
            // The grey panel is the hard case: its luminance is about 0.22, so white reaches a
            // contrast of just under 4 against it, and a dark pixel is needed to get to 4.5.
            EXPECT_GE(againstPanel, 4.5) << "on a panel of " << panel.name().toStdString();
            EXPECT_GE(contrast(light, dark), 4.5) << "on a panel of " << panel.name().toStdString();
        }
    }
}

TEST(MenuBarDBController, TheTrayMenuOffersQuickActionsAndRecentConnectionsWithTheirAmpersands)
{
    ensureGuiApplication();
    StudioFixture studio;
    const auto file = studio.dir / "rd.sqlite";
    makeDatabase(file, "CREATE TABLE x (id INTEGER);");
    saveAll(*studio.model, {sqliteProfile("R&D Ledger", file)});
    int opened = 0;
    int quitted = 0;
    // The two callbacks only count, so opening the studio and quitting can be checked without
    // either happening.
    MenuBarDBController tray(
        *studio.model, [&] { ++opened; }, [&] { ++quitted; });
    QMenu *menu = tray.contextMenu();
    ASSERT_NE(menu, nullptr);
    // The menu's entries are read after aboutToShow, so a change of language or of connections
    // since the last call is reflected. Separators are written as "--" to make their places
    // comparable.
    const auto titles = [menu] {
        emit menu->aboutToShow(); // as a tray host asks before it shows the menu
        QStringList texts;
        for (const QAction *action : menu->actions()) {
            texts << (action->isSeparator() ? QString("--") : action->text());
        }
        return texts;
    };
    // Searches by the exact text on each call, so entries replaced by an update are not reached
    // through an old pointer. Ampersands have to be given doubled.
    const auto action = [menu](const QString &text) -> QAction * {
        for (QAction *candidate : menu->actions()) {
            if (candidate->text() == text) {
                return candidate;
            }
        }
        return nullptr;
    };
    // In a menu a single ampersand marks a shortcut letter and a doubled one shows as one, so the
    // name "R&D Ledger" has to arrive as "R&&D Ledger".
    EXPECT_EQ(titles(), QStringList({"Quick Open SQLite / DuckDB\u2026", "New Connection\u2026",
                                     "Discover Local && VornServe DBs\u2026", "--", "[SQLITE] R&&D Ledger", "--",
                                     "Open VornDB Studio", "Quit VornDB"}));

    action("New Connection\u2026")->trigger();
    EXPECT_TRUE(studio.model->showConnectionEditorSheet());
    action("[SQLITE] R&&D Ledger")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return studio.model->connections().activeConnection().has_value(); }, 10000));
    EXPECT_EQ(studio.model->connections().activeConnection()->name, "R&D Ledger");
    // The new connection and the recent one each opened the studio once.
    EXPECT_EQ(opened, 2);
    action("Quit VornDB")->trigger();
    EXPECT_EQ(quitted, 1);

    studio.model->context().setLanguage(vorn::VornLanguage::tr);
    // titles() emits aboutToShow again, which gives the same menu the chance to take on the new
    // language.
    const QStringList turkish = titles();
    EXPECT_TRUE(turkish.contains("Yeni Bağlantı\u2026")) << turkish.join(" | ").toStdString();
    EXPECT_TRUE(turkish.contains("VornDB'den Çık")) << turkish.join(" | ").toStdString();
}

// A tray at any corner of the small screen: the popover opens next to the icon and wholly on that screen.
TEST(MenuBarDBPopover, ATrayIconAtEachCornerOfASmallScreenOpensThePopoverInsideItsAvailableGeometry)
{
    ensureGuiApplication();
    StudioFixture studio;
    saveAll(*studio.model, vorn::test::studioFixtureProfiles());
    MenuBarDBController tray(
        *studio.model, [] {}, [] {});
    QScreen *small = nullptr;
    for (QScreen *screen : QGuiApplication::screens()) {
        // Depends on the test platform offering a screen named "Small"; the assertion below stops
        // the test if there is none.
        small = screen->name() == "Small" ? screen : small;
    }
    ASSERT_NE(small, nullptr);
    const QRect available = small->availableGeometry();
    const QSize iconSize(24, 24);
    // QRect::right() and bottom() are the last pixel inside, hence the 1 added or taken off. If
    // the screen's last column is 999, an icon 24 wide starts at 999 + 1 - 24 = 976 and ends
    // exactly at 999.
    const struct {
        const char *corner;
        QPoint at;
    } corners[] = {
        {"top left", available.topLeft()},
        {"top right", QPoint(available.right() + 1 - iconSize.width(), available.top())},
        {"bottom left", QPoint(available.left(), available.bottom() + 1 - iconSize.height())},
        {"bottom right", available.bottomRight() - QPoint(iconSize.width() - 1, iconSize.height() - 1)},
    };
    for (const auto &corner : corners) {
        SCOPED_TRACE(corner.corner);
        const QRect icon(corner.at, iconSize);
        tray.showPopover(icon);
        QWidget *popover = tray.popover();
        ASSERT_TRUE(QTest::qWaitFor([&] { return popover != nullptr && popover->isVisible(); }, 5000));
        const QRect frame = popover->frameGeometry();
        // The frame is compared and not just the content, so window borders have to fit on the
        // screen too.
        EXPECT_TRUE(available.contains(frame))
            << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        // Inside the screen is not enough: the popover must also stay near its icon. For a popover
        // 300 wide and an icon of 24 the centres may be at most 150 + 24 = 174 pixels apart.
        EXPECT_LE(std::abs(frame.center().x() - icon.center().x()), frame.width() / 2 + iconSize.width());
        tray.closePopover();
        // Waits until the controller has let go of the popover, so that the next corner starts
        // with a new one.
        ASSERT_TRUE(QTest::qWaitFor([&] { return tray.popover() == nullptr; }, 5000));
    }
}

} // namespace
} // namespace vorndb::test
