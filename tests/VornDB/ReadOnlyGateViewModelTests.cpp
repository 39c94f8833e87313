// Every way the view model hands text to a read-only profile's session passes the session's gate: the
// session behind it never receives a text that writes or signals, whichever part sent it.
#include "FakeDatabaseSession.h"
#include "StudioTestSupport.h"

#include <gtest/gtest.h>

namespace vorndb::test {
namespace {

TEST(ReadOnlyGateViewModel, NoPathOfTheViewModelReachesAReadOnlySessionAroundTheGate)
{
    StudioFixture studio;
    auto session = std::make_shared<FakeDatabaseSession>();
    FakeDatabaseSession::Table table;
    table.columns = {TableColumnInfo{.name = "id", .dataType = "INTEGER", .isPrimaryKey = true}};
    for (int id = 1; id <= 3; ++id) {
        table.rows.push_back({DBCellValue::integer(id)});
    }
    session->tables["a"] = table;
    auto &model = *studio.model;
    // The opener hands out the bare session: the gate must come from the session layer, not the opener.
    model.context().setSessionOpener([session](const auto &, const auto &, const auto &) { return session; });
    const auto profile = sqliteProfile("Guarded", std::nullopt, EnvironmentTag::production, true);
    ASSERT_TRUE(studio.addAndConnect(profile));
    ASSERT_TRUE(waitUntil([&] { return model.browser().tableDataResult().has_value(); }));

    const std::vector<std::string> hostile = {
        "(SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE usename = current_user) >= 0",
        "lo_unlink(16400) = 1",
        "(SELECT lo_put(16400, 0, 'x')) IS NULL",
        "length(query_to_xml('SELECT lo_truncate(0, 0)', true, false, '')::text) > 0",
        "pg_notify('orders', 'gone') IS NULL",
        "id IN (SELECT id FROM a) OR load_extension('evil') IS NULL",
    };
    for (const std::string &filter : hostile) {
        SCOPED_TRACE(filter);
        model.browser().setTableWhereFilter(filter);
        (void)runToCompletion([&](auto done) { model.browser().loadCurrentTablePage(std::move(done)); });
    }
    for (const std::string &script :
         {std::string("DELETE FROM a"), std::string("SELECT pg_notify('orders', 'gone')")}) {
        model.workbench().setQueryTabSQL(model.workbench().activeQueryTabID(), script);
        (void)runToCompletion([&](auto done) { model.workbench().requestRunActiveSQL(std::move(done)); });
    }
    (void)runToCompletion([&](auto done) { model.stagedEdits().requestCommitStagedChanges(std::move(done)); });

    const auto calls = session->calls();
    for (const std::string &filter : calls.filters) {
        for (const std::string &text : hostile) {
            EXPECT_EQ(filter.find(text), std::string::npos) << "the session received the filter " << filter;
        }
    }
    EXPECT_TRUE(calls.scripts.empty()) << calls.scripts.front();
    EXPECT_TRUE(calls.commits.empty());

    // A filter that only reads still reaches the session.
    model.browser().setTableWhereFilter("id > 1");
    ASSERT_TRUE(runToCompletion([&](auto done) { model.browser().loadCurrentTablePage(std::move(done)); }));
    ASSERT_FALSE(session->calls().filters.empty());
    EXPECT_EQ(session->calls().filters.back(), "id > 1");
}

} // namespace
} // namespace vorndb::test
