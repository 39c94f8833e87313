// Settings a database or a role gives every session, and numbers a client prints without their scale: the
// table browser reads a page and commits a staged change through the real clients, and a dump by the
// engine's own client, in forms no setting changes, shows that exactly the picked row changed. The user's
// own statements keep the settings.
#include "CLIDriverTestSupport.h"

#include "VornDBCore/DataExport/DataExportEngine.h"
#include "VornDBCore/SQLTools/StagedChangeEngine.h"
#include "VornDBCore/SQLTools/StagedChangeSet.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace vorndb {
namespace {

using test::messageOf;
using V = DBCellValue;

struct SettingsCase {
    std::string name;
    std::vector<std::string> settings; // statements run on the case's database; {db} is its name
    std::string columns;               // key column k, value column v
    std::string rows;                  // INSERT values, every instant with its offset
    std::string_view dump;             // select list giving one text per row that no setting changes
    std::size_t pick;                  // the row picked, counted in key order
    std::optional<std::string> typed;  // the new text of v; none: the row is deleted
    std::vector<std::string> before;   // the dump, one line per row in key order
    std::vector<std::string> after;
    std::vector<std::string> keysShown{}; // when given: the page's key texts
};

// Each instant in UTC, each interval in seconds: the dumps read alike under every setting.
constexpr std::string_view instantDump = "to_char(k AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS') || '=' || v";
constexpr std::string_view intervalDump = "extract(epoch FROM k)::bigint || '=' || v";

class PostgreSQLSessionSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        VORN_REQUIRE_SERVICE(std::getenv("PGPORT") != nullptr, "a PostgreSQL server");
        profile = test::postgreSQLProfile();
        password = test::envOr("PGPASSWORD");
        owner = profile;
    }
    void TearDown() override
    {
        for (const std::string &database : databases) {
            driver.executeQuery({owner, password}, "DROP DATABASE IF EXISTS " + database);
        }
    }

    QueryResult exec(const std::string &sql) const { return driver.executeQuery({profile, password}, sql); }

    // A database of the test's own, whose new sessions get `settings` and no others; `profile` is moved onto it.
    void useDatabase(const std::vector<std::string> &settings, const std::string &creation = "")
    {
        if (databases.empty()) {
            databases.push_back(test::uniqueName("settings_db"));
            driver.executeQuery({owner, password}, "CREATE DATABASE " + databases.back() + creation);
        }
        const std::string &database = databases.back();
        profile = owner;
        profile.database = database;
        exec("ALTER DATABASE " + database + " RESET ALL");
        exec("ALTER ROLE CURRENT_USER IN DATABASE " + database + " RESET ALL");
        for (std::string setting : settings) {
            for (std::size_t at; (at = setting.find("{db}")) != std::string::npos;) {
                setting.replace(at, 4, database);
            }
            exec(setting);
        }
    }

    std::vector<std::string> dump(const std::string &table, std::string_view selectList) const
    {
        std::vector<std::string> lines;
        for (const QueryRowRef row :
             exec("SELECT " + std::string(selectList) + " FROM " + table + " ORDER BY k").rows) {
            lines.push_back(row.values.at(0).displayString());
        }
        return lines;
    }

    QueryResult page(const std::string &table, std::optional<std::string> filter = std::nullopt) const
    {
        TablePageRequest request{.schema = std::string("public"), .table = table, .filter = std::move(filter)};
        request.limit = 100;
        request.sortColumn = "k";
        request.knownColumns = driver.describeTable({profile, password}, "public", table).columns;
        return driver.fetchPage({profile, password}, request);
    }

    // Reads the page as the studio does, stages the case's change on the picked row and commits it; the
    // failure's message, or none.
    std::optional<std::string> stageAndCommit(const std::string &table, std::size_t pick,
                                              const std::optional<std::string> &typed,
                                              const std::vector<std::string> &keysShown = {})
    {
        const QueryResult shown = page(table);
        EXPECT_EQ(shown.columns.size(), 2U);
        EXPECT_GT(shown.rows.size(), pick);
        if (shown.rows.size() <= pick || shown.columns.size() != 2) {
            return "no such row";
        }
        EXPECT_TRUE(shown.columns[0].isPrimaryKey);
        if (!keysShown.empty()) {
            std::vector<std::string> keys;
            for (const QueryRowRef row : shown.rows) {
                keys.push_back(row.values[0].displayString());
            }
            EXPECT_EQ(keys, keysShown);
        }
        const QueryCells picked = shown.rows[pick].values;
        StagedChangeSet changes;
        if (typed) {
            EXPECT_TRUE(changes.stageUpdate({table, "k", picked[0], "v", picked[1],
                                             V::fromUserInput(*typed, shown.columns[1].dataType), 0, "public"}));
        } else {
            StagedRowDelete rowDelete{table, "k", picked[0], 0, "public"};
            rowDelete.loadedValues = loadedRowValues(shown, shown.rows[pick]);
            EXPECT_TRUE(changes.toggleDelete(rowDelete));
        }
        try {
            driver.commitStagedStatements({profile, password},
                                          StagedChangeEngine::generateStagedStatements(changes, profile.engine));
        } catch (const DatabaseDriverError &error) {
            return messageOf(error);
        }
        return std::nullopt;
    }

    CLIProcessDatabaseDriver driver;
    DatabaseConnectionProfile profile;
    DatabaseConnectionProfile owner;
    std::optional<std::string> password;
    std::vector<std::string> databases;
};

// Under SQL, Postgres or German date styles a time with a zone shows the zone's abbreviation, which the
// server reads as the abbreviation's meaning in its own list (IST: Israel, CST: US Central), so a key
// written back as shown named a row hours away. The rows' other cells are equal, so nothing else tells.
TEST_F(PostgreSQLSessionSettings, EachCommitChangesOnlyThePickedRowWhateverTheDatabaseOrRoleSets)
{
    const std::string instants = "k timestamptz PRIMARY KEY, v text";
    const std::vector<SettingsCase> cases{
        {"Asia/Kolkata (+05:30) in SQL style, day first, set on the database",
         {"ALTER DATABASE {db} SET DateStyle = 'SQL, DMY'", "ALTER DATABASE {db} SET TimeZone = 'Asia/Kolkata'"},
         instants,
         "('2024-01-01 06:30:00+00', 'same'), ('2024-01-01 10:00:00+00', 'same')",
         instantDump,
         0,
         "edited",
         {"2024-01-01 06:30:00=same", "2024-01-01 10:00:00=same"},
         {"2024-01-01 06:30:00=edited", "2024-01-01 10:00:00=same"},
         {"2024-01-01 12:00:00+05:30", "2024-01-01 15:30:00+05:30"}},
        {"Asia/Shanghai in German style, deleted",
         {"ALTER DATABASE {db} SET DateStyle = 'German'", "ALTER DATABASE {db} SET TimeZone = 'Asia/Shanghai'"},
         instants,
         "('2024-01-01 04:00:00+00', 'same'), ('2024-01-01 18:00:00+00', 'same')",
         instantDump,
         0,
         std::nullopt,
         {"2024-01-01 04:00:00=same", "2024-01-01 18:00:00=same"},
         {"2024-01-01 18:00:00=same"}},
        {"Europe/Dublin in summer, Postgres style, set on the role in this database",
         {"ALTER ROLE CURRENT_USER IN DATABASE {db} SET DateStyle = 'Postgres, DMY'",
          "ALTER ROLE CURRENT_USER IN DATABASE {db} SET TimeZone = 'Europe/Dublin'"},
         instants,
         "('2024-07-01 10:00:00+00', 'same'), ('2024-07-01 11:00:00+00', 'same')",
         instantDump,
         1,
         "edited",
         {"2024-07-01 10:00:00=same", "2024-07-01 11:00:00=same"},
         {"2024-07-01 10:00:00=same", "2024-07-01 11:00:00=edited"}},
        {"Asia/Kolkata in Postgres style, set on the role, deleted",
         {"ALTER ROLE CURRENT_USER IN DATABASE {db} SET DateStyle = 'Postgres'",
          "ALTER ROLE CURRENT_USER IN DATABASE {db} SET TimeZone = 'Asia/Kolkata'"},
         instants,
         "('2024-01-01 06:30:00+00', 'same'), ('2024-01-01 10:00:00+00', 'same')",
         instantDump,
         0,
         std::nullopt,
         {"2024-01-01 06:30:00=same", "2024-01-01 10:00:00=same"},
         {"2024-01-01 10:00:00=same"}},
        {"a time zone's local mean time, offsets in seconds",
         {"ALTER DATABASE {db} SET DateStyle = 'SQL, DMY'", "ALTER DATABASE {db} SET TimeZone = 'Asia/Kolkata'"},
         instants,
         "('1890-01-01 06:38:50+00', 'same'), ('1890-01-01 06:40:00+00', 'same')",
         instantDump,
         0,
         std::nullopt,
         {"1890-01-01 06:38:50=same", "1890-01-01 06:40:00=same"},
         {"1890-01-01 06:40:00=same"},
         {"1890-01-01 12:00:00+05:21:10", "1890-01-01 12:01:10+05:21:10"}},
        {"intervals under the SQL standard's style",
         {"ALTER DATABASE {db} SET IntervalStyle = 'sql_standard'"},
         "k interval PRIMARY KEY, v text",
         "('1 year 2 days -3 hours', 'a'), ('-1 day +2 hours', 'b')",
         intervalDump,
         1,
         "edited",
         {"-79200=b", "31719600=a"},
         {"-79200=b", "31719600=edited"},
         {"-1 days +02:00:00", "1 year 2 days -03:00:00"}},
    };
    for (const SettingsCase &c : cases) {
        SCOPED_TRACE(c.name);
        useDatabase(c.settings);
        const std::string table = test::uniqueName("settings");
        exec("CREATE TABLE " + table + " (" + c.columns + ")");
        exec("INSERT INTO " + table + " VALUES " + c.rows);
        ASSERT_EQ(dump(table, c.dump), c.before);
        const auto failure = stageAndCommit(table, c.pick, c.typed, c.keysShown);
        EXPECT_FALSE(failure) << *failure;
        EXPECT_EQ(dump(table, c.dump), c.after);
    }
}

// The settings are the user's in the workbench: a date typed day first is read day first, a time shows in
// the session's style and zone; and a page's filter, typed by the user, is read in the session's order.
TEST_F(PostgreSQLSessionSettings, TheUsersOwnStatementsAndFiltersKeepTheSettings)
{
    useDatabase(
        {"ALTER DATABASE {db} SET DateStyle = 'SQL, DMY'", "ALTER DATABASE {db} SET TimeZone = 'Asia/Kolkata'"});
    const QueryResult shown =
        exec("SELECT '02/01/2024'::date = '2024-01-02'::date AS day_first, "
             "'2024-01-01 06:30:00+00'::timestamptz::text AS instant, current_setting('DateStyle') AS style");
    ASSERT_EQ(shown.rows.size(), 1U);
    EXPECT_EQ(shown.rows[0].values[0], V::text("t"));
    EXPECT_EQ(shown.rows[0].values[1], V::text("01/01/2024 12:00:00 IST"));
    EXPECT_EQ(shown.rows[0].values[2], V::text("SQL, DMY"));

    const std::string table = test::uniqueName("settings");
    exec("CREATE TABLE " + table + " (k date PRIMARY KEY, v text)");
    exec("INSERT INTO " + table + " VALUES ('2024-01-02', 'second of January'), ('2024-02-01', 'first of February')");
    const QueryResult filtered = page(table, "k = '02/01/2024'");
    ASSERT_EQ(filtered.rows.size(), 1U);
    EXPECT_EQ(filtered.rows[0].values[0], V::text("2024-01-02"));
    EXPECT_EQ(filtered.rows[0].values[1], V::text("second of January"));
}

// A SQL_ASCII database keeps whatever bytes it was given; a UTF8 client was refused the whole page at the
// first byte that is not UTF-8. The page now holds the bytes, a key that is not UTF-8 is named by them
// (never by its repaired twin, which is another row here), and the grid and exports show it repaired.
TEST_F(PostgreSQLSessionSettings, ASQLASCIIDatabaseIsReadAsItsBytesAndEditedByThem)
{
    useDatabase({}, " ENCODING 'SQL_ASCII' TEMPLATE template0 LC_COLLATE 'C' LC_CTYPE 'C'");
    const std::string table = test::uniqueName("ascii");
    exec("CREATE TABLE " + table + " (k text PRIMARY KEY, v text)");
    exec("INSERT INTO " + table +
         " VALUES (convert_from('\\x61e9'::bytea, 'SQL_ASCII'), convert_from('\\x6ce974e9'::bytea, 'SQL_ASCII')),"
         " (convert_from('\\x61efbfbd'::bytea, 'SQL_ASCII'), 'twin'), ('plain', 'caf\u00e9')");
    const std::string bytes =
        "encode(convert_to(k, 'SQL_ASCII'), 'hex') || '=' || encode(convert_to(v, 'SQL_ASCII'), 'hex')";
    const std::vector<std::string> before{"61e9=6ce974e9", "61efbfbd=7477696e", "706c61696e=636166c3a9"};
    ASSERT_EQ(dump(table, bytes), before);

    const QueryResult shown = page(table);
    ASSERT_EQ(shown.rows.size(), 3U);
    EXPECT_EQ(shown.rows[0].values[0], V::text("a\xe9"));
    EXPECT_EQ(shown.rows[0].values[1], V::text("l\xe9t\xe9"));
    EXPECT_EQ(shown.rows[1].values[0], V::text("a\xef\xbf\xbd"));
    EXPECT_EQ(shown.rows[2].values[1], V::text("caf\u00e9"));
    // Exports escape each stray byte rather than repair it into the twin's text.
    EXPECT_NE(DataExportEngine::exportJSON(shown).find("\"a\\udce9\""), std::string::npos);

    EXPECT_EQ(stageAndCommit(table, 0, "edited"), std::nullopt);
    EXPECT_EQ(dump(table, bytes),
              (std::vector<std::string>{"61e9=656469746564", "61efbfbd=7477696e", "706c61696e=636166c3a9"}));
    EXPECT_EQ(stageAndCommit(table, 0, std::nullopt), std::nullopt);
    EXPECT_EQ(dump(table, bytes), (std::vector<std::string>{"61efbfbd=7477696e", "706c61696e=636166c3a9"}));
}

// DuckDB's client writes a DECIMAL with its scale; a double would drop it (1.500 shown as 1.5, 0.0 as 0).
class DuckDBDecimalScale : public ::testing::Test {
protected:
    void SetUp() override
    {
        VORN_REQUIRE_SERVICE(test::reachDuckDB(path), "a duckdb program or its test stand-in");
        profile.engine = DatabaseEngine::duckdb;
        profile.filePath = (dir / "scale.duckdb").string();
    }
    QueryResult exec(const std::string &sql) const { return driver.executeQuery({profile, std::nullopt}, sql); }

    std::optional<vorn::test::ScopedEnv> path;
    vorn::test::TempDir dir;
    CLIProcessDatabaseDriver driver;
    DatabaseConnectionProfile profile;
};

TEST_F(DuckDBDecimalScale, ReadsShowTheEngineValueWithItsScale)
{
    struct Case {
        std::string type;
        std::string value;
        std::string shown; // the engine's own text of the value
    };
    const std::vector<Case> cases{
        {"DECIMAL(4,3)", "1.5", "1.500"},  {"DECIMAL(18,10)", "0.1", "0.1000000000"},
        {"DECIMAL(3,1)", "0", "0.0"},      {"DECIMAL(8,4)", "34.625", "34.6250"},
        {"DECIMAL(5,2)", "-2.5", "-2.50"}, {"DECIMAL(38,20)", "0.00000000000000000001", "0.00000000000000000001"},
        {"DECIMAL(3,1)", "2", "2.0"},      {"DOUBLE", "2", "2.0"},
        {"DOUBLE", "0.1", "0.1"},          {"DOUBLE", "1e20", "1e+20"},
    };
    std::string columns;
    std::string values;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        columns += ", c" + std::to_string(i) + " " + cases[i].type;
        values += ", " + cases[i].value;
    }
    exec("CREATE TABLE t (k INTEGER PRIMARY KEY" + columns + ")");
    exec("INSERT INTO t VALUES (1" + values + ")");

    std::string engineText = "SELECT 1 AS k";
    for (std::size_t i = 0; i < cases.size(); ++i) {
        engineText += ", CAST(c" + std::to_string(i) + " AS VARCHAR) AS c" + std::to_string(i);
    }
    const QueryResult byEngine = exec(engineText + " FROM t");
    const QueryResult query = exec("SELECT * FROM t");
    TablePageRequest request{.schema = std::string("main"), .table = "t"};
    request.limit = 10;
    request.knownColumns = driver.describeTable({profile, std::nullopt}, "main", "t").columns;
    const QueryResult shownPage = driver.fetchPage({profile, std::nullopt}, request);
    ASSERT_EQ(byEngine.rows.size(), 1U);
    ASSERT_EQ(query.rows.size(), 1U);
    ASSERT_EQ(shownPage.rows.size(), 1U);
    const std::string csv = DataExportEngine::exportCSV(shownPage);
    const std::string json = DataExportEngine::exportJSON(shownPage);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].type + " " + cases[i].value);
        const std::size_t column = i + 1;
        EXPECT_EQ(byEngine.rows[0].values[column], V::text(cases[i].shown));
        for (const QueryResult *read : {&query, &shownPage}) {
            const DBCellValue &cell = read->rows[0].values[column];
            EXPECT_EQ(cell.displayString(), cases[i].shown);  // the grid
            EXPECT_EQ(cell.editableString(), cases[i].shown); // the editor
            EXPECT_EQ(cell.rawExportString(), cases[i].shown);
        }
        // CSV quotes every field (a leading minus behind an apostrophe); JSON writes a double as a number.
        const std::string field = (cases[i].shown.starts_with('-') ? "'" : "") + cases[i].shown;
        EXPECT_NE(csv.find(",\"" + field + "\""), std::string::npos) << csv;
        const std::string key = "\"c" + std::to_string(i) + "\": ";
        EXPECT_TRUE(json.find(key + cases[i].shown + ",") != std::string::npos ||
                    json.find(key + "\"" + cases[i].shown + "\",") != std::string::npos)
            << json;
    }
}

// A key read with its scale names its row exactly, and an edit of a decimal cell compares what was read.
TEST_F(DuckDBDecimalScale, ACommitOnDecimalKeysChangesOnlyThePickedRow)
{
    exec("CREATE TABLE d (k DECIMAL(6,3) PRIMARY KEY, v DECIMAL(8,4))");
    exec("INSERT INTO d VALUES (1.5, 34.625), (1.25, 0)");
    TablePageRequest request{.schema = std::string("main"), .table = "d"};
    request.limit = 10;
    request.sortColumn = "k";
    request.knownColumns = driver.describeTable({profile, std::nullopt}, "main", "d").columns;
    const QueryResult shown = driver.fetchPage({profile, std::nullopt}, request);
    ASSERT_EQ(shown.rows.size(), 2U);
    EXPECT_EQ(shown.rows[1].values[0].displayString(), "1.500");
    EXPECT_EQ(shown.rows[1].values[1].displayString(), "34.6250");

    const QueryCells picked = shown.rows[1].values;
    StagedChangeSet changes;
    ASSERT_TRUE(changes.stageUpdate(
        {"d", "k", picked[0], "v", picked[1], V::fromUserInput("7.1", shown.columns[1].dataType), 0, "main"}));
    StagedRowDelete rowDelete{"d", "k", shown.rows[0].values[0], 0, "main"};
    rowDelete.loadedValues = loadedRowValues(shown, shown.rows[0]);
    ASSERT_TRUE(changes.toggleDelete(rowDelete));
    driver.commitStagedStatements({profile, std::nullopt},
                                  StagedChangeEngine::generateStagedStatements(changes, profile.engine));
    const QueryResult after = exec("SELECT CAST(k AS VARCHAR) || '=' || CAST(v AS VARCHAR) AS row FROM d ORDER BY k");
    ASSERT_EQ(after.rows.size(), 1U);
    EXPECT_EQ(after.rows[0].values[0], V::text("1.500=7.1000"));
}

} // namespace
} // namespace vorndb
