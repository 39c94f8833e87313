// Opening database and SQL files and creating an empty database.
#include "../VornDBCore/ClientPrograms/CLIDriverTestSupport.h"
#include "StudioTestSupport.h"

#include "VornDBCore/SQLiteNativeDriver/SQLiteSession.h"

#include <gtest/gtest.h>

namespace vorndb::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The result says only that the done callback came within 30 s, not that the file was opened: a
// refused file gives true as well. That is why the tests look at tabs, connections and toasts
// after each call.
bool open(DBStudioViewModel &model, const fs::path &path)
{
    return runToCompletion([&](auto done) { model.discovery().openLocalDatabaseOrSQLFile(path, std::move(done)); },
                           30s);
}

// Looks in the file itself, not in the model. count(*) gives one row with one column even when
// nothing matches, so both at(0) calls hold: "1" for one entry of that name, "0" for none.
// sqlite_master also lists indexes, views and triggers, so a name shared with one of those would
// count too.
bool hasTable(const fs::path &database, const std::string &table)
{
    SQLiteSession session(database.string(), true);
    const auto result =
        session.execute("SELECT count(*) FROM sqlite_master WHERE name = ?1", {DBCellValue::text(table)});
    return result.rows.at(0).values.at(0).displayString() == "1";
}

TEST(DBStudioViewModelFiles, OpensASQLFileAsTheActiveTab)
{
    StudioFixture studio;
    auto &model = *studio.model;
    // The upper-case extension is deliberate: it must be matched without regard to case. Taken as
    // an unknown extension, the file would be opened as SQLite and leave a connection behind,
    // which the last check of this part rules out.
    vorn::test::writeFile(studio.dir / "report.SQL", "SELECT 1;\n");
    ASSERT_TRUE(open(model, studio.dir / "report.SQL"));
    // Two, because the file gets a tab of its own beside the one that was there before.
    ASSERT_EQ(model.workbench().queryTabs().size(), 2U);
    EXPECT_EQ(model.workbench().activeQueryTab()->title, "report.SQL");
    EXPECT_EQ(model.workbench().activeQueryTab()->sql, "SELECT 1;\n");
    EXPECT_EQ(model.context().workspaceMode(), WorkspaceMode::sql);
    EXPECT_EQ(model.context().toastMessage(), "Loaded report.SQL");
    EXPECT_FALSE(model.context().toastIsError());
    EXPECT_TRUE(model.connections().connections().empty());

    // Not UTF-8: ignored without a word.
    vorn::test::writeFile(studio.dir / "latin1.sql", "SELECT '\xE9';");
    // The byte E9 starts a three-byte sequence in UTF-8, but a quote follows it here, so the text
    // cannot be decoded. The toast still naming report.SQL is what shows that no new message was
    // raised.
    ASSERT_TRUE(open(model, studio.dir / "latin1.sql"));
    EXPECT_EQ(model.workbench().queryTabs().size(), 2U);
    EXPECT_EQ(model.context().toastMessage(), "Loaded report.SQL");

    // Too large for an editor tab: refused with a reason, before anything is read.
    const auto huge = studio.dir / "huge.sql";
    vorn::test::writeFile(huge, "SELECT 1;");
    // Grows the nine-byte file to 256 MB, 16 times the limit named in the toast, without writing
    // that much text. The added bytes read as zeros.
    fs::resize_file(huge, 256 * 1024 * 1024);
    ASSERT_TRUE(open(model, huge));
    EXPECT_EQ(model.workbench().queryTabs().size(), 2U);
    EXPECT_EQ(model.context().toastMessage(), "Cannot open huge.sql: it is larger than 16 MB");
    EXPECT_TRUE(model.context().toastIsError());
}

// The profile is made from the path alone: the name is the file name without its extension, the
// port is 0 and there is no password key. Opening the file again has to find that profile instead
// of adding a second one.
TEST(DBStudioViewModelFiles, OpensDatabaseFilesAsConnectionsAndReusesTheirProfile)
{
    StudioFixture studio;
    auto &model = *studio.model;
    makeDatabase(studio.dir / "x.db", "CREATE TABLE items (id INTEGER PRIMARY KEY);");
    // SQLite takes a file of zero length as an empty database, so only the extension is unusual
    // about this one.
    vorn::test::writeFile(studio.dir / "notes.txt", "");

    ASSERT_TRUE(open(model, studio.dir / "x.db"));
    ASSERT_EQ(model.connections().connections().size(), 1U);
    // A copy, since the next profile is put in front of this one; a reference to the front element
    // would no longer stand for x.db.
    const DatabaseConnectionProfile x = model.connections().connections().front();
    EXPECT_EQ(x.name, "x");
    EXPECT_EQ(x.engine, DatabaseEngine::sqlite);
    EXPECT_EQ(x.filePath, (studio.dir / "x.db").string());
    EXPECT_EQ(x.environment, EnvironmentTag::local);
    EXPECT_EQ(x.port, 0);
    EXPECT_FALSE(x.passwordKeyID.has_value());
    EXPECT_EQ(model.connections().activeConnectionID(), x.id) << model.context().toastMessage().value_or("");
    // Nobody selects a table here: connecting shows the database's only one by itself.
    EXPECT_EQ(model.browser().selectedTableName(), "items");
    // Saving goes on after the open has finished, so the store may be read only once the pending
    // saves have landed.
    ASSERT_TRUE(waitForSaves(model));
    ASSERT_EQ(studio.store->loadConnections().size(), 1U);
    EXPECT_EQ(studio.store->loadConnections().front().filePath, x.filePath);

    // Any other extension opens as SQLite.
    ASSERT_TRUE(open(model, studio.dir / "notes.txt"));
    ASSERT_EQ(model.connections().connections().size(), 2U);
    // The newest profile comes first, which leaves x in second place.
    EXPECT_EQ(model.connections().connections().front().name, "notes");
    EXPECT_EQ(model.connections().connections().front().engine, DatabaseEngine::sqlite);

    // The same file by another spelling of its path: the saved profile is connected again.
    ASSERT_TRUE(open(model, studio.dir / "sub" / ".." / "x.db"));
    // The folder "sub" is not created in this test. The path has to be folded, dir/sub/../x.db to
    // dir/x.db, before it is compared with the saved one; compared as plain text it would add a
    // third profile.
    EXPECT_EQ(model.connections().connections().size(), 2U);
    EXPECT_EQ(model.connections().activeConnectionID(), x.id);
}

// SQLite creates a missing file by default when it opens one. Reopening a profile whose file is
// gone would then show an empty database where an error belongs.
TEST(DBStudioViewModelFiles, OpeningNeverCreatesTheDatabaseFile)
{
    StudioFixture studio;
    auto &model = *studio.model;
    makeDatabase(studio.dir / "gone.sqlite", "CREATE TABLE t (x);");
    ASSERT_TRUE(open(model, studio.dir / "gone.sqlite"));
    const auto saved = model.connections().connections().front();
    // Without this the first connection would still be active, and the empty active ID checked
    // below could not be put down to the failed open.
    model.connections().disconnectCurrent();
    fs::remove(studio.dir / "gone.sqlite");

    ASSERT_TRUE(open(model, studio.dir / "gone.sqlite"));
    EXPECT_FALSE(model.connections().activeConnectionID().has_value());
    EXPECT_TRUE(model.context().toastIsError());
    EXPECT_FALSE(fs::exists(studio.dir / "gone.sqlite"));
    EXPECT_EQ(model.connections().connections(), std::vector{saved}); // kept for when the file is back
}

TEST(DBStudioViewModelFiles, OpensADuckDBFileThroughItsClient)
{
    // Declared before the fixture and so destroyed after it: an environment setting that
    // reachDuckDB puts in here lasts as long as the studio does.
    std::optional<vorn::test::ScopedEnv> path;
    VORN_REQUIRE_SERVICE(reachDuckDB(path), "a duckdb program or its test stand-in");
    StudioFixture studio;
    auto &model = *studio.model;
    // Serves only to create the file through the client. It is never added to the studio, so the
    // one connection counted below comes from opening the path. The mixed-case extension must
    // still select DuckDB.
    DatabaseConnectionProfile file;
    file.engine = DatabaseEngine::duckdb;
    file.filePath = (studio.dir / "cache.DuckDB").string();
    CLIProcessDatabaseDriver().executeQuery({file, std::nullopt},
                                            "CREATE TABLE entries (id INTEGER PRIMARY KEY, label VARCHAR)");

    ASSERT_TRUE(open(model, studio.dir / "cache.DuckDB"));
    ASSERT_EQ(model.connections().connections().size(), 1U);
    const auto cache = model.connections().connections().front();
    EXPECT_EQ(cache.name, "cache");
    EXPECT_EQ(cache.engine, DatabaseEngine::duckdb);
    EXPECT_EQ(model.connections().activeConnectionID(), cache.id) << model.context().toastMessage().value_or("");
    EXPECT_EQ(model.browser().selectedTableName(), "entries");

    // Opened again from a disconnected state, the file must lead back to the same profile ID, with
    // the count still at 1.
    model.connections().disconnectCurrent();
    ASSERT_TRUE(open(model, studio.dir / "cache.DuckDB"));
    EXPECT_EQ(model.connections().connections().size(), 1U);
    EXPECT_EQ(model.connections().activeConnectionID(), cache.id);
}

TEST(DBStudioViewModelFiles, ThePanelsOpenAndCreateWhatTheUserChose)
{
    StudioFixture studio;
    auto &model = *studio.model;
    auto &platform = *studio.platform;
    vorn::test::writeFile(studio.dir / "q.sql", "SELECT 2;");
    // The test platform hands these out in order, one for each panel shown: first a chosen path,
    // then nullopt for a panel the user cancelled. The done callback has to come in both cases.
    platform.openAnswers = {studio.dir / "q.sql", std::nullopt};
    ASSERT_TRUE(runToCompletion([&](auto done) { model.discovery().presentOpenSQLitePanel(std::move(done)); }));
    ASSERT_EQ(platform.openPanels.size(), 1U);
    EXPECT_EQ(platform.openPanels[0].title, "Open Database or SQL File");
    EXPECT_EQ(platform.openPanels[0].allowedExtensions,
              (std::vector<std::string>{"sqlite", "sqlite3", "db", "duckdb", "sql"}));
    EXPECT_EQ(model.workbench().activeQueryTab()->title, "q.sql");
    ASSERT_TRUE(
        runToCompletion([&](auto done) { model.discovery().presentOpenSQLitePanel(std::move(done)); })); // cancelled
    EXPECT_EQ(model.workbench().queryTabs().size(), 2U);

    // An old file at the chosen place is replaced by an empty database.
    const fs::path chosen = studio.dir / "new" / "fresh.sqlite";
    // Gives the chosen place a valid database with a table in it. Had the panel merely opened what
    // was there, the table "old" would still be found afterwards.
    makeDatabase(studio.dir / "fresh.sqlite", "CREATE TABLE old (x);");
    fs::create_directories(chosen.parent_path());
    fs::copy_file(studio.dir / "fresh.sqlite", chosen);
    platform.saveAnswers = {chosen};
    ASSERT_TRUE(runToCompletion([&](auto done) { model.discovery().presentCreateNewSQLitePanel(std::move(done)); }));
    ASSERT_EQ(platform.savePanels.size(), 1U);
    EXPECT_EQ(platform.savePanels[0].title, "Create Empty SQLite Database");
    EXPECT_EQ(platform.savePanels[0].suggestedFileName, "database.sqlite");
    EXPECT_EQ(platform.savePanels[0].allowedExtensions, std::vector<std::string>{"sqlite"});
    ASSERT_EQ(model.connections().connections().size(), 1U);
    EXPECT_EQ(model.connections().connections().front().name, "fresh");
    EXPECT_EQ(model.connections().activeConnectionID(), model.connections().connections().front().id)
        << model.context().toastMessage().value_or("");
    EXPECT_TRUE(model.browser().schemaObjects().empty());
    // The empty schema list above is the model's view; this asks the file on disk.
    EXPECT_FALSE(hasTable(chosen, "old"));

    // A place that cannot hold a file: the error is shown, nothing is opened.
    platform.saveAnswers = {studio.dir / "q.sql" / "inside.sqlite"};
    // q.sql is a regular file, so no path below it can be created, whatever rights the user
    // running the test has.
    ASSERT_TRUE(runToCompletion([&](auto done) { model.discovery().presentCreateNewSQLitePanel(std::move(done)); }));
    EXPECT_TRUE(model.context().toastIsError());
    EXPECT_EQ(model.connections().connections().size(), 1U);

    // No window yet: the panels are not shown.
    model.context().setPlatform(nullptr);
    // With no platform to ask, both calls must still run their done callback, or runToCompletion
    // would not return true.
    ASSERT_TRUE(runToCompletion([&](auto done) { model.discovery().presentCreateNewSQLitePanel(std::move(done)); }));
    ASSERT_TRUE(runToCompletion([&](auto done) { model.discovery().presentOpenSQLitePanel(std::move(done)); }));
    // Still the two save panels from before, one for fresh.sqlite and one for the impossible path;
    // the open panels likewise stay at the chosen and the cancelled one.
    EXPECT_EQ(platform.savePanels.size(), 2U);
    EXPECT_EQ(platform.openPanels.size(), 2U);
}

} // namespace
} // namespace vorndb::test
