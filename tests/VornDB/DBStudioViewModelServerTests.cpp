// The studio against the real PostgreSQL and MariaDB servers, directly and through an SSH tunnel.
#include "StoreCallRecorder.h"
#include "StudioServerSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace vorndb::test {
namespace {

using namespace std::chrono_literals;

// Drives the studio's view model against live PostgreSQL and MariaDB servers, DuckDB files and an
// SSH tunnel, then compares what the model reports with what the database holds. ServerStudio owns
// a uniquely named table of twelve rows and two ways to reach it: the model under test, and a
// driver of its own that sets up and reads back data behind the model's back. The model answers
// through callbacks, so calls are wrapped in runToCompletion, whose true means the call finished,
// not that it succeeded; success is read from the toast, the tab or the table. A server must be
// known to be there before a ServerStudio is built, since its constructor already runs SQL.
struct ServerStudio : StudioFixture {
    // Makes and fills the table before the model connects, so the schema the model loads on
    // connecting already lists it. A server that cannot be reached fails here, ahead of any check
    // in the test body.
    explicit ServerStudio(DatabaseConnectionProfile server) : profile(std::move(server))
    {
        // A fresh id ties the saved password and the active connection to this one profile;
        // saveAndConnect compares the active connection with it.
        profile.id = UUID::random();
        profile.name = "Server";
        table = uniqueName("studio");
        const std::string key = profile.engine == DatabaseEngine::mysql ? "INT PRIMARY KEY" : "int PRIMARY KEY";
        direct("CREATE TABLE " + table + " (id " + key + ", label varchar(40) NOT NULL)");
        std::string rows;
        // Joins the rows into one VALUES list, "(1, 'row 1'), (2, 'row 2'), ..." up to 12. Tests
        // count on these exact ids and labels for totals, page bounds and untouched rows.
        for (int id = 1; id <= 12; ++id) {
            rows += (rows.empty() ? "" : ", ") + ("(" + std::to_string(id) + ", 'row " + std::to_string(id) + "')");
        }
        direct("INSERT INTO " + table + " VALUES " + rows);
    }
    // Drops whatever table names by then, so a test that swaps in a table of its own only has to
    // drop the first one and reassign the field. Other objects a test creates are its own to
    // remove.
    ~ServerStudio() { direct("DROP TABLE IF EXISTS " + table); }

    // Runs SQL past the model, straight to the server. The read-only flag is cleared on a copy, so
    // a read-only profile can still have its table created, checked and dropped while the model
    // keeps seeing it as read-only.
    QueryResult direct(const std::string &sql)
    {
        const auto endpoint = ServerEndpoint::direct(profile);
        auto plain = profile;
        plain.readOnly = false;
        return driver.executeQuery({plain, password, endpoint}, sql);
    }
    // Reads one label from the server rather than from the model's loaded page. A missing row
    // gives "<no row>", which keeps a deleted row distinct from one whose label is empty.
    std::string label(int id)
    {
        const auto result = direct("SELECT label FROM " + table + " WHERE id = " + std::to_string(id));
        return result.rows.empty() ? "<no row>" : result.rows[0].values[0].displayString();
    }
    // Selects by bare name, which is enough because uniqueName keeps the table from clashing with
    // another.
    bool select()
    {
        return runToCompletion([&](auto done) { model->browser().selectTable(table, std::move(done)); }, 30s);
    }
    // Calls executeSQL directly and so skips the checks that requestRunActiveSQL makes first. A
    // failed statement still returns true here; its error is in the active tab's errorMessage.
    bool run(const std::string &sql)
    {
        return runToCompletion(
            [&](auto done) {
                model->workbench().executeSQL(sql, model->workbench().activeQueryTabID(), std::move(done));
            },
            30s);
    }
    // Returns true for a refused commit as well, so callers follow it with a look at the toast,
    // the staged changes or the table.
    bool commit()
    {
        return runToCompletion([&](auto done) { model->stagedEdits().requestCommitStagedChanges(std::move(done)); },
                               30s);
    }
    // The index counts within the page loaded now, not in the table and not by id, and it shifts
    // with sort, filter and page. A table must have been selected; an index past the page throws.
    QueryRowRef row(std::size_t index) const { return model->browser().tableDataResult()->rows.at(index); }

    // Saves the profile with the server's password in the keyring and connects.
    bool saveAndConnect()
    {
        saveWithPassword(*model, profile, password);
        // A failed save shows only as an error toast. Keeping the outcome apart from the return
        // value lets a test tell a missing keyring service from a connection that failed.
        keyring = !model->context().toastIsError();
        // Without a stored password no connection is tried. The last comparison is needed because
        // connect also completes when it fails; only the active id proves that this profile is
        // connected.
        return keyring &&
               runToCompletion([&](auto done) { model->connections().connect(profile, std::move(done)); }, 30s) &&
               model->connections().activeConnectionID() == profile.id;
    }

    // Has to stay declared before password, whose initializer reads the engine from it; members
    // are initialised in the order they are declared.
    DatabaseConnectionProfile profile;
    std::optional<std::string> password = envOr(profile.engine == DatabaseEngine::mysql ? "MYSQL_PWD" : "PGPASSWORD");
    // Some tests point this at a replacement table, which direct reads, select, and the destructor
    // then follow.
    std::string table;
    CLIProcessDatabaseDriver driver;
    // Stays false until a save has gone through, so it is only worth reading after saveAndConnect.
    bool keyring = false;
};

DatabaseConnectionProfile serverProfile(DatabaseEngine engine)
{
    // Anything other than PostgreSQL gets the MariaDB profile, so DuckDB must not be passed in.
    return engine == DatabaseEngine::postgresql ? postgreSQLProfile() : mariaDBProfile();
}

// Looks only at whether the engine's port variable is set and makes no connection. A variable set
// to an empty string counts as running too.
bool serverRunning(DatabaseEngine engine)
{
    return std::getenv(engine == DatabaseEngine::postgresql ? "PGPORT" : "MYSQL_TCP_PORT") != nullptr;
}

// Carries no state of its own; it lets one test body run once for each engine in the instantiation
// below.
class DBStudioViewModelServer : public ::testing::TestWithParam<DatabaseEngine> {};

TEST_P(DBStudioViewModelServer, ConnectsRunsPagesAndCommitsStagedEdits)
{
    VORN_REQUIRE_SERVICE(serverRunning(GetParam()), "a database server");
    ServerStudio studio(serverProfile(GetParam()));
    auto &model = *studio.model;
    const bool connected = studio.saveAndConnect();
    // Asked after saveAndConnect, which sets the flag, and before the assertion on connected:
    // without a keyring the connection is false as well, and the missing service is the true
    // reason.
    VORN_REQUIRE_SERVICE(studio.keyring, "a Secret Service (scripts/services session)");
    ASSERT_TRUE(connected) << model.context().toastMessage().value_or("");
    // The name can only come from the schema the model loaded while connecting, as nothing has
    // been selected or refreshed yet.
    EXPECT_TRUE(std::any_of(model.browser().schemaObjects().begin(), model.browser().schemaObjects().end(),
                            [&](const auto &object) { return object.name == studio.table; }));

    ASSERT_TRUE(studio.run("SELECT count(*) FROM " + studio.table));
    ASSERT_NE(model.workbench().activeQueryTab()->result, nullptr)
        << model.workbench().activeQueryTab()->errorMessage.value_or("");
    EXPECT_EQ(model.workbench().activeQueryTab()->result->rows.at(0).values.at(0).displayString(), "12");
    EXPECT_TRUE(model.workbench().history().front().succeeded);

    ASSERT_TRUE(studio.select());
    // Neither setter takes a callback; the page size and the filter show up in the result once the
    // toggleSort calls below have loaded it.
    model.browser().setTablePageSize(5);
    model.browser().setTableWhereFilter("id > 2");
    ASSERT_TRUE(runToCompletion([&](auto done) { model.browser().toggleSort("id", std::move(done)); }, 30s));
    ASSERT_TRUE(
        runToCompletion([&](auto done) { model.browser().toggleSort("id", std::move(done)); }, 30s)); // descending
    ASSERT_TRUE(model.browser().tableDataResult().has_value());
    // The filter id > 2 leaves ids 3 to 12, ten rows. In descending order with five to a page, the
    // first page holds 12 to 8 and the second 7 to 3, hence the 12 here and the 7 after
    // goToNextPage.
    EXPECT_EQ(model.browser().tableDataResult()->totalRowCount, 10);
    EXPECT_EQ(studio.row(0).values.at(0).displayString(), "12");
    ASSERT_TRUE(runToCompletion([&](auto done) { model.browser().goToNextPage(std::move(done)); }, 30s));
    EXPECT_EQ(studio.row(0).values.at(0).displayString(), "7");

    // Edits and deletes find their row by its primary key, so the key has to be recognised before
    // anything is staged.
    ASSERT_EQ(model.stagedEdits().primaryKeyColumnNames(*model.browser().tableDataResult()),
              std::vector<std::string>{"id"});
    // On the second page row 0 is id 7 and row 1 is id 6; column 1 is the label. One edit, one
    // delete and one insert then go through a single commit.
    model.stagedEdits().stageCellEdit(studio.row(0), 1, "edited");
    model.stagedEdits().toggleDeleteRow(studio.row(1));
    model.stagedEdits().stageNewRow({{"id", "40"}, {"label", "new"}});
    ASSERT_TRUE(studio.commit());
    EXPECT_TRUE(model.stagedEdits().stagedChanges().isEmpty()) << model.context().toastMessage().value_or("");
    EXPECT_EQ(studio.label(7), "edited");
    EXPECT_EQ(studio.label(6), "<no row>");
    EXPECT_EQ(studio.label(40), "new");

    // The second statement fails on the duplicate key: nothing of the script stays, the edits do.
    model.stagedEdits().stageCellEdit(studio.row(0), 1, "again");
    // Id 1 is outside the filtered page but still in the table, so only the server can notice the
    // clash.
    model.stagedEdits().stageNewRow({{"id", "1"}, {"label", "duplicate"}});
    ASSERT_TRUE(studio.commit());
    // The edit and the new row both stay staged, ready to be corrected and committed again.
    EXPECT_EQ(model.stagedEdits().stagedChanges().totalCount(), 2U);
    EXPECT_TRUE(model.context().toastIsError());
    EXPECT_EQ(studio.label(7), "edited");
    EXPECT_EQ(studio.label(1), "row 1");

    model.connections().disconnectCurrent();
    model.leaveQuestion().discard(); // the edits the refused commit kept are asked about first
    // The connection and the schema list are gone only once the question about the kept edits has
    // been answered.
    EXPECT_FALSE(model.connections().activeConnectionID().has_value());
    EXPECT_TRUE(model.browser().schemaObjects().empty());
}

TEST_P(DBStudioViewModelServer, AReadOnlyProfileReadsButNeverWrites)
{
    VORN_REQUIRE_SERVICE(serverRunning(GetParam()), "a database server");
    auto server = serverProfile(GetParam());
    // Set before the fixture takes its copy of the profile; changing server afterwards would not
    // reach the model.
    server.readOnly = true;
    ServerStudio studio(server);
    auto &model = *studio.model;
    const bool connected = studio.saveAndConnect();
    VORN_REQUIRE_SERVICE(studio.keyring, "a Secret Service (scripts/services session)");
    ASSERT_TRUE(connected) << model.context().toastMessage().value_or("");
    // A plain read must still work, otherwise the refusal below could just mean that nothing runs
    // at all.
    ASSERT_TRUE(studio.run("SELECT label FROM " + studio.table + " WHERE id = 1"));
    ASSERT_NE(model.workbench().activeQueryTab()->result, nullptr)
        << model.workbench().activeQueryTab()->errorMessage.value_or("");
    EXPECT_EQ(model.workbench().activeQueryTab()->result->rows.at(0).values.at(0).displayString(), "row 1");

    // The run itself, past the text check: the server refuses the write.
    ASSERT_TRUE(studio.run("UPDATE " + studio.table + " SET label = 'w' WHERE id = 1"));
    // The refusal arrives as the tab's error, since run itself reports only that the call ended.
    EXPECT_TRUE(model.workbench().activeQueryTab()->errorMessage.has_value());
    EXPECT_EQ(studio.label(1), "row 1");
}

// Texts that turn the session read-write behind a reading of the client's or the server's own: the
// mysql client's "--" where a statement starts, a versioned comment the server skips.
TEST(DBStudioViewModelMariaDB, AReadOnlyProfileRunsNothingHiddenByTheClientsOrServersReading)
{
    VORN_REQUIRE_SERVICE(serverRunning(DatabaseEngine::mysql), "a database server");
    auto server = mariaDBProfile();
    server.readOnly = true;
    ServerStudio studio(server);
    auto &model = *studio.model;
    const bool connected = studio.saveAndConnect();
    VORN_REQUIRE_SERVICE(studio.keyring, "a Secret Service (scripts/services session)");
    ASSERT_TRUE(connected) << model.context().toastMessage().value_or("");
    // The first two texts hide their statements behind --'. Where -- needs a blank after it to be
    // a comment, the quote opens a string that swallows the lines up to the last quote; where it
    // does not, those lines are statements. The third does the same with a quote inside a
    // versioned comment: skipped, the quote vanishes and the rest runs. In the fourth, skipping
    // the comment takes the harmless SELECT away and leaves a bare DELETE.
    for (const std::string &sql :
         {"--'\nSET SESSION TRANSACTION READ WRITE;\nDELETE FROM " + studio.table + ";\n'",
          "SELECT 1;--'\nSET SESSION TRANSACTION READ WRITE;\nTRUNCATE TABLE " + studio.table + ";\n'",
          "SELECT 1 /*!99999 , '*/; SET SESSION TRANSACTION READ WRITE; TRUNCATE TABLE " + studio.table + "; -- '",
          "/*!999999 SELECT 1 FROM DUAL WHERE 0 AND */ DELETE FROM " + studio.table}) {
        // Through the workbench's own run, where the read-only gate stands.
        model.workbench().setQueryTabSQL(model.workbench().activeQueryTabID(), sql);
        ASSERT_TRUE(runToCompletion([&](auto done) { model.workbench().requestRunActiveSQL(std::move(done)); }, 30s));
        EXPECT_TRUE(model.context().toastIsError()) << sql;
        // One row is enough to look at, because each of the texts would empty the whole table.
        EXPECT_EQ(studio.label(1), "row 1") << sql;
    }
}

TEST_P(DBStudioViewModelServer, ARunningStatementIsCancelledFromTheViewModel)
{
    VORN_REQUIRE_SERVICE(serverRunning(GetParam()), "a database server");
    ServerStudio studio(serverProfile(GetParam()));
    auto &model = *studio.model;
    const bool connected = studio.saveAndConnect();
    VORN_REQUIRE_SERVICE(studio.keyring, "a Secret Service (scripts/services session)");
    ASSERT_TRUE(connected) << model.context().toastMessage().value_or("");
    const std::string sleep = GetParam() == DatabaseEngine::mysql ? "SELECT SLEEP(60)" : "SELECT pg_sleep(60)";
    // Taken once so that the run and the cancel name the same tab.
    const UUID tab = model.workbench().activeQueryTabID();
    // Counts the sleeping statement in the server's own list of sessions. MariaDB compares the
    // whole text, so this longer query does not match itself. PostgreSQL searches with LIKE for
    // "pg_sleep(60)", what substr(7) leaves after "SELECT ", and the pattern also occurs in this
    // query, so its own backend has to be excluded.
    const std::string running = GetParam() == DatabaseEngine::mysql
                                    ? "SELECT count(*) FROM information_schema.processlist WHERE info = '" + sleep + "'"
                                    : "SELECT count(*) FROM pg_stat_activity WHERE state = 'active' AND pid <> "
                                      "pg_backend_pid() AND query LIKE '%" +
                                          sleep.substr(7) + "%'";
    // Asks over a separate connection, as the model's own is busy with the sleep.
    const auto runningOnServer = [&] { return studio.direct(running).rows.at(0).values.at(0).displayString(); };
    bool finished = false;
    const auto start = std::chrono::steady_clock::now();
    // Not wrapped in runToCompletion: the test has to act while the statement is still running.
    // The callback writes to a local, so the wait for finished below also keeps that reference
    // valid.
    model.workbench().executeSQL(sleep, tab, [&] { finished = true; });
    // Cancelling before the server has the statement would only test the client, so the cancel
    // waits until the sleep is seen running.
    ASSERT_TRUE(waitUntil([&] { return runningOnServer() == "1"; }, 10s)) << "the server never ran it";
    model.workbench().cancelRunningSQL(tab);
    ASSERT_TRUE(waitUntil([&] { return finished; }, 20s));
    // The sleep lasts 60 seconds, so ending within 15 can only come from the cancel and not from
    // the statement finishing.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);
    EXPECT_EQ(model.workbench().activeQueryTab()->errorMessage, "Operation cancelled.");
    EXPECT_FALSE(model.workbench().activeQueryTab()->isExecuting);
    // The client cancelled the statement on the server too, rather than leave it running there.
    EXPECT_TRUE(waitUntil([&] { return runningOnServer() == "0"; }, 5s));
}

// A row deleted behind the studio's back: the commit is undone whole and the toast names the row.
TEST_P(DBStudioViewModelServer, AStagedRowThatIsGoneCommitsNothing)
{
    VORN_REQUIRE_SERVICE(serverRunning(GetParam()), "a database server");
    ServerStudio studio(serverProfile(GetParam()));
    auto &model = *studio.model;
    const bool connected = studio.saveAndConnect();
    VORN_REQUIRE_SERVICE(studio.keyring, "a Secret Service (scripts/services session)");
    ASSERT_TRUE(connected) << model.context().toastMessage().value_or("");
    ASSERT_TRUE(studio.select());
    // A single toggle sorts ascending, which makes row 0 id 1 and row 1 id 2.
    ASSERT_TRUE(runToCompletion([&](auto done) { model.browser().toggleSort("id", std::move(done)); }, 30s));
    model.stagedEdits().stageCellEdit(studio.row(0), 1, "edited");
    model.stagedEdits().toggleDeleteRow(studio.row(1));
    // Takes away the row staged for deletion after the model has read it, so the model's page is
    // now out of date.
    studio.direct("DELETE FROM " + studio.table + " WHERE id = 2");
    ASSERT_TRUE(studio.commit());
    EXPECT_TRUE(model.context().toastIsError());
    // The schema part differs by engine, so it is taken from the selected table rather than
    // written out.
    const std::string row = qualifiedName(model.browser().selectedTableSchema()->schema, studio.table);
    // The expected text goes through the same t call with both languages, so the comparison holds
    // whichever one the studio is showing.
    EXPECT_EQ(model.context().toastMessage(),
              model.context().t("The row changed or was removed since it was read: " + row +
                                    " where id = '2'. Nothing was committed; refresh to see it as it is now. After "
                                    "Refresh, Commit writes the staged values over the rows as they are then, or "
                                    "revert them from the cell's menu.",
                                "Satır okunduktan sonra değişti ya da silindi: " + row +
                                    " içinde id = '2'. Hiçbir şey uygulanmadı; güncel hâlini görmek için yenileyin. "
                                    "Yeniledikten sonra Uygula, bekleyen değerleri satırların o anki hâlinin üzerine "
                                    "yazar; ya da onları hücrenin menüsünden geri alın."));
    EXPECT_EQ(model.stagedEdits().stagedChanges().totalCount(), 2U);
    // The edit of id 1 was valid in itself; its old label shows that it was undone together with
    // the failed delete.
    EXPECT_EQ(studio.label(1), "row 1");
}

// public."s.t" and s.t are listed alike as "s.t": selecting either by its catalogue entry shows its own
// columns and rows.
TEST(DBStudioViewModelPostgreSQL, TablesShownAlikeAreBrowsedBySchemaAndName)
{
    VORN_REQUIRE_SERVICE(serverRunning(DatabaseEngine::postgresql), "a database server");
    ServerStudio studio(postgreSQLProfile());
    const std::string schema = uniqueName("sch");
    const std::string dotted = schema + ".t";
    // Unquoted, the dot separates schema and table. Inside double quotes it is part of the name,
    // so the second table is created in the default schema, with the dot in its name. The
    // differing columns and row counts tell the two apart later.
    studio.direct("CREATE SCHEMA " + schema + "; CREATE TABLE " + schema + ".t (inner_id int); INSERT INTO " + schema +
                  ".t VALUES (1), (2); CREATE TABLE \"" + dotted + "\" (outer_id int, note text); " + "INSERT INTO \"" +
                  dotted + "\" VALUES (10, 'x')");
    auto &model = *studio.model;
    const bool connected = studio.saveAndConnect();
    VORN_REQUIRE_SERVICE(studio.keyring, "a Secret Service (scripts/services session)");
    ASSERT_TRUE(connected) << model.context().toastMessage().value_or("");

    // The first column and the row count identify which of the two tables was really opened.
    struct Case {
        SchemaObject object;
        std::string firstColumn;
        std::size_t rows;
    };
    const Case cases[] = {{SchemaObject{.schema = schema, .name = "t"}, "inner_id", 2},
                          {SchemaObject{.schema = "public", .name = dotted}, "outer_id", 1}};
    for (const Case &c : cases) {
        // Confirms the premise: both entries print the same qualified name, so that text alone
        // could not choose between them.
        ASSERT_EQ(c.object.qualifiedName(), dotted);
        // Passes the catalogue entry, which keeps schema and name apart, instead of the joined
        // text.
        ASSERT_TRUE(runToCompletion([&](auto done) { model.browser().selectTable(c.object, std::move(done)); }, 60s));
        ASSERT_FALSE(model.context().toastIsError()) << model.context().toastMessage().value_or("");
        ASSERT_TRUE(model.browser().tableDataResult().has_value());
        EXPECT_EQ(model.browser().tableDataResult()->columns.at(0).name, c.firstColumn);
        EXPECT_EQ(model.browser().tableDataResult()->rows.size(), c.rows);
        ASSERT_TRUE(model.browser().selectedTableSchema().has_value());
        // The column list comes from the loaded schema and the rows from the data result; both
        // have to belong to the same table.
        EXPECT_EQ(model.browser().selectedTableSchema()->columns.at(0).name, c.firstColumn);
        // A refresh keeps the same table selected.
        ASSERT_TRUE(runToCompletion([&](auto done) { model.browser().refreshSchema(std::move(done)); }, 60s));
        EXPECT_EQ(model.browser().tableDataResult()->columns.at(0).name, c.firstColumn);
    }
    // The fixture's destructor removes only its own table, so the schema and the dotted table are
    // dropped here. CASCADE takes the inner table along.
    studio.direct("DROP SCHEMA " + schema + " CASCADE; DROP TABLE \"" + dotted + "\"");
}

// Gives the suffix of the test names. GoogleTest accepts only letters, digits and underscores
// there, and the names must be unique within the suite.
std::string engineName(const ::testing::TestParamInfo<DatabaseEngine> &param)
{
    return param.param == DatabaseEngine::mysql ? "MariaDB" : "PostgreSQL";
}

// Texts that rewrite or remove every row behind a form the rating once passed over meet the Safety
// Guard on production before anything runs; cancelling keeps every row.
TEST_P(DBStudioViewModelServer, EveryRowRewritesMeetTheSafetyGuardOnProduction)
{
    VORN_REQUIRE_SERVICE(serverRunning(GetParam()), "a database server");
    auto server = serverProfile(GetParam());
    // The environment tag has to be on the profile before the fixture copies it.
    server.environment = EnvironmentTag::production;
    ServerStudio studio(server);
    auto &model = *studio.model;
    const bool connected = studio.saveAndConnect();
    VORN_REQUIRE_SERVICE(studio.keyring, "a Secret Service (scripts/services session)");
    ASSERT_TRUE(connected) << model.context().toastMessage().value_or("");
    const std::string &t = studio.table;
    // None of these is a plain UPDATE or DELETE at the start of the text. The INSERT and REPLACE
    // forms select the table's own ids, so all twelve rows collide and are rewritten. The MERGE
    // joins on true and so matches every row, and the DELETE has no WHERE but stands behind a WITH
    // whose column is named like a keyword.
    const std::vector<std::string> texts =
        GetParam() == DatabaseEngine::mysql
            ? std::vector<std::string>{"REPLACE INTO " + t + " SELECT id, 'x' FROM " + t,
                                       "INSERT INTO " + t + " SELECT id, 'x' FROM " + t +
                                           " ON DUPLICATE KEY UPDATE label = 'x'"}
            : std::vector<std::string>{
                  "WITH x AS (SELECT 1 AS then) DELETE FROM " + t,
                  "INSERT INTO " + t + " SELECT id, 'x' FROM " + t + " ON CONFLICT (id) DO UPDATE SET label = 'x'",
                  "MERGE INTO " + t + " USING (SELECT 1 AS k) s ON true WHEN MATCHED THEN UPDATE SET label = 'x'"};
    for (const std::string &sql : texts) {
        model.workbench().setQueryTabSQL(model.workbench().activeQueryTabID(), sql);
        ASSERT_TRUE(runToCompletion([&](auto done) { model.workbench().requestRunActiveSQL(std::move(done)); }, 30s));
        // The request completes with the statement held by the guard instead of run; nothing
        // reaches the server until the guard is answered.
        ASSERT_TRUE(model.guard().held().has_value()) << sql;
        EXPECT_EQ(model.guard().held()->assessment.level, SQLSafetyLevel::destructive) << sql;
        // Answered inside the loop so that the next text meets an empty guard and not this one's
        // leftover.
        model.guard().cancel();
        EXPECT_EQ(studio.label(1), "row 1") << sql;
        // The first and the last row are both checked, so a rewrite that touched only one end of
        // the table would show as well.
        EXPECT_EQ(studio.label(12), "row 12") << sql;
    }
}

// A read-only PostgreSQL profile refuses a large-object writer called as a field of its argument:
// the server's read-only transaction would let it through.
TEST(DBStudioViewModelPostgreSQL, AReadOnlyProfileRefusesWritersInFunctionalNotation)
{
    VORN_REQUIRE_SERVICE(serverRunning(DatabaseEngine::postgresql), "a database server");
    auto server = serverProfile(DatabaseEngine::postgresql);
    server.readOnly = true;
    ServerStudio studio(server);
    auto &model = *studio.model;
    const bool connected = studio.saveAndConnect();
    VORN_REQUIRE_SERVICE(studio.keyring, "a Secret Service (scripts/services session)");
    ASSERT_TRUE(connected) << model.context().toastMessage().value_or("");
    // An object id of this test's own: other tests of the server make large objects of theirs meanwhile.
    const auto objects = [&] {
        return studio.direct("SELECT count(*) FROM pg_largeobject_metadata WHERE oid = 7340033")
            .rows.at(0)
            .values.at(0)
            .displayString();
    };
    // Compared with a count taken first, rather than with a fixed zero, in case the object is
    // already on the server.
    const std::string before = objects();
    // PostgreSQL lets a function of one argument be written like a field of that argument, so
    // these all mean lo_create(7340033). The spellings differ in blanks, quotes and a comment
    // around the dot, which a search for a name followed by a parenthesis would miss.
    for (const std::string sql : {"SELECT (7340033::oid).lo_create", "SELECT (7340033::oid) . \"lo_create\"",
                                  "SELECT (7340033::oid)./* c */lo_create"}) {
        model.workbench().setQueryTabSQL(model.workbench().activeQueryTabID(), sql);
        ASSERT_TRUE(runToCompletion([&](auto done) { model.workbench().requestRunActiveSQL(std::move(done)); }, 30s));
        EXPECT_TRUE(model.context().toastIsError()) << sql;
        EXPECT_EQ(objects(), before) << sql;
    }
}

// Runs each of the suite's tests once per engine, with names ending in /PostgreSQL or /MariaDB.
INSTANTIATE_TEST_SUITE_P(Engines, DBStudioViewModelServer,
                         ::testing::Values(DatabaseEngine::postgresql, DatabaseEngine::mysql), engineName);

// No literal can be trusted to name a MariaDB FLOAT key: its rows are refused for editing, with the reason.
TEST(DBStudioViewModelStagedKeys, AnEditOnAMariaDBFloatKeyIsRefusedWithItsReason)
{
    VORN_REQUIRE_SERVICE(serverRunning(DatabaseEngine::mysql), "a MariaDB server");
    ServerStudio studio(serverProfile(DatabaseEngine::mysql));
    // The fixture's integer-keyed table is of no use here. It is dropped by hand, because once the
    // name changes the destructor only knows the new one.
    studio.direct("DROP TABLE " + studio.table);
    studio.table = uniqueName("studio_float");
    // 1.1 has no exact binary form: as a FLOAT it is stored as roughly 1.10000002, so a WHERE k =
    // 1.1 compares unequal and finds no row.
    studio.direct("CREATE TABLE " + studio.table + " (k FLOAT PRIMARY KEY, label varchar(40) NOT NULL); INSERT INTO " +
                  studio.table + " VALUES (1.1, 'a')");
    auto &model = *studio.model;
    const bool connected = studio.saveAndConnect();
    VORN_REQUIRE_SERVICE(studio.keyring, "a Secret Service (scripts/services session)");
    ASSERT_TRUE(connected) << model.context().toastMessage().value_or("");
    ASSERT_TRUE(studio.select());
    ASSERT_EQ(model.browser().tableDataResult()->rows.size(), 1U);
    // stageCellEdit reports nothing back directly; the refusal is seen in the unchanged staged set
    // and in the toast.
    model.stagedEdits().stageCellEdit(studio.row(0), 1, "edited");
    EXPECT_TRUE(model.stagedEdits().stagedChanges().isEmpty());
    EXPECT_TRUE(model.context().toastIsError());
    EXPECT_EQ(model.context().toastMessage(),
              model.context().t("This table's primary key is a floating-point column whose values no statement can "
                                "name exactly, so its rows are read-only here. Edit or delete them with an SQL "
                                "statement instead.",
                                "Bu tablonun birincil anahtarı, değerlerini hiçbir ifadenin tam olarak "
                                "adlandıramadığı kayan noktalı bir sütun olduğundan satırları burada salt "
                                "okunurdur. Düzenlemek veya silmek için bir SQL ifadesi kullanın."));
    // Reads without a WHERE, since the key could not be named reliably here either; the table has
    // just this one row.
    EXPECT_EQ(studio.direct("SELECT label FROM " + studio.table).rows.at(0).values.at(0).displayString(), "a");
}

// Binary keys the client would print alike (a NUL as a blank, an invalid byte as U+FFFD), with the
// server reading backslashes literally: the studio deletes and edits exactly the rows picked.
TEST(DBStudioViewModelStagedKeys, MariaDBBinaryTwinsAndBackslashesReachOnlyThePickedRows)
{
    VORN_REQUIRE_SERVICE(serverRunning(DatabaseEngine::mysql), "a MariaDB server");
    ServerStudio studio(serverProfile(DatabaseEngine::mysql));
    studio.direct("DROP TABLE " + studio.table);
    studio.table = uniqueName("studio_binary");
    // Two pairs of near twins: 61 00 62 beside 61 20 62, and 61 ff beside 61 ef bf bd, which is
    // U+FFFD in UTF-8. In byte order the labels run nul, blank, fffd, ff, and this is the row
    // order the indexes below rely on. The blobs cover a zero byte, mixed bytes, NULL and empty.
    studio.direct("CREATE TABLE " + studio.table +
                  " (k VARBINARY(8) PRIMARY KEY, label varchar(40) NOT NULL, b BLOB); " + "INSERT INTO " +
                  studio.table +
                  " VALUES (x'610062', 'nul', x'00'), ('a b', 'blank', x'00ff10'), (x'61ff', 'ff', NULL), "
                  "(_utf8mb4 x'61efbfbd', 'fffd', '')");
    // The clients' sessions read backslashes literally, as under a server that sets the mode.
    vorn::test::TempDir home;
    // The stream is a temporary, so the file is flushed and closed by the end of the statement,
    // before a client reads it. CONCAT adds the mode to those already set instead of replacing
    // them.
    std::ofstream(home / "my.cnf")
        << "[mysql]\ninit-command=SET SESSION sql_mode = CONCAT(@@SESSION.sql_mode, ',NO_BACKSLASH_ESCAPES')\n";
    // The mysql client looks for my.cnf in the directory MYSQL_HOME names. It is set before the
    // model connects, so the model's client runs and the direct ones both get the mode.
    const vorn::test::ScopedEnv literal("MYSQL_HOME", home.path().string());
    // Read back through the same client setup to prove that the option file took effect; without
    // the mode the backslash check would prove little.
    const std::string mode = studio.direct("SELECT @@SESSION.sql_mode").rows.at(0).values.at(0).displayString();
    auto &model = *studio.model;
    const bool connected = studio.saveAndConnect();
    bool committed = false;
    std::vector<DBCellValue> keys;
    // The size check protects the indexes up to 3 used below. If anything here fails, committed
    // stays false and the assertions after the dump report it.
    if (connected && studio.select() && model.browser().tableDataResult()->rows.size() == 4) {
        // The keys are copied before the commit, while all four rows are still on the page.
        for (const QueryRowRef row : model.browser().tableDataResult()->rows) {
            keys.push_back(row.values[0]);
        }
        model.stagedEdits().toggleDeleteRow(studio.row(0));
        // The value is C:\dir\new. With backslashes read literally, doubling them would store two
        // of each; under the default mode, leaving them single would turn \n into a line break.
        // The script has to follow the session's mode.
        model.stagedEdits().stageCellEdit(studio.row(3), 1, "C:\\dir\\new");
        model.stagedEdits().stageCellEdit(studio.row(1), 2, "00ff11"); // a blob is edited as its hex
        committed = studio.commit();
    }
    // HEX shows the stored bytes without the client's printing getting in the way. CONCAT_WS
    // leaves out NULL arguments but keeps empty ones: a NULL blob gives two parts, an empty blob a
    // trailing "=".
    const auto dump =
        studio.direct("SELECT CONCAT_WS('=', HEX(k), HEX(label), HEX(b)) FROM " + studio.table + " ORDER BY k");
    VORN_REQUIRE_SERVICE(studio.keyring, "a Secret Service (scripts/services session)");
    ASSERT_TRUE(connected) << model.context().toastMessage().value_or("");
    ASSERT_NE(mode.find("NO_BACKSLASH_ESCAPES"), std::string::npos) << mode;
    ASSERT_TRUE(committed);
    EXPECT_FALSE(model.context().toastIsError()) << model.context().toastMessage().value_or("");
    // Each key has to arrive as its exact bytes; had the client's printed text been used, the
    // twins would already be equal here.
    EXPECT_EQ(keys,
              (std::vector<DBCellValue>{DBCellValue::blob({0x61, 0x00, 0x62}), DBCellValue::blob({0x61, 0x20, 0x62}),
                                        DBCellValue::blob({0x61, 0xef, 0xbf, 0xbd}), DBCellValue::blob({0x61, 0xff})}));
    std::vector<std::string> rows;
    for (const QueryRowRef row : dump.rows) {
        rows.push_back(row.values[0].displayString());
    }
    // "blank" with its blob's last byte edited, "fffd", and C:\dir\new with each backslash once.
    EXPECT_EQ(rows, (std::vector<std::string>{"612062=626C616E6B=00FF11",
                                              "61EFBFBD=66666664=", "61FF=433A5C6469725C6E6577"}));
}

// A table of another schema with the name of a table in public: the staged delete names its schema.
TEST(DBStudioViewModelStagedKeys, APostgreSQLStagedDeleteNamesTheSchemaOfTheSelectedTable)
{
    VORN_REQUIRE_SERVICE(serverRunning(DatabaseEngine::postgresql), "a PostgreSQL server");
    ServerStudio studio(serverProfile(DatabaseEngine::postgresql));
    const std::string schema = uniqueName("s");
    const std::string table = uniqueName("t");
    const std::string inSchema = "\"" + schema + "\"." + table;
    const std::string inPublic = "public." + table;
    studio.direct("CREATE SCHEMA \"" + schema + "\"; CREATE TABLE " + inSchema +
                  " (id int PRIMARY KEY); CREATE TABLE " + inPublic + " (id int PRIMARY KEY); INSERT INTO " + inSchema +
                  " VALUES (1), (2); INSERT INTO " + inPublic + " VALUES (1), (2)");
    auto &model = *studio.model;
    const bool connected = studio.saveAndConnect();
    // A failure on the way skips the delete but not the counting and dropping below; the
    // assertions come last and name what went wrong.
    if (connected &&
        runToCompletion([&](auto done) { model.browser().selectTable(schema + "." + table, std::move(done)); }, 30s) &&
        model.browser().tableDataResult() && !model.browser().tableDataResult()->rows.empty()) {
        // Either row will do, since both tables hold the same two ids and only the counts are
        // compared.
        model.stagedEdits().toggleDeleteRow(model.browser().tableDataResult()->rows.front());
        studio.commit();
    }
    const auto count = [&](const std::string &from) {
        return studio.direct("SELECT count(*) FROM " + from).rows.at(0).values.at(0).displayString();
    };
    const std::string leftInSchema = count(inSchema);
    const std::string leftInPublic = count(inPublic);
    // Dropped before the first fatal assertion, which would leave the test and keep the schema and
    // the table on the server.
    studio.direct("DROP SCHEMA \"" + schema + "\" CASCADE; DROP TABLE " + inPublic);
    VORN_REQUIRE_SERVICE(studio.keyring, "a Secret Service (scripts/services session)");
    ASSERT_TRUE(connected) << model.context().toastMessage().value_or("");
    EXPECT_FALSE(model.context().toastIsError()) << model.context().toastMessage().value_or("");
    // Two rows minus one in the selected schema, and both still in public. A delete that named
    // only the bare table would have gone to public and given 2 and 1.
    EXPECT_EQ(leftInSchema, "1");
    EXPECT_EQ(leftInPublic, "2");
}

// Schema public holds a table named "<s>.t", schema <s> a table t, both with a row 1: a staged delete
// removes the row of the table the studio has selected, and only that one.
TEST(DBStudioViewModelStagedKeys, APostgreSQLStagedDeleteReachesOnlyTheSelectedTable)
{
    VORN_REQUIRE_SERVICE(serverRunning(DatabaseEngine::postgresql), "a PostgreSQL server");
    ServerStudio studio(serverProfile(DatabaseEngine::postgresql));
    const std::string schema = uniqueName("s");
    const std::string dotted = schema + ".t";
    studio.direct("CREATE SCHEMA \"" + schema + "\"; CREATE TABLE \"" + schema +
                  "\".t (id int PRIMARY KEY); CREATE TABLE public.\"" + dotted +
                  "\" (id int PRIMARY KEY); INSERT INTO \"" + schema + "\".t VALUES (1), (2); INSERT INTO public.\"" +
                  dotted + "\" VALUES (1), (2)");
    auto &model = *studio.model;
    const bool connected = studio.saveAndConnect();
    const auto count = [&](const std::string &table) {
        return studio.direct("SELECT count(*) FROM " + table).rows.at(0).values.at(0).displayString();
    };
    // The text "<s>.t" fits both tables. The test does not lay down which one the studio opens; it
    // records the schema that was picked and requires the delete to follow it.
    std::optional<std::string> picked;
    std::string inPublic, inSchema;
    if (connected && runToCompletion([&](auto done) { model.browser().selectTable(dotted, std::move(done)); }, 30s) &&
        model.browser().selectedTableSchema() && model.browser().tableDataResult()) {
        picked = model.browser().selectedTableSchema()->schema;
        const auto &rows = model.browser().tableDataResult()->rows;
        // Searches for id 1 by value, so the test does not depend on the order in which the rows
        // arrive.
        const auto one = std::find_if(rows.begin(), rows.end(),
                                      [](QueryRowRef row) { return row.values.at(0).displayString() == "1"; });
        if (one != rows.end()) {
            model.stagedEdits().toggleDeleteRow(*one);
            studio.commit();
        }
    }
    inPublic = count("public.\"" + dotted + "\"");
    inSchema = count("\"" + schema + "\".t");
    studio.direct("DROP SCHEMA \"" + schema + "\" CASCADE; DROP TABLE public.\"" + dotted + "\"");
    VORN_REQUIRE_SERVICE(studio.keyring, "a Secret Service (scripts/services session)");
    ASSERT_TRUE(connected) << model.context().toastMessage().value_or("");
    ASSERT_TRUE(picked.has_value());
    EXPECT_FALSE(model.context().toastIsError()) << model.context().toastMessage().value_or("");
    // The picked table goes from two rows to one and the other keeps both. With picked as public
    // that is 1 here and 2 in the schema, otherwise the reverse.
    EXPECT_EQ(inPublic, *picked == "public" ? "1" : "2");
    EXPECT_EQ(inSchema, *picked == schema ? "1" : "2");
}

TEST(DBStudioViewModelDuckDB, ConnectsRunsPagesCommitsAndDisconnects)
{
    // Declared ahead of the studio and held to the end of the test, so what reachDuckDB may put in
    // the environment outlasts the model's use of it.
    std::optional<vorn::test::ScopedEnv> path;
    VORN_REQUIRE_SERVICE(reachDuckDB(path), "a duckdb program or its test stand-in");
    StudioFixture studio;
    auto &model = *studio.model;
    DatabaseConnectionProfile profile;
    profile.id = UUID::random();
    profile.name = "Duck";
    profile.engine = DatabaseEngine::duckdb;
    profile.filePath = (studio.dir / "app.duckdb").string();
    profile.sshTunnel.isEnabled = true; // ignored for a file
    CLIProcessDatabaseDriver driver;
    // Creates and fills the database file with a separate driver before the model opens it. A file
    // has no password, hence the nullopt.
    driver.executeQuery({profile, std::nullopt},
                        "CREATE TABLE items (id INTEGER PRIMARY KEY, label VARCHAR); INSERT INTO items VALUES "
                        "(1, 'one'), (2, 'two'), (3, 'three')");
    ASSERT_TRUE(studio.addAndConnect(profile)) << model.context().toastMessage().value_or("");
    EXPECT_TRUE(model.connections().activeTunnels().empty());
    // Nothing was selected by hand: connecting opened the only table and loaded its rows.
    ASSERT_EQ(model.browser().selectedTableName(), "items");
    ASSERT_TRUE(model.browser().tableDataResult().has_value());
    EXPECT_EQ(model.browser().tableDataResult()->totalRowCount, 3);
    model.stagedEdits().stageCellEdit(model.browser().tableDataResult()->rows.at(0), 1, "first");
    ASSERT_TRUE(
        runToCompletion([&](auto done) { model.stagedEdits().requestCommitStagedChanges(std::move(done)); }, 30s));
    EXPECT_TRUE(model.stagedEdits().stagedChanges().isEmpty()) << model.context().toastMessage().value_or("");
    // Reads the edit back through the workbench, which runs a new statement rather than showing
    // the page already loaded.
    ASSERT_TRUE(runToCompletion(
        [&](auto done) {
            model.workbench().executeSQL("SELECT label FROM items WHERE id = 1", model.workbench().activeQueryTabID(),
                                         std::move(done));
        },
        30s));
    ASSERT_NE(model.workbench().activeQueryTab()->result, nullptr)
        << model.workbench().activeQueryTab()->errorMessage.value_or("");
    EXPECT_EQ(model.workbench().activeQueryTab()->result->rows.at(0).values.at(0).displayString(), "first");
    model.connections().disconnectCurrent();
    EXPECT_FALSE(model.connections().activeConnectionID().has_value());
}

TEST(DBStudioViewModelTunnel, ConnectsThroughATunnelAndLeavesNoSSHAfterDisconnect)
{
    VORN_REQUIRE_SERVICE(sshdRunning() && postgreSQLRunning(), "an sshd and a PostgreSQL server");
    TestSSH ssh;
    ensureApplication();
    // Directory, store and model are declared in this order because they are destroyed in reverse:
    // the model goes before the store it works on, and the store before its directory.
    vorn::test::TempDir dir;
    ConnectionStore store(dir.path() / "store");
    DBStudioViewModel model(store, ssh.manager());
    auto profile = TestSSH::tunnelled(postgreSQLProfile());
    profile.id = UUID::random();
    profile.name = "Tunnelled";
    // The keyring is checked right after the save, as a later toast would replace this one.
    saveWithPassword(model, profile, envOr("PGPASSWORD"));
    VORN_REQUIRE_SERVICE(!model.context().toastIsError(), "a Secret Service (scripts/services session)");

    std::optional<StudioConnections::TestResult> tested;
    // The outcome arrives through the callback as a variant. The text alternative is the success
    // case and begins with the server's product name, so the test really spoke to PostgreSQL
    // through the tunnel.
    model.connections().testConnection(profile, envOr("PGPASSWORD"), [&](auto result) { tested = std::move(result); });
    ASSERT_TRUE(waitUntil([&] { return tested.has_value(); }, 30s));
    ASSERT_TRUE(std::holds_alternative<std::string>(*tested));
    EXPECT_TRUE(std::get<std::string>(*tested).starts_with("PostgreSQL"));
    EXPECT_TRUE(model.context().tunnelManager().activeTunnels().empty()); // the test's own tunnel is gone
    // Looks at the child processes too: an empty list of tunnels would not show an ssh left
    // running.
    EXPECT_TRUE(childrenNamed("ssh").empty());

    ASSERT_TRUE(runToCompletion([&](auto done) { model.connections().connect(profile, std::move(done)); }, 30s));
    ASSERT_EQ(model.connections().activeConnectionID(), profile.id) << model.context().toastMessage().value_or("");
    ASSERT_EQ(model.connections().activeTunnels().size(), 1U);
    EXPECT_EQ(model.connections().activeTunnels().front().connectionID, profile.id);
    // The far end of the tunnel is the database port from the profile; the local port is chosen
    // per tunnel and is remembered next for comparison.
    EXPECT_EQ(model.connections().activeTunnels().front().remotePort, profile.port);
    const auto localPort = model.connections().activeTunnels().front().localPort;
    // Any statement would do here. It makes the model use the connection once more, which is where
    // a second tunnel would appear.
    ASSERT_TRUE(runToCompletion(
        [&](auto done) {
            model.workbench().executeSQL("SELECT inet_server_port()", model.workbench().activeQueryTabID(),
                                         std::move(done));
        },
        30s));
    ASSERT_NE(model.workbench().activeQueryTab()->result, nullptr)
        << model.workbench().activeQueryTab()->errorMessage.value_or("");
    EXPECT_EQ(model.connections().activeTunnels().front().localPort, localPort); // reused, not reopened
    EXPECT_EQ(childrenNamed("ssh").size(), 1U);

    model.connections().disconnectCurrent();
    EXPECT_TRUE(model.connections().activeTunnels().empty());
    // The ssh process has to be gone as soon as disconnectCurrent returns; there is no wait in
    // between.
    EXPECT_TRUE(childrenNamed("ssh").empty());
}

// What the preview shows is byte for byte the text the client is handed for the commit.
TEST(DBStudioViewModelDuckDB, TheCommitHandsTheClientTheScriptThePreviewShowed)
{
    std::optional<vorn::test::ScopedEnv> path;
    reachDuckDB(path);
    // Located after reachDuckDB, which may change where the program is found. The full path goes
    // into the wrapper, so the wrapper cannot end up calling itself.
    const auto duckdb = CLIProcessDatabaseDriver::locateBinary(DatabaseEngine::duckdb);
    VORN_REQUIRE_SERVICE(duckdb.has_value(), "a duckdb program or its test stand-in");
    StudioFixture studio;
    auto &model = *studio.model;
    // The client is reached through a wrapper that keeps the statement text of every run, which comes on
    // standard input.
    const auto handed = studio.dir / "handed";
    const auto wrapper = studio.dir / "duckdb";
    // The script reads all its input, appends it to the handed file with the byte 036 as an end
    // mark, and pipes the same text with the same arguments into the real program. Statements
    // contain line breaks, so a line break could not separate the runs. The shell's $(cat) strips
    // trailing line breaks, which costs nothing as the preview ends in "COMMIT;".
    vorn::test::writeFile(wrapper, "#!/bin/sh\ntext=$(cat)\nprintf '%s\\036' \"$text\" >> '" + handed.string() +
                                       "'\nprintf '%s\\n' \"$text\" | '" + duckdb->string() + "' \"$@\"\n");
    // The client is started as a program, so the file needs the execute bit.
    std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);
    // Set before connecting, so the model's client runs go through the wrapper. Other engines get
    // no program at all.
    model.context().setCLIDriver(std::make_shared<CLIProcessDatabaseDriver>(
        [wrapper](DatabaseEngine engine) -> std::optional<std::filesystem::path> {
            return engine == DatabaseEngine::duckdb ? std::optional(wrapper) : std::nullopt;
        }));
    DatabaseConnectionProfile profile;
    profile.id = UUID::random();
    profile.name = "Duck";
    profile.engine = DatabaseEngine::duckdb;
    profile.filePath = (studio.dir / "app.duckdb").string();
    // A driver of its own with the default lookup, so this setup does not pass through the wrapper
    // and is not recorded.
    CLIProcessDatabaseDriver().executeQuery(
        {profile, std::nullopt},
        "CREATE TABLE items (id INTEGER PRIMARY KEY, label VARCHAR); INSERT INTO items VALUES (1, 'one'), (2, 'two')");
    ASSERT_TRUE(studio.addAndConnect(profile)) << model.context().toastMessage().value_or("");
    ASSERT_EQ(model.browser().tableDataResult()->rows.size(), 2U);
    model.stagedEdits().stageCellEdit(model.browser().tableDataResult()->rows.at(0), 1, "it's");
    model.stagedEdits().toggleDeleteRow(model.browser().tableDataResult()->rows.at(1));

    const std::string preview = model.stagedEdits().stagedCommitPreviewSQL();
    // Asked twice because the comparison further down needs a stable script: a name or value made
    // anew on each call would make preview and commit differ.
    EXPECT_EQ(model.stagedEdits().stagedCommitPreviewSQL(), preview);
    EXPECT_TRUE(preview.starts_with("BEGIN TRANSACTION;\n")) << preview;
    EXPECT_TRUE(preview.ends_with("\nCOMMIT;")) << preview;
    // The apostrophe in it's is doubled inside the SQL literal; a single one would end the string
    // early.
    EXPECT_NE(preview.find("SET \"label\" = 'it''s'"), std::string::npos) << preview;
    EXPECT_NE(preview.find("vorndb_rows"), std::string::npos) << preview; // each row is checked first
    ASSERT_TRUE(
        runToCompletion([&](auto done) { model.stagedEdits().requestCommitStagedChanges(std::move(done)); }, 30s));
    EXPECT_TRUE(model.stagedEdits().stagedChanges().isEmpty()) << model.context().toastMessage().value_or("");

    std::vector<std::string> texts;
    std::istringstream runs(vorn::test::readFile(handed));
    // Splits at the end mark the wrapper writes. The file ends with one, and getline does not add
    // an empty text after it.
    for (std::string text; std::getline(runs, text, '\036');) {
        texts.push_back(text);
    }
    // The recording also holds the reads made while connecting and browsing, so the script is
    // searched for among them. Exactly one match means it was handed over unchanged and not run
    // twice.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), preview), 1);
    const auto rows =
        CLIProcessDatabaseDriver().executeQuery({profile, std::nullopt}, "SELECT label FROM items ORDER BY id");
    // Of the two rows, id 2 was deleted and id 1 keeps the edited label, apostrophe included.
    ASSERT_EQ(rows.rows.size(), 1U);
    EXPECT_EQ(rows.rows[0].values.at(0).displayString(), "it's");
}

TEST(DBStudioViewModelTunnel, AnEnabledTunnelOnAFileEngineIsIgnored)
{
    SSHTunnelManager tunnels(std::nullopt);
    DatabaseConnectionProfile profile;
    profile.engine = DatabaseEngine::duckdb;
    profile.sshTunnel.isEnabled = true; // no host: asking the manager would fail
    // The resolved endpoint equals the direct one although the tunnel is switched on: a file
    // engine has nothing to forward.
    EXPECT_EQ(ServerEndpoint::resolve(tunnels, profile), ServerEndpoint::direct(profile));
    EXPECT_TRUE(tunnels.activeTunnels().empty());
}

// As for SQLite (DBStudioViewModelThreads), against a client-program engine, whose password is read
// from the keyring once per connect, on the worker.
TEST(DBStudioViewModelPostgreSQL, ConnectPageAndQueryTouchNoFileOrKeyringOnTheGUIThread)
{
    VORN_REQUIRE_SERVICE(serverRunning(DatabaseEngine::postgresql), "a database server");
    ServerStudio studio(postgreSQLProfile());
    auto &model = *studio.model;
    // Saves by itself instead of through saveAndConnect, so that saving and connecting are
    // separate steps and the recorder can start between them.
    saveWithPassword(model, studio.profile, studio.password);
    VORN_REQUIRE_SERVICE(!model.context().toastIsError(), "a Secret Service (scripts/services session)");
    // Lets the writes of the save finish first; otherwise they could land in the recording and be
    // counted as the connection's.
    ASSERT_TRUE(waitForSaves(model));

    // From here on, store calls are recorded along with whether they came from the GUI thread.
    // Connecting, opening a table and running a query all fall within it.
    StoreCallRecorder recorder(*studio.store);
    ASSERT_TRUE(runToCompletion([&](auto done) { model.connections().connect(studio.profile, std::move(done)); }, 30s));
    ASSERT_EQ(model.connections().activeConnectionID(), studio.profile.id)
        << model.context().toastMessage().value_or("");
    ASSERT_TRUE(studio.select());
    ASSERT_TRUE(model.browser().tableDataResult().has_value());
    ASSERT_TRUE(studio.run("SELECT count(*) FROM " + studio.table));
    ASSERT_NE(model.workbench().activeQueryTab()->result, nullptr)
        << model.workbench().activeQueryTab()->errorMessage.value_or("");
    // Writes go on in the background after a call completes, so they are waited for before the
    // recording is read.
    ASSERT_TRUE(waitForSaves(model));

    EXPECT_TRUE(recorder.onGUIThread().empty()) << describe(recorder.calls());
    // At least one write of the connections and one of the history show that the recorder did see
    // the store at work, so the empty GUI-thread list means something.
    EXPECT_GE(recorder.writesOf(studio.store->connectionsURL()), 1U);
    EXPECT_GE(recorder.writesOf(studio.store->historyURL()), 1U);
}

} // namespace
} // namespace vorndb::test
