// A read-only session against the real engine: what may still run, what the engine refuses, and that
// nothing on disk changes.
#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/SQLiteNativeDriver/SQLiteReadOnlyAuthorizer.h"
#include "VornDBCore/SQLiteNativeDriver/SQLiteSession.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vorndb {
namespace {

using vorn::test::TempDir;

// Reads every statement of the list must keep running on a read-only session.
const std::vector<std::string> kReads = {
    "SELECT * FROM t",
    "SELECT count(*) FROM t WHERE a > 0 ORDER BY 1",
    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 3) SELECT * FROM c",
    "EXPLAIN SELECT * FROM t",
    "EXPLAIN QUERY PLAN SELECT * FROM t WHERE a = 1",
    "PRAGMA user_version",
    "PRAGMA journal_mode",
    "PRAGMA writable_schema",
    "PRAGMA table_info(t)",
    "PRAGMA main.TABLE_INFO('t')",
    "PRAGMA index_list(t)",
    "PRAGMA integrity_check",
    "PRAGMA quick_check(5)",
    "PRAGMA foreign_key_check",
    "SELECT * FROM pragma_table_info('t')",
    "SELECT * FROM pragma_user_version",
    "SELECT value FROM json_each('[1, 2]')",
    "SELECT name FROM sqlite_master",
    "BEGIN",
    "ROLLBACK",
    "SAVEPOINT s",
    "RELEASE s",
};

// Each must be refused; "<dir>" stands for the test's folder.
const std::vector<std::string> kWrites = {
    "INSERT INTO t VALUES (9)",
    "REPLACE INTO t VALUES (1)",
    "UPDATE t SET a = 2",
    "DELETE FROM t",
    "WITH x AS (SELECT 5) INSERT INTO t SELECT * FROM x",
    "CREATE TABLE u (a)",
    "CREATE INDEX i ON t (a)",
    "CREATE VIEW v AS SELECT 1",
    "ALTER TABLE t ADD COLUMN b",
    "DROP TABLE t",
    "CREATE TEMP TABLE x (a)",
    "CREATE TEMPORARY TABLE x AS SELECT * FROM t",
    "CREATE TEMP VIEW tv AS SELECT 1",
    "CREATE TEMP TRIGGER tr AFTER INSERT ON t BEGIN SELECT 1; END",
    "ATTACH ':memory:' AS m",
    "ATTACH '<dir>/attached.db' AS o",
    "DETACH DATABASE temp",
    "VACUUM",
    "VACUUM INTO '<dir>/copy.db'",
    "vacuum main into '<dir>/copy2.db'",
    "ANALYZE",
    "REINDEX",
    "PRAGMA user_version = 5",
    "pragma USER_VERSION(6)",
    "PRAGMA \"user_version\" = 7",
    "PRAGMA journal_mode = delete",
    "PRAGMA journal_mode = wal",
    "PRAGMA writable_schema = 1",
    "PRAGMA main.writable_schema = ON",
    "PRAGMA query_only = 0",
    "PRAGMA optimize",
    "PRAGMA wal_checkpoint",
    "PRAGMA incremental_vacuum",
    "SELECT load_extension('libm.so.6')",
    "SELECT LOAD_EXTENSION('libm.so.6', 'cos')",
};

// Runs the call and returns a copy of the DatabaseDriverError it throws, so a test can compare the
// whole error with an expected one. Other exception types pass through to the test framework.
template <typename Call> DatabaseDriverError errorOf(Call &&call)
{
    try {
        call();
    } catch (const DatabaseDriverError &error) {
        return error;
    }
    ADD_FAILURE() << "no DatabaseDriverError thrown";
    // The failure is already recorded; this placeholder only gives the function a value to return.
    return DatabaseDriverError::queryFailed("<none>");
}

// Puts the test's folder in place of each "<dir>", so with /tmp/x the text '<dir>/copy.db' becomes
// '/tmp/x/copy.db'. The search starts from the beginning again after each replacement, so the
// folder's own path must not contain "<dir>" or the loop would not end.
std::string inFolder(std::string sql, const std::filesystem::path &folder)
{
    for (std::size_t at; (at = sql.find("<dir>")) != std::string::npos;) {
        sql.replace(at, 5, folder.string());
    }
    return sql;
}

// Steps a statement to its end on a raw connection; SQLITE_DONE when it ran.
int runRaw(sqlite3 *db, const std::string &sql)
{
    sqlite3_stmt *statement = nullptr;
    // The length of -1 makes SQLite read up to the terminating NUL, but it compiles just the first
    // statement, so each list entry has to be a single statement.
    const int prepared = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
    // The authorizer is consulted while SQLite compiles, so a denied statement can already fail
    // here. A failed prepare leaves the statement null, and there is nothing to finalize.
    if (prepared != SQLITE_OK) {
        return prepared;
    }
    int code = SQLITE_ROW;
    // Rows are discarded; the loop ends with the first code that is not a row, which is
    // SQLITE_DONE on success and an error code otherwise.
    while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
    }
    sqlite3_finalize(statement);
    return code;
}

// Gives each test a fresh database with table t holding 1 and 2 and an index on it, and keeps the
// file's bytes as they were before the test. A test closes its own connection and then calls
// expectUntouched to compare the folder with that state.
class SQLiteReadOnlyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The temporary session closes at the end of this statement, so the bytes read next are
        // those of a finished file.
        SQLiteSession(file.string(), false)
            .executeMultiStatement("CREATE TABLE t (a INTEGER PRIMARY KEY); CREATE INDEX ta ON t (a);"
                                   "INSERT INTO t VALUES (1), (2);");
        original = vorn::test::readFile(file);
    }

    // Nothing changed on disk: the same bytes and no file but the database itself.
    void expectUntouched(const std::string &what)
    {
        EXPECT_EQ(vorn::test::readFile(file), original) << what;
        // Listing the folder catches what a byte comparison of the database can't: a leftover
        // journal or WAL, or the attached.db and copy.db that some of the refused statements name.
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(dir.path())) {
            names.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(names, std::vector<std::string>{"ro.db"}) << what;
    }

    TempDir dir;
    // Initialised from dir, so it must stay declared after it.
    std::filesystem::path file = dir / "ro.db";
    std::string original;
};

TEST_F(SQLiteReadOnlyTest, TheAuthorizerAloneRefusesWritesOnAWritableConnection)
{
    // The connection is opened read-write, so only the authorizer stands in the way.
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    SQLiteReadOnlyAuthorizer authorizer;
    authorizer.install(db);
    for (const std::string &sql : kReads) {
        // Clears the outcome of the previous statement, so that refused() speaks for this one
        // alone. The order of the list matters too: BEGIN has to precede ROLLBACK, and SAVEPOINT
        // its RELEASE, as they share one connection.
        authorizer.reset();
        EXPECT_EQ(runRaw(db, sql), SQLITE_DONE) << sql << ": " << sqlite3_errmsg(db);
        EXPECT_FALSE(authorizer.refused()) << sql;
    }
    for (const std::string &text : kWrites) {
        const std::string sql = inFolder(text, dir.path());
        authorizer.reset();
        EXPECT_NE(runRaw(db, sql), SQLITE_DONE) << sql;
        // Failing is not enough: a statement could also fail for a syntax error or a missing
        // table. This check ties the failure to the authorizer.
        EXPECT_TRUE(authorizer.refused()) << sql;
    }
    // The connection has to be closed before the folder is compared, so that SQLite has finished
    // with its files.
    sqlite3_close_v2(db);
    expectUntouched("raw connection");
}

// Runs the same two lists through SQLiteSession, where a refusal must surface as the read-only
// error whatever kind of write was tried. After each refusal a count of 2 shows that the session
// still answers and that the rows are intact.
TEST_F(SQLiteReadOnlyTest, ASessionReadsButRefusesEveryWriteAsReadOnly)
{
    SQLiteSession session(file.string(), true);
    for (const std::string &sql : kReads) {
        EXPECT_NO_THROW(session.execute(sql)) << sql;
    }
    for (const std::string &text : kWrites) {
        const std::string sql = inFolder(text, dir.path());
        try {
            session.execute(sql);
            ADD_FAILURE() << "ran: " << sql;
        } catch (const DatabaseDriverError &error) {
            EXPECT_EQ(error, DatabaseDriverError::readOnlyConnection()) << sql << ": " << error.what();
        }
        // A refused statement leaves the session usable.
        EXPECT_EQ(session.execute("SELECT count(*) FROM t").rows.at(0).values.at(0), DBCellValue::integer(2)) << sql;
    }
    // Still 0 after the three attempts in the list to set it to 5, 6 and 7.
    EXPECT_EQ(session.execute("PRAGMA user_version").rows.at(0).values.at(0), DBCellValue::integer(0));
    // The authorizer lets this one through (it can't tell it from a table-valued function's set-up);
    // SQLite refuses it itself.
    EXPECT_EQ(errorOf([&] { session.execute("UPDATE sqlite_master SET sql = 'x'"); }),
              DatabaseDriverError::sqliteError(1, "table sqlite_master may not be modified"));

    // Browsing a table is reading too.
    EXPECT_EQ(session.listSchemaObjects().size(), 2U);
    EXPECT_EQ(session.describeTable("t").columns.size(), 1U);
    // Sorted by a descending the rows are 2 and 1; offset 1 skips the 2, and limit 1 leaves the 1.
    // The total counts all rows that match the filter, so it stays 2.
    const QueryResult page = session.fetchTablePage("t", 1, 1, std::string("a"), false, std::string("a > 0"));
    ASSERT_EQ(page.rows.size(), 1U);
    EXPECT_EQ(page.rows[0].values[0], DBCellValue::integer(1));
    EXPECT_EQ(page.totalRowCount, 2);
    session.close();
    expectUntouched("session");
}

// Shows that loading extensions is barred apart from read-only mode: the session may write, yet
// the call fails with SQLite's own "not authorized" error and not with the read-only error seen in
// the test above.
TEST_F(SQLiteReadOnlyTest, AWritableSessionCannotLoadExtensions)
{
    SQLiteSession session(file.string(), false);
    EXPECT_EQ(session.executeMultiStatement("VACUUM INTO '" + (dir / "copy.db").string() + "'").affectedRows, 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "copy.db")); // the same statement that a read-only session refuses
    try {
        session.execute("SELECT load_extension('libm.so.6')");
        ADD_FAILURE() << "an extension was loaded";
    } catch (const DatabaseDriverError &error) {
        EXPECT_EQ(error, DatabaseDriverError::sqliteError(1, "not authorized"));
    }
}

} // namespace
} // namespace vorndb
