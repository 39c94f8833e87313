// A staged commit writes a row only while it still holds what the page showed, on every SQL engine: the
// rows are read and staged as the studio does, and another session changes them in between.
#include "VornDBCore/ClientPrograms/CLIProcessDatabaseDriver.h"
#include "VornDBCore/Models/SchemaObject.h"
#include "VornDBCore/Models/UUID.h"
#include "VornDBCore/SQLTools/StagedChangeEngine.h"
#include "VornDBCore/SQLTools/StagedChangeSet.h"
#include "VornDBCore/SSHTunnel/SSHTunnelManager.h"
#include "VornDBCore/Session/DatabaseSession.h"
#include "VornDBCore/SessionFactory/DatabaseSessionFactory.h"

#include "../ClientPrograms/CLIDriverTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vorndb::test {
namespace {

// One value of the suite's parameter: every test below runs once for each. The label becomes the
// end of the test's name, so it has to be unique and made of letters and digits.
struct Engine {
    const char *label;
    DatabaseEngine engine;
    const char *portVariable; // none for a file
    const char *passwordVariable;
};

// Two sessions on one database play two clients. `user` reads the page and commits the staged
// changes; `other` creates the table, changes rows behind the page's back and reads the outcome,
// so a result never rests on what the committing session believes.
class StagedRowCheck : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        const Engine engine = GetParam();
        // The null check comes first, so std::getenv is not called with a null name. The two file
        // engines have no port variable and pass without a look at the environment.
        VORN_REQUIRE_SERVICE(engine.portVariable == nullptr || std::getenv(engine.portVariable) != nullptr,
                             std::string(engine.label) + " server");
        // `path` is a member, so whatever environment setting it holds lasts for the whole test
        // and not just for SetUp.
        VORN_REQUIRE_SERVICE(engine.engine != DatabaseEngine::duckdb || reachDuckDB(path),
                             "a duckdb program or its test stand-in");
        user = factory.open(profile(), password(), {});
        other = factory.open(profile(), password(), {});
        // The name is given last. When a service is missing or a session does not open, `table`
        // stays empty and TearDown knows there is nothing to drop.
        table = uniqueName("seen");
    }

    // GoogleTest calls this after a skipped or failed SetUp too, so neither the session nor the
    // table name can be taken for granted.
    void TearDown() override
    {
        if (other && !table.empty()) {
            try {
                // Dropping is best effort: a test may have stopped before it made the table, or
                // dropped it itself, and that must not turn its result into a failure.
                other->executeScript("DROP TABLE " + table + ";");
            } catch (const std::exception &) {
            }
        }
    }

    DatabaseConnectionProfile profile() const { return engineProfile(GetParam().engine, dir.path(), "seen"); }
    std::optional<std::string> password() const { return passwordIn(GetParam().passwordVariable); }

    // The page the user sees, read as the table browser reads it.
    QueryResult page() const
    {
        const TableSchema described = user->describeTable(std::nullopt, table);
        return user->fetchTablePage({.table = table, .limit = 100, .knownColumns = described.columns});
    }

    // Goes into the staged changes and into the expected messages alike, so both name the table
    // the same way. MySQL has no schema apart from the database, and SQLite gets none.
    std::optional<std::string> schema() const
    {
        switch (GetParam().engine) {
        case DatabaseEngine::postgresql: return "public";
        case DatabaseEngine::mysql: return profile().database;
        case DatabaseEngine::duckdb: return "main";
        default: return std::nullopt;
        }
    }

    // The staged edit of one cell of a page row, built as the view model builds it.
    StagedCellUpdate edit(const QueryResult &shown, std::size_t row, const std::string &column,
                          const DBCellValue &value) const
    {
        // The column has to be one of the page's: the iterator is used for the cell's index and,
        // further down, for its data type.
        const auto at = std::find_if(shown.columns.begin(), shown.columns.end(),
                                     [&](const QueryColumn &c) { return c.name == column; });
        const auto index = static_cast<std::size_t>(at - shown.columns.begin());
        // The fields are filled by position. Cell 0 is taken as the key, so each table in these
        // tests declares `id` as its first column. The old value comes from the page, not from the
        // table as it is now.
        StagedCellUpdate update{
            table, "id",    shown.rows.at(row).values.at(0), column, shown.rows.at(row).values.at(index), value,
            0,     schema()};
        update.columnDataType = at->dataType;
        // The whole row as loaded goes along, not only the edited cell. The tests expect a refusal
        // even when the other client touched a different cell of the row.
        update.loadedValues = loadedRowValues(shown, shown.rows.at(row));
        return update;
    }
    // Works like edit(), with the row's key and loaded values and no cell of its own. The loaded
    // values matter just as much here, since a delete by key alone would take whichever row holds
    // the key now.
    StagedRowDelete removal(const QueryResult &shown, std::size_t row) const
    {
        StagedRowDelete rowDelete{table, "id", shown.rows.at(row).values.at(0), 0, schema()};
        rowDelete.loadedValues = loadedRowValues(shown, shown.rows.at(row));
        return rowDelete;
    }

    // Builds the statements for the engine under test and runs them in one commit on the user's
    // session. Errors are passed on, so the tests call it inside driverErrorOf to get at the
    // refusal.
    void commit(const StagedChangeSet &changes) const
    {
        user->commit(StagedChangeEngine::generateStagedStatements(changes, GetParam().engine));
    }

    // The page row whose key shows `id`.
    std::size_t rowOf(const QueryResult &shown, const std::string &id) const
    {
        // Compares the displayed text, so an integer key 2 is found by "2" and the steps of a test
        // can name their keys as plain strings.
        for (std::size_t row = 0; row < shown.rows.size(); ++row) {
            if (shown.rows[row].values.at(0).displayString() == id) {
                return row;
            }
        }
        // ASSERT macros need a function that returns void, so the failure is only recorded here
        // and the caller goes on with row 0.
        ADD_FAILURE() << "no row " << id;
        return 0;
    }

    // The exact refusal for a row that is no longer as shown. The key in it is the one the page
    // showed, not the one the row may have by now, because that is what the user can recognise.
    std::string changedSinceRead(const QueryResult &shown, std::size_t row) const
    {
        return "The row changed or was removed since it was read: " + qualifiedName(schema(), table) +
               " where id = " + StagedChangeEngine::sqlLiteral(shown.rows[row].values[0], GetParam().engine) +
               ". Nothing was committed; refresh to see it as it is now.";
    }

    // Every row as "id|value|value…" in key order, read by the other session.
    std::vector<std::string> dump(const std::string &columns) const
    {
        // The separator goes before every cell but the first, so key 1 with the note first gives
        // "1|first". Sorting by key lets the tests compare whole lists without relying on the
        // order the engine stores rows in.
        std::vector<std::string> rows;
        for (const QueryRowRef row :
             other->executeScript("SELECT " + columns + " FROM " + table + " ORDER BY id;").rows) {
            std::string line;
            for (std::size_t index = 0; index < row.values.size(); ++index) {
                line += (index == 0 ? "" : "|") + row.values[index].displayString();
            }
            rows.push_back(line);
        }
        return rows;
    }

    // Members are destroyed from the last to the first: the sessions are released before the
    // factory, then the folder a file engine's database lives in goes, and the environment setting
    // is undone at the very end. Moving these lines changes that order.
    std::optional<vorn::test::ScopedEnv> path;
    vorn::test::TempDir dir;
    DatabaseSessionFactory factory{std::make_shared<CLIProcessDatabaseDriver>(), std::make_shared<SSHTunnelManager>()};
    std::shared_ptr<DatabaseSession> user;
    std::shared_ptr<DatabaseSession> other;
    std::string table;
};

// The page shows (1, first) and (2, second); another client swaps their keys; the user's delete or edit of
// "first" would land on "second".
TEST_P(StagedRowCheck, ARowAnotherClientChangedSinceItWasReadIsNotWritten)
{
    other->executeScript("CREATE TABLE " + table + " (id INTEGER PRIMARY KEY, note VARCHAR(20));" + "INSERT INTO " +
                         table + " VALUES (1, 'first'), (2, 'second');");
    // Read before the swap and kept: from here on `shown` is the stale page that the staged
    // changes are built from.
    const QueryResult shown = page();
    ASSERT_EQ(shown.rows.size(), 2U);
    // A primary key cannot hold the same value twice, so 0 serves as a parking place: first goes
    // from 1 to 0, second from 2 to 1, then first from 0 to 2.
    other->executeScript("UPDATE " + table + " SET id = 0 WHERE id = 1; UPDATE " + table +
                         " SET id = 1 WHERE id = 2; UPDATE " + table + " SET id = 2 WHERE id = 0;");
    const std::vector<std::string> swapped{"1|second", "2|first"};
    // Makes sure the swap took place. Without it, a refusal further down could have some other
    // cause.
    ASSERT_EQ(dump("id, note"), swapped);

    struct Case {
        const char *label;
        StagedChangeSet changes;
        // Index into the page, not a key: 1 stands for the row shown with key 2. It tells which
        // row the message has to name when several staged rows are stale.
        std::size_t refusedRow = 0;
    };
    // The other row's whole content moved too: its own edit is refused first.
    std::vector<Case> cases{{"delete", {}}, {"edit", {}}, {"edit after the other row's", {}, 1}};
    ASSERT_TRUE(cases[0].changes.toggleDelete(removal(shown, 0)));
    ASSERT_TRUE(cases[1].changes.stageUpdate(edit(shown, 0, "note", DBCellValue::text("FIRST"))));
    // This edit is staged before the one on the first row, and the message is expected to name its
    // key, 2. Staging the two the other way round would change what the case checks.
    ASSERT_TRUE(cases[2].changes.stageUpdate(edit(shown, 1, "id", DBCellValue::integer(7))));
    ASSERT_TRUE(cases[2].changes.stageUpdate(edit(shown, 0, "note", DBCellValue::text("FIRST"))));
    for (const Case &entry : cases) {
        SCOPED_TRACE(entry.label);
        const auto error = driverErrorOf([&] { commit(entry.changes); });
        ASSERT_TRUE(error);
        EXPECT_EQ(messageOf(*error), changedSinceRead(shown, entry.refusedRow));
        // A refusal must leave both rows as the other client wrote them, including any step that
        // came before the refused one. It also means the next case starts from the same table.
        EXPECT_EQ(dump("id, note"), swapped);
    }
    // Read again, the same edit goes through.
    StagedChangeSet again;
    // In the fresh page index 1 is the row with key 2, which now holds first. Deleting it leaves
    // only "1|second".
    ASSERT_TRUE(again.toggleDelete(removal(page(), 1)));
    commit(again);
    EXPECT_EQ(dump("id, note"), (std::vector<std::string>{"1|second"}));
}

// The ordinary commit still works over values an engine cannot compare as written: single-precision
// floats shown rounded, json, xml and points without equality, NULLs, padded chars and large texts.
TEST_P(StagedRowCheck, RowsOfEveryKindOfValueStillCommit)
{
    // 102400 characters go into `big` and 20480 into `t`, so each row has texts of two clearly
    // different sizes next to its short cells.
    const std::string large(100 * 1024, 'L');
    const std::string medium(20 * 1024, 'm');
    std::string columns;
    std::string rows;
    // Each branch declares id, f, n, t and big, which the shared steps below edit and dump; the
    // other columns are there to be part of the loaded row. Row 1 will be edited and row 2
    // deleted, so both need values that are hard to compare.
    switch (GetParam().engine) {
    case DatabaseEngine::postgresql:
        // A real cannot hold 1.2345678 exactly, and 0.30000000000000004 needs all 17 digits to
        // read back as the same double. json keeps its text as typed, with both blanks in '[1,
        // 2]', and char(5) pads 'ab' with three blanks.
        columns = "id int PRIMARY KEY, f real, d double precision, j json, x xml, p point, c char(5), n text, "
                  "t text, big text";
        rows = "(1, 1.2345678, 0.30000000000000004, '{\"a\": [1, 2.5]}', '<a>b</a>', '(1,2)', 'ab', NULL, '" + medium +
               "', '" + large + "'), (2, 3.4e38, 1e100, '[1,  2]', '<c/>', '(3.5,4)', 'cd', NULL, '" + medium + "', '" +
               large + "')";
        break;
    case DatabaseEngine::mysql:
        // 16777217 is 2^24 + 1, the first whole number a single-precision FLOAT cannot hold, and
        // FLOAT(7,4) rounds to four decimals. REPEAT(x'00ff', 51200) makes 102400 bytes that
        // include zeros and are not valid UTF-8, so the cell cannot pass as text.
        columns = "id INT PRIMARY KEY, f FLOAT, g FLOAT(7,4), d DOUBLE, j JSON, n TEXT, t TEXT, big LONGTEXT, "
                  "lb LONGBLOB";
        rows = "(1, 1.2345678, 1.1, 0.30000000000000004, '{\"a\": [1, 2.5]}', NULL, '" + medium + "', '" + large +
               "', REPEAT(x'00ff', 51200)), (2, 16777217, -0.0001, 1e100, '[1,  2]', NULL, '" + medium + "', '" +
               large + "', REPEAT('B', 102400))";
        break;
    case DatabaseEngine::duckdb:
        // The list holds an element with a comma and blank inside, a real NULL and the text
        // 'NULL', which look alike once printed carelessly; the struct has a quote in its text.
        // Row 2 covers the empty list, the NULL struct and the empty map.
        columns = "id INTEGER PRIMARY KEY, f FLOAT, d DOUBLE, n VARCHAR, t VARCHAR, big VARCHAR, l VARCHAR[], "
                  "s STRUCT(a INTEGER, b VARCHAR), m MAP(VARCHAR, DOUBLE[])";
        rows = "(1, 1.2345678, 0.30000000000000004, NULL, '" + medium + "', '" + large +
               "', ['a, b', NULL, 'NULL'], {'a': 1, 'b': 'x''y'}, MAP {'k': [0.1, NULL]}), (2, 3.4e38, 1e100, NULL, '" +
               medium + "', '" + large + "', [], NULL, MAP {})";
        break;
    default:
        // SQLite is the one engine of the suite that comes here. Its REAL is a double, so
        // 0.30000000000000004 is stored in full and has to survive being shown and compared.
        columns = "id INTEGER PRIMARY KEY, f REAL, n TEXT, t TEXT, big TEXT";
        rows = "(1, 1.2345678, NULL, '" + medium + "', '" + large + "'), (2, 0.30000000000000004, NULL, '" + medium +
               "', '" + large + "')";
    }
    other->executeScript("CREATE TABLE " + table + " (" + columns + "); INSERT INTO " + table + " VALUES " + rows +
                         ";");
    const QueryResult shown = page();
    ASSERT_EQ(shown.rows.size(), 2U);

    StagedChangeSet changes;
    // These edits all carry row 1 as it was first loaded, although each one changes it. By the
    // time `n` is set, `f` may already be 2.5 instead of the loaded value; changes of the same
    // commit must not count as another client's.
    ASSERT_TRUE(changes.stageUpdate(edit(shown, 0, "f", DBCellValue::real(2.5))));
    ASSERT_TRUE(changes.stageUpdate(edit(shown, 0, "n", DBCellValue::text("set"))));
    ASSERT_TRUE(changes.stageUpdate(edit(shown, 0, "t", DBCellValue::text("short"))));
    ASSERT_TRUE(changes.stageUpdate(edit(shown, 0, "big", DBCellValue::text("small"))));
    // Only these two engines have the `j` column in their table above; edit() needs a column that
    // the page has.
    if (GetParam().engine == DatabaseEngine::postgresql || GetParam().engine == DatabaseEngine::mysql) {
        ASSERT_TRUE(changes.stageUpdate(edit(shown, 0, "j", DBCellValue::text("{}"))));
    }
    // Row 2 is not edited, so its delete has to match every loaded value of the row, the rounded
    // floats and large cells included.
    ASSERT_TRUE(changes.toggleDelete(removal(shown, 1)));
    const auto error = driverErrorOf([&] { commit(changes); });
    ASSERT_FALSE(error) << messageOf(*error);
    // Only columns common to the engines are read. 2.5 is exact in single precision too, so it
    // prints the same everywhere, and the missing second line shows that the delete went through.
    EXPECT_EQ(dump("id, f, n, t, big"), (std::vector<std::string>{"1|2.5|set|short|small"}));
}

// Each staged step meets its row as that row is when the step runs: a key another staged step gives away
// or takes never makes a statement reach the other row.
TEST_P(StagedRowCheck, EachStagedStepReachesTheRowThatWasPicked)
{
    // The enumerators live inside Step, so Step::edit does not get mixed up with the fixture's
    // edit(), which the loop below calls.
    struct Step {
        enum Kind { edit, remove, insert } kind;
        const char *id; // the row as read, or the key of a new row
        // A removal needs neither column nor value, so both default to empty text rather than null
        // and can be turned into a std::string.
        const char *column = "";
        const char *value = "";
    };
    struct Case {
        const char *label;
        std::vector<Step> steps;
        std::vector<std::string> after; // "id|note" in key order
    };
    // Both rows have the same note, so only the key tells them apart. In the first case 2 becomes
    // 3 and 1 becomes 2; removing the row shown as 2 must then hit key 3 and leave "2|same". The
    // second case removes the row shown as 1, now at key 2, and leaves "3|same". In the third, 1
    // to 2 is staged while 2 is still taken, so it can only succeed when 2 moves to 3 first.
    const std::vector<Case> cases{
        {"the row shown as 2 after the other took 2 is deleted",
         {{Step::edit, "2", "id", "3"}, {Step::edit, "1", "id", "2"}, {Step::remove, "2"}},
         {"2|same"}},
        {"the row that took 2 is deleted",
         {{Step::edit, "2", "id", "3"}, {Step::edit, "1", "id", "2"}, {Step::remove, "1"}},
         {"3|same"}},
        {"a key taken is given away first",
         {{Step::edit, "1", "id", "2"}, {Step::edit, "2", "id", "3"}},
         {"2|same", "3|same"}},
        {"an edited row deleted", {{Step::edit, "1", "note", "edited"}, {Step::remove, "1"}}, {"2|same"}},
        {"a deleted key given to another row", {{Step::remove, "2"}, {Step::edit, "1", "id", "2"}}, {"2|same"}},
        {"a deleted key given to a new row",
         {{Step::remove, "1"}, {Step::insert, "1", "note", "new"}},
         {"1|new", "2|same"}},
    };
    for (const Case &entry : cases) {
        SCOPED_TRACE(entry.label);
        // Each case gets a new table under the same name. IF EXISTS is for the first round, when
        // there is none yet.
        other->executeScript("DROP TABLE IF EXISTS " + table + "; CREATE TABLE " + table +
                             " (id INTEGER PRIMARY KEY, note VARCHAR(20)); INSERT INTO " + table +
                             " VALUES (1, 'same'), (2, 'same');");
        const QueryResult shown = page();
        ASSERT_EQ(shown.rows.size(), 2U);
        StagedChangeSet changes;
        for (const Step &step : entry.steps) {
            if (step.kind == Step::edit) {
                // The steps hold text only, so the key is turned into an integer to fit its
                // column, and the note stays text.
                const DBCellValue value = std::string(step.column) == "id"
                                              ? DBCellValue::integer(std::stoll(step.value))
                                              : DBCellValue::text(step.value);
                // Steps name a row by the key the page showed, even when an earlier step has given
                // it another one. The lookup goes to `shown`, which does not change while the
                // steps are staged.
                ASSERT_TRUE(changes.stageUpdate(edit(shown, rowOf(shown, step.id), step.column, value)));
            } else if (step.kind == Step::remove) {
                ASSERT_TRUE(changes.toggleDelete(removal(shown, rowOf(shown, step.id))));
            } else {
                changes.stageInsert(StagedRowInsert{
                    UUID::random(),
                    table,
                    {"id", "note"},
                    {{"id", DBCellValue::integer(std::stoll(step.id))}, {"note", DBCellValue::text(step.value)}},
                    schema()});
            }
        }
        // The whole list is committed at once. Committing step by step would test something else,
        // since later steps would then meet rows changed by an earlier commit.
        const auto error = driverErrorOf([&] { commit(changes); });
        // The message is only read when the expectation fails, so the empty optional is not
        // dereferenced on success. A failure here does not stop the remaining cases.
        EXPECT_FALSE(error) << messageOf(*error);
        EXPECT_EQ(dump("id, note"), entry.after);
    }
}

// Another client changes a value into one the column's collation calls equal (case, accents, trailing
// blanks), a byte of a large cell, a part of a nested cell, or writes the row again as it was (a new row
// version): an edit of the row, of that cell, or its delete is refused, and the other client's row stays.
TEST_P(StagedRowCheck, AChangeOnlyTheBytesShowIsNotOverwritten)
{
    const std::string large(100 * 1024, 'L');
    // Adds the quotes and escapes nothing, so it fits only texts without a single quote in them.
    const auto quoted = [](const std::string &text) { return "'" + text + "'"; };
    // The other client's action is either `changed`, put into a plain UPDATE of the cell, or
    // `change`, a list of statements that takes its place when it is not empty. `edited` must be
    // valid for the column's type: the default x suits texts and blobs but not an int or a JSON
    // cell.
    struct Case {
        std::string type;
        std::string seen;         // the value read, as SQL
        std::string changed;      // what another client writes into the cell, as SQL
        std::string change{};     // instead, another client's statements, "$t" standing for the table
        std::string edited = "x"; // a value the cell takes, as typed
    };
    const auto texts = [&](std::string type, const std::string &seen, const std::string &changed) {
        return Case{std::move(type), quoted(seen), quoted(changed)};
    };
    std::vector<Case> cases;
    switch (GetParam().engine) {
    case DatabaseEngine::postgresql: {
        // A server without ICU support refuses the collation; the two cases that need it are then
        // left out and the others still run. Level 1 compares base letters only, and deterministic
        // = false is what makes abc and ABC equal to the = operator.
        const bool icu = !driverErrorOf([&] {
            other->executeScript("CREATE COLLATION IF NOT EXISTS vorn_blind (provider = icu, "
                                 "locale = 'und-u-ks-level1', deterministic = false);");
        });
        if (icu) {
            cases.push_back(texts("text COLLATE vorn_blind", "abc", "ABC"));
            cases.push_back(texts("text COLLATE vorn_blind", "résumé", "resume"));
        }
        // Dropping the first character and adding M keeps the length at 102400, so only the last
        // byte differs and comparing lengths or beginnings would miss it.
        cases.push_back(texts("text", large, large.substr(1) + "M"));
        // The same bytes again: only the row's version tells.
        cases.push_back(texts("text", "abc", "abc"));
        // Deleting the row and inserting it again with the same content leaves nothing to see in
        // the values, but PostgreSQL stores it as a new row version.
        cases.push_back({"text", "'abc'", "", "DELETE FROM $t WHERE id = 1; INSERT INTO $t VALUES (1, 'abc', 'n');"});
        // PostgreSQL writes a new row version even for an update that sets a column to itself. The
        // column is an int, so the edit of the cell uses 2 instead of the default text.
        cases.push_back({"int", "1", "", "UPDATE $t SET note = note WHERE id = 1;", "2"});
        break;
    }
    case DatabaseEngine::mysql:
        // Each of these changes what is stored. The general_ci collation ignores case, accents and
        // trailing blanks, and latin1's default collation ignores case and accents. The blobs and
        // the JSON text keep their length and differ only at the end: the last byte goes from ff
        // to fe, the last letter from j to J.
        cases = {texts("VARCHAR(20) CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci", "abc", "ABC"),
                 texts("VARCHAR(20) CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci", "abc", "abc   "),
                 texts("VARCHAR(20) CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci", "résumé", "resume"),
                 texts("VARCHAR(20) CHARACTER SET latin1", "Résumé", "resume"),
                 texts("LONGTEXT", large, large.substr(1) + "M"),
                 {"LONGBLOB", "REPEAT('L', 102400)", "CONCAT(REPEAT('L', 102399), 'M')"},
                 {"MEDIUMBLOB", "REPEAT(x'00ff', 51200)", "CONCAT(REPEAT(x'00ff', 51199), x'00fe')"},
                 {"JSON", "CONCAT('[\"', REPEAT('j', 102400), '\"]')", "CONCAT('[\"', REPEAT('j', 102399), 'J\"]')", "",
                  "[1]"}};
        break;
    case DatabaseEngine::duckdb:
        // Two collations hide case or accents; the nested cells differ in one element, down to
        // NULL against 0.0. The edited values are written in DuckDB's own text form for nested
        // types, where a list of texts is [e] and a map is {k=3}.
        cases = {texts("VARCHAR COLLATE NOCASE", "abc", "ABC"),
                 texts("VARCHAR COLLATE NOACCENT", "résumé", "resume"),
                 texts("VARCHAR", large, large.substr(1) + "M"),
                 {"INTEGER[]", "[1, 2]", "[1, 3]", "", "[5]"},
                 {"VARCHAR[]", "['abc', 'd']", "['ABC', 'd']", "", "[e]"},
                 {"STRUCT(a INTEGER, b VARCHAR)", "{'a': 1, 'b': 'x'}", "{'a': 1, 'b': 'X'}", "", "{'a': 2, 'b': y}"},
                 {"MAP(VARCHAR, INTEGER)", "MAP {'k': 1}", "MAP {'k': 2}", "", "{k=3}"},
                 {"DOUBLE[]", "[0.1, NULL]", "[0.1, 0.0]", "", "[1.5]"}};
        break;
    default:
        // NOCASE treats abc and ABC as equal and RTRIM ignores trailing blanks, so a plain
        // comparison in the column's own collation would not notice either change.
        cases = {texts("TEXT COLLATE NOCASE", "abc", "ABC"), texts("TEXT COLLATE RTRIM", "abc", "abc   "),
                 texts("TEXT", large, large.substr(1) + "M")};
    }
    const auto forTable = [&](std::string statements) {
        // The search goes on at the place of the last replacement, so each "$t" is found however
        // many there are. The table's name must not contain that marker itself.
        for (std::size_t at = statements.find("$t"); at != std::string::npos; at = statements.find("$t", at)) {
            statements.replace(at, 2, table);
        }
        return statements;
    };
    // Nested cells in the engine's own text, which every client prints alike.
    const std::string cells =
        GetParam().engine == DatabaseEngine::duckdb ? "id, CAST(c AS VARCHAR) AS c, note" : "id, c, note";
    for (const Case &entry : cases) {
        // The large values are cut to 16 characters to keep a failure message readable.
        SCOPED_TRACE(entry.type + " " + entry.seen.substr(0, 16) + " -> " +
                     (entry.change.empty() ? entry.changed.substr(0, 16) : entry.change));
        other->executeScript("DROP TABLE IF EXISTS " + table + "; CREATE TABLE " + table +
                             " (id INTEGER PRIMARY KEY, c " + entry.type + ", note VARCHAR(20)); INSERT INTO " + table +
                             " VALUES (1, " + entry.seen + ", 'n');");
        const QueryResult shown = page();
        ASSERT_EQ(shown.rows.size(), 1U);
        const std::vector<std::string> before = dump(cells);
        other->executeScript(entry.change.empty() ? "UPDATE " + table + " SET c = " + entry.changed + " WHERE id = 1;"
                                                  : forTable(entry.change));
        const std::vector<std::string> changed = dump(cells);
        ASSERT_EQ(changed.size(), 1U);
        // Where the new value is written differently, the dump has to differ too; otherwise the
        // case would not show a change at all. The rewrites that leave the same content are left
        // out, as they are meant to look alike.
        if (entry.changed != entry.seen && entry.change.empty()) {
            ASSERT_NE(changed, before);
        }

        // Three separate change sets from the same stale page, so each kind of change has to be
        // refused on its own account and not because of another one.
        std::vector<std::pair<const char *, StagedChangeSet>> staged(3);
        staged[0].first = "another cell of the row edited";
        // Touches `note`, while the other client touched `c` or the row as a whole: the check has
        // to cover cells the user did not edit.
        ASSERT_TRUE(staged[0].second.stageUpdate(edit(shown, 0, "note", DBCellValue::text("x"))));
        staged[1].first = "the cell edited";
        ASSERT_TRUE(staged[1].second.stageUpdate(edit(shown, 0, "c", DBCellValue::text(entry.edited))));
        staged[2].first = "the row deleted";
        ASSERT_TRUE(staged[2].second.toggleDelete(removal(shown, 0)));
        for (const auto &[label, changes] : staged) {
            SCOPED_TRACE(label);
            // A plain reference for the lambda to capture, since C++17 and some later compilers do
            // not accept a structured binding there.
            const StagedChangeSet &set = changes;
            const auto error = driverErrorOf([&] { commit(set); });
            ASSERT_TRUE(error) << "committed";
            EXPECT_EQ(messageOf(*error), changedSinceRead(shown, 0));
            // Compared with the dump taken after the other client's change, not with the original
            // row. As nothing was written, the next change set meets the same state.
            EXPECT_EQ(dump(cells), changed);
        }
    }
}

// A key another client changed into a twin the key's collation calls equal is a changed row.
TEST_P(StagedRowCheck, AKeyChangedIntoItsCollationTwinIsAChangedRow)
{
    // The start value is for SQLite; the branches replace it for the other engines. Each type has
    // a collation in which 'abc' equals 'ABC'.
    std::string keyType = "TEXT COLLATE NOCASE";
    if (GetParam().engine == DatabaseEngine::mysql) {
        keyType = "VARCHAR(20) CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci";
    } else if (GetParam().engine == DatabaseEngine::duckdb) {
        keyType = "VARCHAR COLLATE NOCASE";
    } else if (GetParam().engine == DatabaseEngine::postgresql) {
        // Here the collation is the whole point of the test, so without ICU the engine is skipped
        // instead of losing single cases.
        if (driverErrorOf([&] {
                other->executeScript("CREATE COLLATION IF NOT EXISTS vorn_blind (provider = icu, "
                                     "locale = 'und-u-ks-level1', deterministic = false);");
            })) {
            GTEST_SKIP() << "no ICU collations";
        }
        keyType = "text COLLATE vorn_blind";
    }
    other->executeScript("CREATE TABLE " + table + " (id " + keyType + " PRIMARY KEY, note VARCHAR(20)); INSERT INTO " +
                         table + " VALUES ('abc', 'n');");
    const QueryResult shown = page();
    ASSERT_EQ(shown.rows.size(), 1U);
    // Under this collation WHERE id = 'abc' still finds the row after its key became 'ABC'. A
    // statement that relied on the key comparison alone would therefore write it.
    other->executeScript("UPDATE " + table + " SET id = 'ABC' WHERE id = 'abc';");
    StagedChangeSet editing;
    ASSERT_TRUE(editing.stageUpdate(edit(shown, 0, "note", DBCellValue::text("x"))));
    StagedChangeSet deleting;
    ASSERT_TRUE(deleting.toggleDelete(removal(shown, 0)));
    for (const StagedChangeSet *changes : {&editing, &deleting}) {
        const auto error = driverErrorOf([&] { commit(*changes); });
        ASSERT_TRUE(error) << "committed";
        EXPECT_EQ(messageOf(*error), changedSinceRead(shown, 0));
        EXPECT_EQ(dump("id, note"), (std::vector<std::string>{"ABC|n"}));
    }
}

// A row a trigger or a row-level policy keeps as it is was not changed by anyone: the refusal says the
// server kept it. The policies bind the table's owner too (FORCE), who is the role the tests have.
TEST_P(StagedRowCheck, ARowTheServerKeptIsReportedAsKept)
{
    std::vector<std::pair<const char *, std::string>> keepers; // what keeps the row, set up after the table
    switch (GetParam().engine) {
    case DatabaseEngine::sqlite:
        // RAISE(IGNORE) in a BEFORE trigger drops the change to that row without an error, so the
        // statement succeeds and has changed nothing.
        keepers.emplace_back("trigger", "CREATE TRIGGER " + table + "_u BEFORE UPDATE ON " + table +
                                            " BEGIN SELECT RAISE(IGNORE); END; CREATE TRIGGER " + table +
                                            "_d BEFORE DELETE ON " + table + " BEGIN SELECT RAISE(IGNORE); END;");
        break;
    case DatabaseEngine::postgresql: {
        // PostgreSQL does not apply policies to superusers, even with FORCE, so the two policy
        // cases need a test role without that right.
        const std::string secured =
            "ALTER TABLE " + table + " ENABLE ROW LEVEL SECURITY; ALTER TABLE " + table + " FORCE ROW LEVEL SECURITY;";
        // A BEFORE row trigger that returns NULL makes PostgreSQL skip the row silently. The
        // function is separate from the table and is not dropped with it.
        keepers.emplace_back("trigger", "CREATE OR REPLACE FUNCTION " + table +
                                            "_keep() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RETURN NULL; "
                                            "END $$; CREATE TRIGGER keep BEFORE UPDATE OR DELETE ON " +
                                            table + " FOR EACH ROW EXECUTE FUNCTION " + table + "_keep();");
        // The row has the note n. Everyone may read it, so the page shows it, but the conditions
        // for UPDATE and DELETE are false for it and those statements find no row.
        keepers.emplace_back("policies per command", secured + "CREATE POLICY r ON " + table +
                                                         " FOR SELECT USING (true); CREATE POLICY u ON " + table +
                                                         " FOR UPDATE USING (note <> 'n'); CREATE POLICY d ON " +
                                                         table + " FOR DELETE USING (note <> 'n');");
        // The first policy allows everything. Restrictive policies are combined with it by AND, so
        // id <> 1 is enough to keep row 1 from being updated or deleted while it stays readable.
        keepers.emplace_back("a restrictive policy", secured + "CREATE POLICY a ON " + table +
                                                         " USING (true); CREATE POLICY k ON " + table +
                                                         " AS RESTRICTIVE FOR UPDATE USING (id <> 1); "
                                                         "CREATE POLICY kd ON " +
                                                         table + " AS RESTRICTIVE FOR DELETE USING (id <> 1);");
        break;
    }
    case DatabaseEngine::mysql:
        // A trigger here can keep an update's values but not a delete.
        keepers.emplace_back("trigger", "CREATE TRIGGER " + table + "_u BEFORE UPDATE ON " + table +
                                            " FOR EACH ROW SET NEW.note = OLD.note;");
        break;
    default: GTEST_SKIP() << "no trigger can keep a row silently on this engine";
    }
    for (const auto &[label, keeper] : keepers) {
        SCOPED_TRACE(label);
        // Dropping the table takes its triggers and policies along, so each keeper is tested
        // alone. The keeper's SQL comes after the INSERT, when the row is already in place.
        other->executeScript("DROP TABLE IF EXISTS " + table + "; CREATE TABLE " + table +
                             " (id INTEGER PRIMARY KEY, note VARCHAR(20)); INSERT INTO " + table + " VALUES (1, 'n');" +
                             keeper);
        const QueryResult shown = page();
        ASSERT_EQ(shown.rows.size(), 1U);
        StagedChangeSet editing;
        ASSERT_TRUE(editing.stageUpdate(edit(shown, 0, "note", DBCellValue::text("x"))));
        StagedChangeSet deleting;
        ASSERT_TRUE(deleting.toggleDelete(removal(shown, 0)));
        std::vector<const StagedChangeSet *> kept{&editing};
        // The MySQL trigger only covers updates. Its delete would go through, so it is not among
        // the changes that must be refused.
        if (GetParam().engine != DatabaseEngine::mysql) {
            kept.push_back(&deleting);
        }
        for (const StagedChangeSet *changes : kept) {
            const auto error = driverErrorOf([&] { commit(*changes); });
            ASSERT_TRUE(error) << "committed";
            // Differs from changedSinceRead() because the cause differs: the row still is what the
            // page showed, so there is no advice to refresh. The commit has to tell a row that was
            // kept from one that was changed, though in both cases its statement had no effect.
            EXPECT_EQ(messageOf(*error),
                      "The server kept the row as it was (a trigger or a row-level policy): " +
                          qualifiedName(schema(), table) +
                          " where id = " + StagedChangeEngine::sqlLiteral(shown.rows[0].values[0], GetParam().engine) +
                          ". Nothing was committed.");
            EXPECT_EQ(dump("id, note"), (std::vector<std::string>{"1|n"}));
        }
    }
    // The trigger function outlived the first keeper's table and is removed here. TearDown then
    // finds no table to drop, which its catch allows for.
    if (GetParam().engine == DatabaseEngine::postgresql) {
        other->executeScript("DROP TABLE " + table + "; DROP FUNCTION " + table + "_keep();");
    }
    if (GetParam().engine == DatabaseEngine::mysql) {
        // Without a trigger, an update that changes nothing stored (CHAR drops trailing blanks) commits.
        other->executeScript("DROP TABLE " + table + "; CREATE TABLE " + table +
                             " (id INTEGER PRIMARY KEY, note CHAR(5)); INSERT INTO " + table + " VALUES (1, 'n');");
        const QueryResult shown = page();
        StagedChangeSet editing;
        // CHAR(5) reads "n " back as n, so the row looks untouched after the update, just as with
        // the trigger above. With no trigger on the table this must count as done and not as kept.
        ASSERT_TRUE(editing.stageUpdate(edit(shown, 0, "note", DBCellValue::text("n "))));
        EXPECT_FALSE(driverErrorOf([&] { commit(editing); }));
        EXPECT_EQ(dump("id, note"), (std::vector<std::string>{"1|n"}));
    }
}

// The MariaDB server is tested through the mysql engine. The lambda takes each test's suffix from
// the label, so a failure names the engine instead of an index.
INSTANTIATE_TEST_SUITE_P(Engines, StagedRowCheck,
                         ::testing::Values(Engine{"SQLite", DatabaseEngine::sqlite, nullptr, nullptr},
                                           Engine{"PostgreSQL", DatabaseEngine::postgresql, "PGPORT", "PGPASSWORD"},
                                           Engine{"MariaDB", DatabaseEngine::mysql, "MYSQL_TCP_PORT", "MYSQL_PWD"},
                                           Engine{"DuckDB", DatabaseEngine::duckdb, nullptr, nullptr}),
                         [](const auto &engine) { return std::string(engine.param.label); });

} // namespace
} // namespace vorndb::test
