/*
 * Checks that parts of the studio view model keep to themselves: work in one does not signal
 * another, a shared cell pick outlasts later picks, and a held action runs only when confirmed.
 * Each test builds its own StudioFixture with a fresh store and model. Asynchronous calls go
 * through runToCompletion, which runs the event loop until their callback fires, so the lines
 * after it see the finished state.
 */
#include "StudioTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace vorndb::test {
namespace {

// Counts the signals of a part in `count`.
template <typename Part, typename... Signals> void countSignals(Part &part, int &count, Signals... announcements)
{
    (QObject::connect(&part, announcements, &part, [&count] { ++count; }), ...);
}

TEST(StudioParts, AViewBoundToOnePartHearsOnlyWhatChangesThatPart)
{
    StudioFixture studio;
    // The recursion starts at 1 and adds rows while i is below 250, so the table holds ids 1 to
    // 250 with values v1 to v250, enough for a second page.
    makeDatabase(studio.dir.path() / "p.sqlite", "CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT);"
                                                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                                 "WHERE i < 250) INSERT INTO t SELECT i, 'v' || i FROM n;");
    ASSERT_TRUE(studio.addAndConnect(sqliteProfile("P", studio.dir.path() / "p.sqlite")));
    auto &model = *studio.model;
    StudioTableBrowser &browser = model.browser();
    StudioWorkbench &workbench = model.workbench();
    ASSERT_TRUE(browser.tableDataResult().has_value()); // the connect shows the first table's page

    int grid = 0;
    int tabs = 0;
    int others = 0;
    // Connected after the database is open, so the signals of connecting and loading the first
    // page are not counted.
    countSignals(browser, grid, &StudioTableBrowser::schemaChanged, &StudioTableBrowser::tableBrowserChanged);
    countSignals(workbench, tabs, &StudioWorkbench::queryTabsChanged, &StudioWorkbench::queryTabSQLChanged,
                 &StudioWorkbench::historyChanged);
    countSignals(model.redis(), others, &StudioRedis::redisChanged, &StudioRedis::redisInputChanged);

    // Paging repaints the grid and leaves the editor alone.
    ASSERT_TRUE(runToCompletion([&](auto done) { browser.goToNextPage(done); }));
    // The offset counts rows, not pages: one step forward moves it from 0 to 100.
    EXPECT_EQ(browser.tablePageOffset(), 100);
    EXPECT_GT(grid, 0);
    EXPECT_EQ(tabs, 0);

    // Typing and running a query repaint the editor and results, never the grid.
    const int gridBefore = grid;
    workbench.setQueryTabSQL(workbench.activeQueryTabID(), "SELECT count(*) FROM t");
    ASSERT_TRUE(runToCompletion([&](auto done) { workbench.requestRunActiveSQL(done); }));
    ASSERT_NE(workbench.activeQueryTab()->result, nullptr);
    EXPECT_GT(tabs, 0);
    EXPECT_EQ(grid, gridBefore);
    // Covers both steps: neither paging nor the query may signal the Redis part.
    EXPECT_EQ(others, 0);
}

// A worker reading the pick keeps it as it was: a later pick or a reset replaces it, never changes it in place.
TEST(StudioParts, ASharedPickStaysAsItWasWhenThePickMovesOn)
{
    StudioFixture studio;
    StudioStagedEdits &edits = studio.model->stagedEdits();
    // The shared pointer can be followed even with nothing picked; the optional inside it is what
    // is empty.
    EXPECT_FALSE(edits.sharedSelectedCell()->has_value());
    auto pick = [](const char *text) {
        SelectedCellContext cell;
        cell.columnName = "body";
        cell.value = DBCellValue::text(text);
        return cell;
    };
    edits.setSelectedCell(pick("first"));
    // Keeps the handle as a worker would, across the second pick and the reset below.
    const auto held = edits.sharedSelectedCell();
    edits.setSelectedCell(pick("second"));
    ASSERT_TRUE(edits.selectedCell().has_value());
    EXPECT_TRUE(edits.selectedCell()->value == DBCellValue::text("second"));
    ASSERT_TRUE(held->has_value());
    EXPECT_TRUE((*held)->value == DBCellValue::text("first"));
    edits.reset();
    EXPECT_FALSE(edits.selectedCell().has_value());
    EXPECT_TRUE((*held)->value == DBCellValue::text("first"));
}

// The guard holds one action: a later raise replaces it unrun, Confirm runs the one held once, Cancel runs
// none, and an action rated for another connection is refused rather than run.
TEST(StudioParts, TheSafetyGuardRunsOnlyTheActionItHoldsAndOnlyOnConfirm)
{
    StudioFixture studio;
    makeDatabase(studio.dir.path() / "g.sqlite", "CREATE TABLE t(id INTEGER PRIMARY KEY);");
    const auto profile = sqliteProfile("G", studio.dir.path() / "g.sqlite");
    ASSERT_TRUE(studio.addAndConnect(profile));
    StudioSafetyGuard &guard = studio.model->guard();
    int announced = 0;
    countSignals(guard, announced, &StudioSafetyGuard::heldChanged);
    std::map<std::string, int> runs;
    const auto action = [&](const std::string &name, const UUID &profileID) {
        // Builds an action that counts its runs under its own name. It must call its done
        // callback, since the confirm that runs it is waited for through runToCompletion.
        return StudioSafetyGuard::HeldAction{.title = name,
                                             .text = name,
                                             .profileID = profileID,
                                             .proceed = [&runs, name](StudioSafetyGuard::Done done) {
                                                 ++runs[name];
                                                 callDone(done);
                                             }};
    };

    guard.raise(action("first", profile.id));
    guard.raise(action("second", profile.id));
    ASSERT_TRUE(guard.held().has_value());
    EXPECT_EQ(guard.held()->text, "second");
    // One announcement for each raise, the replacing one included.
    EXPECT_EQ(announced, 2);
    ASSERT_TRUE(runToCompletion([&](auto done) { guard.confirm(std::move(done)); }));
    // Nothing is held by now, yet confirm must still call back, or runToCompletion would time out
    // and fail the test.
    ASSERT_TRUE(runToCompletion([&](auto done) { guard.confirm(std::move(done)); }));
    EXPECT_FALSE(guard.held().has_value());
    // Comparing the whole map also shows that "first" never ran, as it would have an entry of its
    // own.
    EXPECT_EQ(runs, (std::map<std::string, int>{{"second", 1}}));

    guard.raise(action("cancelled", profile.id));
    guard.cancel();
    EXPECT_FALSE(guard.held().has_value());
    ASSERT_TRUE(runToCompletion([&](auto done) { guard.confirm(std::move(done)); }));

    // A random id belongs to no open connection, so this action does not match the active one.
    guard.raise(action("elsewhere", UUID::random()));
    ASSERT_TRUE(runToCompletion([&](auto done) { guard.confirm(std::move(done)); }));
    EXPECT_FALSE(guard.held().has_value());
    EXPECT_TRUE(studio.model->context().toastIsError());
    // Unchanged since the first confirm: neither "cancelled" nor "elsewhere" has run.
    EXPECT_EQ(runs, (std::map<std::string, int>{{"second", 1}}));
}

} // namespace
} // namespace vorndb::test
