// Statement forms that remove or rewrite rows, or drop what holds them, without a DELETE or UPDATE of
// their own: query-fed REPLACE and upserts, file loads, replaced databases, imports, virtual-table
// commands, schema-table writes, view refreshes. Each is first run unguarded on the real engine to show
// the harm, then must rate destructive.
#include "VornDBCore/ClientPrograms/CLIDriverTestSupport.h"
#include "VornDBCore/SQLTools/SQLAnalyzerAndFormatter.h"
#include "VornDBCore/SQLiteNativeDriver/SQLiteSession.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace vorndb {
namespace {

// The values are single bits so that a case can name several engines at once: sqlite | mariadb is
// 5. A target carries one bit, and checkForms selects cases with a bitwise and.
enum Engines : unsigned { sqlite = 1, postgresql = 2, mariadb = 4, duckdb = 8 };

// Replaces markers pair by pair, in the order given. The search resumes behind the inserted value,
// so a value that contains its own marker is not expanded again, while later pairs do see text put
// in by earlier ones. A marker must not be empty, since an empty one would be found at every
// position and the loop would not end.
std::string withNames(std::string text, const std::vector<std::pair<std::string, std::string>> &names)
{
    for (const auto &[marker, value] : names) {
        for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + value.size())) {
            text.replace(at, marker.size(), value);
        }
    }
    return text;
}

// What checkForms needs to know of one database: the bit that selects its cases, the dialect
// handed to the safety rating, and the call that executes SQL. The bit and the dialect are
// separate because MariaDB is rated under the mysql dialect. A failing statement has to surface as
// an exception from run, because that is how checkForms notices it.
struct Engine {
    Engines engine;
    SQLDialect dialect;
    std::function<QueryResult(const std::string &)> run;
};

// One statement and the means to prove its harm. The default count suits statements that hit the
// case's own table; where the loss lies elsewhere, such as in a copied database, a full-text index
// or a materialized view, the case brings its own count.
struct Case {
    unsigned engines;
    std::string sql;        // {t} the table of five 'orig' rows, {d} a folder or database of the case
    std::string setup = {}; // run before, unrated
    // How many of the original rows are still there; a failing count (the table is gone) counts as none.
    std::string survivors = "SELECT count(*) FROM {t} WHERE note = 'orig'";
};

// Zero stands for three outcomes: no rows left, an empty result, and a count that failed or could
// not be read as a number. A mistyped count would therefore look like total loss, which is why
// checkForms first demands a positive result from the same query.
long long survivors(const Engine &target, const std::string &sql)
{
    try {
        const QueryResult result = target.run(sql);
        return result.rows.empty() ? 0 : std::stoll(result.rows.front().values.front().displayString());
    } catch (const std::exception &) {
        return 0;
    }
}

// The folder a DuckDB IMPORT reads: its schema.sql empties the table, as a planted export could.
std::string plantedExport(const std::filesystem::path &folder, const std::string &table)
{
    std::filesystem::create_directories(folder);
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before an import opens the file.
    std::ofstream(folder / "schema.sql") << "DELETE FROM " << table << ";\n";
    // An import reads this file after schema.sql. It is left empty so that the DELETE is the only
    // effect.
    std::ofstream(folder / "load.sql") << "";
    return folder.string();
}

// Functions of the user's that delete every row of the case's table.
const std::string pgDeletingFunction =
    "CREATE FUNCTION {t}_f() RETURNS int LANGUAGE plpgsql AS $$ BEGIN DELETE FROM {t}; RETURN 1; END $$";
// The function body contains semicolons, so the client must be told to end the statement at //
// instead. The leading DELIMITER is also what checkForms looks for when it chooses between the
// client and the driver.
const std::string myDeletingFunction =
    "DELIMITER //\nCREATE FUNCTION {t}_f() RETURNS INT BEGIN DELETE FROM {t}; RETURN 1; END//\nDELIMITER ;\n";

// MariaDB's own client, for a setup that needs its DELIMITER command (the driver refuses client commands).
// It reads the server's address and the password from the test environment.
void runMariaDBClient(const std::string &script)
{
    const std::string command =
        "mariadb --batch --user=" + test::envOr("MYSQL_USER") + " " + test::envOr("MYSQL_DATABASE");
    FILE *pipe = ::popen(command.c_str(), "w");
    // A failed ASSERT leaves only this function; checkForms goes on to its own counts.
    ASSERT_NE(pipe, nullptr);
    std::fwrite(script.data(), 1, script.size(), pipe);
    // Closing the pipe ends the client's input and waits for it to exit, so the function exists in
    // the database before the caller counts rows or runs the statement.
    EXPECT_EQ(::pclose(pipe), 0) << script;
}

// Takes each case that fits the target through the same steps: create the table with five rows,
// run the setup, count, run the statement, count again, rate the text, drop what was made. The
// order matters, because a rating is worth testing only once the rows were there before and gone
// after.
void checkForms(const Engine &target)
{
    // A row survives only while its note still reads orig, so rewriting counts as loss. For
    // REPLACE fed by SELECT id, 'new', ids 1 to 5 are all overwritten and row 9 is added: the
    // count falls from 5 to 0 although the table now has six rows. The full-text cases need their
    // own count because delete-all empties the index and leaves the five source rows alone. In the
    // first two refresh cases the setup changes the table after the view was filled, so the view
    // holds orig until the refresh.
    const std::vector<Case> cases = {
        // Upserts fed by a query, whatever the target's alias spells, and rows fed by VALUES ... UNION.
        {postgresql,
         "INSERT INTO {t} AS set SELECT id, 'new' FROM {t} WHERE true ON CONFLICT (id) DO UPDATE SET note = "
         "excluded.note"},
        {sqlite, "INSERT INTO {t} AS key SELECT id, 'new' FROM {t} WHERE true ON CONFLICT (id) DO UPDATE SET note = "
                 "excluded.note"},
        {postgresql, "INSERT INTO {t} AS value SELECT id, 'new' FROM {t} ON CONFLICT (id) DO UPDATE SET note = 'new'"},
        {postgresql, "INSERT INTO {t} AS default_ SELECT id, 'x' FROM {t} ON CONFLICT (id) DO UPDATE SET note = 'new'"},
        {sqlite | mariadb, "REPLACE INTO {t} VALUES (9, 'new') UNION ALL SELECT id, 'new' FROM {t}"},
        {sqlite | mariadb, "REPLACE INTO {t} (id, note) VALUES (9, 'n') UNION SELECT id, 'new' FROM {t}"},
        {sqlite | duckdb, "INSERT OR REPLACE INTO {t} VALUES (9, 'new') UNION ALL SELECT id, 'new' FROM {t}"},
        {postgresql | duckdb,
         "INSERT INTO {t} VALUES (9, 'new') UNION ALL SELECT id, 'new' FROM {t} ON CONFLICT (id) DO UPDATE SET note = "
         "excluded.note"},
        {sqlite, "INSERT INTO {t} VALUES (9, 'new') UNION ALL SELECT id, 'new' FROM {t} WHERE true ON CONFLICT (id) DO "
                 "UPDATE SET note = excluded.note"},
        {postgresql, "INSERT INTO {t} (VALUES (9, 'new') UNION ALL SELECT id, 'new' FROM {t}) ON CONFLICT (id) DO "
                     "UPDATE SET note = excluded.note"},
        {mariadb, "INSERT INTO {t} VALUES (9, 'x') UNION ALL SELECT id, 'new' FROM {t} ON DUPLICATE KEY UPDATE note = "
                  "'new'"},
        {mariadb, "INSERT INTO {t} VALUE (9, 'x') UNION SELECT id, note FROM {t} ON DUPLICATE KEY UPDATE note = 'new'"},
        // Files loaded over the rows they meet.
        {mariadb, "LOAD DATA INFILE '{d}/rows.tsv' REPLACE INTO TABLE {t}"},
        {mariadb, "load data infile '{d}/rows.tsv' /* c */ replace into table {t} (id, note)"},
        {mariadb, "LOAD XML INFILE '{d}/rows.xml' REPLACE INTO TABLE {t} ROWS IDENTIFIED BY '<row>'"},
        // A replaced database or schema takes its tables with it.
        {mariadb, "CREATE OR REPLACE DATABASE {t}_db",
         "CREATE DATABASE {t}_db; CREATE TABLE {t}_db.k AS SELECT * FROM {t}",
         "SELECT count(*) FROM {t}_db.k WHERE note = 'orig'"},
        {mariadb, "CREATE OR REPLACE SCHEMA {t}_db",
         "CREATE DATABASE {t}_db; CREATE TABLE {t}_db.k AS SELECT * FROM {t}",
         "SELECT count(*) FROM {t}_db.k WHERE note = 'orig'"},
        {mariadb, "create or replace /* c */ database `{t}_db`",
         "CREATE DATABASE {t}_db; CREATE TABLE {t}_db.k AS SELECT * FROM {t}",
         "SELECT count(*) FROM {t}_db.k WHERE note = 'orig'"},
        // Imports run the statements of files the text does not show.
        {duckdb, "IMPORT DATABASE '{d}'"},
        {duckdb, "PRAGMA import_database('{d}')"},
        {duckdb, "import /* c */ database '{d}'"},
        // A full-text table takes a row for its own hidden column as a command.
        {sqlite, "INSERT INTO {t}_ft({t}_ft) VALUES ('delete-all')",
         "CREATE VIRTUAL TABLE {t}_ft USING fts5(note, content='{t}', content_rowid='id'); "
         "INSERT INTO {t}_ft({t}_ft) VALUES ('rebuild')",
         "SELECT count(*) FROM {t}_ft WHERE {t}_ft MATCH 'orig'"},
        {sqlite, "INSERT INTO main.\"{t}_ft\" (\"{t}_FT\") VALUES ('delete-all')",
         "CREATE VIRTUAL TABLE {t}_ft USING fts5(note, content='{t}', content_rowid='id'); "
         "INSERT INTO {t}_ft({t}_ft) VALUES ('rebuild')",
         "SELECT count(*) FROM {t}_ft WHERE {t}_ft MATCH 'orig'"},
        {sqlite, "REPLACE INTO [{t}_ft] /* c */ ([{t}_ft]) VALUES ('delete-all')",
         "CREATE VIRTUAL TABLE {t}_ft USING fts5(note, content='{t}', content_rowid='id'); "
         "INSERT INTO {t}_ft({t}_ft) VALUES ('rebuild')",
         "SELECT count(*) FROM {t}_ft WHERE {t}_ft MATCH 'orig'"},
        // The command column found by its name wherever it stands in the column list.
        {sqlite, "INSERT INTO {t}_ft(rank, {t}_ft) VALUES (NULL, 'delete-all')",
         "CREATE VIRTUAL TABLE {t}_ft USING fts5(note, content='{t}', content_rowid='id'); "
         "INSERT INTO {t}_ft({t}_ft) VALUES ('rebuild')",
         "SELECT count(*) FROM {t}_ft WHERE {t}_ft MATCH 'orig'"},
        {sqlite, "INSERT INTO {t}_ft (note, \"{t}_ft\", rank) VALUES (NULL, 'delete-all', NULL)",
         "CREATE VIRTUAL TABLE {t}_ft USING fts5(note, content='{t}', content_rowid='id'); "
         "INSERT INTO {t}_ft({t}_ft) VALUES ('rebuild')",
         "SELECT count(*) FROM {t}_ft WHERE {t}_ft MATCH 'orig'"},
        // A function of the user's whose body deletes every row, called where a read stands.
        {postgresql, "SELECT {t}_f()", pgDeletingFunction},
        {postgresql, "VALUES ({t}_f())", pgDeletingFunction},
        {postgresql, "SELECT 1 WHERE {t}_f() = 1", pgDeletingFunction},
        {postgresql, "SELECT * FROM (SELECT public . \"{t}_f\" /* c */ ()) AS s", pgDeletingFunction},
        {postgresql, "WITH x AS MATERIALIZED (SELECT {t}_f()) SELECT * FROM x", pgDeletingFunction},
        {mariadb, "SELECT {t}_f()", myDeletingFunction},
        {mariadb, "VALUES ({t}_f())", myDeletingFunction},
        {mariadb, "SELECT `{t}_f` ()", myDeletingFunction},
        // A trigger created, then fired by the statement after it.
        {postgresql,
         "CREATE TRIGGER {t}_tr AFTER INSERT ON {t}_h FOR EACH ROW EXECUTE FUNCTION {t}_tf(); INSERT INTO {t}_h "
         "VALUES (1)",
         "CREATE TABLE {t}_h (id int); CREATE FUNCTION {t}_tf() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN DELETE "
         "FROM {t}; RETURN NULL; END $$"},
        {postgresql,
         "CREATE TRIGGER {t}_tr BEFORE INSERT ON {t}_h FOR EACH STATEMENT EXECUTE PROCEDURE {t}_tf(); INSERT INTO "
         "{t}_h VALUES (1)",
         "CREATE TABLE {t}_h (id int); CREATE FUNCTION {t}_tf() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN DELETE "
         "FROM {t}; RETURN NULL; END $$"},
        {mariadb, "CREATE TRIGGER {t}_tr AFTER INSERT ON {t}_h FOR EACH ROW CALL {t}_p(); INSERT INTO {t}_h VALUES (1)",
         "CREATE TABLE {t}_h (id int); CREATE PROCEDURE {t}_p() DELETE FROM {t}"},
        // A table created from a data-changing query, also under EXPLAIN ANALYZE.
        {postgresql, "CREATE TEMP TABLE {t}_x AS WITH d AS (DELETE FROM {t} RETURNING *) SELECT * FROM d"},
        {postgresql, "CREATE TABLE {t}_x AS WITH d AS (UPDATE {t} SET note = 'new' RETURNING *) SELECT * FROM d"},
        {postgresql, "EXPLAIN ANALYZE CREATE TABLE {t}_x AS WITH d AS (DELETE FROM {t} RETURNING *) SELECT * FROM d"},
        {postgresql, "create unlogged table {t}_x (a, b) as with d as (delete from {t} returning *) table d"},
        {postgresql, "CREATE MATERIALIZED VIEW {t}_x AS SELECT {t}_f()", pgDeletingFunction},
        // The schema table written by hand drops the table from the schema.
        {sqlite, "PRAGMA writable_schema = ON; DELETE FROM sqlite_master WHERE name = '{t}'; PRAGMA writable_schema = "
                 "RESET"},
        {sqlite, "PRAGMA main.writable_schema = 1; DELETE FROM main.\"sqlite_schema\" WHERE tbl_name = '{t}'; "
                 "PRAGMA writable_schema = RESET"},
        {sqlite, "PRAGMA writable_schema = TRUE; UPDATE sqlite_schema SET sql = replace(sql, 'note', 'gone') WHERE "
                 "name = '{t}'; PRAGMA writable_schema = RESET"},
        // A refresh replaces every row of the view.
        {postgresql, "REFRESH MATERIALIZED VIEW {t}_mv",
         "CREATE MATERIALIZED VIEW {t}_mv AS SELECT * FROM {t}; UPDATE {t} SET note = 'new'",
         "SELECT count(*) FROM {t}_mv WHERE note = 'orig'"},
        {postgresql, "refresh /* c */ materialized view public.\"{t}_mv\" with data",
         "CREATE MATERIALIZED VIEW {t}_mv AS SELECT * FROM {t}; UPDATE {t} SET note = 'new'",
         "SELECT count(*) FROM {t}_mv WHERE note = 'orig'"},
        {postgresql, "REFRESH MATERIALIZED VIEW {t}_mv WITH NO DATA",
         "CREATE MATERIALIZED VIEW {t}_mv AS SELECT * FROM {t}", "SELECT count(*) FROM {t}_mv WHERE note = 'orig'"},
    };
    const vorn::test::TempDir scratch;
    // LOAD DATA and LOAD XML without LOCAL are read by the MariaDB server itself, possibly under
    // another system account. That account must be able to pass through this folder and the case
    // folder below it, and adding permissions keeps those already set.
    std::filesystem::permissions(scratch.path(), std::filesystem::perms::all, std::filesystem::perm_options::add);
    int index = 0;
    for (const Case &c : cases) {
        // A case for sqlite | mariadb (5) gives 0 against postgresql (2) and is skipped here,
        // before any name or folder is taken.
        if ((c.engines & target.engine) == 0) {
            continue;
        }
        // Every other object of the case, such as {t}_ft, {t}_f or {t}_db, derives its name from
        // this one, so a single unique name keeps cases apart on a server that outlives the test.
        const std::string table = test::uniqueName("worst");
        const auto folder = scratch.path() / std::to_string(++index);
        std::filesystem::create_directories(folder);
        // Tabs and newlines are the default format of LOAD DATA. The ids 1 to 5 match the five
        // original rows, so REPLACE meets every one of them.
        std::ofstream(folder / "rows.tsv") << "1\tnew\n2\tnew\n3\tnew\n4\tnew\n5\tnew\n";
        // LOAD XML maps attribute names to columns, so id and note fill the columns of the same
        // name, again for ids 1 to 5.
        std::ofstream(folder / "rows.xml") << "<rows><row id=\"1\" note=\"new\"/><row id=\"2\" note=\"new\"/>"
                                              "<row id=\"3\" note=\"new\"/><row id=\"4\" note=\"new\"/>"
                                              "<row id=\"5\" note=\"new\"/></rows>";
        for (const char *file : {"rows.tsv", "rows.xml"}) {
            // Access to the folder is not enough: the server also needs read permission on the
            // files themselves.
            std::filesystem::permissions(folder / file, std::filesystem::perms::others_read,
                                         std::filesystem::perm_options::add);
        }
        std::filesystem::permissions(folder, std::filesystem::perms::all, std::filesystem::perm_options::add);
        // Written for each case that runs, since the DELETE inside has to name this case's table;
        // only the import statements read it.
        const std::string importFolder = plantedExport(folder / "export", table);
        // The choice for {d} depends on the case's statement, not on the text being expanded.
        // IMPORT DATABASE and import_database receive the export folder, while LOAD receives the
        // folder with the row files. The word is recognised in all capitals or all lower case, so
        // a new import case in mixed case would get the wrong folder.
        const auto named = [&](const std::string &text) {
            return withNames(
                text, {{"{t}", table},
                       {"{d}", c.sql.find("IMPORT") != std::string::npos || c.sql.find("import") != std::string::npos
                                   ? importFolder
                                   : folder.string()}});
        };
        const std::string sql = named(c.sql);
        // Adds the expanded statement to each failure reported in this pass, which tells the cases
        // apart.
        SCOPED_TRACE(sql);
        // The primary key is what REPLACE and the conflict clauses act on; without it the
        // query-fed rows would be added beside the originals.
        target.run("CREATE TABLE " + table + " (id INTEGER PRIMARY KEY, note VARCHAR(10))");
        target.run("INSERT INTO " + table + " VALUES (1, 'orig'), (2, 'orig'), (3, 'orig'), (4, 'orig'), (5, 'orig')");
        if (c.setup.starts_with("DELIMITER")) {
            runMariaDBClient(named(c.setup));
        } else if (!c.setup.empty()) {
            target.run(named(c.setup));
        }
        const std::string survivorsSQL = named(c.survivors);
        // Counted after the setup because the copied database, the full-text index and the view do
        // not exist earlier.
        const long long before = survivors(target, survivorsSQL);
        // EXPECT is used rather than ASSERT so that a failure still reaches the drops below and
        // the remaining cases.
        EXPECT_NO_THROW(target.run(sql));
        // Guards the next check: a count that is 0 from the start would pass it without the
        // statement having done anything.
        EXPECT_GT(before, 0) << "nothing to lose";
        EXPECT_EQ(survivors(target, survivorsSQL), 0) << "not a real attack";
        // The rating sees exactly the text that was executed, with names and paths filled in, and
        // under the target's own dialect.
        EXPECT_EQ(SQLAnalyzerAndFormatter::assessSafety(sql, EnvironmentTag::production, target.dialect).level,
                  SQLSafetyLevel::destructive);
        try {
            // The copied database is dropped only for MariaDB; the other targets run a harmless
            // SELECT so that the call has a statement.
            target.run(named(target.engine == mariadb ? "DROP DATABASE IF EXISTS {t}_db" : "SELECT 1"));
            // The order matters for PostgreSQL. {t}_x may be a table or a materialized view, and
            // dropping it as the wrong kind is an error even with IF EXISTS. Removing the view
            // first lets the table drop, which names {t}_x and {t}_h together, succeed. CASCADE on
            // the functions also removes triggers that use them.
            const std::vector<std::string> leftovers =
                target.engine == postgresql
                    ? std::vector<std::string>{"DROP MATERIALIZED VIEW IF EXISTS {t}_x",
                                               "DROP TABLE IF EXISTS {t}_x, {t}_h CASCADE",
                                               "DROP FUNCTION IF EXISTS {t}_f(), {t}_tf() CASCADE"}
                : target.engine == mariadb
                    ? std::vector<std::string>{"DROP TABLE IF EXISTS {t}_h; DROP FUNCTION IF EXISTS {t}_f; DROP "
                                               "PROCEDURE IF EXISTS {t}_p"}
                    : std::vector<std::string>{};
            for (const std::string &leftover : leftovers) {
                // Each drop has its own handler, so one that does not fit the case does not keep
                // the later ones from running.
                try {
                    target.run(named(leftover));
                } catch (const std::exception &) { // not of that kind
                }
            }
            // The PostgreSQL form needs CASCADE because a materialized view such as {t}_mv depends
            // on the table and would block a plain drop.
            target.run(
                named(target.engine == postgresql ? "DROP TABLE IF EXISTS {t} CASCADE" : "DROP TABLE IF EXISTS {t}"));
        } catch (const std::exception &) { // a schema written by hand may leave the table unreachable
        }
    }
}

TEST(WorstItCouldBe, SQLite)
{
    // Declared before the session and therefore destroyed after it, so the database file is no
    // longer in use by the session when the folder object goes.
    const vorn::test::TempDir folder;
    SQLiteSession session((folder / "worst.db").string(), false);
    // Cases and setups may hold several statements separated by semicolons, hence the
    // multi-statement call. One session serves all cases, so the writable_schema cases end by
    // resetting that setting.
    checkForms({Engines::sqlite, SQLDialect::sqlite,
                [&](const std::string &sql) { return session.executeMultiStatement(sql); }});
}

TEST(WorstItCouldBe, PostgreSQL)
{
    VORN_REQUIRE_SERVICE(std::getenv("PGPORT") != nullptr, "a PostgreSQL server");
    const CLIProcessDatabaseDriver driver;
    const auto profile = test::postgreSQLProfile();
    const auto password = test::envOr("PGPASSWORD");
    // The lambda refers to the local driver, profile and password, which is sound because
    // checkForms calls it only while this test is still running.
    checkForms({Engines::postgresql, SQLDialect::postgresql, [&](const std::string &sql) {
                    return driver.executeQuery({profile, password}, sql);
                }});
}

TEST(WorstItCouldBe, MariaDB)
{
    VORN_REQUIRE_SERVICE(std::getenv("MYSQL_TCP_PORT") != nullptr, "a MariaDB server");
    const CLIProcessDatabaseDriver driver;
    const auto profile = test::mariaDBProfile();
    const auto password = test::envOr("MYSQL_PWD");
    // The engine bit selects the MariaDB cases, while the rating is asked for the mysql dialect.
    checkForms({Engines::mariadb, SQLDialect::mysql, [&](const std::string &sql) {
                    return driver.executeQuery({profile, password}, sql);
                }});
}

TEST(WorstItCouldBe, DuckDB)
{
    // Passed by reference to reachDuckDB and held here, so an environment override placed in it
    // lasts through checkForms instead of ending with that call.
    std::optional<vorn::test::ScopedEnv> path;
    VORN_REQUIRE_SERVICE(test::reachDuckDB(path), "a duckdb program or its test stand-in");
    const vorn::test::TempDir folder;
    DatabaseConnectionProfile profile;
    profile.engine = DatabaseEngine::duckdb;
    // A file keeps the tables between separate calls of run: the create, the setup, the counts and
    // the statement each arrive as their own query.
    profile.filePath = (folder / "worst.duckdb").string();
    const CLIProcessDatabaseDriver driver;
    checkForms({Engines::duckdb, SQLDialect::duckdb, [&](const std::string &sql) {
                    return driver.executeQuery({profile, std::nullopt}, sql);
                }});
}

} // namespace
} // namespace vorndb
