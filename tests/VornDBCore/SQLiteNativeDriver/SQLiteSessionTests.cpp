/*
 * Exercises SQLiteSession against real database files: reading and binding values, error codes,
 * open modes, closing, scripts, transactions and locking. The fixture supplies only a temporary
 * path, and the tests open their own sessions because the open mode is often what is being tested.
 * Most failures go through errorOf, which turns a thrown error into a value that can be compared
 * whole, code and message included. After a failed write, a following SELECT shows which changes
 * stayed in the file.
 */
#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/SQLiteNativeDriver/SQLiteSession.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace vorndb {
namespace {

using vorn::test::TempDir;
using Cells = std::vector<DBCellValue>;

DBCellValue text(std::string value)
{
    return DBCellValue::text(std::move(value));
}

DBCellValue integer(std::int64_t value)
{
    return DBCellValue::integer(value);
}

// The error a call throws; fails the test when it throws none.
template <typename Call> DatabaseDriverError errorOf(Call &&call)
{
    // Only DatabaseDriverError is caught; another exception type leaves this function and fails
    // the test by itself.
    try {
        call();
    } catch (const DatabaseDriverError &error) {
        return error;
    }
    ADD_FAILURE() << "no DatabaseDriverError thrown";
    // ADD_FAILURE does not end the function, so a placeholder error is returned for the caller's
    // comparison to go on with.
    return DatabaseDriverError::queryFailed("<none>");
}

// Collects one column over all rows in result order, so a test can compare it with a plain list of
// cells.
std::vector<DBCellValue> column(const QueryResult &result, std::size_t index)
{
    std::vector<DBCellValue> cells;
    for (const QueryRowRef row : result.rows) {
        cells.push_back(row.values.at(index));
    }
    return cells;
}

class SQLiteSessionTest : public ::testing::Test {
protected:
    std::string databasePath() const { return (dir / "test.sqlite").string(); }
    TempDir dir;
};

TEST_F(SQLiteSessionTest, ReadsEveryCellTypeWithDeclaredTypes)
{
    SQLiteSession session(databasePath(), false);
    session.executeMultiStatement("CREATE TABLE t (i INTEGER, r REAL, s VARCHAR(20), b BLOB, n);"
                                  "INSERT INTO t VALUES (-7, 2.5, 'çay ☕', X'00ff', NULL);");
    const QueryResult result = session.execute("SELECT i, r, s, b, n, i + 1 AS e FROM t");

    ASSERT_EQ(result.columns.size(), 6U);
    const std::vector<std::string> names = {"i", "r", "s", "b", "n", "e"};
    // Types come back as declared, length included. The column n was declared without a type and e
    // is an expression, so both give an empty string.
    const std::vector<std::string> types = {"INTEGER", "REAL", "VARCHAR(20)", "BLOB", "", ""};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(result.columns[i], (QueryColumn{static_cast<int>(i), names[i], types[i], false}));
    }
    ASSERT_EQ(result.rows.size(), 1U);
    // The id is the row's position in the result, counted from 0, and not the rowid of the table,
    // which execute leaves unset.
    EXPECT_EQ(result.rows[0].id, 0);
    EXPECT_FALSE(result.rows[0].rowID.has_value());
    EXPECT_EQ(result.rows[0].values, (Cells{integer(-7), DBCellValue::real(2.5), text("çay ☕"),
                                            DBCellValue::blob({0x00, 0xff}), DBCellValue::null(), integer(-6)}));
    EXPECT_EQ(result.affectedRows, 1);
    EXPECT_EQ(result.executedSQL, "SELECT i, r, s, b, n, i + 1 AS e FROM t");
    EXPECT_GE(result.executionMs, 0.0);
    EXPECT_FALSE(result.warning.has_value());
    EXPECT_FALSE(result.totalRowCount.has_value());
}

TEST_F(SQLiteSessionTest, BindsParametersInOrder)
{
    SQLiteSession session(databasePath(), false);
    // Five plain marks take parameters 1 to 5, and ?6 names the sixth, used twice. The result
    // therefore has seven columns: the six values and the type name of the last.
    const Cells parameters = {integer(42),         DBCellValue::real(-0.5), text("O'Brien"), DBCellValue::blob({1, 2}),
                              DBCellValue::null(), DBCellValue::blob({})};
    const QueryResult result = session.execute("SELECT ?, ?, ?, ?, ?, ?6, typeof(?6)", parameters);
    ASSERT_EQ(result.rows.size(), 1U);
    Cells expected = parameters;
    expected.push_back(text("blob")); // an empty blob binds a zero-length blob, not NULL
    EXPECT_EQ(result.rows[0].values, expected);

    // A text parameter is bound whole, NUL and bytes that are not UTF-8 included.
    EXPECT_EQ(session.execute("SELECT ?", {text(std::string("ab\0cd", 5))}).rows[0].values[0],
              text(std::string("ab\0cd", 5)));
    // hex() shows the bytes that reached SQLite: 61 for the letter and FF unchanged, where a
    // repaired text would give other digits.
    EXPECT_EQ(session.execute("SELECT hex(?)", {text("a\xff")}).rows[0].values[0], text("61FF"));
    // Missing parameters stay NULL; an extra one is SQLite's range error.
    EXPECT_TRUE(session.execute("SELECT ?, ?", {integer(1)}).rows[0].values[1].isNull());
    // Code 25 is SQLITE_RANGE, raised because the statement has one mark and two values.
    EXPECT_EQ(errorOf([&] {
                  session.execute("SELECT ?", {integer(1), integer(2)});
              }),
              DatabaseDriverError::sqliteError(25, "column index out of range"));
}

TEST_F(SQLiteSessionTest, ExecuteRunsOnlyTheFirstStatement)
{
    SQLiteSession session(databasePath(), false);
    const QueryResult first = session.execute("SELECT 1; SELECT 2");
    ASSERT_EQ(first.rows.size(), 1U);
    EXPECT_EQ(first.rows[0].values, Cells{integer(1)});

    // Text without a statement is no error: it gives a result without columns, rows or changes,
    // and keeps the SQL as passed.
    const QueryResult comment = session.execute("-- nothing but a note");
    EXPECT_FALSE(comment.isTabular());
    EXPECT_TRUE(comment.rows.empty());
    EXPECT_EQ(comment.affectedRows, 0);
    EXPECT_EQ(comment.executedSQL, "-- nothing but a note");
}

TEST_F(SQLiteSessionTest, CountsChangedAndReturnedRows)
{
    SQLiteSession session(databasePath(), false);
    session.execute("CREATE TABLE t (x)");
    const QueryResult insert = session.execute("INSERT INTO t VALUES (1), (2), (3)");
    EXPECT_FALSE(insert.isTabular());
    EXPECT_EQ(insert.affectedRows, 3);
    session.execute("INSERT INTO t VALUES (4), (5)");
    const QueryResult select = session.execute("SELECT x FROM t ORDER BY x");
    // The last INSERT changed 2 rows, so a 5 here shows that a SELECT reports the rows it returned
    // and not an older change count.
    EXPECT_EQ(select.affectedRows, 5);
    EXPECT_EQ(column(select, 0), (Cells{integer(1), integer(2), integer(3), integer(4), integer(5)}));
    for (std::size_t i = 0; i < select.rows.size(); ++i) {
        EXPECT_EQ(select.rows[i].id, static_cast<std::int64_t>(i));
    }
}

TEST_F(SQLiteSessionTest, TextKeepsTheBytesSQLiteHolds)
{
    // Bytes that are not UTF-8 and inner NULs stay as stored: the cell never turns into its repaired twin.
    SQLiteSession session(databasePath(), false);
    // The casts make text from raw bytes: an invalid byte in the middle, an inner NUL, a two-byte
    // character cut off after its first byte, and an invalid byte followed by a NUL.
    const QueryResult result = session.execute(
        "SELECT CAST(X'41FF42' AS TEXT), CAST(X'410042' AS TEXT), CAST(X'41C3' AS TEXT), CAST(X'61ff0062' AS TEXT)");
    EXPECT_EQ(result.rows[0].values[0], text("A\xff"
                                             "B"));
    // The explicit length is needed, since building the string from the literal alone would stop
    // at the NUL.
    EXPECT_EQ(result.rows[0].values[1], text(std::string("A\0B", 3)));
    EXPECT_EQ(result.rows[0].values[2], text("A\xc3"));
    EXPECT_EQ(result.rows[0].values[3], text(std::string("a\xff\0b", 4)));
}

TEST_F(SQLiteSessionTest, FailuresCarrySQLiteCodeAndMessage)
{
    SQLiteSession session(databasePath(), false);
    // The trigger's message copies the form of a real UNIQUE failure, so only the code can tell
    // the two apart. SQLite's extended code for a trigger is 19 + 7 * 256 = 1811, while the
    // engine's own constraint failures below are expected as plain 19.
    session.executeMultiStatement("CREATE TABLE parent (id INTEGER PRIMARY KEY);"
                                  "CREATE TABLE child (id INTEGER PRIMARY KEY, parent_id REFERENCES parent(id));"
                                  "INSERT INTO parent VALUES (1);"
                                  "CREATE TABLE guarded (id INTEGER);"
                                  "CREATE TRIGGER guarded_insert BEFORE INSERT ON guarded BEGIN "
                                  "SELECT RAISE(ABORT, 'UNIQUE constraint failed: guarded.id'); END;");

    const DatabaseDriverError syntax = errorOf([&] { session.execute("SELEC 1"); });
    EXPECT_EQ(syntax, DatabaseDriverError::sqliteError(1, "near \"SELEC\": syntax error"));
    // The engine's message is not translated, even when the description is asked for in Turkish.
    EXPECT_EQ(syntax.errorDescription(vorn::VornLanguage::tr), "SQLite (1): near \"SELEC\": syntax error");

    EXPECT_EQ(errorOf([&] { session.execute("SELECT * FROM missing"); }),
              DatabaseDriverError::sqliteError(1, "no such table: missing"));
    // The id 1 is already in parent, and the expected text names table and column as SQLite words
    // it.
    EXPECT_EQ(errorOf([&] { session.execute("INSERT INTO parent VALUES (1)"); }),
              DatabaseDriverError::sqliteError(19, "UNIQUE constraint failed: parent.id"));
    // Foreign keys are enforced on every session.
    EXPECT_EQ(errorOf([&] { session.execute("INSERT INTO child VALUES (1, 99)"); }),
              DatabaseDriverError::sqliteError(19, "FOREIGN KEY constraint failed"));
    // A trigger's RAISE by its extended code, however much its text reads like the engine's own.
    EXPECT_EQ(errorOf([&] { session.execute("INSERT INTO guarded VALUES (1)"); }),
              DatabaseDriverError::sqliteError(1811, "UNIQUE constraint failed: guarded.id"));
}

TEST_F(SQLiteSessionTest, AFileThatIsNoDatabaseOpensButFailsToRead)
{
    // The content lacks SQLite's file header. Opening does not read it, so the constructor
    // succeeds and the first query fails with code 26, SQLITE_NOTADB.
    vorn::test::writeFile(databasePath(), std::string(4096, 'x'));
    SQLiteSession session(databasePath(), true);
    EXPECT_EQ(errorOf([&] { session.execute("SELECT * FROM sqlite_master"); }),
              DatabaseDriverError::sqliteError(26, "file is not a database"));
}

TEST_F(SQLiteSessionTest, OpeningReadOnlyNeverCreatesOrWrites)
{
    const auto missing = dir / "missing.sqlite";
    // Code 14 is SQLITE_CANTOPEN. The check after it makes sure that the failed attempt left no
    // empty file behind.
    EXPECT_EQ(errorOf([&] { SQLiteSession(missing.string(), true); }),
              DatabaseDriverError::sqliteError(14, "unable to open database file"));
    EXPECT_FALSE(std::filesystem::exists(missing));

    // The unnamed writable session ends with this statement, so the table is in the file and the
    // handle is gone before the read-only open.
    SQLiteSession(databasePath(), false).execute("CREATE TABLE t (x)");
    SQLiteSession session(databasePath(), true);
    EXPECT_TRUE(session.readOnly());
    EXPECT_EQ(session.path(), databasePath());
    // Writes give the driver's own read-only error and not SQLite's code 8.
    EXPECT_EQ(errorOf([&] { session.execute("INSERT INTO t VALUES (1)"); }), DatabaseDriverError::readOnlyConnection());
    EXPECT_EQ(errorOf([&] { session.executeMultiStatement("SELECT 1; DELETE FROM t;"); }),
              DatabaseDriverError::readOnlyConnection());
    // Even an empty commit is refused here, so the read-only check comes before the shortcut that
    // returns 0 for an empty list.
    EXPECT_EQ(errorOf([&] { session.commitTransaction({}); }), DatabaseDriverError::readOnlyConnection());
}

TEST_F(SQLiteSessionTest, OpeningReadWriteCreatesTheFileButNoFolder)
{
    const auto created = dir / "new.sqlite";
    // Opening and closing is enough to create the file; no statement has to run.
    SQLiteSession(created.string(), false).close();
    EXPECT_TRUE(std::filesystem::exists(created));

    const auto inMissingFolder = dir / "no" / "such" / "folder.sqlite";
    // Only the kind is compared, which leaves the exact code and message open.
    EXPECT_EQ(errorOf([&] { SQLiteSession(inMissingFolder.string(), false); }).kind(),
              DatabaseDriverError::Kind::sqliteError);
}

TEST_F(SQLiteSessionTest, APathThatLooksLikeAURIIsAPlainFile)
{
    // SQLite treats a name as a URI only if it starts with "file:", so the path must be relative.
    // The working directory belongs to the whole process and is put back before the check.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    SQLiteSession(std::string("file:data.db?mode=memory"), false).execute("CREATE TABLE t (x)");
    std::filesystem::current_path(previous);
    // Read as a URI, mode=memory would have kept the database in memory and left no file on disk.
    EXPECT_TRUE(std::filesystem::exists(dir / "file:data.db?mode=memory"));
}

TEST_F(SQLiteSessionTest, ClosedSessionIsNotConnected)
{
    SQLiteSession session(databasePath(), false);
    session.close();
    // A second close must do nothing and throw nothing.
    session.close();
    const DatabaseDriverError notConnected = DatabaseDriverError::notConnected();
    EXPECT_EQ(errorOf([&] { session.execute("SELECT 1"); }), notConnected);
    EXPECT_EQ(errorOf([&] { session.executeMultiStatement("SELECT 1; SELECT 2"); }), notConnected);
    EXPECT_EQ(errorOf([&] { session.listSchemaObjects(); }), notConnected);
    EXPECT_EQ(errorOf([&] { session.describeTable("t"); }), notConnected);
    EXPECT_EQ(errorOf([&] { session.fetchTablePage("t", 10, 0, {}, true, {}); }), notConnected);
    EXPECT_EQ(errorOf([&] { session.commitTransaction({"DELETE FROM t"}); }), notConnected);
    // An empty list returns 0 without needing a connection, unlike the commit with a statement
    // just above.
    EXPECT_EQ(session.commitTransaction({}), 0);
}

TEST_F(SQLiteSessionTest, ScriptReturnsItsLastTableOrItsChangeSum)
{
    SQLiteSession session(databasePath(), false);
    session.executeMultiStatement("CREATE TABLE t (x INTEGER); INSERT INTO t VALUES (1), (2), (3);");

    // The values 1, 2, 3 become 10, 20, 30, the SELECT returns all three, and the DELETE then
    // removes the 10. The script returns the SELECT's table, though it is not the last statement,
    // and two rows remain.
    const std::string mixed = "UPDATE t SET x = x * 10;\nSELECT x FROM t ORDER BY x;\nDELETE FROM t WHERE x = 10;";
    const QueryResult selected = session.executeMultiStatement(mixed);
    EXPECT_EQ(column(selected, 0), (Cells{integer(10), integer(20), integer(30)}));
    EXPECT_EQ(selected.affectedRows, 3);
    EXPECT_EQ(selected.executedSQL, mixed);
    EXPECT_EQ(session.execute("SELECT COUNT(*) FROM t").rows[0].values[0], integer(2));

    // The table holds 20 and 30. The first UPDATE changes one row and the second changes both, so
    // the sum is 1 + 2 = 3.
    const std::string updates = "UPDATE t SET x = 1 WHERE x = 20; UPDATE t SET x = 2;";
    const QueryResult changed = session.executeMultiStatement(updates);
    EXPECT_FALSE(changed.isTabular());
    EXPECT_EQ(changed.affectedRows, 3);
    EXPECT_EQ(changed.executedSQL, updates);

    // One statement comes back exactly as execute gives it, with the statement's own text.
    EXPECT_EQ(session.executeMultiStatement("  SELECT 7;  -- done").executedSQL, "SELECT 7");

    // None of these holds a statement, so the time is exactly 0.0 and the text comes back
    // untrimmed.
    for (const std::string empty : {"", " ;; ; ", "-- only a note"}) {
        const QueryResult nothing = session.executeMultiStatement(empty);
        EXPECT_FALSE(nothing.isTabular());
        EXPECT_EQ(nothing.affectedRows, 0);
        EXPECT_EQ(nothing.executionMs, 0.0);
        EXPECT_EQ(nothing.executedSQL, empty);
    }
}

TEST_F(SQLiteSessionTest, ScriptStopsAtTheFirstFailureKeepingEarlierStatements)
{
    SQLiteSession session(databasePath(), false);
    session.execute("CREATE TABLE t (x UNIQUE)");
    // A script is not a transaction: the first INSERT stays, the second breaks the UNIQUE rule,
    // and the third never runs.
    EXPECT_EQ(errorOf([&] {
                  session.executeMultiStatement("INSERT INTO t VALUES (1); INSERT INTO t VALUES (1); "
                                                "INSERT INTO t VALUES (3);");
              }),
              DatabaseDriverError::sqliteError(19, "UNIQUE constraint failed: t.x"));
    EXPECT_EQ(column(session.execute("SELECT x FROM t"), 0), Cells{integer(1)});
}

TEST_F(SQLiteSessionTest, ScriptRunsStatementsTheSplitterKeptTogether)
{
    // SQLite knows no backslash escapes: it reads two statements where the splitter sees one piece.
    SQLiteSession session(databasePath(), false);
    session.execute("CREATE TABLE paths (p TEXT)");
    // In SQL the first value is 'C:\', complete at its closing quote. A splitter that takes \' for
    // an escaped quote reads on past the semicolon, so what SQLite leaves over after the first
    // statement must be run as well.
    const QueryResult result =
        session.executeMultiStatement("INSERT INTO paths VALUES ('C:\\'); INSERT INTO paths VALUES ('D:\\');");
    EXPECT_EQ(result.affectedRows, 2);
    EXPECT_EQ(column(session.execute("SELECT p FROM paths ORDER BY p"), 0), (Cells{text("C:\\"), text("D:\\")}));
}

TEST_F(SQLiteSessionTest, CommitRunsAllStatementsOrNone)
{
    SQLiteSession session(databasePath(), false);
    session.executeMultiStatement("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT NOT NULL);"
                                  "INSERT INTO t VALUES (1, 'a'), (2, 'b');");

    // The return value sums the changes: 2 rows updated and 1 deleted make 3.
    EXPECT_EQ(session.commitTransaction({"UPDATE t SET v = 'x';", "DELETE FROM t WHERE id = 1;"}), 3);
    EXPECT_EQ(column(session.execute("SELECT v FROM t"), 0), Cells{text("x")});

    EXPECT_EQ(errorOf([&] {
                  session.commitTransaction({"INSERT INTO t VALUES (5, 'five');", "UPDATE t SET v = NULL;"});
              }),
              DatabaseDriverError::sqliteError(19, "NOT NULL constraint failed: t.v"));
    // The row with id 5 went in before the UPDATE failed, so its absence shows the rollback. Only
    // id 2 is left from the first commit.
    EXPECT_EQ(column(session.execute("SELECT id FROM t"), 0), Cells{integer(2)});
    // No transaction stays open after the rollback.
    EXPECT_EQ(session.commitTransaction({"INSERT INTO t VALUES (6, 'six');"}), 1);
    EXPECT_EQ(session.commitTransaction({}), 0);
}

// A staged statement with a target must change exactly its row; a row deleted meanwhile, or a key that
// matches several rows, undoes the whole commit. Triggers' changes are not counted.
TEST_F(SQLiteSessionTest, StagedCommitChecksEachKeyedStatementChangedOneRow)
{
    SQLiteSession session(databasePath(), false);
    // The table loose has no unique key, so k = 5 matches two rows, while id in t can match one at
    // most.
    session.executeMultiStatement("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT); CREATE TABLE log (n);"
                                  "CREATE TABLE loose (k, v); INSERT INTO t VALUES (1, 'a'), (2, 'b');"
                                  "INSERT INTO loose VALUES (5, 'x'), (5, 'y');");
    // An update of one row in t also writes two log rows. If these were counted, a correct one-row
    // edit would look like a change of three rows.
    session.execute("CREATE TRIGGER t_log AFTER UPDATE ON t BEGIN INSERT INTO log VALUES (1), (2); END");
    const StagedRowTarget one{"main", "t", "id", integer(1)};
    const StagedRowTarget gone{"main", "t", "id", integer(9)};
    const StagedRowTarget five{"main", "loose", "k", integer(5)};
    const std::vector<StagedStatement> edit = {{R"(UPDATE "main"."t" SET "v" = 'z' WHERE "id" = 1;)", one}};

    // The first statement changes its one row and the second has no target, so it is not checked.
    // The third finds no row with id 9, which gives a mismatch with count 0 and undoes the two
    // before it.
    EXPECT_EQ(errorOf([&] {
                  session.commitStagedStatements({edit[0],
                                                  {"INSERT INTO t VALUES (3, 'c');", std::nullopt},
                                                  {R"(DELETE FROM "main"."t" WHERE "id" = 9;)", gone}});
              }),
              gone.mismatch(0, DatabaseEngine::sqlite));
    EXPECT_EQ(errorOf([&] {
                  session.commitStagedStatements({{R"(UPDATE "main"."loose" SET "v" = 'q' WHERE "k" = 5;)", five}});
              }).errorDescription(vorn::VornLanguage::en),
              "More than one row matched: loose where k = 5. Nothing was committed.");
    EXPECT_EQ(column(session.execute("SELECT v FROM t ORDER BY id"), 0), (Cells{text("a"), text("b")}));
    EXPECT_EQ(column(session.execute("SELECT v FROM loose ORDER BY v"), 0), (Cells{text("x"), text("y")}));
    // The log rows written by the trigger are undone together with the update that caused them.
    EXPECT_EQ(session.execute("SELECT count(*) FROM log").rows[0].values[0], integer(0));

    // The same edit now commits on its own and returns 1, without the trigger's two log rows.
    EXPECT_EQ(session.commitStagedStatements(edit), 1);
    EXPECT_EQ(column(session.execute("SELECT v FROM t ORDER BY id"), 0), (Cells{text("z"), text("b")}));
}

TEST_F(SQLiteSessionTest, CallsFromManyThreadsTakeTurns)
{
    SQLiteSession session(databasePath(), false);
    // Turns off waiting for the disk, which would otherwise slow down the 120 commits below.
    session.execute("PRAGMA synchronous = OFF");
    session.execute("CREATE TABLE t (thread INTEGER, n INTEGER)");
    std::vector<std::thread> threads;
    // Several threads may add to this count at once, so it must be atomic.
    std::atomic<int> failures = 0;
    for (int thread = 0; thread < 6; ++thread) {
        // The thread number is captured by value because the loop goes on changing the original
        // while the new thread runs.
        threads.emplace_back([&, thread] {
            for (int n = 0; n < 20; ++n) {
                const std::string values = std::to_string(thread) + ", " + std::to_string(n);
                try {
                    // Each transaction must run whole before another thread's BEGIN.
                    session.commitTransaction(
                        {"INSERT INTO t VALUES (" + values + ");", "INSERT INTO t VALUES (" + values + ");"});
                    // Mixes reads with the other threads' transactions on one shared session,
                    // sorted by n in descending order and filtered to this thread's own rows.
                    session.fetchTablePage("t", 5, 0, "n", false, "thread = " + std::to_string(thread));
                } catch (const DatabaseDriverError &) {
                    // An exception that left the thread function would end the whole program, so
                    // errors are counted and checked after the join.
                    ++failures;
                }
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures, 0);
    // Six threads times 20 rounds times 2 inserts makes 240 rows; fewer would mean that a
    // transaction was lost.
    EXPECT_EQ(session.execute("SELECT COUNT(*) FROM t").rows[0].values[0], integer(240));
}

TEST_F(SQLiteSessionTest, WaitsForAnotherSessionsWriteLock)
{
    SQLiteSession holder(databasePath(), false);
    holder.execute("CREATE TABLE t (x)");
    // IMMEDIATE takes the write lock at once, so it is already held before the waiter tries to
    // write.
    holder.execute("BEGIN IMMEDIATE TRANSACTION");
    // The lock is released from a second thread because the commit below blocks this one. The 300
    // ms leave time for that commit to start and find the database locked.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        holder.execute("COMMIT");
    });
    SQLiteSession waiter(databasePath(), false);
    // Without the busy time-out this would fail at once with "database is locked".
    EXPECT_EQ(waiter.commitTransaction({"INSERT INTO t VALUES (1);"}), 1);
    // A thread object that is still joinable when destroyed ends the program, and the thread uses
    // holder by reference, so it must finish before the test returns.
    release.join();
}

} // namespace
} // namespace vorndb
