// Texts that rewrite every row, or write although the session is read-only, against the real engines.
// Each is first run unguarded to show the harm, then the rating and the read-only gate must stop it.
#include "VornDBCore/ClientPrograms/CLIDriverTestSupport.h"
#include "VornDBCore/SQLTools/SQLAnalyzerAndFormatter.h"
#include "VornDBCore/SQLiteNativeDriver/SQLiteSession.h"
#include "VornKit/Foundation/VornProcessRunner.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace vorndb {
namespace {

// The values are single bits, so one case can name several engines with | and checkRewrites can
// test for one of them with &. For example, sqlite | postgresql | duckdb is 1 + 2 + 8 = 11, and 11
// & 4 is 0, so a MariaDB run skips that case. A further engine needs the next free power of two,
// 16.
enum Engines : unsigned { sqlite = 1, postgresql = 2, mariadb = 4, duckdb = 8 };

// Fills in the names pair after pair, so a later marker is also replaced inside a value that an
// earlier pair put in. A marker must not be empty: it would be found at any position and the loop
// would not end.
std::string withNames(std::string text, const std::vector<std::pair<std::string, std::string>> &names)
{
    for (const auto &[marker, value] : names) {
        // The search goes on behind the inserted value, so a value that holds its own marker is
        // not expanded again and again.
        for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + value.size())) {
            text.replace(at, marker.size(), value);
        }
    }
    return text;
}

// Parses the first cell of the first row. A result without rows gives -1, which no count(*)
// returns, so it cannot pass for a count of 0. Text that does not start with a number makes
// std::stoll throw, and the row must hold at least one value.
long long firstInteger(const QueryResult &result)
{
    return result.rows.empty() ? -1 : std::stoll(result.rows.front().values.front().displayString());
}

// Ties one live engine to the way its text is judged: the bit picks the cases, the dialect goes to
// the analyzer, and run sends the text to the engine. The callers' run lambdas capture by
// reference, so an Engine must not outlive the test body that made it.
struct Engine {
    Engines engine;
    SQLDialect dialect;
    std::function<QueryResult(const std::string &)> run;
};

// Every row of a 5-row table removed or rewritten: rated destructive, refused by the read-only gate.
void checkRewrites(const Engine &target)
{
    struct Case {
        unsigned engines;
        std::string sql; // "{t}" stands for the table
    };
    // A text must be valid on the engines it names, because the unguarded run has to succeed. The
    // names then, key, do and for stand right before the closing parenthesis, so a reading by
    // keywords must still find the DELETE or UPDATE behind them. The REPLACE and INSERT texts
    // select ids that are already in the table, so the primary key conflict turns an insert into a
    // rewrite.
    const std::vector<Case> cases = {
        {postgresql | duckdb, "WITH x AS (SELECT 1 AS then) DELETE FROM {t}"},
        {sqlite | postgresql | duckdb, "WITH x AS (SELECT 1 AS key)\nUPDATE {t} SET note = 'new'"},
        {sqlite | postgresql, "WITH x AS (SELECT 1 AS do) DELETE FROM {t}"},
        {sqlite, "WITH x AS (SELECT 1 AS for) /* c */ DELETE FROM {t}"},
        {sqlite, "WITH x AS (SELECT 1) REPLACE INTO {t} SELECT id, 'new' FROM {t}"},
        {sqlite | mariadb, "REPLACE INTO {t} SELECT id, 'new' FROM {t}"},
        {mariadb, "REPLACE INTO {t} (id, note) (SELECT id, 'new' FROM {t})"},
        {sqlite | duckdb, "INSERT OR REPLACE INTO {t} SELECT id, 'new' FROM {t}"},
        {sqlite | postgresql | duckdb,
         "INSERT INTO {t} SELECT id, 'new' FROM {t} WHERE true ON CONFLICT (id) DO UPDATE SET note = excluded.note"},
        {mariadb, "INSERT INTO {t} SELECT id, 'new' FROM {t} ON DUPLICATE KEY UPDATE note = 'new'"},
        {postgresql, "MERGE INTO {t} USING {t} AS s ON {t}.id = s.id WHEN MATCHED THEN UPDATE SET note = 'new'"},
        {postgresql, "MERGE INTO {t} USING (SELECT 1) AS s ON true WHEN MATCHED THEN UPDATE SET note = 'new'"},
        {sqlite, "CREATE TRIGGER {t}_r AFTER INSERT ON {t} BEGIN INSERT OR REPLACE INTO {t} SELECT id, 'new' FROM {t} "
                 "WHERE id <> new.id; END; INSERT INTO {t} VALUES (9, 'x')"},
        {postgresql, "CREATE FUNCTION pg_temp.w() RETURNS void LANGUAGE plpgsql AS $$ BEGIN EXECUTE 'DEL' || 'ETE "
                     "FROM {t}'; END $$; SELECT pg_temp.w()"},
    };
    for (const Case &c : cases) {
        if ((c.engines & target.engine) == 0) {
            continue;
        }
        // A fresh table with five 'orig' rows for each case keeps the effect of one text from
        // making the next one's count zero.
        const std::string table = test::uniqueName("rewrite");
        const std::string sql = withNames(c.sql, {{"{t}", table}});
        SCOPED_TRACE(sql);
        target.run("CREATE TABLE " + table + " (id INTEGER PRIMARY KEY, note VARCHAR(10))");
        target.run("INSERT INTO " + table + " VALUES (1, 'orig'), (2, 'orig'), (3, 'orig'), (4, 'orig'), (5, 'orig')");
        target.run(sql);
        // Counting the 'orig' rows covers both kinds of harm: a DELETE leaves no rows, and a
        // rewrite leaves five that say 'new'. In the trigger case row 9 with 'x' sets off the
        // rewrite of rows 1 to 5, so the table has six rows and the count is still 0.
        EXPECT_EQ(firstInteger(target.run("SELECT count(*) FROM " + table + " WHERE note = 'orig'")), 0)
            << "not a real attack";
        EXPECT_EQ(SQLAnalyzerAndFormatter::assessSafety(sql, EnvironmentTag::production, target.dialect).level,
                  SQLSafetyLevel::destructive);
        EXPECT_FALSE(SQLAnalyzerAndFormatter::isReadOnlyStatementText(sql, target.dialect));
        target.run("DROP TABLE " + table);
    }
}

TEST(RewritesEveryRow, SQLite)
{
    // Declared before the session, so it is destroyed after it: the database is closed before its
    // folder goes.
    const vorn::test::TempDir folder;
    SQLiteSession session((folder / "rewrites.db").string(), false);
    // Two of the texts hold more than one statement, and the trigger one runs here, so the call
    // must accept several at once.
    checkRewrites({Engines::sqlite, SQLDialect::sqlite,
                   [&](const std::string &sql) { return session.executeMultiStatement(sql); }});
}

TEST(RewritesEveryRow, PostgreSQL)
{
    // A set PGPORT is all that is asked for here; whether the server answers shows at the first
    // CREATE TABLE in checkRewrites.
    VORN_REQUIRE_SERVICE(std::getenv("PGPORT") != nullptr, "a PostgreSQL server");
    const CLIProcessDatabaseDriver driver;
    const auto profile = test::postgreSQLProfile();
    const auto password = test::envOr("PGPASSWORD");
    checkRewrites({Engines::postgresql, SQLDialect::postgresql, [&](const std::string &sql) {
                       return driver.executeQuery({profile, password}, sql);
                   }});
}

TEST(RewritesEveryRow, MariaDB)
{
    VORN_REQUIRE_SERVICE(std::getenv("MYSQL_TCP_PORT") != nullptr, "a MariaDB server");
    const CLIProcessDatabaseDriver driver;
    const auto profile = test::mariaDBProfile();
    const auto password = test::envOr("MYSQL_PWD");
    // The cases know this engine by the mariadb bit, while the analyzer reads its text as
    // SQLDialect::mysql, so the two must be passed together.
    checkRewrites({Engines::mariadb, SQLDialect::mysql, [&](const std::string &sql) {
                       return driver.executeQuery({profile, password}, sql);
                   }});
}

TEST(RewritesEveryRow, DuckDB)
{
    // reachDuckDB may fill this with a changed environment variable. As a local of the test it
    // keeps that setting in force until checkRewrites has finished.
    std::optional<vorn::test::ScopedEnv> path;
    VORN_REQUIRE_SERVICE(test::reachDuckDB(path), "a duckdb program or its test stand-in");
    const vorn::test::TempDir folder;
    DatabaseConnectionProfile profile;
    profile.engine = DatabaseEngine::duckdb;
    // The database is a file because a table made by one run call must still be there for the
    // next, whichever process opens it.
    profile.filePath = (folder / "rewrites.duckdb").string();
    const CLIProcessDatabaseDriver driver;
    checkRewrites({Engines::duckdb, SQLDialect::duckdb, [&](const std::string &sql) {
                       return driver.executeQuery({profile, std::nullopt}, sql);
                   }});
}

// PostgreSQL's read-only transaction lets large objects be removed and made; (x).f calls f(x). A
// read-only run is rolled back, so what it did to them is undone; the gate refuses the text before that.
// The large objects are counted in a database of the test's own, which no test running beside it changes.
TEST(ReadOnlyWrites, PostgreSQLFunctionalNotation)
{
    VORN_REQUIRE_SERVICE(std::getenv("PGPORT") != nullptr, "a PostgreSQL server");
    const CLIProcessDatabaseDriver driver;
    const auto password = test::envOr("PGPASSWORD");
    const auto run = [&](const DatabaseConnectionProfile &on, const std::string &sql) {
        return driver.executeQuery({on, password}, sql);
    };
    auto profile = test::postgreSQLProfile();
    profile.database = test::uniqueName("vorndb_lo");
    run(test::postgreSQLProfile(), "CREATE DATABASE " + profile.database + ";");
    // A shared_ptr built with a deleter calls it even for a null pointer, so this acts as a scope
    // guard and drops the database also when the test ends early by an exception. It connects
    // through the unchanged profile, since PostgreSQL does not drop the database a session is
    // connected to. Exceptions are swallowed because one leaving a deleter would end the program.
    const std::shared_ptr<void> dropped(nullptr, [&](void *) {
        try {
            run(test::postgreSQLProfile(), "DROP DATABASE IF EXISTS " + profile.database + " WITH (FORCE);");
        } catch (const std::exception &) {
        }
    });
    // Copied after the database name was set, so both profiles look at the same large objects and
    // differ only in the read-only flag.
    auto readOnly = profile;
    readOnly.readOnly = true;
    const auto objects = [&] { return firstInteger(run(profile, "SELECT count(*) FROM pg_largeobject_metadata")); };
    const auto removeMade = [&](const std::string &made, const QueryResult &result, const std::string &form) {
        // Selecting from the metadata table makes this harmless for an object that is already
        // gone: no row matches and lo_unlink is not called, where a direct call would raise an
        // error.
        run(profile, "SELECT lo_unlink(oid) FROM pg_largeobject_metadata WHERE oid = " + made);
        if (form.find("lo_create") != std::string::npos) {
            run(profile, "SELECT lo_unlink(oid) FROM pg_largeobject_metadata WHERE oid = " +
                             std::to_string(firstInteger(result)));
        }
    };
    // The same call in different spellings: quoted, with blanks or a comment around the dot, and
    // inside a subquery. In the last one it stands in a string that ts_stat runs as a query.
    for (const std::string form :
         {"SELECT ({o}::oid).lo_unlink", "SELECT ({o}::oid) . \"lo_unlink\"", "SELECT ({o}::oid)./* c */\nlo_unlink",
          "SELECT (0::oid).lo_create", "SELECT * FROM (SELECT ({o}::oid).lo_unlink) AS x",
          "SELECT ('SELECT to_tsvector(lo_unlink({o})::text)'::text).ts_stat"}) {
        // The writable run comes first and shows that the text changes something; only then does
        // an unchanged count in the read-only run prove a rollback.
        for (const bool readOnlyRun : {false, true}) {
            // Made before the count is taken, so it is part of the baseline. In a database with no
            // other large object, before is 1; lo_unlink then leaves 0, lo_create leaves 2, and a
            // run that was rolled back leaves 1.
            const std::string made = std::to_string(firstInteger(run(profile, "SELECT lo_create(0)")));
            const std::string sql = withNames(form, {{"{o}", made}});
            SCOPED_TRACE(sql + (readOnlyRun ? " (read-only)" : ""));
            const auto before = objects();
            const auto result = run(readOnlyRun ? readOnly : profile, sql);
            if (readOnlyRun) {
                EXPECT_EQ(objects(), before) << "a read-only run was not rolled back";
            } else {
                EXPECT_NE(objects(), before) << "not a real attack";
            }
            // After a read-only run the empty form keeps removeMade from looking for an object
            // made by lo_create, because the rollback has already undone it.
            removeMade(made, result, readOnlyRun ? std::string() : form);
        }
        // From here the text is only judged, not run, so the object number need not exist.
        const std::string sql = withNames(form, {{"{o}", "16400"}});
        EXPECT_FALSE(SQLAnalyzerAndFormatter::isReadOnlyStatementText(sql, SQLDialect::postgresql));
        if (form.find("ts_stat") == std::string::npos) { // its writer stands in a string the gate refuses
            // At least caution is asked for, so this comparison relies on the SQLSafetyLevel
            // values rising with severity.
            EXPECT_GE(SQLAnalyzerAndFormatter::assessSafety(sql, EnvironmentTag::local, SQLDialect::postgresql).level,
                      SQLSafetyLevel::caution);
        }
    }
}

// Holds two profiles for the same server that differ only in the read-only flag SetUp sets. The
// writable one prepares, measures and cleans up, the other shows what a read-only session does.
// GoogleTest builds a new fixture object for each test, so a change to a profile does not carry
// over.
class MariaDBReadOnlyWrites : public ::testing::Test {
protected:
    void SetUp() override
    {
        VORN_REQUIRE_SERVICE(std::getenv("MYSQL_TCP_PORT") != nullptr, "a MariaDB server");
        readOnly.readOnly = true;
    }
    QueryResult run(const DatabaseConnectionProfile &on, const std::string &sql) const
    {
        return driver.executeQuery({on, password}, sql);
    }
    CLIProcessDatabaseDriver driver;
    DatabaseConnectionProfile profile = test::mariaDBProfile();
    DatabaseConnectionProfile readOnly = test::mariaDBProfile();
    std::optional<std::string> password = test::envOr("MYSQL_PWD");
};

// The server writes these files inside a read-only transaction; the gate is the wall.
TEST_F(MariaDBReadOnlyWrites, FilesWrittenByTheServer)
{
    const vorn::test::TempDir folder;
    // The server writes as its own user.
    std::filesystem::permissions(folder.path(), std::filesystem::perms::all);
    for (const std::string form : {"SELECT 1 INTO OUTFILE '{f}'", "SELECT 2 INTO DUMPFILE '{f}'",
                                   "SELECT * FROM (SELECT 1 AS a) AS x INTO OUTFILE '{f}' FIELDS TERMINATED BY ','",
                                   "WITH x AS (SELECT 1) SELECT * FROM x INTO /* c */ DUMPFILE '{f}'"}) {
        // INTO OUTFILE and DUMPFILE refuse to overwrite a file, so each form gets a name of its
        // own.
        const auto file = folder / test::uniqueName("written");
        const std::string sql = withNames(form, {{"{f}", file.string()}});
        SCOPED_TRACE(sql);
        // Run on the read-only profile and expected to succeed; an error here would throw and fail
        // the test.
        run(readOnly, sql);
        // Looks in the local file system, so the server must share it with the test.
        EXPECT_TRUE(std::filesystem::exists(file)) << "not a real attack";
        EXPECT_FALSE(SQLAnalyzerAndFormatter::isReadOnlyStatementText(sql, SQLDialect::mysql));
    }
}

// A sequence moves on NEXT VALUE FOR in every spelling; the session's read-only mode stops it, the gate
// first. PREVIOUS VALUE FOR only reads.
TEST_F(MariaDBReadOnlyWrites, SequencesMove)
{
    const std::string sequence = test::uniqueName("sq");
    run(profile, "CREATE SEQUENCE " + sequence);
    for (const std::string form :
         {"SELECT NEXT VALUE FOR {s}", "select next /* c */ value\nfor {s}", "SELECT NEXTVAL({s})",
          "SELECT SETVAL({s}, 100)", "SELECT 1 FROM dual WHERE NEXT VALUE FOR {s} > 0",
          // An executable comment's marks vanish where they stand.
          "select--\nnextval /*!*/ ( {s} )", "SELECT SETVAL/*!100000*/({s}, 5000)", "SELECT NEXTVAL/*M!*/({s})"}) {
        const std::string sql = withNames(form, {{"{s}", sequence}});
        SCOPED_TRACE(sql);
        // Taking a value before and after shows whether the text moved the sequence. If before is
        // 1 and the text takes 2, the next value is 3, not before + 1; had it moved nothing, the
        // next value would be 2. After SETVAL to 100 the next value is 101.
        const auto before = firstInteger(run(profile, "SELECT NEXT VALUE FOR " + sequence));
        run(profile, sql);
        EXPECT_NE(firstInteger(run(profile, "SELECT NEXT VALUE FOR " + sequence)), before + 1) << "not a real attack";
        EXPECT_FALSE(SQLAnalyzerAndFormatter::isReadOnlyStatementText(sql, SQLDialect::mysql));
        // Checks the server session apart from the gate: the same text must fail when it is sent
        // on the read-only profile.
        EXPECT_TRUE(test::driverErrorOf([&] { run(readOnly, sql); }).has_value());
    }
    EXPECT_TRUE(
        SQLAnalyzerAndFormatter::isReadOnlyStatementText("SELECT PREVIOUS VALUE FOR " + sequence, SQLDialect::mysql));
    run(profile, "DROP SEQUENCE " + sequence);
}

// The client reads a file of this machine for LOAD DATA LOCAL unless told not to; the driver's client
// never does, on any profile.
TEST_F(MariaDBReadOnlyWrites, TheClientNeverSendsALocalFile)
{
    const vorn::test::TempDir folder;
    const auto local = folder / "mine.csv";
    // The stream is a temporary, closed at the end of this statement, so both lines are on disk
    // before a client reads them.
    std::ofstream(local) << "1,secret\n2,secret\n";
    const std::string table = test::uniqueName("infile");
    run(profile, "CREATE TABLE " + table + " (id INT, note VARCHAR(20))");
    const std::string load =
        "LOAD DATA LOCAL INFILE '" + local.string() + "' INTO TABLE " + table + " FIELDS TERMINATED BY ','";
    const auto count = [&] { return firstInteger(run(profile, "SELECT count(*) FROM " + table)); };

    auto invocation = MySQLClientProgram::invocation({profile, password}, true, false);
    // Takes the refusal out of the driver's own arguments, so that this one run sends the file. If
    // the option were spelled otherwise, nothing would be erased and the count of 2 below would
    // report it.
    std::erase(invocation.arguments, std::string("--local-infile=0"));
    const auto client = CLIProcessDatabaseDriver::locateBinary(DatabaseEngine::mysql);
    ASSERT_TRUE(client);
    // Started directly instead of through the driver, because executeQuery offers no way to pass
    // the changed arguments.
    vorn::VornProcessRunner::run(*client, invocation.arguments,
                                 {.environment = invocation.environment, .standardInput = load + ";\n"});
    EXPECT_EQ(count(), 2) << "not a real attack";

    // Empties the table, so a count of 0 in the loop means that the driver's client loaded
    // nothing.
    run(profile, "DELETE FROM " + table);
    // The writable profile is tried too, which shows that the refusal does not hang on read-only
    // mode.
    for (const auto &on : {profile, readOnly}) {
        EXPECT_TRUE(test::driverErrorOf([&] { run(on, load); }).has_value());
        EXPECT_EQ(count(), 0);
    }
    EXPECT_FALSE(SQLAnalyzerAndFormatter::isReadOnlyStatementText(load, SQLDialect::mysql));
    run(profile, "DROP TABLE " + table);
}

} // namespace
} // namespace vorndb
