/*
 * Checks that a change staged in the studio reaches SQLite as exactly the picked row and value,
 * even where keys look alike on screen. Each run fills two files from one script and stages its
 * change through the view model on the first. For a commit, the sqlite3 shell makes the same
 * change on the second, and the shell's dumps of both must agree. The other tests cover input
 * refused for binary cells and the SQL shown before a commit. The helpers need the shell, so each
 * test looks for it before building its tables.
 */
#include "StudioTestSupport.h"

#include "VornKit/Foundation/VornProcessRunner.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace vorndb::test {
namespace {

// The sqlite3 shell, SQLite's own client: it fills the files and dumps them, so nothing of ours judges
// what ours wrote.
std::optional<std::filesystem::path> sqliteShell()
{
    // The first path that exists and may be executed wins; PATH is not searched.
    for (const char *candidate : {"/usr/bin/sqlite3", "/usr/local/bin/sqlite3"}) {
        if (::access(candidate, X_OK) == 0) {
            return std::filesystem::path(candidate);
        }
    }
    return std::nullopt;
}

// Call only after sqliteShell() has found a program, since its result is dereferenced unchecked.
// With -bail the shell stops at the first failing statement, and the exit code check then reports
// the error together with the input. That check does not end the test, so the output is returned
// even then.
std::string shell(const std::filesystem::path &file, const std::string &input)
{
    const auto result = vorn::VornProcessRunner::run(*sqliteShell(), {"-bail", file.string()},
                                                     {.captureFullStdout = true, .standardInput = input});
    EXPECT_EQ(result.exitCode, 0) << result.stderr << "\n" << input;
    return result.stdout;
}

// Every byte of the table: the shell's dump, which ends a text at its first NUL, and each cell's type and
// hex beside it, which does not.
std::string dump(const std::filesystem::path &file)
{
    // Needs the columns k, n and v, so the scripts here all create them. A key of 'a', NUL, 'b'
    // appears as 610062 in the hex column, and ORDER BY n puts both files' rows in the same order.
    return shell(file, ".dump\nSELECT n, typeof(k), hex(k), typeof(v), hex(v) FROM t ORDER BY n;\n");
}

// Each key's type, and the bytes of a text or blob key, as the shell lists them in the order of n.
std::string shellKeys(const std::filesystem::path &file)
{
    // A number has no bytes listed, but the space stays: an integer key gives "integer " and a
    // text key "text 61FF". pageKeys() has to build the same form.
    return shell(file,
                 "SELECT typeof(k) || ' ' || iif(typeof(k) IN ('text', 'blob'), hex(k), '') FROM t ORDER BY n;\n");
}

// Upper-case digits, as SQLite's hex() writes them, so the two listings compare as plain strings.
// A cell that is neither text nor blob gives an empty string.
std::string hexOf(const DBCellValue &cell)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string bytes;
    if (const auto text = cell.textValue()) {
        bytes = *text;
    } else if (const auto blob = cell.blobValue()) {
        bytes.assign(blob->begin(), blob->end());
    }
    std::string hex;
    for (const char c : bytes) {
        // The cast matters where char is signed: 0xE9 would be negative and index before the
        // array. As unsigned it gives digits[14] and digits[9], "E9".
        hex += digits[static_cast<unsigned char>(c) >> 4];
        hex += digits[static_cast<unsigned char>(c) & 0x0F];
    }
    return hex;
}

// Uses the words of SQLite's typeof(). That function has no "decimal", so a key the page read as a
// decimal would show up as a difference.
std::string typeOf(const DBCellValue &cell)
{
    switch (cell.kind()) {
    case DBCellValue::Kind::integer: return "integer";
    case DBCellValue::Kind::real: return "real";
    case DBCellValue::Kind::text: return "text";
    case DBCellValue::Kind::blob: return "blob";
    case DBCellValue::Kind::decimal: return "decimal";
    case DBCellValue::Kind::null: break;
    }
    return "null";
}

// A table `t` filled by the shell in the studio's file and in a twin; the studio's file opened in the studio.
struct TwinTables : StudioFixture {
    // Both files are filled before the studio opens the first, so the page it loads is complete.
    // The table is selected only if connecting worked, and connected is true only when both steps
    // did.
    explicit TwinTables(const std::string &script)
    {
        file = dir.path() / "studio.sqlite";
        twin = dir.path() / "twin.sqlite";
        shell(file, script);
        shell(twin, script);
        connected = addAndConnect(sqliteProfile("Exact", file)) &&
                    runToCompletion([&](auto done) { model->browser().selectTable("t", std::move(done)); });
    }
    // Finds the column by name in the loaded page, so a page must be present. An unknown name
    // records a failure and returns 0, which lets the caller go on to the end of its test.
    std::size_t column(const std::string &name) const
    {
        const auto &columns = model->browser().tableDataResult()->columns;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (columns[i].name == name) {
                return i;
            }
        }
        ADD_FAILURE() << "no column " << name;
        return 0;
    }
    // The page's row whose n is `n`.
    std::optional<QueryRowRef> row(std::int64_t n) const
    {
        // Compares whole cell values, so n must have been read as an integer to match.
        for (QueryRowRef row : model->browser().tableDataResult()->rows) {
            if (row.values[column("n")] == DBCellValue::integer(n)) {
                return row;
            }
        }
        return std::nullopt;
    }
    // The page's keys listed as shellKeys() lists them.
    std::string pageKeys() const
    {
        // The page's order is not assumed to be that of n, so n is kept beside each key and sorted
        // on, as the shell's query does.
        std::vector<std::pair<std::int64_t, std::string>> keys;
        for (QueryRowRef row : model->browser().tableDataResult()->rows) {
            const DBCellValue &key = row.values[column("k")];
            keys.emplace_back(*row.values[column("n")].integerValue(), typeOf(key) + " " + hexOf(key));
        }
        std::sort(keys.begin(), keys.end());
        std::string listed;
        for (const auto &[n, key] : keys) {
            // A line break after each key, the last included, as the shell ends each row it
            // prints.
            listed += key + "\n";
        }
        return listed;
    }
    // Waits for the commit to finish; whether it was accepted is read from the staged changes,
    // which must then be empty.
    bool commit()
    {
        return runToCompletion([&](auto done) { model->stagedEdits().requestCommitStagedChanges(std::move(done)); });
    }
    std::filesystem::path file;
    std::filesystem::path twin;
    bool connected = false;
};

// One change described twice, as the user makes it and as SQL for the twin, so both fields must
// mean the same edit.
struct Case {
    const char *name;
    std::string table;                // CREATE TABLE t(k, n, v ...) and its rows, each row told by its n
    std::int64_t picked;              // the n of the row the user picks
    std::optional<std::string> typed; // typed into its v cell; none deletes the row
    std::string twinChange;           // the same change made with the shell on the twin
};

// Many keys here differ in bytes but not on screen. x'61ff' is 'a' and a byte that is not UTF-8;
// repaired for display it becomes 'a' and U+FFFD, which is the second row's real key, char(65533).
// Matching by the repaired text would change row 2 instead of row 1. With x'e9' and x'ff' both
// repair to U+FFFD alone, a key neither row holds, so such a match would change nothing.
const std::vector<Case> &cases()
{
    // Numbers have near neighbours too: 0.1 + 0.2 is stored as 0.30000000000000004, beside 0.3,
    // and 9223372036854775807.0 rounds up to 9223372036854775808, one above the integer key. A
    // typed value with a NUL is built with its length, 3 for p, NUL, q, because a plain literal
    // would end at the NUL.
    static const std::vector<Case> all = {
        {"key not UTF-8 beside its repaired twin, edited",
         "CREATE TABLE t(k TEXT PRIMARY KEY, n INTEGER, v TEXT);"
         "INSERT INTO t VALUES (CAST(x'61ff' AS TEXT), 1, 'x'), ('a' || char(65533), 2, 'y');",
         1, "changed", "UPDATE t SET v = 'changed' WHERE n = 1;"},
        {"key not UTF-8 beside its repaired twin, deleted",
         "CREATE TABLE t(k TEXT PRIMARY KEY, n INTEGER, v TEXT);"
         "INSERT INTO t VALUES (CAST(x'61ff' AS TEXT), 1, 'x'), ('a' || char(65533), 2, 'y');",
         1, std::nullopt, "DELETE FROM t WHERE n = 1;"},
        {"key of bytes that repair alike and match no row",
         "CREATE TABLE t(k TEXT PRIMARY KEY, n INTEGER, v TEXT);"
         "INSERT INTO t VALUES (CAST(x'e9' AS TEXT), 1, 'x'), (CAST(x'ff' AS TEXT), 2, 'y');",
         2, "changed", "UPDATE t SET v = 'changed' WHERE n = 2;"},
        {"key holding a NUL beside its head",
         "CREATE TABLE t(k TEXT PRIMARY KEY, n INTEGER, v TEXT);"
         "INSERT INTO t VALUES ('a' || char(0) || 'b', 1, 'x'), ('a', 2, 'y'), ('a b', 3, 'z');",
         1, "changed", "UPDATE t SET v = 'changed' WHERE n = 1;"},
        {"key holding a NUL, deleted",
         "CREATE TABLE t(k TEXT PRIMARY KEY, n INTEGER, v TEXT);"
         "INSERT INTO t VALUES ('a' || char(0) || 'b', 1, 'x'), ('a', 2, 'y');",
         1, std::nullopt, "DELETE FROM t WHERE n = 1;"},
        {"new value holding a NUL",
         "CREATE TABLE t(k INTEGER PRIMARY KEY, n INTEGER, v TEXT);"
         "INSERT INTO t VALUES (1, 1, 'x'), (2, 2, 'y');",
         1, std::string("p\0q", 3), "UPDATE t SET v = 'p' || char(0) || 'q' WHERE n = 1;"},
        {"key of two columns, one not UTF-8",
         "CREATE TABLE t(k TEXT, w INTEGER, n INTEGER, v TEXT, PRIMARY KEY(k, w));"
         "INSERT INTO t VALUES (CAST(x'c3' AS TEXT), 7, 1, 'x'), ('' || char(65533), 7, 2, 'y'), "
         "(CAST(x'c3' AS TEXT), 8, 3, 'z');",
         1, "changed", "UPDATE t SET v = 'changed' WHERE n = 1;"},
        {"blob cell edited as hex stays a blob",
         "CREATE TABLE t(k INTEGER PRIMARY KEY, n INTEGER, v BLOB);"
         "INSERT INTO t VALUES (1, 1, x'00ff10'), (2, 2, x'00ff11');",
         1, "00ff11", "UPDATE t SET v = x'00ff11' WHERE n = 1;"},
        {"blob in an untyped cell edited as hex",
         "CREATE TABLE t(k INTEGER PRIMARY KEY, n INTEGER, v);"
         "INSERT INTO t VALUES (1, 1, x'00'), (2, 2, '00ff');",
         1, "x'00ff'", "UPDATE t SET v = x'00ff' WHERE n = 1;"},
        {"blob key beside the text of the same bytes",
         "CREATE TABLE t(k PRIMARY KEY, n INTEGER, v TEXT);"
         "INSERT INTO t VALUES (x'6162', 1, 'x'), ('ab', 2, 'y'), (x'610062', 3, 'z');",
         3, "changed", "UPDATE t SET v = 'changed' WHERE n = 3;"},
        {"float key 0.1 + 0.2 beside 0.3",
         "CREATE TABLE t(k REAL PRIMARY KEY, n INTEGER, v TEXT);"
         "INSERT INTO t VALUES (0.1 + 0.2, 1, 'x'), (0.3, 2, 'y');",
         1, "changed", "UPDATE t SET v = 'changed' WHERE n = 1;"},
        {"integer key at the 64-bit edge beside the double above it",
         "CREATE TABLE t(k PRIMARY KEY, n INTEGER, v TEXT);"
         "INSERT INTO t VALUES (9223372036854775807, 1, 'x'), (9223372036854775807.0, 2, 'y');",
         2, "changed", "UPDATE t SET v = 'changed' WHERE n = 2;"},
        {"decimal column given more digits than a double holds",
         "CREATE TABLE t(k INTEGER PRIMARY KEY, n INTEGER, v DECIMAL(38,10));"
         "INSERT INTO t VALUES (1, 1, 1.5), (2, 2, 2.5);",
         1, "1234567890123456789012345678.0123456789",
         "UPDATE t SET v = 1234567890123456789012345678.0123456789 WHERE n = 1;"},
        {"integer column given a number past 64 bits",
         "CREATE TABLE t(k INTEGER PRIMARY KEY, n INTEGER, v INTEGER);"
         "INSERT INTO t VALUES (1, 1, 1), (2, 2, 2);",
         1, "123456789012345678901234567890", "UPDATE t SET v = 123456789012345678901234567890 WHERE n = 1;"},
        {"untyped key: the text '1' beside the integer 1",
         "CREATE TABLE t(k PRIMARY KEY, n INTEGER, v TEXT);"
         "INSERT INTO t VALUES ('1', 1, 'x'), (1, 2, 'y');",
         1, "changed", "UPDATE t SET v = 'changed' WHERE n = 1;"},
        {"new value not UTF-8 kept as typed bytes",
         "CREATE TABLE t(k INTEGER PRIMARY KEY, n INTEGER, v TEXT);"
         "INSERT INTO t VALUES (1, 1, 'x'), (2, 2, 'y');",
         2, "a\xff", "UPDATE t SET v = CAST(x'61ff' AS TEXT) WHERE n = 2;"},
    };
    return all;
}

TEST(DBStudioViewModelExactValues, AStagedChangeReachesExactlyThePickedRowAndCell)
{
    if (!sqliteShell()) {
        GTEST_SKIP() << "the sqlite3 shell is not installed";
    }
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        // New files for each case, so no change carries over to the next.
        TwinTables tables(c.table);
        ASSERT_TRUE(tables.connected);
        auto &model = *tables.model;
        // The page holds what the engine holds, byte for byte.
        EXPECT_EQ(tables.pageKeys(), shellKeys(tables.file));
        const auto row = tables.row(c.picked);
        ASSERT_TRUE(row);
        if (c.typed) {
            model.stagedEdits().stageCellEdit(*row, static_cast<int>(tables.column("v")), *c.typed);
        } else {
            model.stagedEdits().toggleDeleteRow(*row);
        }
        // Makes sure there is something to commit; otherwise an edit that was dropped would show
        // only as differing dumps.
        ASSERT_EQ(model.stagedEdits().stagedChanges().totalCount(), 1U);
        ASSERT_TRUE(tables.commit());
        EXPECT_TRUE(model.stagedEdits().stagedChanges().isEmpty()) << model.context().toastMessage().value_or("");
        // The same change made by SQLite's own client gives the expected file. Comparing whole
        // dumps also catches a change to a row that was not picked.
        shell(tables.twin, c.twinChange);
        EXPECT_EQ(dump(tables.file), dump(tables.twin));
    }
}

TEST(DBStudioViewModelExactValues, TextThatIsNotHexIsRefusedForABlobCell)
{
    if (!sqliteShell()) {
        GTEST_SKIP() << "the sqlite3 shell is not installed";
    }
    // "00ff1" has an odd number of digits, so its last byte is incomplete; the other two contain
    // letters that are not hexadecimal.
    for (const std::string typed : {"00ff1", "zz", "hello"}) {
        TwinTables tables("CREATE TABLE t(k INTEGER PRIMARY KEY, n INTEGER, v BLOB);"
                          "INSERT INTO t VALUES (1, 1, x'00ff10'), (2, 2, NULL);");
        ASSERT_TRUE(tables.connected);
        auto &model = *tables.model;
        // The NULL cell holds no blob to judge by, so there the declared column type has to
        // decide.
        for (const std::int64_t n : {1, 2}) { // a blob read, and a NULL in a column declared BLOB
            model.stagedEdits().stageCellEdit(*tables.row(n), static_cast<int>(tables.column("v")), typed);
            EXPECT_TRUE(model.stagedEdits().stagedChanges().isEmpty()) << typed;
            // The expected text goes through the same t() as the message, so the check holds in
            // either language.
            EXPECT_EQ(model.context().toastMessage(),
                      model.context().t("A binary value is edited as hexadecimal digits (for example 00ff10); "
                                        "nothing was staged.",
                                        "İkili bir değer onaltılık rakamlarla düzenlenir (örneğin 00ff10); "
                                        "hiçbir şey beklemeye alınmadı."));
        }
        // The twin was never changed after the fill, so equal dumps mean the refused edits left
        // the file as it was.
        EXPECT_EQ(dump(tables.file), dump(tables.twin));
    }
}

TEST(DBStudioViewModelExactValues, ThePreviewNamesBytesTheScreenCannotShowByTheirHex)
{
    if (!sqliteShell()) {
        GTEST_SKIP() << "the sqlite3 shell is not installed";
    }
    TwinTables tables("CREATE TABLE t(k TEXT PRIMARY KEY, n INTEGER, v TEXT);"
                      "INSERT INTO t VALUES (CAST(x'61ff' AS TEXT), 1, 'x'), ('a' || char(0) || 'b', 2, 'y');");
    ASSERT_TRUE(tables.connected);
    auto &model = *tables.model;
    // The apostrophe has to be doubled in the SQL, 'it''s', or it would end the literal early.
    model.stagedEdits().stageCellEdit(*tables.row(1), static_cast<int>(tables.column("v")), "it's");
    model.stagedEdits().toggleDeleteRow(*tables.row(2));
    // The delete comes first although the edit was staged first. Each WHERE names the key, then
    // compares every column with the value that was read, so a row changed in the meantime no
    // longer matches. IS is used there because it also matches NULL, which = does not. The key of
    // 'a', NUL, 'b' is written as X'610062' and cast back to text.
    EXPECT_EQ(
        model.stagedEdits().stagedCommitPreviewSQL(),
        "BEGIN IMMEDIATE TRANSACTION;\n"
        "DELETE FROM \"main\".\"t\" WHERE \"k\" = CAST(X'610062' AS TEXT) AND \"k\" IS CAST(X'610062' AS TEXT) "
        "COLLATE BINARY AND \"n\" IS 2 COLLATE BINARY AND \"v\" IS 'y' COLLATE BINARY;\n"
        "UPDATE \"main\".\"t\" SET \"v\" = 'it''s' WHERE \"k\" = CAST(X'61ff' AS TEXT) AND \"k\" IS CAST(X'61ff' AS "
        "TEXT) COLLATE BINARY AND \"n\" IS 1 COLLATE BINARY AND \"v\" IS 'x' COLLATE BINARY;\n"
        "COMMIT;");
}

} // namespace
} // namespace vorndb::test
