// The discovery sheet over the real view model: what a scan of the test servers and a project's .env finds,
// imported and connected in one step.
#include "VornDB/StudioServerSupport.h"
#include "VornDB/StudioTestSupport.h"
#include "VornDB/ViewModel/DBStudioViewModel.h"
#include "VornDB/Views/DBVisualStyle.h"
#include "VornDB/Views/DiscoveryCandidateList.h"
#include "VornDB/Views/DiscoverySheetView.h"
#include "VornDB/Views/MainDBStudioView.h"
#include "VornDB/Views/StudioSheetPresenter.h"
#include "VornDBApp/GuiApplication.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornSymbols.h"
#include "support/gui/GuiStallProbe.h"
#include "support/gui/GuiTestHelpers.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace vorndb::test {
namespace {

using namespace std::chrono_literals;
using vorn::test::findWidget;

// Drives the discovery sheet through its visible widgets and compares them with the lists the view
// model holds. A plain table checks the endpoint text; the other tests run on a fixture that opens
// a real main window over a throwaway home folder. Those tests set the port table before a scan
// starts, wait for the scanning flag to drop, and then compare titles, rows and driver states with
// what was found. Teardown gives running scans and connects time to end before it destroys the
// window.
TEST(DiscoverySheetView, TheEndpointLineIsTheFileOrWhereItListens)
{
    struct Case {
        DiscoveredDatabaseCandidate candidate;
        const char *line;
    };
    // A file candidate shows its path alone, so an empty path gives an empty line. A server shows
    // host:port/database, and the slash stays when no database is named: port 6379 without one
    // ends in "6379/", while db, 5433 and shop give "db:5433/shop".
    const std::vector<Case> cases{
        {DiscoveredDatabaseCandidate::make({.name = "f", .engine = DatabaseEngine::sqlite, .filePath = "/srv/a.db"}),
         "/srv/a.db"},
        {DiscoveredDatabaseCandidate::make({.name = "e", .engine = DatabaseEngine::sqlite, .filePath = ""}), ""},
        {DiscoveredDatabaseCandidate::make(
             {.name = "r", .engine = DatabaseEngine::redis, .host = "127.0.0.1", .port = 6379}),
         "127.0.0.1:6379/"},
        {DiscoveredDatabaseCandidate::make(
             {.name = "p", .engine = DatabaseEngine::postgresql, .host = "db", .port = 5433, .database = "shop"}),
         "db:5433/shop"},
    };
    for (const auto &[candidate, line] : cases) {
        EXPECT_EQ(DiscoverySheetView::endpointLine(candidate), line) << candidate.name;
    }
}

// Members are built in the order they are declared, and the setup depends on it: folder,
// environment, application, view model, and only then the window in SetUp. Moving a member changes
// what the later ones find when they are constructed.
class DiscoverySheet : public ::testing::Test {
protected:
    void SetUp() override
    {
        view = std::make_unique<MainDBStudioView>(model(), DBVisualStyle::accent());
        view->resize(1360, 860);
        view->show();
        // A failure here makes GoogleTest skip the test body but still run TearDown, by which
        // point the view and the model it works on both exist.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    void TearDown() override
    {
        // Each wait may take up to 30 seconds and its result is dropped, so running out of time
        // does not fail a test by itself. Both come before the reset because a scan or a connect
        // still reports to a view model that the window is watching.
        waitUntil([&] { return !model().discovery().isScanningDiscovery(); }, 30s);
        waitUntil([&] { return !model().connections().isConnecting(); }, 30s);
        view.reset();
    }
    DBStudioViewModel &model() { return *fixture.model; }
    // Asked afresh on each call, since the current sheet changes as sheets open and close. Null
    // means that none is up, which the tests use to see a sheet close.
    QDialog *sheet() const { return view->sheets().currentSheet(); }
    template <typename Widget = QWidget> Widget *find(const char *name) const
    {
        return sheet() != nullptr ? findWidget<Widget>(sheet(), name) : nullptr;
    }
    // isVisibleTo asks whether the widget would show if the sheet did, so the answer does not
    // depend on the sheet itself being on screen. A hidden parent between the two still counts as
    // hidden.
    bool shown(const char *name) const { return find(name) != nullptr && find(name)->isVisibleTo(sheet()); }
    bool scanned()
    {
        // Looks only at the flag, so it must follow the call that starts a scan; before that, a
        // lowered flag would pass for a finished one. It gives false after 30 seconds, which is
        // why callers assert it.
        return waitUntil([&] { return !model().discovery().isScanningDiscovery(); }, 30s);
    }

    // Each driver row shows the state its status calls for: the word, and the icon in the word's tone.
    void expectDriverRowsFollowTheirStatus()
    {
        const auto &statuses = model().discovery().driverStatuses();
        // Also keeps the loop from passing with nothing to check if the list were empty.
        ASSERT_EQ(statuses.size(), 5U);
        for (const InstalledCLIDriverStatus &status : statuses) {
            const QString name = "discoveryDriver-" + QString::fromUtf8(status.id().data(), status.id().size());
            QWidget *row = find(name.toUtf8().constData());
            ASSERT_NE(row, nullptr) << name.toStdString();
            // Built in, or found at a path, counts as available. The word has three cases and the
            // icon two: "Built-in" and "Ready" share the tick in the success tone, while
            // "Optional" gets the exclamation mark in the warning tone.
            const bool available = status.isBuiltIn || status.resolvedPath.has_value();
            EXPECT_EQ(findWidget<QLabel>(row, "discoveryDriverState")->text(), status.isBuiltIn ? "Built-in"
                                                                               : available      ? "Ready"
                                                                                                : "Optional")
                << name.toStdString();
            auto *icon = findWidget<QLabel>(row, "discoveryDriverIcon");
            // The expected icon is drawn at the label's own size and pixel ratio because the
            // images are compared pixel by pixel; the right symbol at another scale would not
            // match.
            const QImage drawn = vorn::vornSymbolPixmap(
                                     available ? "checkmark.circle.fill" : "exclamationmark.circle.fill", icon->size(),
                                     available ? vorn::VornGlassTokens::success() : vorn::VornGlassTokens::warning(),
                                     icon->devicePixelRatioF())
                                     .toImage();
            EXPECT_EQ(icon->pixmap().toImage(), drawn) << name.toStdString();
        }
    }

    vorn::test::TempDir home;
    vorn::test::ScopedEnv homeVariable{"HOME", (home / "home").string()};
    vorn::test::ScopedEnv dataVariable{"XDG_DATA_HOME", (home / "data").string()};
    // A member whose constructor makes the application, so that this happens after the variables
    // above are set and before the fixture below is built. A call in SetUp would come too late, as
    // the members exist by then.
    struct GuiFirst {
        GuiFirst() { ensureGuiApplication(); }
    } guiFirst;
    StudioFixture fixture;
    std::unique_ptr<MainDBStudioView> view;
};

TEST_F(DiscoverySheet, NothingFoundShowsTheEmptyTextAndTheDrivers)
{
    // With no ports to probe, a database server that happens to run on the test machine cannot add
    // a candidate and spoil the count of 0. It has to be set before the click, which starts the
    // scan.
    model().discovery().setDiscoveryPortTable({});
    vorn::test::click(findWidget<QWidget>(view.get(), "welcomeDiscover"));
    ASSERT_EQ(view->sheets().currentName(), "discoveryDialog");
    EXPECT_EQ(sheet()->size(), QSize(DiscoverySheetView::sheetWidth, DiscoverySheetView::sheetHeight));
    // The welcome started the scan: Rescan waits, with the spinner, and no empty text shows yet.
    EXPECT_TRUE(model().discovery().isScanningDiscovery());
    EXPECT_FALSE(find<QAbstractButton>("discoveryRescanButton")->isEnabled());
    EXPECT_TRUE(shown("discoverySpinner"));
    EXPECT_FALSE(shown("discoveryEmpty"));
    ASSERT_TRUE(scanned());
    EXPECT_TRUE(find<QAbstractButton>("discoveryRescanButton")->isEnabled());
    EXPECT_FALSE(shown("discoverySpinner"));
    EXPECT_TRUE(shown("discoveryEmpty"));
    EXPECT_EQ(find<QLabel>("discoveryCandidatesTitle")->text(), "Discovered Databases (0)");
    EXPECT_EQ(model().discovery().driverStatuses().size(), 5U);
    QWidget *sqlite = find("discoveryDriver-sqlite");
    ASSERT_NE(sqlite, nullptr);
    EXPECT_EQ(findWidget<QLabel>(sqlite, "discoveryDriverState")->text(), "Built-in");
    expectDriverRowsFollowTheirStatus();

    // Rescan runs again from the sheet.
    vorn::test::click(find("discoveryRescanButton"));
    EXPECT_TRUE(model().discovery().isScanningDiscovery());
    EXPECT_FALSE(find<QAbstractButton>("discoveryRescanButton")->isEnabled());
    ASSERT_TRUE(scanned());

    // The sheet is open while the language changes, so its texts have to be redone in place, with
    // the count kept in the title.
    model().context().setLanguage(vorn::VornLanguage::tr);
    EXPECT_EQ(find<QLabel>("discoveryTitle")->text(), QString::fromUtf8("Yerel & VornServe Veritabanı Keşfi"));
    EXPECT_EQ(find<QLabel>("discoveryCandidatesTitle")->text(), QString::fromUtf8("Keşfedilen Veritabanları (0)"));
    QTest::keyClick(sheet(), Qt::Key_Escape);
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_FALSE(model().discovery().showDiscoverySheet());
}

TEST_F(DiscoverySheet, AProjectDatabaseIsImportedAndConnectedOnce)
{
    // The services are required before the port table is filled, because std::stoll throws on text
    // that is not a number.
    VORN_REQUIRE_SERVICE(postgreSQLRunning(), "the PostgreSQL test server");
    VORN_REQUIRE_SERVICE(std::getenv("REDIS_PORT") != nullptr, "the Redis test server");
    VORN_REQUIRE_SERVICE(std::getenv("VORN_SECRET_SERVICE") != nullptr, "a Secret Service session");
    vorn::test::writeFile(home / "home" / "develop" / "app" / ".env",
                          "DB_CONNECTION=pgsql\nDB_HOST=127.0.0.1\nDB_PORT=" + envOr("PGPORT") +
                              "\nDB_DATABASE=" + envOr("PGDATABASE") + "\nDB_USERNAME=" + envOr("PGUSER") +
                              "\nDB_PASSWORD=" + envOr("PGPASSWORD") + "\n");
    model().discovery().setDiscoveryPortTable({
        {std::stoll(envOr("PGPORT")), DatabaseEngine::postgresql, "Local PostgreSQL", envOr("PGUSER")},
        {std::stoll(envOr("REDIS_PORT")), DatabaseEngine::redis, "Local Redis", ""},
    });
    // Raising the flag is what opens the sheet; it does not start a scan here, so that is asked
    // for separately.
    model().discovery().setShowDiscoverySheet(true);
    model().discovery().runLocalDiscovery();
    ASSERT_TRUE(scanned());
    const auto &candidates = model().discovery().discoveredCandidates();
    // The PostgreSQL server is reached by two routes, the port table and the project's .env, and
    // both stay in the list. With Redis that makes three.
    ASSERT_EQ(candidates.size(), 3U);
    EXPECT_EQ(find<QLabel>("discoveryCandidatesTitle")->text(), "Discovered Databases (3)");
    // Stays -1 if no candidate came from a project, which the assertion after the loop rejects.
    // Rows and candidates share one order, as the loop checks, so this index also serves as the
    // row to click.
    int workspace = -1;
    auto *list = find<DiscoveryCandidateList>("discoveryCandidateList");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->model()->rowCount(), int(candidates.size()));
    for (std::size_t index = 0; index < candidates.size(); ++index) {
        EXPECT_EQ(list->model()->index(int(index), 0).data(DiscoveryCandidateList::nameRole).toString(),
                  QString::fromStdString(candidates[index].name));
        if (candidates[index].source == "Workspace") {
            workspace = static_cast<int>(index);
        }
    }
    ASSERT_GE(workspace, 0);
    expectDriverRowsFollowTheirStatus();
    // A row's "Import & Connect" is painted by the list: the click lands where it is drawn.
    const auto clickImport = [&] {
        // A failed assertion in here leaves only the lambda, not the test; the checks after the
        // call then report that nothing was imported. The rectangle is in viewport coordinates, so
        // the click goes to the viewport and not to the list.
        auto *shownList = find<DiscoveryCandidateList>("discoveryCandidateList");
        ASSERT_NE(shownList, nullptr);
        const QRect button = shownList->importButtonRect(workspace);
        ASSERT_FALSE(button.isEmpty());
        vorn::test::click(shownList->viewport(), button.center());
    };
    clickImport();
    EXPECT_TRUE(waitUntil([&] { return sheet() == nullptr; })); // the view model lowers the flag
    ASSERT_TRUE(waitUntil([&] { return model().connections().activeConnection().has_value(); }, 30s));
    ASSERT_TRUE(waitUntil([&] { return !model().connections().isConnecting(); }, 30s));
    ASSERT_EQ(model().connections().connections().size(), 1U);
    EXPECT_EQ(model().connections().activeConnectionID(), model().connections().connections().front().id)
        << model().context().toastMessage().value_or("");

    // Shown again, the same import from the keyboard (Space on the current row) adds no second profile.
    model().discovery().setShowDiscoverySheet(true);
    ASSERT_NE(sheet(), nullptr);
    auto *again = find<DiscoveryCandidateList>("discoveryCandidateList");
    ASSERT_NE(again, nullptr);
    again->setFocus();
    // The reopened sheet's list needs both focus and a current row, since the key press carries no
    // position.
    again->setCurrentIndex(again->model()->index(workspace, 0));
    QTest::keyClick(again, Qt::Key_Space);
    EXPECT_TRUE(waitUntil([&] { return sheet() == nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return !model().connections().isConnecting(); }, 30s));
    EXPECT_EQ(model().connections().connections().size(), 1U);
}

// Two thousand projects, each naming a database: the sheet lists them all without stalling the window.
TEST_F(DiscoverySheet, TwoThousandCandidatesListWithoutStallingTheWindow)
{
    constexpr int projects = 2000;
    for (int i = 0; i < projects; ++i) {
        // Folder names run from p10000 to p11999, so they have one length and sort by name as they
        // do by number. The databases run from shop0 to shop1999, so no two candidates share one.
        vorn::test::writeFile(home / "home" / "develop" / ("p" + std::to_string(10000 + i)) / ".env",
                              "DB_CONNECTION=pgsql\nDB_HOST=127.0.0.1\nDB_PORT=5432\nDB_DATABASE=shop" +
                                  std::to_string(i) + "\n");
    }
    model().discovery().setDiscoveryPortTable({});
    model().discovery().setShowDiscoverySheet(true);
    ASSERT_NE(sheet(), nullptr);
    QElapsedTimer quiet;
    vorn::test::GuiStallProbe probe;
    // Taken just before the peak is reset, so the difference checked below is what this listing
    // added and not what earlier tests used.
    const long before = vorn::test::residentKiB();
    vorn::test::resetPeakResident();
    const auto stall = probe.measure([&] { model().discovery().runLocalDiscovery(); },
                                     [&] {
                                         if (model().discovery().isScanningDiscovery()) {
                                             return false;
                                         }
                                         // The timer is invalid until first started, which marks
                                         // the moment the scan was first seen to be over. If that
                                         // is at 1000 ms, the measurement ends at the first look
                                         // after 1300 ms, so the layout and painting that follow
                                         // the scan are measured too.
                                         if (!quiet.isValid()) {
                                             quiet.start();
                                         }
                                         return quiet.elapsed() > 300; // laid out and painted
                                     });
    EXPECT_LT(stall, vorn::test::GuiStallProbe::answeringBound) << "listing " << projects << " candidates";
    EXPECT_LT(vorn::test::peakResidentKiB() - before, 200 * 1024) << "KiB more at the peak";
    ASSERT_EQ(model().discovery().discoveredCandidates().size(), std::size_t(projects));
    EXPECT_EQ(find<QLabel>("discoveryCandidatesTitle")->text(), "Discovered Databases (2000)");
    auto *list = find<DiscoveryCandidateList>("discoveryCandidateList");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->model()->rowCount(), projects);
    EXPECT_LT(sheet()->findChildren<QWidget *>().size(), 200) << "no widget per candidate";
    const int last = projects - 1;
    EXPECT_EQ(list->model()->index(last, 0).data(DiscoveryCandidateList::nameRole).toString(),
              QString::fromStdString(model().discovery().discoveredCandidates()[last].name));
    // Scrolled to the end, the sheet paints the last rows without stalling either.
    auto *scroll = find<QScrollArea>("discoveryScroll");
    ASSERT_NE(scroll, nullptr);
    QElapsedTimer painted;
    const auto scrolled = probe.measure(
        [&] {
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            // Started after the jump to the end, so the 200 ms that follow cover the painting it
            // causes.
            painted.start();
        },
        [&] { return painted.elapsed() > 200; });
    EXPECT_LT(scrolled, vorn::test::GuiStallProbe::answeringBound);
    // The range is in pixels: 50000 over 2000 rows is 25 a row, so a list that laid out only part
    // of its rows would fall short.
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 50000) << "the rows are all there, in one column";
}

} // namespace
} // namespace vorndb::test
