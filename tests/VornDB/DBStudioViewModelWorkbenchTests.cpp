/*
 * Drives the query workbench and its safety guard against real SQLite files and checks what is
 * left behind: tabs, results, toasts, history, snippets and held statements. Most tests build a
 * fixture that creates a three-row table and connects to it, put text in a tab and request a run.
 * From there the text is ignored, refused, held by the guard until it is confirmed or cancelled,
 * or executed, with the outcome going to the tab and the history. Runs report completion through a
 * callback, so results are read after waiting for it. Whether data was touched is read from the
 * file over a separate connection, not through the model.
 */
#include "StudioTestSupport.h"

#include "VornDBCore/SQLiteNativeDriver/SQLiteSession.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>

namespace vorndb::test {
namespace {

using namespace std::chrono_literals;

// The ids are assigned as 1, 2 and 3. Many tests use the three rows as their baseline: a count
// still at 3 means that no delete or insert took effect.
const char *const itemsScript = R"(
CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT);
INSERT INTO items(name) VALUES ('a'), ('b'), ('c');
)";

// A studio connected to a fresh items database of the given environment.
struct Workbench : StudioFixture {
    // The base fixture is built before this body runs, so its directory and model are ready to
    // use. The connection's outcome is stored instead of asserted because a fatal googletest
    // assertion cannot be used in a constructor; each test therefore asserts connected first.
    explicit Workbench(EnvironmentTag environment = EnvironmentTag::local, bool readOnly = false)
    {
        file = dir.path() / "items.sqlite";
        makeDatabase(file, itemsScript);
        profile = sqliteProfile("Items", file, environment, readOnly);
        connected = addAndConnect(profile);
    }
    // Replaces the active tab's text and waits until the request has called back. The callback
    // also comes when the text was refused or held by the guard, so returning from here does not
    // mean that the statement ran. A failed assertion leaves only this helper, and the test goes
    // on.
    void run(const std::string &sql)
    {
        model->workbench().setQueryTabSQL(model->workbench().activeQueryTabID(), sql);
        ASSERT_TRUE(runToCompletion([&](auto done) { model->workbench().requestRunActiveSQL(std::move(done)); }));
    }
    // Counts through a session of its own, so the answer is what the file holds, whichever
    // connection the model has by then. The first cell is dereferenced directly, which relies on
    // the items table existing; count(*) gives one row even for an empty table.
    std::int64_t count()
    {
        SQLiteSession session(file.string(), true);
        return *session.execute("select count(*) from items").rows[0].values[0].integerValue();
    }
    // Whether a statement is writing the file now: another connection cannot take the write lock.
    bool isBeingWritten() const
    {
        sqlite3 *db = nullptr;
        // SQLite usually hands back a handle even when opening fails, so the failure path closes
        // it as well. Failing to open counts as not being written.
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            return false;
        }
        // BEGIN IMMEDIATE asks for the write lock without changing anything. No busy timeout is
        // set on this handle, so a lock held elsewhere is reported at once as SQLITE_BUSY. If the
        // lock is obtained, the probe itself holds it, and the ROLLBACK gives it back.
        const int begun = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (begun == SQLITE_OK) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        sqlite3_close(db);
        // Only SQLITE_BUSY counts as being written; another error from BEGIN gives false, as
        // success does.
        return begun == SQLITE_BUSY;
    }
    std::filesystem::path file;
    DatabaseConnectionProfile profile;
    bool connected = false;
};

// An untitled tab is numbered by the tabs open once it is added: one tab plus two more gives
// "Query 3", and the next gives "Query 4". A new tab also becomes the active one.
TEST(DBStudioViewModelTabs, TitlesCountTheOpenTabsAndTheLastTabStays)
{
    StudioFixture studio;
    auto &model = *studio.model;
    const UUID first = model.workbench().activeQueryTabID();
    model.workbench().closeQueryTab(first); // the only tab
    EXPECT_EQ(model.workbench().queryTabs().size(), 1U);

    model.workbench().addQueryTab(std::nullopt, "");
    model.workbench().addQueryTab(std::nullopt, "");
    EXPECT_EQ(model.workbench().queryTabs().back().title, "Query 3");
    EXPECT_EQ(model.workbench().activeQueryTabID(), model.workbench().queryTabs().back().id);
    model.workbench().addQueryTab(std::nullopt, "");
    EXPECT_EQ(model.workbench().queryTabs().back().title, "Query 4");

    // Index 1 is the second tab, so the first, "Query 3" and "Query 4" remain. Its removal shifts
    // the positions of the later tabs, but the active tab is tracked by id and does not move.
    model.workbench().closeQueryTab(model.workbench().queryTabs()[1].id); // inactive: the active one stays
    EXPECT_EQ(model.workbench().activeQueryTab()->title, "Query 4");
    model.workbench().setActiveQueryTabID(first);
    model.workbench().closeQueryTab(first); // active: the last tab takes over
    EXPECT_EQ(model.workbench().activeQueryTabID(), model.workbench().queryTabs().back().id);
    model.workbench().addQueryTab(std::string("Named"), "select 1");
    EXPECT_EQ(model.workbench().activeQueryTab()->title, "Named");
    EXPECT_EQ(model.workbench().activeQueryTab()->sql, "select 1");
}

// There is no connection for either request, so the silence after the blank text shows that
// blankness is decided before the connection is looked at. Neither request leaves a history entry.
TEST(DBStudioViewModelRun, RefusesWithoutAConnectionAndIgnoresBlankText)
{
    StudioFixture studio;
    auto &model = *studio.model;
    model.workbench().setQueryTabSQL(model.workbench().activeQueryTabID(), "  \n\t ");
    model.workbench().requestRunActiveSQL();
    EXPECT_FALSE(model.context().toastMessage().has_value());
    model.workbench().setQueryTabSQL(model.workbench().activeQueryTabID(), "select 1");
    model.workbench().requestRunActiveSQL();
    EXPECT_EQ(model.context().toastMessage(),
              model.context().t("Connect to a database first", "Önce bir veritabanına bağlanın"));
    EXPECT_TRUE(model.workbench().history().empty());
}

// A grid keeps the tab's result and compares it: the same object until the tab runs again, whatever is typed.
TEST(DBStudioViewModelRun, TheResultIsOneObjectUntilTheNextRun)
{
    Workbench bench;
    ASSERT_TRUE(bench.connected);
    auto &workbench = bench.model->workbench();
    // This compares addresses: currentQueryTab points at the element in the tab list, whereas
    // activeQueryTab gives a copy of it. The test asks for the pointer afresh after each change
    // instead of keeping it.
    EXPECT_EQ(workbench.currentQueryTab(), &workbench.queryTabs().front());
    bench.run("select name from items");
    // Holding a reference keeps the first result alive through the second run. Its address
    // therefore cannot be reused, and the later inequality really means a different object.
    const std::shared_ptr<const QueryResult> first = workbench.currentQueryTab()->result;
    ASSERT_NE(first, nullptr);
    workbench.setQueryTabSQL(workbench.activeQueryTabID(), "select name from items where id = 1");
    EXPECT_EQ(workbench.currentQueryTab()->result, first);
    EXPECT_EQ(workbench.activeQueryTab()->result, first); // a copy of the tab shares it
    bench.run("select name from items where id = 1");
    EXPECT_NE(workbench.currentQueryTab()->result, first);
    EXPECT_EQ(first->rows.size(), 3U); // the kept object is unchanged
    EXPECT_EQ(workbench.currentQueryTab()->result->rows.size(), 1U);

    workbench.addQueryTab(std::nullopt, "");
    EXPECT_EQ(workbench.currentQueryTab()->id, workbench.activeQueryTabID());
    EXPECT_EQ(workbench.currentQueryTab()->result, nullptr);
}

TEST(DBStudioViewModelRun, ResultsAndFailuresLandInTheTabAndTheHistory)
{
    Workbench bench;
    ASSERT_TRUE(bench.connected);
    auto &model = *bench.model;
    // The surrounding blanks are there on purpose: the history is expected to hold the text
    // without them.
    bench.run("  select name from items order by id  \n");
    ASSERT_NE(model.workbench().activeQueryTab()->result, nullptr);
    EXPECT_EQ(model.workbench().activeQueryTab()->result->rows.size(), 3U);
    EXPECT_FALSE(model.workbench().activeQueryTab()->isExecuting);
    ASSERT_EQ(model.workbench().history().size(), 1U);
    EXPECT_EQ(model.workbench().history()[0].sql, "select name from items order by id");
    EXPECT_EQ(model.workbench().history()[0].rowCount, 3);
    EXPECT_TRUE(model.workbench().history()[0].succeeded);
    EXPECT_EQ(model.workbench().history()[0].connectionName, "Items");

    // The failed run must replace neither the earlier result nor its history entry. The history is
    // newest first, so index 0 is now the failure, with a row count of 0, and the successful run
    // has moved to index 1.
    bench.run("select nope from items");
    ASSERT_TRUE(model.workbench().activeQueryTab()->errorMessage.has_value());
    EXPECT_NE(model.workbench().activeQueryTab()->errorMessage->find("nope"), std::string::npos);
    EXPECT_EQ(model.workbench().activeQueryTab()->result->rows.size(), 3U); // the old result stays
    ASSERT_EQ(model.workbench().history().size(), 2U);
    EXPECT_FALSE(model.workbench().history()[0].succeeded);
    EXPECT_EQ(model.workbench().history()[0].rowCount, 0);
    // The store is written separately from the list in memory, so pending saves must finish before
    // the history is loaded back.
    ASSERT_TRUE(waitForSaves(model));
    EXPECT_EQ(bench.store->loadHistory().size(), 2U);
}

TEST(DBStudioViewModelRun, AStatementThatChangesSchemaReloadsTheSidebarAndOthersDoNot)
{
    Workbench bench;
    ASSERT_TRUE(bench.connected);
    auto &model = *bench.model;
    // Looks the name up in the browser's current list each time it is called, so it can be asked
    // again after a reload.
    const auto listed = [&](const std::string &name) {
        return std::any_of(model.browser().schemaObjects().begin(), model.browser().schemaObjects().end(),
                           [&](const auto &object) { return object.name == name; });
    };
    int reloads = 0;
    QObject::connect(&model.browser(), &StudioTableBrowser::schemaChanged, &model, [&] { ++reloads; });
    // The comment and the line break after CREATE would defeat a check that only looks for "create
    // table" at the start of the text. The new table is expected in the list as soon as the run
    // has called back, so the reload must be done by then.
    bench.run("-- a new table\nCREATE\nTABLE quiet(x)");
    EXPECT_TRUE(listed("quiet"));
    EXPECT_GT(reloads, 0);
    // Resetting the counter separates the two runs: the first may announce the change more than
    // once, while the second must not announce it at all. Its text has schema keywords only inside
    // a string literal and a quoted column name.
    reloads = 0;
    bench.run("select 'drop ' as x, 'create table' as \"ALTER \"");
    EXPECT_NE(model.workbench().activeQueryTab()->result, nullptr);
    EXPECT_EQ(reloads, 0);
}

// The function is called directly, without a connection, so each dialect can be checked without
// its server. Keywords count only as whole words that open a statement, outside comments, strings
// and quoted names: creates_table() does not match, and a create after a semicolon does. TRUNCATE
// is false because it empties a table but leaves the schema as it is.
TEST(DBStudioViewModelRun, ChangesSchemaReadsTheFirstKeywordOfEachStatement)
{
    using D = SQLDialect;
    struct Case {
        std::string sql;
        SQLDialect dialect;
        bool changes;
    };
    const std::vector<Case> cases = {
        {"create table t(x int)", D::sqlite, true},
        {"CREATE\nTABLE t(x int)", D::sqlite, true},
        {"\tAlter table t add column y", D::postgresql, true},
        {"drop view v", D::duckdb, true},
        {"RENAME TABLE a TO b", D::mysql, true},
        {"/* why */ -- and how\nDROP INDEX i", D::postgresql, true},
        {"select 1; create index i on t(x)", D::sqlite, true},
        {"select 'drop ' as x", D::sqlite, false},
        {"select 1 -- create table t(x)", D::sqlite, false},
        {"/* alter table t */ select 1", D::postgresql, false},
        {"insert into log values ('CREATE TABLE')", D::mysql, false},
        {"select $$drop table t$$", D::postgresql, false},
        {"select \"create\" from t", D::sqlite, false},
        {"TRUNCATE TABLE t", D::postgresql, false},
        {"creates_table()", D::duckdb, false},
        {"", D::sqlite, false},
        // MySQL runs the body of an executable comment and skips a comment opened by #.
        {"/*!50001 CREATE TABLE t(x int) */", D::mysql, true},
        {"# create table t(x int)\nselect 1", D::mysql, false},
        {"select 'it''s'; drop table t", D::sqlite, true},
        // Where a string ends is the engine's: a backslash escapes the quote in MySQL, not in PostgreSQL.
        {"select 'a\\'; drop table t; '", D::mysql, false},
        {"select 'a\\'; drop table t; '", D::postgresql, true},
    };
    // Take the pair with a backslash before the quote. In MySQL the string runs on to the last
    // quote, so the text is a single SELECT and the result is false. In PostgreSQL the string ends
    // right after the backslash, so DROP opens a second statement and the result is true.
    for (const auto &c : cases) {
        EXPECT_EQ(StudioWorkbench::changesSchema(c.sql, c.dialect), c.changes) << c.sql;
    }
}

// A read-only connection refuses writes outright instead of holding them for confirmation, which
// is why the guard must stay empty. The third text begins with a harmless SELECT but is refused as
// a whole: the history keeps only the first run's entry, and all three rows remain.
TEST(DBStudioViewModelRun, AReadOnlyConnectionRunsOnlyReadingText)
{
    Workbench bench(EnvironmentTag::local, true);
    ASSERT_TRUE(bench.connected);
    auto &model = *bench.model;
    bench.run("select 1");
    EXPECT_NE(model.workbench().activeQueryTab()->result, nullptr);
    for (const char *sql :
         {"DELETE FROM items", "insert into items(name) values ('x')", "select 1; delete from items where id = 1"}) {
        bench.run(sql);
        // The refusal names the statement it refused.
        EXPECT_TRUE(model.context().toastMessage().value_or("").starts_with(
            DatabaseDriverError::readOnlyConnection().errorDescription(model.context().language())))
            << sql;
        EXPECT_NE(model.context().toastMessage().value_or("").find("items"), std::string::npos)
            << model.context().toastMessage().value_or("");
        EXPECT_FALSE(model.guard().held().has_value());
    }
    EXPECT_EQ(model.workbench().history().size(), 1U);
    EXPECT_EQ(bench.count(), 3);
}

// A local connection asks about a DELETE without WHERE only while the setting is on. Staging asks
// about DROP even with that setting off, and production asks about an UPDATE limited to one row as
// well. Reading is not held, even in production.
TEST(DBStudioViewModelGuard, EachEnvironmentConfirmsWhatItsRuleAsks)
{
    struct Case {
        EnvironmentTag environment;
        bool confirmOnLocal;
        std::string sql;
        bool held;
    };
    const std::vector<Case> cases = {
        {EnvironmentTag::local, true, "DELETE FROM items", true},
        {EnvironmentTag::local, false, "DELETE FROM items", false},
        {EnvironmentTag::local, true, "UPDATE items SET name = 'z' WHERE id = 1", false},
        {EnvironmentTag::staging, false, "DROP TABLE items", true},
        {EnvironmentTag::staging, true, "UPDATE items SET name = 'z' WHERE id = 1", false},
        {EnvironmentTag::production, false, "UPDATE items SET name = 'z' WHERE id = 1", true},
        {EnvironmentTag::production, false, "select * from items", false},
    };
    for (const auto &c : cases) {
        // A fresh bench for each case keeps a held statement, a history entry or a changed setting
        // from reaching the next one.
        Workbench bench(c.environment);
        ASSERT_TRUE(bench.connected);
        auto settings = bench.model->context().settings();
        settings.confirmDestructiveOnLocal = c.confirmOnLocal;
        bench.model->context().setSettings(settings);
        bench.run(c.sql);
        EXPECT_EQ(bench.model->guard().held().has_value(), c.held) << c.sql;
        // A held statement has not run, so it must leave no history entry, while one let through
        // must leave one. The two conditions are therefore the same boolean.
        EXPECT_EQ(bench.model->workbench().history().empty(), c.held) << c.sql;
        if (c.held) {
            const auto &pending = *bench.model->guard().held();
            EXPECT_EQ(pending.title, bench.model->context().t("Safety Guard Warning", "Güvenlik Kalkanı Uyarısı"));
            EXPECT_EQ(pending.text, c.sql);
            EXPECT_EQ(pending.environment, c.environment);
        }
    }
}

// The live rating is of the text as it stands: a short text's at once, a long one's once typing pauses.
// A run never takes a rating of other bytes than it runs, however recent: one made before the last edit,
// or one of a text of the same length, is made again.
TEST(DBStudioViewModelGuard, TheLiveRatingFollowsTheTextAndARunIsRatedOnItsOwnBytes)
{
    // Each line is 10 bytes, so the loop stops at 20480 lines, exactly 204800 bytes. That is the
    // long text, whose live rating must wait for a pause.
    std::string lines;
    while (lines.size() < 200 * 1024) {
        lines += "SELECT 1;\n";
    }
    struct Case {
        const char *name;
        std::string head;
        bool ratedAtOnce;
    };
    const std::vector<Case> cases = {{"short", "", true}, {"long", lines, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Workbench bench;
        ASSERT_TRUE(bench.connected);
        StudioWorkbench &workbench = bench.model->workbench();
        StudioSafetyGuard &guard = bench.model->guard();
        const UUID tab = workbench.activeQueryTabID();
        // Read as a comment: safe. Its two dashes become a statement end of the same length.
        const std::string quiet = c.head + "SELECT 2 -- DELETE FROM items";
        workbench.setQueryTabSQL(tab, quiet);
        ASSERT_TRUE(waitUntil([&] { return workbench.liveSafetyIsCurrent(); }));
        EXPECT_EQ(workbench.liveSafetyLevel(tab), SQLSafetyLevel::safe);

        // "SELECT 2 " is 9 bytes, so the edit starts at the first dash and swaps two bytes for
        // two. The length stays the same while the DELETE comes out of the comment, so a rating
        // reused on length alone would still say safe.
        workbench.replaceQueryTabSQL(tab, c.head.size() + 9, 2, ";;");
        ASSERT_EQ(workbench.currentQueryTab()->sql, c.head + "SELECT 2 ;; DELETE FROM items");
        EXPECT_EQ(workbench.liveSafetyIsCurrent(), c.ratedAtOnce);
        EXPECT_EQ(workbench.liveSafetyLevel(tab),
                  c.ratedAtOnce ? SQLSafetyLevel::destructive : SQLSafetyLevel::safe); // the last rating stands
        // The hold is expected as soon as the request returns, before the long text's live rating
        // has caught up. The run must therefore have rated the text itself; trusting the old safe
        // rating would have let the DELETE through.
        workbench.requestRunActiveSQL();
        ASSERT_TRUE(guard.held().has_value());
        EXPECT_EQ(guard.held()->assessment.level, SQLSafetyLevel::destructive);
        guard.cancel();
        ASSERT_TRUE(waitUntil([&] { return workbench.liveSafetyIsCurrent(); }));
        EXPECT_EQ(workbench.liveSafetyLevel(tab), SQLSafetyLevel::destructive);

        // Back to the quiet text: the destructive rating, current a moment ago, neither gates nor shows it.
        workbench.replaceQueryTabSQL(tab, c.head.size() + 9, 2, "--");
        ASSERT_EQ(workbench.currentQueryTab()->sql, quiet);
        // The long text puts 20480 SELECT statements ahead of the last one, so this run gets a
        // longer limit.
        ASSERT_TRUE(runToCompletion([&](auto done) { workbench.requestRunActiveSQL(std::move(done)); }, 60s));
        EXPECT_FALSE(guard.held().has_value());
        // Three rows show that the DELETE stayed a comment. Had the text from before the edit been
        // run, the table would be empty.
        EXPECT_EQ(bench.count(), 3);
        ASSERT_TRUE(waitUntil([&] { return workbench.liveSafetyIsCurrent(); }));
        EXPECT_EQ(workbench.liveSafetyLevel(tab), SQLSafetyLevel::safe);
    }
}

TEST(DBStudioViewModelGuard, ConfirmingRunsTheHeldTextInTheTabItCameFrom)
{
    Workbench bench(EnvironmentTag::production);
    ASSERT_TRUE(bench.connected);
    auto &model = *bench.model;
    const UUID first = model.workbench().activeQueryTabID();
    bench.run("DELETE FROM items WHERE id = 1");
    ASSERT_TRUE(model.guard().held().has_value());
    model.guard().cancel();
    EXPECT_TRUE(model.workbench().history().empty());
    EXPECT_EQ(bench.count(), 3);

    // Held again after the cancel, then the tab's text is edited and another tab is made active.
    // Confirming must still run the text as it was held, in the tab it came from: one row goes,
    // leaving 2, and the history records the DELETE, not the edited text.
    bench.run("DELETE FROM items WHERE id = 1");
    model.workbench().setQueryTabSQL(first, "select 'edited afterwards'");
    model.workbench().addQueryTab(std::nullopt, "");
    const UUID second = model.workbench().activeQueryTabID();
    ASSERT_TRUE(runToCompletion([&](auto done) { model.guard().confirm(std::move(done)); }));
    EXPECT_FALSE(model.guard().held().has_value());
    EXPECT_EQ(bench.count(), 2);
    ASSERT_EQ(model.workbench().history().size(), 1U);
    EXPECT_EQ(model.workbench().history()[0].sql, "DELETE FROM items WHERE id = 1");
    // Returns a copy of the tab, so it has to be called again to see later changes. The search
    // result is dereferenced without a check, so the id must belong to an open tab.
    const auto tabWithID = [&](const UUID &id) {
        return *std::find_if(model.workbench().queryTabs().begin(), model.workbench().queryTabs().end(),
                             [&](const auto &tab) { return tab.id == id; });
    };
    EXPECT_NE(tabWithID(first).result, nullptr);
    EXPECT_EQ(tabWithID(second).result, nullptr);
    EXPECT_EQ(model.workbench().activeQueryTabID(), second); // running it elsewhere does not switch tabs

    // Nothing pending: nothing happens.
    ASSERT_TRUE(runToCompletion([&](auto done) { model.guard().confirm(std::move(done)); }));
    EXPECT_EQ(model.workbench().history().size(), 1U);
}

TEST(DBStudioViewModelGuard, AConfirmationWhoseTabWasClosedRunsNothing)
{
    Workbench bench(EnvironmentTag::production);
    ASSERT_TRUE(bench.connected);
    auto &model = *bench.model;
    model.workbench().addQueryTab(std::nullopt, "DELETE FROM items");
    const UUID held = model.workbench().activeQueryTabID();
    ASSERT_TRUE(runToCompletion([&](auto done) { model.workbench().requestRunActiveSQL(std::move(done)); }));
    ASSERT_TRUE(model.guard().held().has_value());
    // Closing the tab does not withdraw the held statement; the confirmation finds that its tab is
    // gone. It must then clear the hold, show an error and still call back, without falling back
    // to the tab that remains.
    model.workbench().closeQueryTab(held);
    ASSERT_TRUE(runToCompletion([&](auto done) { model.guard().confirm(std::move(done)); }));
    EXPECT_FALSE(model.guard().held().has_value());
    EXPECT_TRUE(model.context().toastIsError());
    EXPECT_EQ(model.context().toastMessage(),
              model.context().t("The tab of the held statement was closed; nothing was run.",
                                "Bekletilen ifadenin sekmesi kapatıldı; hiçbir şey çalıştırılmadı."));
    EXPECT_TRUE(model.workbench().history().empty());
    EXPECT_EQ(model.workbench().queryTabs()[0].result, nullptr);
    EXPECT_EQ(bench.count(), 3);
}

// The DELETE was rated for the production connection, and another one is active when it is
// confirmed. Running it there would apply a decision made for a different database, so it is
// refused with an error, and the original file keeps its three rows.
TEST(DBStudioViewModelGuard, AConfirmationRatedForAnotherConnectionIsRefused)
{
    Workbench bench(EnvironmentTag::production);
    ASSERT_TRUE(bench.connected);
    auto &model = *bench.model;
    bench.run("DELETE FROM items");
    ASSERT_TRUE(model.guard().held().has_value());
    const auto local = sqliteProfile("Scratch", std::nullopt);
    ASSERT_TRUE(bench.addAndConnect(local));
    ASSERT_TRUE(runToCompletion([&](auto done) { model.guard().confirm(std::move(done)); }));
    EXPECT_TRUE(model.context().toastIsError());
    EXPECT_TRUE(model.workbench().history().empty());
    EXPECT_EQ(bench.count(), 3);
}

TEST(DBStudioViewModelRun, AResultForAClosedTabIsDroppedButItsHistoryIsKept)
{
    Workbench bench;
    ASSERT_TRUE(bench.connected);
    auto &model = *bench.model;
    // Counting 300000 generated rows keeps the statement busy while its tab is closed, yet it ends
    // by itself and needs no cancel.
    model.workbench().addQueryTab(std::nullopt,
                                  "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 300000) "
                                  "SELECT count(*) FROM n");
    const UUID running = model.workbench().activeQueryTabID();
    bool finished = false;
    model.workbench().requestRunActiveSQL([&] { finished = true; });
    model.workbench().closeQueryTab(running);
    // The callback must come even though the tab is gone. It writes to a local variable, so the
    // test also has to wait for it before leaving the scope.
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    ASSERT_EQ(model.workbench().queryTabs().size(), 1U);
    EXPECT_EQ(model.workbench().queryTabs()[0].result, nullptr);
    ASSERT_EQ(model.workbench().history().size(), 1U);
    EXPECT_TRUE(model.workbench().history()[0].succeeded);
}

TEST(DBStudioViewModelRun, ARunningStatementIsInterruptedByItsCancelAndTheSessionStaysUsable)
{
    Workbench bench;
    ASSERT_TRUE(bench.connected);
    auto &model = *bench.model;
    const UUID tab = model.workbench().activeQueryTabID();
    bool finished = false;
    // Endless rows into the table: while it runs, the file's write lock is the statement's.
    model.workbench().executeSQL(
        "INSERT INTO items(name) WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
        "SELECT 'row ' || x FROM c;",
        tab, [&] { finished = true; });
    // Waiting for the lock makes sure that the cancel meets a statement already writing. Without
    // the wait, it could arrive before the insert began, and the rollback would not be tested.
    ASSERT_TRUE(waitUntil([&] { return bench.isBeingWritten(); }, 5s)) << "the statement never started";
    EXPECT_TRUE(model.workbench().activeQueryTab()->isExecuting);
    model.workbench().cancelRunningSQL(tab);
    ASSERT_TRUE(waitUntil([&] { return finished; }, 5s));
    EXPECT_EQ(model.workbench().activeQueryTab()->errorMessage, "Operation cancelled.");
    EXPECT_FALSE(bench.isBeingWritten());
    EXPECT_EQ(bench.count(), 3); // interrupted whole: none of its rows stayed

    // The same session has to serve another query after the interruption, and it must also see the
    // three original rows.
    bench.run("SELECT count(*) FROM items");
    ASSERT_NE(model.workbench().activeQueryTab()->result, nullptr)
        << model.workbench().activeQueryTab()->errorMessage.value_or("");
    EXPECT_EQ(model.workbench().activeQueryTab()->result->rows.at(0).values.at(0), DBCellValue::integer(3));
}

// Leaving a connection (for another one, or none) stops its statement: the file is free for other writers,
// and the tabs keep nothing of it, not even an outcome landing later.
TEST(DBStudioViewModelRun, LeavingAConnectionCancelsItsStatementAndClearsTheTabs)
{
    for (const bool toAnother : {true, false}) {
        Workbench bench;
        ASSERT_TRUE(bench.connected);
        auto &model = *bench.model;
        // Gives the first tab a finished result, so there is something to clear in a tab that is
        // not running.
        bench.run("SELECT 1");
        ASSERT_NE(model.workbench().queryTabs()[0].result, nullptr);
        // Its own conflict clause: without one, a SQLite table's key could make it replace rows, which asks first.
        model.workbench().addQueryTab(std::nullopt, "INSERT OR ABORT INTO items(name) WITH RECURSIVE c(x) AS (SELECT "
                                                    "1 UNION ALL SELECT x + 1 FROM c) SELECT 'row ' || x FROM c;");
        bool finished = false;
        model.workbench().requestRunActiveSQL([&] { finished = true; });
        ASSERT_TRUE(waitUntil([&] { return bench.isBeingWritten(); }, 5s)) << "the statement never started";
        if (toAnother) {
            const auto other = bench.dir.path() / "other.sqlite";
            makeDatabase(other, itemsScript);
            ASSERT_TRUE(bench.addAndConnect(sqliteProfile("Other", other)));
        } else {
            model.connections().disconnectCurrent();
        }
        // Checked before waiting for the statement to end: leaving the connection must clear the
        // tabs at once, not when the cancelled run reports back.
        for (const SQLQueryTab &tab : model.workbench().queryTabs()) {
            EXPECT_FALSE(tab.isExecuting) << toAnother;
            EXPECT_EQ(tab.result, nullptr) << toAnother;
        }
        ASSERT_TRUE(waitUntil([&] { return finished; }, 5s)) << toAnother;
        EXPECT_FALSE(bench.isBeingWritten()) << toAnother;
        EXPECT_EQ(bench.count(), 3) << toAnother;
        // By now the cancelled run has reported. A second look shows that its late outcome did not
        // put an error into the cleared tabs.
        for (const SQLQueryTab &tab : model.workbench().queryTabs()) {
            EXPECT_FALSE(tab.errorMessage.has_value()) << toAnother; // the cancellation is the history's
        }
        ASSERT_FALSE(model.workbench().history().empty());
        // The newest entry comes first, so this is the cancelled insert and not the earlier SELECT
        // 1, which succeeded.
        EXPECT_FALSE(model.workbench().history().front().succeeded);
    }
}

TEST(DBStudioViewModelSnippets, SavedTrimmedNewestFirstAndDeletedById)
{
    StudioFixture studio;
    auto &model = *studio.model;
    model.workbench().setQueryTabSQL(model.workbench().activeQueryTabID(), "  select 1  ");
    // A title of blanks only saves nothing. The later saves show the trimming: "  Daily " becomes
    // "Daily", and the tab's text loses its outer blanks too.
    model.workbench().saveActiveSQLAsSnippet("   ");
    EXPECT_TRUE(model.workbench().snippets().empty());
    model.workbench().saveActiveSQLAsSnippet("  Daily ");
    model.workbench().saveActiveSQLAsSnippet("Weekly");
    ASSERT_EQ(model.workbench().snippets().size(), 2U);
    EXPECT_EQ(model.workbench().snippets()[0].title, "Weekly");
    EXPECT_EQ(model.workbench().snippets()[1].title, "Daily");
    EXPECT_EQ(model.workbench().snippets()[1].sql, "select 1");
    EXPECT_FALSE(model.workbench().snippets()[1].engine.has_value());
    EXPECT_EQ(model.context().toastMessage(),
              model.context().t("Snippet 'Weekly' saved", "'Weekly' şablonu kaydedildi"));
    ASSERT_TRUE(waitForSaves(model));
    ASSERT_EQ(studio.store->loadSnippets().size(), 2U); // dates are stored to the millisecond
    EXPECT_EQ(studio.store->loadSnippets()[0].id, model.workbench().snippets()[0].id);
    // Removes "Weekly", the newest. After the save, the store must hold only "Daily", so the
    // deletion reaches the disk as well as the list in memory.
    model.workbench().deleteSnippet(model.workbench().snippets()[0]);
    ASSERT_TRUE(waitForSaves(model));
    ASSERT_EQ(studio.store->loadSnippets().size(), 1U);
    EXPECT_EQ(studio.store->loadSnippets()[0].title, "Daily");
}

// The expected text comes from the formatter itself, so this checks that its output replaces the
// tab's text, not what the formatting looks like. No connection is needed.
TEST(DBStudioViewModelRun, FormattingRewritesTheActiveTab)
{
    StudioFixture studio;
    auto &model = *studio.model;
    model.workbench().setQueryTabSQL(model.workbench().activeQueryTabID(), "select a from t where x = 1 and y = 2");
    model.workbench().formatActiveSQL();
    EXPECT_EQ(model.workbench().activeQueryTab()->sql,
              SQLAnalyzerAndFormatter::formatSQL("select a from t where x = 1 and y = 2"));
}

} // namespace
} // namespace vorndb::test
