// Values that print alike through the real clients: each case picks a row of a page as the table browser
// reads it, stages one edit or delete with the key and types the page gives, commits, and checks by an
// exact dump of the engine that only the intended row and cell changed.
#include "CLIDriverTestSupport.h"

#include "VornDBCore/SQLTools/StagedChangeEngine.h"
#include "VornDBCore/SQLTools/StagedChangeSet.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vorndb {
namespace {

using test::messageOf;
using V = DBCellValue;

// One round trip over a two-column table: columns and rows build it, before and after are its
// dumps around the commit. The rows of a case are chosen to look alike once a client rounds,
// blanks or repairs them, so a key read inexactly would hit the neighbour or nothing.
struct ExactCase {
    std::string name;
    std::string columns;              // key column k, value column v
    std::string rows;                 // INSERT values, in the engine's own syntax
    // Zero-based, and used directly on the page's rows, so the page has to come in key order
    // rather than insertion order. In the U+FFFD case 61EFBFBD sorts before 61FF, so pick 1 is the
    // row inserted first.
    std::size_t pick;                 // the row picked, counted in key order
    std::optional<std::string> typed; // the new text of v; none: the row is deleted
    std::string dump;                 // select list giving one exact text per row, in key order
    std::vector<std::string> before;
    std::vector<std::string> after;
    // An empty list means the check is skipped. A case that gives only valuesShown passes {} here.
    std::vector<V> keysShown{};   // when given: the page's key cells
    std::vector<V> valuesShown{}; // when given: the page's value cells
};

// Holds the steps common to the engines. A derived fixture fills profile, password and schema in
// SetUp before it calls run, and the engine differences stay in the case data.
class ExactValuesThroughClient : public ::testing::Test {
protected:
    // Reads profile and password at the time of the call, so a fixture that changes
    // profile.database sends its later statements to the other database.
    QueryResult exec(const std::string &sql) const { return driver.executeQuery({profile, password}, sql); }

    // The select list must give one text per row, because only the first cell is read. The engine
    // itself turns the values into hex or full digits, so the check does not lean on the page
    // reading that is being tested.
    std::vector<std::string> dump(const std::string &table, const std::string &selectList) const
    {
        std::vector<std::string> lines;
        for (const QueryRowRef row : exec("SELECT " + selectList + " FROM " + table + " ORDER BY k").rows) {
            lines.push_back(row.values.at(0).displayString());
        }
        return lines;
    }

    // Reads the page as the studio does, stages the case's change on the picked row and commits it.
    void run(const ExactCase &c)
    {
        // A failed ASSERT below returns from run only, and the calling loop goes on with the next
        // case. The trace tells which case failed.
        SCOPED_TRACE(c.name);
        const std::string table = test::uniqueName("exact");
        exec("CREATE TABLE " + table + " (" + c.columns + ")");
        exec("INSERT INTO " + table + " VALUES " + c.rows);
        // Proves that the engine stored the intended bytes, so a later mismatch comes from reading
        // the page or from the commit and not from the INSERT.
        ASSERT_EQ(dump(table, c.dump), c.before);

        const auto described = driver.describeTable({profile, password}, schema, table);
        TablePageRequest request{.schema = schema, .table = table, .limit = 100};
        // The page is asked for with a description read beforehand, which can be older than the
        // table; the test with the dropped column relies on that.
        request.knownColumns = described.columns;
        const QueryResult page = driver.fetchPage({profile, password}, request);
        ASSERT_EQ(page.columns.size(), 2U);
        ASSERT_EQ(page.columns[0].name, "k");
        ASSERT_TRUE(page.columns[0].isPrimaryKey);
        // Together with the checks above this guards the unchecked indexing below: columns[1] and
        // rows[c.pick] must exist.
        ASSERT_GT(page.rows.size(), c.pick);
        if (!c.keysShown.empty()) {
            std::vector<V> keys;
            for (const QueryRowRef row : page.rows) {
                keys.push_back(row.values[0]);
            }
            EXPECT_EQ(keys, c.keysShown);
        }
        if (!c.valuesShown.empty()) {
            std::vector<V> values;
            for (const QueryRowRef row : page.rows) {
                values.push_back(row.values[1]);
            }
            EXPECT_EQ(values, c.valuesShown);
        }

        // Key and old value come from the page, never from the case's own literals. If 0.1 + 0.2
        // were read as 0.3, the staged change would carry the key of the other row and the dump
        // would show it.
        const QueryCells picked = page.rows[c.pick].values;
        StagedChangeSet changes;
        if (c.typed) {
            // The typed text becomes a value by the type the page reports for v, so a 38-digit
            // decimal has to pass through this conversion without losing a digit. The old value of
            // v is staged along with the new one.
            ASSERT_TRUE(changes.stageUpdate({table, "k", picked[0], "v", picked[1],
                                             V::fromUserInput(*c.typed, page.columns[1].dataType), 0, schema}));
        } else {
            // As the studio stages it: the row's other values must still be the ones shown.
            StagedRowDelete rowDelete{table, "k", picked[0], 0, schema};
            // This brings v into the delete as well as the key. With an INT key and v holding a,
            // NUL, b, a cell misread as "a b" would no longer equal the stored value, although the
            // key is right.
            rowDelete.loadedValues = loadedRowValues(page, page.rows[c.pick]);
            ASSERT_TRUE(changes.toggleDelete(rowDelete));
        }
        // A driver error is kept instead of ending the test, so the dump is still compared and the
        // table still dropped after a refused commit.
        std::optional<std::string> failure;
        try {
            // The same staged set gives different SQL per engine, so the profile's engine must be
            // the one that then runs the statements.
            driver.commitStagedStatements({profile, password},
                                          StagedChangeEngine::generateStagedStatements(changes, profile.engine));
        } catch (const DatabaseDriverError &error) {
            failure = messageOf(error);
        }
        // The streamed message is evaluated only when the expectation fails, that is when failure
        // holds a text, so the dereference never meets an empty optional.
        EXPECT_FALSE(failure) << *failure;
        // Compares the whole table and not just the picked row: a change that also reached the
        // twin fails here.
        EXPECT_EQ(dump(table, c.dump), c.after);
        // A DuckDB table lives in a database file in the fixture's own temporary directory, while
        // the MariaDB tables would stay behind in a shared database.
        if (profile.engine != DatabaseEngine::duckdb) {
            exec("DROP TABLE " + table);
        }
    }

    CLIProcessDatabaseDriver driver;
    DatabaseConnectionProfile profile;
    // Stays empty for DuckDB, which opens a file and has no login.
    std::optional<std::string> password;
    // Goes into the description, the page request and the staged change alike, so the three name
    // the same table.
    std::optional<std::string> schema;
};

// MariaDB: binary keys whose bytes the client would print as blanks or repair, backslashes under either
// sql_mode, exact decimals.
class MariaDBExactValues : public ExactValuesThroughClient {
protected:
    void SetUp() override
    {
        VORN_REQUIRE_SERVICE(std::getenv("MYSQL_TCP_PORT") != nullptr, "a MariaDB server");
        profile = test::mariaDBProfile();
        password = test::envOr("MYSQL_PWD");
        // In MariaDB a schema and a database are the same thing, so the profile's database name
        // serves as the schema.
        schema = profile.database;
    }

    // The sessions of this process's clients read backslashes literally, as under a server that sets the
    // mode, without changing the server for other tests.
    void readBackslashesLiterally()
    {
        // The unnamed stream is closed at the end of this statement, so the option file is
        // complete before a client can look for it. CONCAT keeps the modes the session already has
        // and adds one.
        std::ofstream(dir / "my.cnf")
            << "[mysql]\ninit-command=SET SESSION sql_mode = CONCAT(@@SESSION.sql_mode, ',NO_BACKSLASH_ESCAPES')\n";
        // Client processes started from here on inherit the variable. It stays set for the rest of
        // the test, so there is no way back to the default mode within it.
        home.emplace("MYSQL_HOME", dir.path().string());
    }

    vorn::test::TempDir dir;
    // Declared after dir and so destroyed before it: the variable's guard ends while the directory
    // it names still exists.
    std::optional<vorn::test::ScopedEnv> home;
};

// The same cases run under both modes because a backslash in a literal must be written differently
// in each. A wrong guess would turn the \n in C:\dir\new into a line feed, where the expected hex
// has 5C6E.
TEST_F(MariaDBExactValues, EachCommitChangesOnlyThePickedRowUnderEitherBackslashMode)
{
    // Expected texts are hex where printing could hide a difference: 656469746564 is "edited", and
    // x'61' in BINARY(3) is stored as 610000 beside 612020 for the blank-padded twin. The latin1
    // key E9 comes before 66 because the collation sorts é with e. Page cells are UTF-8, so the
    // six latin1 bytes 0001E90D0A20 are expected as seven, with é taking two.
    const std::vector<ExactCase> cases{
        {"a NUL beside a blank: the delete takes the NUL key",
         "k VARBINARY(8) PRIMARY KEY, v VARCHAR(20)",
         "(x'610062', 'nul'), ('a b', 'blank')",
         0,
         std::nullopt,
         "CONCAT(HEX(k), '=', v)",
         {"610062=nul", "612062=blank"},
         {"612062=blank"},
         {V::blob({0x61, 0x00, 0x62}), V::blob({0x61, 0x20, 0x62})}},
        {"an invalid byte beside its U+FFFD twin",
         "k VARBINARY(8) PRIMARY KEY, v VARCHAR(20)",
         "(x'61ff', 'ff'), (CONCAT('a', _utf8mb4 x'efbfbd'), 'fffd')",
         1,
         "edited",
         "CONCAT(HEX(k), '=', v)",
         {"61EFBFBD=fffd", "61FF=ff"},
         {"61EFBFBD=fffd", "61FF=edited"}},
        {"BINARY pads with NUL, a text twin with blanks",
         "k BINARY(3) PRIMARY KEY, v VARCHAR(20)",
         "(x'61', 'nul'), ('a  ', 'blank')",
         0,
         std::nullopt,
         "CONCAT(HEX(k), '=', v)",
         {"610000=nul", "612020=blank"},
         {"612020=blank"}},
        {"backslash keys, and a path typed with backslashes",
         "k VARCHAR(8) PRIMARY KEY, v VARCHAR(40)",
         "(_utf8mb4 x'615c', 'one'), (_utf8mb4 x'615c5c', 'two')",
         0,
         "C:\\dir\\new",
         "CONCAT(HEX(k), '=', HEX(v))",
         {"615C=6F6E65", "615C5C=74776F"},
         {"615C=433A5C6469725C6E6577", "615C5C=74776F"}},
        {"a text key holding NUL beside a blank",
         "k VARCHAR(8) PRIMARY KEY, v VARCHAR(20)",
         "(CONCAT('a', CHAR(0 USING utf8mb4), 'b'), 'nul'), ('a b', 'blank')",
         0,
         std::nullopt,
         "CONCAT(HEX(k), '=', v)",
         {"610062=nul", "612062=blank"},
         {"612062=blank"},
         {V::text(std::string("a\0b", 3)), V::text("a b")}},
        {"a latin1 text key",
         "k VARCHAR(8) CHARACTER SET latin1 PRIMARY KEY, v VARCHAR(20)",
         "('f', 'plain'), (_utf8mb4 x'c3a9', 'acute')",
         0,
         "edited",
         "CONCAT(HEX(k), '=', v)",
         {"E9=acute", "66=plain"},
         {"E9=edited", "66=plain"},
         {V::text("\u00e9"), V::text("f")}},
        {"a text value holding NUL beside its blank twin, edited",
         "k INT PRIMARY KEY, v VARCHAR(20)",
         "(1, CONCAT('a', CHAR(0 USING utf8mb4), 'b')), (2, 'a b')",
         0,
         "edited",
         "CONCAT(k, '=', HEX(v))",
         {"1=610062", "2=612062"},
         {"1=656469746564", "2=612062"},
         {},
         {V::text(std::string("a\0b", 3)), V::text("a b")}},
        {"a text value holding NUL beside its blank twin, deleted",
         "k INT PRIMARY KEY, v TEXT",
         "(1, CONCAT('a', CHAR(0 USING utf8mb4), 'b')), (2, 'a b')",
         0,
         std::nullopt,
         "CONCAT(k, '=', HEX(v))",
         {"1=610062", "2=612062"},
         {"2=612062"}},
        {"a latin1 TEXT value holding NUL and control bytes, edited",
         "k INT PRIMARY KEY, v TEXT CHARACTER SET latin1",
         "(1, _latin1 x'0001e90d0a20'), (2, _latin1 x'2001e90d0a20')",
         0,
         "edited",
         "CONCAT(k, '=', HEX(v))",
         {"1=0001E90D0A20", "2=2001E90D0A20"},
         {"1=656469746564", "2=2001E90D0A20"},
         {},
         {V::text(std::string("\0\x01\u00e9\r\n ", 7)), V::text(std::string(" \x01\u00e9\r\n ", 7))}},
        {"a decimal edited to its exact digits",
         "k DECIMAL(38,10) PRIMARY KEY, v DECIMAL(38,10)",
         "(1234567890123456789.0123456789, 1), (1234567890123456789.0123456788, 2)",
         0,
         "1234567890123456789012345678.0123456789",
         "CONCAT(k, '=', v)",
         {"1234567890123456789.0123456788=2.0000000000", "1234567890123456789.0123456789=1.0000000000"},
         {"1234567890123456789.0123456788=1234567890123456789012345678.0123456789",
          "1234567890123456789.0123456789=1.0000000000"}},
    };
    // The default mode has to come first, since the switch to literal backslashes is not undone
    // inside the test.
    for (const bool literal : {false, true}) {
        if (literal) {
            readBackslashesLiterally();
        }
        const std::string mode = exec("SELECT @@SESSION.sql_mode").rows.at(0).values.at(0).displayString();
        // Reads the mode back through the driver's own client. Without this check an ignored
        // option file would make the second pass repeat the first and still succeed.
        ASSERT_EQ(mode.find("NO_BACKSLASH_ESCAPES") != std::string::npos, literal) << mode;
        SCOPED_TRACE("sql_mode " + mode);
        for (const ExactCase &c : cases) {
            run(c);
        }
    }
}

// A page of several text columns beside a text key and a binary column: every cell as its bytes, whichever
// column holds a NUL, and a cell that merely looks like the client's hex stays text.
TEST_F(MariaDBExactValues, TextCellsReadAsTheirBytesWhereverANulSits)
{
    const std::string table = test::uniqueName("exact");
    exec("CREATE TABLE " + table +
         " (k VARCHAR(8) PRIMARY KEY, a VARCHAR(20), b TEXT CHARACTER SET latin1, c VARBINARY(8), d CHAR(4),"
         " e VARCHAR(4) CHARACTER SET utf16)");
    // Each text column holds a NUL in some row and none in another, so no column can be judged by
    // its first row. Row 3 sets the text 0x41 beside the byte 41, and row 4 sets an empty text
    // beside NULLs.
    exec("INSERT INTO " + table +
         " VALUES ('1', CONCAT(CHAR(0 USING utf8mb4), 'x'), 'plain', x'00', 'z', 'ab'),"
         " ('2', 'plain', _latin1 x'e900', NULL, CONCAT('d', CHAR(0 USING utf8mb4)), _utf16 x'00650000'),"
         " ('3', '0x41', NULL, x'41', NULL, NULL),"
         " (CONCAT('4', CHAR(0 USING utf8mb4)), NULL, _latin1 x'00', NULL, CONCAT(CHAR(0 USING utf8mb4), ',,'), '')");
    const auto described = driver.describeTable({profile, password}, schema, table);
    TablePageRequest request{.schema = schema, .table = table, .limit = 100};
    request.knownColumns = described.columns;
    const QueryResult page = driver.fetchPage({profile, password}, request);
    // Dropped before the first assertion, so a failed check leaves no table on the server.
    exec("DROP TABLE " + table);

    // Takes a view with a length, because a plain C string would end at its first NUL. The
    // expected cells with a NUL therefore give their byte count: latin1 e900 becomes é in two
    // bytes plus NUL, three in all.
    const auto t = [](std::string_view bytes) { return V::text(bytes); };
    const std::vector<std::vector<V>> expected{
        {t("1"), t(std::string("\0x", 2)), t("plain"), V::blob({0x00}), t("z"), t("ab")},
        {t("2"), t("plain"), t(std::string("\u00e9\0", 3)), V(), t(std::string("d\0", 2)), t(std::string("e\0", 2))},
        {t("3"), t("0x41"), V(), V::blob({0x41}), V(), V()},
        {t(std::string("4\0", 2)), V(), t(std::string("\0", 1)), V(), t(std::string("\0,,", 3)), t("")},
    };
    // The sizes are asserted first because the loop indexes page.rows by the expected row number.
    ASSERT_EQ(page.columns.size(), 6U);
    ASSERT_EQ(page.rows.size(), expected.size());
    for (std::size_t r = 0; r < expected.size(); ++r) {
        SCOPED_TRACE("row " + std::to_string(r));
        const QueryCells cells = page.rows[r].values;
        EXPECT_EQ(std::vector<V>(cells.begin(), cells.end()), expected[r]);
    }
}

// A description read before another client dropped a text column still gives the page.
TEST_F(MariaDBExactValues, APageReadsAfterATextColumnIsDroppedSinceTheDescription)
{
    const std::string table = test::uniqueName("exact");
    exec("CREATE TABLE " + table + " (k INT PRIMARY KEY, a VARCHAR(8), gone TEXT)");
    exec("INSERT INTO " + table + " VALUES (1, CONCAT('x', CHAR(0 USING utf8mb4)), 'y')");
    TablePageRequest request{.schema = schema, .table = table, .limit = 100};
    // The order matters: the description must be read before the ALTER below, so that the request
    // still lists the column gone.
    request.knownColumns = driver.describeTable({profile, password}, schema, table).columns;
    exec("ALTER TABLE " + table + " DROP COLUMN gone");
    const QueryResult page = driver.fetchPage({profile, password}, request);
    exec("DROP TABLE " + table);
    ASSERT_EQ(page.rows.size(), 1U);
    ASSERT_EQ(page.columns.size(), 2U);
    // The stored text is x and NUL, but the cell expected here is x and a blank. With an outdated
    // description the test asks for a readable page of the two remaining columns, not for the
    // exact bytes the earlier tests demand.
    EXPECT_EQ(page.rows[0].values[1], V::text("x "));
}

// PostgreSQL in a database whose sessions print floats with 15 digits unless told otherwise.
class PostgreSQLExactValues : public ExactValuesThroughClient {
protected:
    // Builds a database of its own, so the awkward output settings reach no other test. ALTER
    // DATABASE ... SET takes effect only in sessions started later, which is why both settings are
    // made before the profile moves to the new database.
    void SetUp() override
    {
        VORN_REQUIRE_SERVICE(std::getenv("PGPORT") != nullptr, "a PostgreSQL server");
        profile = test::postgreSQLProfile();
        password = test::envOr("PGPASSWORD");
        database = test::uniqueName("exact_db");
        exec("CREATE DATABASE " + database);
        // With 15 digits 0.1 + 0.2 prints as 0.3, the same as the literal 0.3, unless the driver's
        // session asks for more.
        exec("ALTER DATABASE " + database + " SET extra_float_digits = 0");
        exec("ALTER DATABASE " + database + " SET bytea_output = 'escape'");
        // Remembered for TearDown, which has to connect somewhere else to drop the new database.
        owner = profile.database;
        profile.database = database;
        schema = "public";
    }
    void TearDown() override
    {
        // PostgreSQL refuses to drop the database a session is connected to, so the profile goes
        // back to the first one before the DROP.
        profile.database = owner;
        exec("DROP DATABASE IF EXISTS " + database);
    }

    std::string database;
    std::string owner;
};

TEST_F(PostgreSQLExactValues, EachCommitChangesOnlyThePickedRow)
{
    // float8send gives the eight bytes of the number, which no output setting changes: 0.3 is
    // 3fd3333333333333 and 0.1 + 0.2 is one step above it, ending in 34.
    const std::string float8 = "encode(float8send(k), 'hex') || '=' || v";
    // The two real keys both print as 0.3 at the database's setting and differ only in their
    // bytes, 3e99999a and 3e99999d. The bytea keys are the bytes 61 00 62, which escape output
    // prints as a\000b, and the six characters a\000b themselves; the delete must take the first
    // and leave the second.
    const std::vector<ExactCase> cases{
        {"float8 keys 0.1 + 0.2 and 0.3",
         "k float8 PRIMARY KEY, v text",
         "(0.1::float8 + 0.2::float8, 'sum'), (0.3, 'lit')",
         1,
         "edited",
         float8,
         {"3fd3333333333333=lit", "3fd3333333333334=sum"},
         {"3fd3333333333333=lit", "3fd3333333333334=edited"}},
        {"float4 keys three tenths apart by one step",
         "k real PRIMARY KEY, v text",
         "(0.3::real, 'lit'), ('0.3000001'::real, 'next')",
         1,
         std::nullopt,
         "encode(float4send(k), 'hex') || '=' || v",
         {"3e99999a=lit", "3e99999d=next"},
         {"3e99999a=lit"}},
        {"numeric(38,10) edited to its exact digits",
         "k numeric(38,10) PRIMARY KEY, v numeric(38,10)",
         "(1, 1), (2, 2)",
         0,
         "1234567890123456789012345678.0123456789",
         "k::text || '=' || v::text",
         {"1.0000000000=1.0000000000", "2.0000000000=2.0000000000"},
         {"1.0000000000=1234567890123456789012345678.0123456789", "2.0000000000=2.0000000000"}},
        {"bytea keys read in one form whatever the database sets",
         "k bytea PRIMARY KEY, v text",
         "('\\x610062'::bytea, 'nul'), ('a\\\\000b'::bytea, 'esc')",
         0,
         std::nullopt,
         "encode(k, 'hex') || '=' || v",
         {"610062=nul", "615c30303062=esc"},
         {"615c30303062=esc"}},
    };
    for (const ExactCase &c : cases) {
        run(c);
    }
}

// DuckDB's client writes numbers as JSON numbers: every one must keep its digits.
class DuckDBExactValues : public ExactValuesThroughClient {
protected:
    void SetUp() override
    {
        VORN_REQUIRE_SERVICE(test::reachDuckDB(path), "a duckdb program or its test stand-in");
        profile.engine = DatabaseEngine::duckdb;
        // The file is inside this fixture's directory, and each test has its own fixture, so
        // tables are never shared between tests.
        profile.filePath = (dir / "exact.duckdb").string();
        schema = "main";
    }

    std::optional<vorn::test::ScopedEnv> path;
    vorn::test::TempDir dir;
};

TEST_F(DuckDBExactValues, EachCommitChangesOnlyThePickedRow)
{
    // DuckDB casts a DOUBLE to the shortest text that reads back as the same number, so 0.3 and
    // 0.30000000000000004 stay apart without hex.
    const std::string text = "CAST(k AS VARCHAR) || '=' || CAST(v AS VARCHAR)";
    // The neighbours merge if a number passes through a double: both UBIGINT keys round to
    // 18446744073709551616, and 1234567890123456789.0123456789 rounds to the other row's
    // 1234567890123456768. The lowest BIGINT is there because its magnitude, 9223372036854775808,
    // does not fit the type without the sign.
    const std::vector<ExactCase> cases{
        {"UBIGINT keys at the top of the range",
         "k UBIGINT PRIMARY KEY, v VARCHAR",
         "(18446744073709551614, 'below'), (18446744073709551615, 'max')",
         1,
         "edited",
         text,
         {"18446744073709551614=below", "18446744073709551615=max"},
         {"18446744073709551614=below", "18446744073709551615=edited"},
         {V::decimal("18446744073709551614"), V::decimal("18446744073709551615")}},
        {"HUGEINT keys at the top of the range",
         "k HUGEINT PRIMARY KEY, v VARCHAR",
         "(170141183460469231731687303715884105726, 'below'), (170141183460469231731687303715884105727, 'max')",
         0,
         std::nullopt,
         text,
         {"170141183460469231731687303715884105726=below", "170141183460469231731687303715884105727=max"},
         {"170141183460469231731687303715884105727=max"}},
        {"a DECIMAL(38,10) key beside the double it rounds to",
         "k DECIMAL(38,10) PRIMARY KEY, v VARCHAR",
         "(1234567890123456768, 'double'), (1234567890123456789.0123456789, 'exact')",
         1,
         "edited",
         text,
         {"1234567890123456768.0000000000=double", "1234567890123456789.0123456789=exact"},
         {"1234567890123456768.0000000000=double", "1234567890123456789.0123456789=edited"},
         {V::decimal("1234567890123456768.0000000000"), V::decimal("1234567890123456789.0123456789")}},
        {"a DECIMAL(38,10) value edited to its exact digits",
         "k INTEGER PRIMARY KEY, v DECIMAL(38,10)",
         "(1, 1), (2, 2)",
         0,
         "1234567890123456789012345678.0123456789",
         text,
         {"1=1.0000000000", "2=2.0000000000"},
         {"1=1234567890123456789012345678.0123456789", "2=2.0000000000"}},
        {"BIGINT keys at its ends",
         "k BIGINT PRIMARY KEY, v VARCHAR",
         "(-9223372036854775808, 'min'), (9223372036854775807, 'max')",
         0,
         "edited",
         text,
         {"-9223372036854775808=min", "9223372036854775807=max"},
         {"-9223372036854775808=edited", "9223372036854775807=max"}},
        {"DOUBLE keys 0.1 + 0.2 and 0.3",
         "k DOUBLE PRIMARY KEY, v VARCHAR",
         "(0.1::DOUBLE + 0.2::DOUBLE, 'sum'), (0.3, 'lit')",
         1,
         std::nullopt,
         text,
         {"0.3=lit", "0.30000000000000004=sum"},
         {"0.3=lit"},
         {V::real(0.3), V::real(0.1 + 0.2)}},
    };
    for (const ExactCase &c : cases) {
        run(c);
    }
}

// The grid, the editor and the exports start from these cells: they must be the engine's exact values.
TEST_F(DuckDBExactValues, NumbersReadAsTheirExactDigits)
{
    // hmin is computed by a subtraction because its magnitude,
    // 170141183460469231731687303715884105728, is one more than the largest HUGEINT and could not
    // be written as a positive HUGEINT and negated.
    const QueryResult result =
        exec("SELECT 18446744073709551615::UBIGINT AS u, 170141183460469231731687303715884105727::HUGEINT AS h, "
             "(-170141183460469231731687303715884105727)::HUGEINT - 1 AS hmin, "
             "1234567890123456789.0123456789::DECIMAL(38,10) AS d, 0.1::DOUBLE + 0.2::DOUBLE AS f, 2.5::DECIMAL(4,2) "
             "AS half, "
             "1e300::DOUBLE AS big, 42 AS i");
    ASSERT_EQ(result.rows.size(), 1U);
    // The kind of cell is checked along with the digits: 42 is an integer, whole numbers beyond 64
    // signed bits are decimals, and DOUBLE columns are reals. A DECIMAL keeps its scale even where
    // a double would do, so 2.5 in DECIMAL(4,2) is expected as 2.50.
    EXPECT_EQ(result.rows[0].values.copied(),
              (std::vector<V>{V::decimal("18446744073709551615"), V::decimal("170141183460469231731687303715884105727"),
                              V::decimal("-170141183460469231731687303715884105728"),
                              V::decimal("1234567890123456789.0123456789"), V::real(0.1 + 0.2), V::decimal("2.50"),
                              V::real(1e300), V::integer(42)}));
}

} // namespace
} // namespace vorndb
