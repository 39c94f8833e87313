// The view model against a fake session: which answers land, what each action asks of the session.
#include "FakeDatabaseSession.h"
#include "StudioTestSupport.h"
#include "VornDB/ViewModel/StudioWorker.h"

#include <gtest/gtest.h>

namespace vorndb::test {
namespace {

// Ids run from 1 without gaps, so the row at index i carries id i + 1 and the label "row i + 1".
// Tests rely on that to name a row by its index.
FakeDatabaseSession::Table numberedTable(int rows)
{
    FakeDatabaseSession::Table table;
    table.columns = {TableColumnInfo{.name = "id", .dataType = "INTEGER", .isPrimaryKey = true},
                     TableColumnInfo{.name = "label", .dataType = "TEXT", .isNullable = true}};
    for (int id = 1; id <= rows; ++id) {
        table.rows.push_back({DBCellValue::integer(id), DBCellValue::text("row " + std::to_string(id))});
    }
    return table;
}

// Studio connected to one shared fake session that the test can steer. Table a, with 250 rows,
// spans several pages; b, with 3 rows, fits on one. The ids of b also exist in a, which lets a
// test catch a change that lands in the wrong table.
struct FakeStudio : StudioFixture {
    explicit FakeStudio(EnvironmentTag environment = EnvironmentTag::local)
    {
        session->tables["a"] = numberedTable(250);
        session->tables["b"] = numberedTable(3);
        // The opener has to be in place before addAndConnect below, since connecting is what asks
        // for a session. It ignores its arguments and returns the same object each time, so a
        // reconnect meets the same tables, holds and call record.
        model->context().setSessionOpener(
            [shared = session](const auto &, const auto &, const auto &) { return shared; });
        profile = sqliteProfile("Fake", std::nullopt, environment);
        connected = addAndConnect(profile);
    }
    ~FakeStudio()
    {
        // Holds are lifted before the wait, because a test that stopped at a failed ASSERT may
        // leave a request held, and the wait would then sit out its minute. The members and the
        // fixture base still exist while this body runs.
        session->releaseAll();
        (void)waitForWorkers(std::chrono::minutes(1));
    }
    FakeStudio(const FakeStudio &) = delete;
    FakeStudio &operator=(const FakeStudio &) = delete;

    // True once the browser's request names this table and offset and no load is under way. Both
    // parts count: a matching request alone does not mean that its rows have arrived.
    bool shows(const std::string &table, std::int64_t offset) const
    {
        const auto &request = model->browser().tablePageRequest();
        return request && request->table == table && request->offset == offset &&
               !model->browser().isLoadingTableData();
    }

    std::shared_ptr<FakeDatabaseSession> session = std::make_shared<FakeDatabaseSession>();
    DatabaseConnectionProfile profile;
    bool connected = false;
};

TEST(DBStudioViewModelSession, StagingOnAPageOfThePreviousTableIsRefusedWhileTheNextOneLoads)
{
    FakeStudio studio;
    ASSERT_TRUE(studio.connected);
    auto &model = *studio.model;
    ASSERT_TRUE(studio.shows("a", 0));
    // Index 1 is id 2, a key that b has as well, so an edit wrongly accepted later would fit a
    // real row of b.
    const QueryRow rowOfA = model.browser().tableDataResult()->rows.at(1).copied();

    studio.session->hold("b");
    // No completion is awaited here: the selected name changes at once, while b's page stays held
    // and a's rows remain in the grid.
    model.browser().selectTable("b");
    ASSERT_EQ(model.browser().selectedTableName(), "b");
    // The grid still shows a's rows: an edit or delete there must not land on b's row with the same key.
    model.stagedEdits().stageCellEdit(rowOfA, 1, "changed");
    model.stagedEdits().toggleDeleteRow(rowOfA);
    EXPECT_TRUE(model.stagedEdits().stagedChanges().isEmpty());
    EXPECT_TRUE(model.context().toastIsError());

    studio.session->release("b");
    ASSERT_TRUE(waitUntil([&] { return studio.shows("b", 0); }));
    // The same index and key as before, but the row now comes from b, so the edit is accepted and
    // recorded under b with key 2.
    model.stagedEdits().stageCellEdit(model.browser().tableDataResult()->rows.at(1), 1, "changed");
    ASSERT_EQ(model.stagedEdits().stagedChanges().updates.size(), 1U);
    EXPECT_EQ(model.stagedEdits().stagedChanges().updates.front().tableName, "b");
    EXPECT_EQ(model.stagedEdits().stagedChanges().updates.front().primaryKeyValue, DBCellValue::integer(2));
}

TEST(DBStudioViewModelSession, OnlyTheNewestPageRequestLands)
{
    FakeStudio studio;
    ASSERT_TRUE(studio.connected);
    auto &model = *studio.model;
    // Only the page at offset 100 is held, which is the one the next-page step asks for; offset 0
    // still answers at once.
    studio.session->hold("a", 100);
    bool staleLanded = false;
    model.browser().goToNextPage([&] { staleLanded = true; }); // held
    // Steps back from the pending offset 100 to 0 and finishes while the older request is still
    // held, so the answers arrive in reverse order.
    ASSERT_TRUE(runToCompletion([&](auto done) { model.browser().goToPreviousPage(std::move(done)); }));
    ASSERT_TRUE(studio.shows("a", 0));
    EXPECT_FALSE(staleLanded);

    // The page asked for first answers last: it has reached the model, which dropped it, as it no longer
    // describes the controls.
    studio.session->release("a", 100);
    // The callback runs even for a dropped answer. Waiting for it ensures that the checks below
    // look at the state after the late page came in, not before.
    ASSERT_TRUE(waitUntil([&] { return staleLanded; }));
    EXPECT_FALSE(model.browser().isLoadingTableData());
    EXPECT_EQ(model.browser().tablePageOffset(), 0);
    EXPECT_EQ(model.browser().tablePageRequest()->offset, 0);
    EXPECT_EQ(model.browser().tableDataResult()->rows.front().values.front(), DBCellValue::integer(1));
}

TEST(DBStudioViewModelSession, PagingDescribesNothingAndCountsOncePerFilter)
{
    FakeStudio studio;
    ASSERT_TRUE(studio.connected);
    auto &model = *studio.model;
    // Baseline taken after connecting: a's first page is full, so its total of 250 had to be
    // counted once.
    const auto afterLoad = studio.session->calls();
    EXPECT_EQ(afterLoad.describes, 2); // once per table, by the schema load
    EXPECT_EQ(afterLoad.counts, 1);
    EXPECT_EQ(model.browser().tableDataResult()->totalRowCount, 250);

    // None of these steps alters the filter, so the total of 250 stays valid and is reused. Each
    // one finishes before the next begins, which keeps a step from superseding the one before.
    const std::vector<std::function<void(DBStudioViewModel::Done)>> steps = {
        [&](auto done) { model.browser().goToNextPage(std::move(done)); },
        [&](auto done) { model.browser().goToNextPage(std::move(done)); },
        [&](auto done) { model.browser().toggleSort("label", std::move(done)); },
        [&](auto done) { model.browser().goToPreviousPage(std::move(done)); }};
    for (const auto &step : steps) {
        ASSERT_TRUE(runToCompletion(step));
        EXPECT_EQ(model.browser().tableDataResult()->totalRowCount, 250);
    }
    EXPECT_EQ(studio.session->calls().describes, 2);
    EXPECT_EQ(studio.session->calls().counts, 1);

    // A new filter makes the old total useless: loading with it raises the counts from 1 to 2, and
    // the page after that reuses the new total.
    model.browser().setTableWhereFilter("id > 0");
    ASSERT_TRUE(runToCompletion([&](auto done) { model.browser().loadCurrentTablePage(std::move(done)); }));
    ASSERT_TRUE(runToCompletion([&](auto done) { model.browser().goToNextPage(std::move(done)); }));
    EXPECT_EQ(studio.session->calls().counts, 2);

    // A first page that is not full needs no count.
    ASSERT_TRUE(runToCompletion([&](auto done) { model.browser().selectTable("b", std::move(done)); }));
    EXPECT_EQ(model.browser().tableDataResult()->totalRowCount, 3);
    EXPECT_EQ(studio.session->calls().counts, 2);
}

TEST(DBStudioViewModelSession, ACountOfAnEarlierConnectionNeverStandsInForTheNextOnes)
{
    FakeStudio studio;
    ASSERT_TRUE(studio.connected);
    auto &model = *studio.model;
    // With counts held, the pages below still land, so a page does not wait for its total.
    studio.session->holdCounts(true);
    for (int connect = 0; connect < 2; ++connect) { // each asks for the same table's count
        model.connections().connect(studio.profile);
        ASSERT_TRUE(waitUntil([&] { return model.connections().activeConnectionID() && studio.shows("a", 0); }));
    }
    studio.session->holdCounts(false);
    // If the latest connection took the earlier one's pending count for its own and that answer
    // was then discarded, the total would stay unknown and this wait would run out.
    EXPECT_TRUE(waitUntil([&] { return model.browser().tableDataResult()->totalRowCount == 250; }));
}

TEST(DBStudioViewModelSession, StagedCommitsReachTheSessionOnceAndOnlyWhenConfirmedWhereTheGuardAsks)
{
    struct Case {
        EnvironmentTag environment;
        bool asksFirst;
    };
    // Each case builds its own studio, so the commit record starts empty and the sizes checked
    // below belong to this case alone.
    for (const Case c : {Case{EnvironmentTag::local, false}, Case{EnvironmentTag::production, true}}) {
        FakeStudio studio(c.environment);
        ASSERT_TRUE(studio.connected);
        auto &model = *studio.model;
        model.stagedEdits().toggleDeleteRow(model.browser().tableDataResult()->rows.at(0));
        ASSERT_TRUE(
            runToCompletion([&](auto done) { model.stagedEdits().requestCommitStagedChanges(std::move(done)); }));
        // The request completes in both cases. Under production it completes with the commit
        // parked in the guard, and confirm is what sends it on.
        EXPECT_EQ(model.guard().held().has_value(), c.asksFirst);
        if (c.asksFirst) {
            EXPECT_TRUE(studio.session->calls().commits.empty());
            ASSERT_TRUE(runToCompletion([&](auto done) { model.guard().confirm(std::move(done)); }));
        }
        const auto commits = studio.session->calls().commits;
        // The outer size counts commits, the inner one the statements within a commit: one
        // deletion must arrive as one statement, sent once.
        ASSERT_EQ(commits.size(), 1U);
        ASSERT_EQ(commits.front().size(), 1U);
        // Besides the key, the condition repeats the values of the row as it was loaded, so a row
        // whose label has changed since then no longer matches. IS also compares NULL, which =
        // would not match.
        EXPECT_EQ(commits.front().front().sql,
                  "DELETE FROM \"main\".\"a\" WHERE \"id\" = 1 AND \"id\" IS 1 COLLATE BINARY "
                  "AND \"label\" IS 'row 1' COLLATE BINARY;");
        EXPECT_TRUE(model.stagedEdits().stagedChanges().isEmpty());
    }
}

} // namespace
} // namespace vorndb::test
