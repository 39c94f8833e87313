// Staged edits over settings a session can meet, collations, and types whose text misleads, on every SQL
// engine: each case reads the page as the table browser does, stages its steps as the view model does,
// maybe lets another client change the row, commits, and checks by a dump in the engine's own exact text
// that exactly the picked rows and cells changed, or that the commit was refused with a true reason and
// nothing was written.
#include "VornDBCore/ClientPrograms/CLIProcessDatabaseDriver.h"
#include "VornDBCore/Models/SchemaObject.h"
#include "VornDBCore/SQLTools/EngineSQL.h"
#include "VornDBCore/SQLTools/StagedChangeEngine.h"
#include "VornDBCore/SQLTools/StagedChangeSet.h"
#include "VornDBCore/SSHTunnel/SSHTunnelManager.h"
#include "VornDBCore/Session/DatabaseSession.h"
#include "VornDBCore/SessionFactory/DatabaseSessionFactory.h"

#include "../ClientPrograms/CLIDriverTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace vorndb::test {
namespace {

// One staged action of a case. Rows are named by their place on the page as first read, so an
// earlier step that rewrites a key does not shift the rows later steps name. An insert ignores
// row, and the cases pass 0 there.
struct Step {
    enum Kind { edit, remove, insert } kind;
    std::size_t row;      // counted in key order on the page read before any step
    std::string column{}; // the edited column; for an insert its columns, comma-separated
    std::string typed{};  // as typed in the editor (hex digits for bytes); for an insert comma-separated
};

// Splits at each comma with no quoting or trimming, so a typed value that itself holds a comma
// cannot be given to an insert step. "2,b" gives "2" and "b"; an empty text gives one empty part,
// not none; a trailing comma adds an empty last part.
std::vector<std::string> commaSeparated(const std::string &text)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t at = text.find(','); at != std::string::npos; at = text.find(',', start)) {
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    // The part after the last comma, or the whole text where there was none; the loop only takes
    // parts that end in a comma.
    parts.push_back(text.substr(start));
    return parts;
}

// One scenario, filled by position in the lists below. The usual {}, {} before a settings list is
// therefore an empty refusal and an empty meanwhile, and a new field placed among the existing
// ones would shift the values of the cases. Its table needs a column named k, because both the
// page and the dump sort by it.
struct Case {
    std::string label;
    std::string table; // the columns and keys; the table is "$t"
    std::string rows;  // INSERT values; empty where the table's statements insert them
    std::vector<Step> steps;
    std::string dump;               // a select list giving one exact text per row
    // Compared whether the commit went through or was refused. For a refusal it holds the rows as
    // the set-up and the other client left them, which is how the test sees that nothing was
    // written.
    std::vector<std::string> after; // the dump once committed; empty when refused
    // Matched as a prefix, so the detail an engine appends to its message is not compared. Left
    // empty, the commit has to succeed.
    std::string refusal{};          // when given: the start of the refusal; nothing is written
    std::string meanwhile{};        // another client's statements between the read and the commit
    // PostgreSQL: statements on the case's database ({db} its name); MariaDB: the command each session
    // starts with; DuckDB: the zone of the process.
    std::vector<std::string> settings{};
};

// The test parameter. A null portVariable marks an engine that works on a file, for which SetUp
// asks for no server.
struct Engine {
    const char *label;
    DatabaseEngine engine;
    const char *portVariable; // none for a file
    const char *passwordVariable;
};

// Replaces plain text wherever it occurs, even inside a longer word: with "$t" standing for x1,
// "$t_child" becomes "x1_child", which the cases use to name triggers, functions and child tables
// after their table. The text to replace must not be empty, since an empty one is found at every
// position.
std::string replaced(std::string text, std::string_view from, const std::string &to)
{
    // The search resumes after the inserted text, so a replacement that contains the searched text
    // is not replaced again.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Runs cases through two sessions on one database. user reads the page and commits like the table
// browser; other prepares tables, plays the competing client and takes the dump, so the result is
// checked by a session that did not make the commit.
class StagedEditUnusualData : public ::testing::TestWithParam<Engine> {
protected:
    // Checks that the engine can be reached before anything is opened. On PostgreSQL the new
    // database must exist before the two sessions are opened, because profile() points them at it.
    void SetUp() override
    {
        const Engine engine = GetParam();
        VORN_REQUIRE_SERVICE(engine.portVariable == nullptr || std::getenv(engine.portVariable) != nullptr,
                             std::string(engine.label) + " server");
        // The order of the operands matters: reachDuckDB is called only for DuckDB, and it is
        // handed the path member, which lives as long as the test.
        VORN_REQUIRE_SERVICE(engine.engine != DatabaseEngine::duckdb || reachDuckDB(path),
                             "a duckdb program or its test stand-in");
        // Only this branch sets the database name, so TearDown and runCase take a non-empty name
        // to mean PostgreSQL. The name is stored before CREATE DATABASE runs, which lets TearDown
        // clean up even when a later part of the set-up fails.
        if (engine.engine == DatabaseEngine::postgresql) {
            // A database of the test's own, whose settings the cases change.
            database = uniqueName("unusual_db");
            const auto owner = factory.open(postgreSQLProfile(), password(), {});
            owner->executeScript("CREATE DATABASE " + database + ";");
        }
        user = factory.open(profile(), password(), {});
        other = factory.open(profile(), password(), {});
    }

    // PostgreSQL will not drop a database that still has connections, so both sessions are
    // released first and the drop is sent through a session on the general profile. IF EXISTS
    // covers a set-up that failed before the database was created.
    void TearDown() override
    {
        if (!database.empty()) {
            other.reset();
            user.reset();
            const auto owner = factory.open(postgreSQLProfile(), password(), {});
            owner->executeScript("DROP DATABASE IF EXISTS " + database + ";");
        }
    }

    // Builds the connection anew from the engine parameter. For PostgreSQL the general profile's
    // database is swapped for the test's own, so calling this before SetUp has chosen that name
    // would give an empty one.
    DatabaseConnectionProfile profile() const
    {
        DatabaseConnectionProfile profile = engineProfile(GetParam().engine, dir.path(), "unusual");
        if (GetParam().engine == DatabaseEngine::postgresql) {
            profile.database = database;
        }
        return profile;
    }
    std::optional<std::string> password() const { return passwordIn(GetParam().passwordVariable); }
    // The schema passed when describing the table, reading the page and staging changes, so all
    // three name the same table. On MariaDB it is the database itself; SQLite falls to the default
    // and passes none.
    std::optional<std::string> schema() const
    {
        switch (GetParam().engine) {
        case DatabaseEngine::postgresql: return "public";
        case DatabaseEngine::mysql: return profile().database;
        case DatabaseEngine::duckdb: return "main";
        default: return std::nullopt;
        }
    }

    // The session's MariaDB client starts each session with `command`, as a server's init_connect would.
    void startMariaDBSessionsWith(const std::string &command)
    {
        // Dropping the override first means an empty command leaves the process with its former
        // environment, so a case without settings does not start under the command of the case
        // before it.
        home.reset();
        if (command.empty()) {
            return;
        }
        // Opening the stream truncates the file, so only the newest command remains. The unnamed
        // stream is closed at the end of this statement, so the file is complete before MYSQL_HOME
        // points to its directory.
        std::ofstream(dir / "my.cnf") << "[mysql]\ninit-command=" << command << "\n";
        // The MariaDB client looks for my.cnf in the directory MYSQL_HOME names. The variable
        // belongs to the whole process, so it reaches the client programs of both sessions, and a
        // case's dump can show the effect of its own settings.
        home.emplace("MYSQL_HOME", dir.path().string());
    }

    // Gives one line per row from the first column of the select list. Sorting by k and then by
    // that text fixes the order even where two rows share a key, as the PostgreSQL twins do; those
    // come out with "edited=61" before "same=41".
    std::vector<std::string> dump(const std::string &table, const std::string &selectList) const
    {
        std::vector<std::string> lines;
        for (const QueryRowRef row :
             other->executeScript("SELECT " + selectList + " FROM " + table + " ORDER BY k, 1;").rows) {
            lines.push_back(row.values.at(0).displayString());
        }
        return lines;
    }

    // Stages the case's steps on the page as the view model does; the failure's message, or none.
    std::optional<std::string> stageAndCommit(const std::string &table, const Case &c)
    {
        // The described columns serve twice: they are handed to the page read as its known
        // columns, and they supply the data types an insert needs to interpret its typed values.
        const TableSchema described = user->describeTable(schema(), table);
        // The steps' row numbers rest on this sort by k. A table with more than 100 rows would
        // have rows no step could name.
        const QueryResult shown = user->fetchTablePage(
            {.schema = schema(), .table = table, .sortColumn = "k", .limit = 100, .knownColumns = described.columns});
        const EngineSQL *rules = EngineSQL::forEngine(GetParam().engine);
        std::vector<StagedKeyPart> keyOf;
        // Decided before any step is staged: one key column of a type the engine cannot name
        // exactly makes the whole table read-only. The MariaDB FLOAT key case ends here, with keys
        // 1 and 1.0000001 both left in place.
        for (const QueryColumn &column : shown.columns) {
            if (column.isPrimaryKey && !rules->namesKeyExactly(column.dataType)) {
                return "read-only: its key cannot be named exactly";
            }
        }
        // Collects the steps in order without writing. They all draw on the page read above, so in
        // the cases where a row takes over key 2, the later edit of that row still carries key 1
        // as loaded, and the change set has to tie the two together.
        StagedChangeSet changes;
        for (const Step &step : c.steps) {
            if (step.kind == Step::insert) {
                const std::vector<std::string> columns = commaSeparated(step.column);
                const std::vector<std::string> typed = commaSeparated(step.typed);
                StagedRowInsert insert(UUID::random(), table, columns, {}, schema());
                // Pairs columns and values up to the shorter list. A column name that matches no
                // described column gets neither a value nor a type.
                for (std::size_t i = 0; i < columns.size() && i < typed.size(); ++i) {
                    for (const TableColumnInfo &column : described.columns) {
                        if (column.name == columns[i]) {
                            // The typed text is read by the column's declared type rather than by
                            // how the text looks, and the type is stored beside the value for the
                            // statement generator.
                            insert.values[columns[i]] =
                                DBCellValue::fromUserInput(typed[i], rules->inputTypeHint(column.dataType));
                            insert.columnDataTypes[columns[i]] = column.dataType;
                        }
                    }
                }
                changes.stageInsert(insert);
                continue;
            }
            // This message, like the ones for a missing key or column, matches no refusal the
            // cases expect, so a mistaken step fails its case instead of passing as a refusal.
            if (step.row >= shown.rows.size()) {
                return "no such row";
            }
            const QueryRowRef row = shown.rows[step.row];
            // Collects the key in page order. The first part goes into the change's own key fields
            // and the others into moreKeyParts; for the MariaDB key (k, t) that is k first, then
            // t. Leaving out the rest would name both rows whose YEAR is 1901.
            std::vector<StagedKeyPart> key;
            for (std::size_t index = 0; index < shown.columns.size(); ++index) {
                if (shown.columns[index].isPrimaryKey) {
                    key.push_back({shown.columns[index].name, row.values[index]});
                }
            }
            if (key.empty()) {
                return "no primary key";
            }
            if (step.kind == Step::remove) {
                StagedRowDelete rowDelete{table, key.front().column, key.front().value, row.id, schema()};
                rowDelete.moreKeyParts.assign(key.begin() + 1, key.end());
                // The whole row as read travels with the change, not just its key. This is what
                // lets a commit notice that another client altered a column the step never
                // touched, such as a numeric rewritten from 1.5 to 1.50 beside an edit of v.
                rowDelete.loadedValues = loadedRowValues(shown, row);
                EXPECT_TRUE(changes.toggleDelete(rowDelete));
                continue;
            }
            const auto at = std::find_if(shown.columns.begin(), shown.columns.end(),
                                         [&](const QueryColumn &column) { return column.name == step.column; });
            if (at == shown.columns.end()) {
                return "no column " + step.column;
            }
            const auto column = static_cast<std::size_t>(at - shown.columns.begin());
            // Holds the key and the old cell as loaded. The new value is left empty here and
            // filled below, once the kind of cell decides how the typed text is read.
            StagedCellUpdate update{
                table, key.front().column, key.front().value, step.column, row.values[column], {}, row.id, schema()};
            update.moreKeyParts.assign(key.begin() + 1, key.end());
            update.columnDataType = at->dataType;
            update.loadedValues = loadedRowValues(shown, row);
            // A cell loaded as bytes takes the typed text as hex digits, which must be well formed
            // because the result is used directly. Other cells go through the type hint, so 007
            // typed into a text domain is expected to stay 007.
            update.newValue = row.values[column].blobValue()
                                  ? *DBCellValue::blobFromHex(step.typed)
                                  : DBCellValue::fromUserInput(step.typed, rules->inputTypeHint(at->dataType));
            EXPECT_TRUE(changes.stageUpdate(update));
        }
        // Runs after the page was read and the steps were staged, and before the commit. The
        // staged changes thus hold values that are already out of date, which is the situation the
        // "changed" refusals are about.
        if (!c.meanwhile.empty()) {
            other->executeScript(replaced(c.meanwhile, "$t", table));
        }
        // Statements are generated inside the same call as the commit, so a driver error from
        // either is returned as the failure text. Errors from the reads above are not caught here
        // and reach run() as exceptions.
        const auto error = driverErrorOf(
            [&] { user->commit(StagedChangeEngine::generateStagedStatements(changes, GetParam().engine)); });
        return error ? std::optional(messageOf(*error)) : std::nullopt;
    }

    // Goes through all cases in one test. An exception ends only its own case: it is recorded
    // under the case's label and the loop goes on, so one broken set-up does not hide the results
    // after it.
    void run(const std::vector<Case> &cases)
    {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.label);
            try {
                runCase(c);
            } catch (const std::exception &error) {
                ADD_FAILURE() << error.what();
            }
        }
        // Takes back the environment of the last case, so that it does not reach the next list of
        // cases or TearDown.
        startMariaDBSessionsWith("");
        zone.reset();
    }

    // The order carries the test: settings first, then the table, the staged commit, the dump and
    // the drop. If a step throws, the table is left behind, and the unique name given to the next
    // one keeps them apart.
    void runCase(const Case &c)
    {
        {
            if (!database.empty()) {
                // Clears what the previous case set on the shared database. It resets settings
                // only, not objects, which is why the cases that need the shadow schema drop it
                // themselves before creating it. Settings made with ALTER DATABASE apply to
                // connections opened afterwards, not to ones already open.
                other->executeScript("ALTER DATABASE " + database + " RESET ALL;");
                for (const std::string &setting : c.settings) {
                    other->executeScript(replaced(setting, "{db}", database) + ";");
                }
            } else if (GetParam().engine == DatabaseEngine::mysql) {
                // Only the first entry is used, so a MariaDB case that needs several settings must
                // put them in one command. No entry removes the command of the case before.
                startMariaDBSessionsWith(c.settings.empty() ? "" : c.settings.front());
            } else if (GetParam().engine == DatabaseEngine::duckdb) {
                // Resetting first gives a case without a zone the process's own TZ again rather
                // than the one the previous case set.
                zone.reset();
                if (!c.settings.empty()) {
                    zone.emplace("TZ", c.settings.front());
                }
            }
            const std::string table = uniqueName("unusual");
            // Table and rows go in one script. A case leaves rows empty when a plain VALUES list
            // will not do: a generated column that takes no value, two tables filled in one
            // transaction, or a session mode that must be changed just before the insert.
            other->executeScript(replaced(c.table, "$t", table) + ";" +
                                 (c.rows.empty() ? "" : " INSERT INTO " + table + " VALUES " + c.rows + ";"));
            const auto failure = stageAndCommit(table, c);
            // An empty refusal demands a commit. Otherwise there must be a failure and it must
            // begin with the given text, so a commit that goes through where a refusal is due also
            // fails the case.
            if (c.refusal.empty()) {
                EXPECT_FALSE(failure) << *failure;
            } else {
                EXPECT_TRUE(failure && failure->starts_with(c.refusal)) << (failure ? *failure : "committed");
            }
            // Checked after success and refusal alike. Here an edit that hit one row too many
            // shows up, as does a refused commit that had already written part of its steps.
            EXPECT_EQ(dump(table, c.dump), c.after);
            // With the tables that inherit from it.
            other->executeScript("DROP TABLE " + table +
                                 (GetParam().engine == DatabaseEngine::postgresql ? " CASCADE;" : ";"));
        }
    }

    // Holds an override of the process environment while it has a value; the same goes for home
    // (MYSQL_HOME) and zone (TZ) below. Emptying it ends the override.
    std::optional<vorn::test::ScopedEnv> path;
    std::optional<vorn::test::ScopedEnv> home;
    std::optional<vorn::test::ScopedEnv> zone;
    // Holds the MariaDB client's my.cnf and is the directory given to the connection profile. It
    // is declared before the sessions, so it is destroyed after them and its files outlast their
    // use.
    vorn::test::TempDir dir;
    std::string database;
    DatabaseSessionFactory factory{std::make_shared<CLIProcessDatabaseDriver>(), std::make_shared<SSHTunnelManager>()};
    std::shared_ptr<DatabaseSession> user;
    std::shared_ptr<DatabaseSession> other;
};

// Expected when the row is gone or no longer holds the values it was read with, even if the
// difference lies only in bytes or scale and the type's own equality would call both values equal.
const std::string changed = "The row changed or was removed since it was read";
// Expected when the row is still as it was read but the server did not carry out the change, as
// with the PostgreSQL rule that does nothing in place of a DELETE.
const std::string kept = "The server kept the row as it was";

// In the two cases with a shadow schema the table is created as public.$t. The search path starts
// with shadow, so a bare CREATE TABLE would put the table there, while the page is read from
// public. The shadow "=" holds for integers one apart, so a bare k = 1 would pick row 2; the
// shadow format answers 'seen' for every input, which is just what row 1 held before the other
// client changed it.
std::vector<Case> postgreSQLCases()
{
    // Two placeholders at two levels: %s is filled with the key type by the lambda below, while $t
    // stays until runCase knows the table's name.
    const std::string keyed = "CREATE TABLE $t (k %s PRIMARY KEY, v text)";
    const auto table = [&](const std::string &type) { return replaced(keyed, "%s", type); };
    // Row numbers follow the engine's order, not the insert order. 0.1 + 0.2 is slightly more than
    // 0.3, so the sum is row 1; removing it must leave 0.3, whose bytes are 3fd3333333333333,
    // though both print alike at -15 extra digits. The interval of 1 day less 1 hour is 82800
    // seconds and comes before the 86400 of a full day. In the key cycle the first update wants
    // key 2 while row 2 still has it, so the commit fails; where 2 moves to 5 first, the same
    // update goes through.
    return {
        // Forms no setting changes.
        {"intervals in ISO 8601 style",
         table("interval"),
         "('1 day -1 hour', 'a'), ('1 day', 'b')",
         {{Step::edit, 0, "v", "edited"}},
         "extract(epoch FROM k)::bigint || '=' || v",
         {"82800=edited", "86400=b"},
         {},
         {},
         {"ALTER DATABASE {db} SET IntervalStyle = 'iso_8601'"}},
        {"float8 keys with -15 extra digits",
         table("float8"),
         "(0.1::float8 + 0.2::float8, 'sum'), (0.3, 'lit')",
         {{Step::remove, 1}},
         "encode(float8send(k), 'hex') || '=' || v",
         {"3fd3333333333333=lit"},
         {},
         {},
         {"ALTER DATABASE {db} SET extra_float_digits = -15"}},
        // The same instant in two zones: the order puts the zone further west last.
        {"a time with a zone in SQL style from Newfoundland",
         table("timetz"),
         "('12:00:00-03:30', 'a'), ('15:30:00+00', 'b')",
         {{Step::edit, 1, "v", "edited"}},
         "k::text || '=' || v",
         {"15:30:00+00=b", "12:00:00-03:30=edited"},
         {},
         {},
         {"ALTER DATABASE {db} SET DateStyle = 'SQL, MDY'", "ALTER DATABASE {db} SET TimeZone = 'America/St_Johns'"}},
        {"an operator of another schema first on the path",
         "CREATE TABLE public.$t (k int PRIMARY KEY, v text)",
         "(1, 'same'), (2, 'same')",
         {{Step::edit, 0, "v", "edited"}},
         "k || '=' || v",
         {"1=edited", "2=same"},
         {},
         {},
         {"DROP SCHEMA IF EXISTS shadow CASCADE", "CREATE SCHEMA shadow",
          "CREATE FUNCTION shadow.near(int, int) RETURNS boolean LANGUAGE sql IMMUTABLE AS "
          "'SELECT abs($1 - $2) OPERATOR(pg_catalog.=) 1'",
          "CREATE OPERATOR shadow.= (LEFTARG = int, RIGHTARG = int, FUNCTION = shadow.near)",
          "ALTER DATABASE {db} SET search_path = shadow, pg_catalog, public"}},
        {"a text function of another schema first on the path",
         "CREATE TABLE public.$t (k int PRIMARY KEY, v text)",
         "(1, 'seen'), (2, 'other')",
         {{Step::remove, 0}},
         "k || '=' || v",
         {"1=changed", "2=other"},
         changed,
         "UPDATE $t SET v = 'changed' WHERE k = 1",
         {"DROP SCHEMA IF EXISTS shadow CASCADE", "CREATE SCHEMA shadow",
          "CREATE FUNCTION shadow.format(text, text) RETURNS text LANGUAGE sql IMMUTABLE AS "
          "'SELECT ''seen'''",
          "ALTER DATABASE {db} SET search_path = shadow, pg_catalog, public"}},
        // Bytes and the whole row.
        {"a numeric written again with another scale",
         "CREATE TABLE $t (k int PRIMARY KEY, n numeric, v text)",
         "(1, 1.5, 'a')",
         {{Step::edit, 0, "v", "edited"}},
         "k || '=' || n || '=' || v",
         {"1=1.50=a"},
         changed,
         "UPDATE $t SET n = 1.50"},
        {"a json value given other blanks",
         "CREATE TABLE $t (k int PRIMARY KEY, j json, v text)",
         "(1, '{\"a\":1}', 'a')",
         {{Step::remove, 0}},
         "k || '=' || j::text || '=' || v",
         {"1={\"a\": 1}=a"},
         changed,
         "UPDATE $t SET j = '{\"a\": 1}'"},
        {"a char key padded otherwise by another client",
         "CREATE TABLE $t (k varchar(4) PRIMARY KEY, v text)",
         "('ab', 'a'), ('ab ', 'b')",
         {{Step::edit, 0, "v", "edited"}},
         "k || '|=' || v",
         {"ab|=edited", "ab |=b"}},
        // Identity across the staged steps.
        // A cycle cannot be written one row at a time: the key's uniqueness refuses it whole.
        {"three keys turned round",
         table("int"),
         "(1, 'one'), (2, 'two'), (3, 'three')",
         {{Step::edit, 0, "k", "2"}, {Step::edit, 1, "k", "3"}, {Step::edit, 2, "k", "1"}},
         "k || '=' || v",
         {"1=one", "2=two", "3=three"},
         "ERROR:  23505: duplicate key value violates unique constraint"},
        {"a key given away, then the row that took it edited",
         table("int"),
         "(1, 'one'), (2, 'two')",
         {{Step::edit, 1, "k", "5"}, {Step::edit, 0, "k", "2"}, {Step::edit, 0, "v", "edited"}},
         "k || '=' || v",
         {"2=edited", "5=two"}},
        // Literals by the column's real type.
        {"a domain over text whose name holds INT",
         "DROP DOMAIN IF EXISTS hint_code; CREATE DOMAIN hint_code AS text; "
         "CREATE TABLE $t (k int PRIMARY KEY, v hint_code)",
         "(1, 'a'), (2, 'b')",
         {{Step::edit, 0, "v", "007"}},
         "k || '=' || v",
         {"1=007", "2=b"}},
        {"an enum whose name holds INT and whose labels are digits",
         "DROP TYPE IF EXISTS paint CASCADE; CREATE TYPE paint AS ENUM ('print', '2', '1'); "
         "CREATE TABLE $t (k int PRIMARY KEY, v paint)",
         "(1, 'print'), (2, '2')",
         {{Step::edit, 0, "v", "1"}},
         "k || '=' || v",
         {"1=1", "2=2"}},
        {"a boolean typed as 1",
         "CREATE TABLE $t (k int PRIMARY KEY, v boolean)",
         "(1, false), (2, false)",
         {{Step::edit, 1, "v", "1"}},
         "k || '=' || v",
         {"1=false", "2=true"}},
        {"a domain over text whose name holds REAL",
         "DROP DOMAIN IF EXISTS real_name; CREATE DOMAIN real_name AS text; "
         "CREATE TABLE $t (k int PRIMARY KEY, v real_name)",
         "(1, 'a')",
         {{Step::edit, 0, "v", "1e3"}},
         "k || '=' || v",
         {"1=1e3"}},
        // True reasons.
        {"a row a rule turns away",
         "CREATE TABLE $t (k int PRIMARY KEY, v text); CREATE RULE keep AS ON DELETE TO $t DO INSTEAD NOTHING",
         "(1, 'a')",
         {{Step::remove, 0}},
         "k || '=' || v",
         {"1=a"},
         kept},
        {"a row another client deleted",
         table("int"),
         "(1, 'a'), (2, 'b')",
         {{Step::edit, 0, "v", "edited"}},
         "k || '=' || v",
         {"2=b"},
         changed,
         "DELETE FROM $t WHERE k = 1"},
    };
}

// The server's own work for the rows a commit writes (triggers here) runs under the database's settings,
// as it does for every other client: each trigger turns a value into text or calls a function by its
// name alone.
std::vector<Case> postgreSQLServerWorkCases()
{
    // The trigger sets column t from `expression` on every update.
    const auto triggered = [](const std::string &columns, const std::string &expression) {
        // The trigger fires on updates only, so t keeps the '' it was inserted with until a commit
        // writes the row, and the dump then shows what the server computed during that commit. The
        // $f$ quoting lets the body hold semicolons and quotes. The table is named in public
        // because one case puts shadow first on the path.
        return "CREATE TABLE public.$t (k int PRIMARY KEY, " + columns +
               ", t text, v text); CREATE FUNCTION $t_f() RETURNS trigger LANGUAGE plpgsql AS "
               "$f$BEGIN NEW.t := " +
               expression +
               "; RETURN NEW; END$f$; CREATE TRIGGER $t_t BEFORE UPDATE ON public.$t FOR EACH ROW EXECUTE FUNCTION "
               "$t_f()";
    };
    // Each expected t differs from what a commit under fixed settings of its own would leave. The
    // date gives 01/07/2024, not 2024-07-01; the float gives 0.3, not 0.30000000000000004; the
    // bytes give ab, not \x6162. In the last case the built-in upper would give EDITED, and its
    // "2==b" shows that row 2, which the shadow "=" would match to key 1, was never updated.
    return {
        {"a date as text under SQL, DMY",
         triggered("d date", "NEW.d::text"),
         "(1, '2024-07-01', '', 'a')",
         {{Step::edit, 0, "v", "edited"}},
         "k || '=' || t || '=' || v",
         {"1=01/07/2024=edited"},
         {},
         {},
         {"ALTER DATABASE {db} SET DateStyle = 'SQL, DMY'"}},
        {"an interval as text in the SQL standard's style",
         triggered("i interval", "NEW.i::text"),
         "(1, '1 day 2 hours', '', 'a')",
         {{Step::edit, 0, "v", "edited"}},
         "k || '=' || t || '=' || v",
         {"1=1 2:00:00=edited"},
         {},
         {},
         {"ALTER DATABASE {db} SET IntervalStyle = 'sql_standard'"}},
        {"a time stamp as text under German style",
         triggered("s timestamp", "NEW.s::text"),
         "(1, '2024-07-01 12:30:00', '', 'a')",
         {{Step::edit, 0, "v", "edited"}},
         "k || '=' || t || '=' || v",
         {"1=01.07.2024 12:30:00=edited"},
         {},
         {},
         {"ALTER DATABASE {db} SET DateStyle = 'German'"}},
        {"a float as text without extra digits",
         triggered("f float8", "NEW.f::text"),
         "(1, 0.1::float8 + 0.2::float8, '', 'a')",
         {{Step::edit, 0, "v", "edited"}},
         "k || '=' || t || '=' || v",
         {"1=0.3=edited"},
         {},
         {},
         {"ALTER DATABASE {db} SET extra_float_digits = 0"}},
        {"bytes as text in escape form",
         triggered("b bytea", "NEW.b::text"),
         "(1, 'ab', '', 'a')",
         {{Step::edit, 0, "v", "edited"}},
         "k || '=' || t || '=' || v",
         {"1=ab=edited"},
         {},
         {},
         {"ALTER DATABASE {db} SET bytea_output = 'escape'"}},
        // The check's own operators are named by their schema; the trigger's names resolve as the path says.
        {"a function of the schema first on the path",
         triggered("n int", "upper(NEW.v)"),
         "(1, 1, '', 'a'), (2, 2, '', 'b')",
         {{Step::edit, 0, "v", "edited"}},
         "k || '=' || t || '=' || v",
         {"1=shadowed=edited", "2==b"},
         {},
         {},
         {"DROP SCHEMA IF EXISTS shadow CASCADE", "CREATE SCHEMA shadow",
          "CREATE FUNCTION shadow.upper(text) RETURNS text LANGUAGE sql IMMUTABLE AS 'SELECT ''shadowed'''",
          "CREATE FUNCTION shadow.near(int, int) RETURNS boolean LANGUAGE sql IMMUTABLE AS "
          "'SELECT abs($1 - $2) OPERATOR(pg_catalog.=) 1'",
          "CREATE OPERATOR shadow.= (LEFTARG = int, RIGHTARG = int, FUNCTION = shadow.near)",
          "ALTER DATABASE {db} SET search_path = shadow, pg_catalog, public"}},
    };
}

// Twins the row version cannot tell apart: a row of the table and one of a table inheriting from it,
// written in one transaction, with one key, alike under the type's equality or the column's collation
// and apart in their bytes. The page shows the parent's first.
std::vector<Case> postgreSQLTwinCases()
{
    // A primary key is not inherited and does not span the child table, so both tables can hold
    // key 1. Written in one transaction, the two rows share their xmin, and as the first row of
    // its table each has the same ctid. A select from the parent also returns the child's rows, so
    // page and dump see both. The collation is created with IF NOT EXISTS because the cases share
    // one database.
    const auto twins = [](const std::string &type, const std::string &parent, const std::string &child) {
        return "CREATE COLLATION IF NOT EXISTS case_blind (provider = icu, locale = 'und-u-ks-level2', "
               "deterministic = false); CREATE TABLE $t (k int PRIMARY KEY, c " +
               type + ", v text); CREATE TABLE $t_child () INHERITS ($t); BEGIN; INSERT INTO $t VALUES (1, " + parent +
               ", 'same'); INSERT INTO $t_child VALUES (1, " + child + ", 'same'); COMMIT";
    };
    // Shows the value's text as hex, so that values the type calls equal stay apart: 'a' is 61 and
    // 'A' is 41, -0 is 2d30 and 0 is 30.
    const std::string dump = "v || '=' || encode(convert_to(c::text, 'UTF8'), 'hex')";
    // The step always picks the parent's row, so the child's twin has to survive untouched.
    // Removing the interval of 1 day must leave 32343a30303a3030, the hex of 24:00:00; had the
    // other row been removed, the hex of "1 day" would remain. The rows are inserted by the
    // table's own statements, hence the empty second text.
    return {
        {"text alike under a case-blind collation",
         twins("text COLLATE case_blind", "'a'", "'A'"),
         "",
         {{Step::edit, 0, "v", "edited"}},
         dump,
         {"edited=61", "same=41"}},
        {"floats -0 and 0",
         twins("float8", "'-0'", "'0'"),
         "",
         {{Step::edit, 0, "v", "edited"}},
         dump,
         {"edited=2d30", "same=30"}},
        {"intervals of 1 day and of 24 hours",
         twins("interval", "'1 day'", "'24 hours'"),
         "",
         {{Step::remove, 0}},
         dump,
         {"same=32343a30303a3030"}},
        {"numerics 1.0 and 1.00",
         twins("numeric", "1.0", "1.00"),
         "",
         {{Step::edit, 0, "v", "edited"}},
         dump,
         {"edited=312e30", "same=312e3030"}},
        {"case-blind text in a citext array",
         "CREATE EXTENSION IF NOT EXISTS citext; " + twins("citext[]", "'{a}'", "'{A}'"),
         "",
         {{Step::remove, 0}},
         dump,
         {"same=7b417d"}},
    };
}

// The dumps avoid the session's settings where they can: UNIX_TIMESTAMP gives the instant whatever
// the zone, and HEX gives the stored bytes. Server-made times are compared with UTC_TIMESTAMP() in
// minutes, divided by 60 and rounded: under +09:00 a stamp 539 or 540 minutes ahead both give 9,
// so the moments between commit and dump do not matter.
std::vector<Case> mariaDBCases()
{
    // As in the PostgreSQL list, %s takes the key type here and $t the table name in runCase.
    const std::string keyed = "CREATE TABLE $t (k %s PRIMARY KEY, v VARCHAR(20))";
    const auto table = [&](const std::string &type) { return replaced(keyed, "%s", type); };
    // Typed TIMESTAMPs count as UTC, as the page shows them: 2024-07-01 00:00:00.5 under +09:00
    // must be stored as 1719792000.5. In New York 06:30 UTC on 2023-11-05 is the second 01:30 of
    // that night, hence the refusal. An ENUM's error value has index 0 and the member '' index 1,
    // so the dumps add 0 to tell them apart. In the large-text case only row 2 was changed, yet
    // row 1 must also keep its old v, since a commit is written whole or not at all.
    return {
        // Forms no setting changes; each first entry is the command every session of the client starts with.
        {"TIMESTAMP keys under a zone of +05:45",
         table("TIMESTAMP"),
         "(FROM_UNIXTIME(1704067200), 'a'), (FROM_UNIXTIME(1704088800), 'b')",
         {{Step::edit, 1, "v", "edited"}},
         "CONCAT(UNIX_TIMESTAMP(k), '=', v)",
         {"1704067200=a", "1704088800=edited"},
         {},
         {},
         {"SET SESSION time_zone = '+05:45'"}},
        {"a text key read through latin1 names",
         table("VARCHAR(8) CHARACTER SET utf8mb4"),
         "(_utf8mb4 x'e282ac', 'euro'), ('?', 'question')",
         {{Step::remove, 1}},
         "CONCAT(HEX(k), '=', v)",
         {"3F=question"},
         {},
         {},
         {"SET NAMES latin1"}},
        {"CHAR keys padded by the session's mode, quotes read the ANSI way",
         table("CHAR(5)"),
         "('ab', 'a'), ('ab c', 'b')",
         {{Step::edit, 0, "v", "edited"}, {Step::remove, 1}},
         "CONCAT(HEX(k), '=', v)",
         {"6162202020=edited"}, // the dump too pads under the mode
         {},
         {},
         {"SET SESSION sql_mode = 'PAD_CHAR_TO_FULL_LENGTH,ANSI_QUOTES,NO_BACKSLASH_ESCAPES'"}},
        // Bytes and the whole row.
        {"sharp s written as ss by another client",
         "CREATE TABLE $t (k INT PRIMARY KEY, c VARCHAR(20) COLLATE utf8mb4_unicode_ci, v VARCHAR(20))",
         "(1, 'straße', 'a')",
         {{Step::edit, 0, "v", "edited"}},
         "CONCAT(k, '=', HEX(c), '=', HEX(v))",
         {"1=73747261737365=61"},
         changed,
         "UPDATE $t SET c = 'strasse'"},
        {"a DOUBLE moved to the next double by another client",
         "CREATE TABLE $t (k INT PRIMARY KEY, d DOUBLE, v VARCHAR(20))",
         "(1, 0.1, 'a')",
         {{Step::remove, 0}},
         "CONCAT(k, '=', d, '=', v)",
         {"1=0.10000000000000002=a"},
         changed,
         "UPDATE $t SET d = 0.10000000000000002e0"},
        {"a DECIMAL(65,30) moved by its last digit by another client",
         "CREATE TABLE $t (k INT PRIMARY KEY, d DECIMAL(65,30), v VARCHAR(20))",
         "(1, 1.5, 'a')",
         {{Step::edit, 0, "v", "edited"}},
         "CONCAT(k, '=', d, '=', v)",
         {"1=1.500000000000000000000000000001=a"},
         changed,
         "UPDATE $t SET d = d + 0.000000000000000000000000000001"},
        {"a BIT(8) changed by another client",
         "CREATE TABLE $t (k INT PRIMARY KEY, b BIT(8), v VARCHAR(20))",
         "(1, b'00000001', 'a')",
         {{Step::edit, 0, "v", "edited"}},
         "CONCAT(k, '=', BIN(b), '=', HEX(v))",
         {"1=11=61"},
         changed,
         "UPDATE $t SET b = b'00000011'"},
        // Identity across the staged steps.
        {"three keys turned round",
         table("INT"),
         "(1, 'one'), (2, 'two'), (3, 'three')",
         {{Step::edit, 0, "k", "2"}, {Step::edit, 1, "k", "3"}, {Step::edit, 2, "k", "1"}},
         "CONCAT(k, '=', v)",
         {"1=one", "2=two", "3=three"},
         "ERROR 1062 (23000)"},
        {"a key given away, then the row that took it edited",
         table("INT"),
         "(1, 'one'), (2, 'two')",
         {{Step::edit, 1, "k", "5"}, {Step::edit, 0, "k", "2"}, {Step::edit, 0, "v", "edited"}},
         "CONCAT(k, '=', v)",
         {"2=edited", "5=two"}},
        // Literals by the column's real type.
        {"a DECIMAL(65,30) edited to its exact digits",
         "CREATE TABLE $t (k DECIMAL(65,30) PRIMARY KEY, v DECIMAL(65,30))",
         "(0.000000000000000000000000000001, 1), (0.000000000000000000000000000002, 2)",
         {{Step::edit, 0, "v", "12345678901234567890123456789012345.123456789012345678901234567891"}},
         "CONCAT(k, '=', v)",
         {"0.000000000000000000000000000001=12345678901234567890123456789012345.123456789012345678901234567891",
          "0.000000000000000000000000000002=2.000000000000000000000000000000"}},
        {"YEAR and TIME(6) keys",
         "CREATE TABLE $t (k YEAR, t TIME(6), v VARCHAR(20), PRIMARY KEY (k, t))",
         "(1901, '-838:59:59.000000', 'a'), (2155, '838:59:59.000000', 'b'), (1901, '-838:59:58.999999', 'c')",
         {{Step::remove, 0}, {Step::edit, 1, "v", "edited"}},
         "CONCAT(k, '=', t, '=', v)",
         {"1901=-838:59:58.999999=edited", "2155=838:59:59.000000=b"}},
        {"ENUM members 0 and 00 typed as digits",
         "CREATE TABLE $t (k INT PRIMARY KEY, v ENUM('00', 'x', '0'))",
         "(1, 'x'), (2, 'x')",
         {{Step::edit, 0, "v", "0"}, {Step::edit, 1, "v", "00"}},
         "CONCAT(k, '=', v)",
         {"1=0", "2=00"}},
        {"a row of a table with a VIRTUAL column and an INVISIBLE key",
         "CREATE TABLE $t (k INT PRIMARY KEY, v VARCHAR(20), g VARCHAR(40) AS (CONCAT(v, '!')) VIRTUAL); "
         "INSERT INTO $t (k, v) VALUES (1, 'a'), (2, 'b'); ALTER TABLE $t MODIFY k INT NOT NULL DEFAULT 0 INVISIBLE",
         "",
         {{Step::edit, 1, "v", "edited"}},
         "CONCAT(k, '=', v, '=', g)",
         {"1=a=a!", "2=edited=edited!"}},
        // The server's own work under its own settings: the sessions start as under a server whose zone is
        // +09:00 or whose modes say so, and every value the server computes is the one the mariadb client
        // writes there for the same change.
        {"a DATETIME stamped ON UPDATE in the server's zone",
         "CREATE TABLE $t (k INT PRIMARY KEY, v VARCHAR(20), u DATETIME NOT NULL DEFAULT '2000-01-01 00:00:00' ON "
         "UPDATE CURRENT_TIMESTAMP)",
         "(1, 'a', DEFAULT), (2, 'b', DEFAULT)",
         {{Step::edit, 0, "v", "edited"}},
         "CONCAT(k, '=', v, '=', IF(u > '2020-01-01', ROUND(TIMESTAMPDIFF(MINUTE, UTC_TIMESTAMP(), u) / 60), u))",
         {"1=edited=9", "2=b=2000-01-01 00:00:00"},
         {},
         {},
         {"SET SESSION time_zone = '+09:00'"}},
        {"a DEFAULT CURRENT_TIMESTAMP of an inserted row in the server's zone",
         "CREATE TABLE $t (k INT PRIMARY KEY, v VARCHAR(20), c DATETIME DEFAULT CURRENT_TIMESTAMP)",
         "(1, 'a', '2000-01-01 00:00:00')",
         {{Step::insert, 0, "k,v", "2,b"}},
         "CONCAT(k, '=', v, '=', IF(c > '2020-01-01', ROUND(TIMESTAMPDIFF(MINUTE, UTC_TIMESTAMP(), c) / 60), c))",
         {"1=a=2000-01-01 00:00:00", "2=b=9"},
         {},
         {},
         {"SET SESSION time_zone = '+09:00'"}},
        {"a trigger's NOW() in the server's zone",
         "CREATE TABLE $t (k INT PRIMARY KEY, v VARCHAR(20), d DATETIME); "
         "CREATE TRIGGER $t_stamp BEFORE UPDATE ON $t FOR EACH ROW SET NEW.d = NOW()",
         "(1, 'a', NULL), (2, 'b', NULL)",
         {{Step::edit, 1, "v", "edited"}},
         "CONCAT(k, '=', v, '=', IFNULL(ROUND(TIMESTAMPDIFF(MINUTE, UTC_TIMESTAMP(), d) / 60), 'none'))",
         {"1=a=none", "2=edited=9"},
         {},
         {},
         {"SET SESSION time_zone = '+09:00'"}},
        {"TIMESTAMPs written and inserted as the instants the page shows, in the server's zone",
         "CREATE TABLE $t (k INT PRIMARY KEY, t TIMESTAMP(6) NULL, v VARCHAR(20))",
         "(1, FROM_UNIXTIME(1704067200), 'a')",
         {{Step::edit, 0, "t", "2024-07-01 00:00:00.5"}, {Step::insert, 0, "k,t,v", "2,2024-07-01 12:00:00,b"}},
         "CONCAT(k, '=', UNIX_TIMESTAMP(t), '=', v)",
         {"1=1719792000.500000=a", "2=1719835200.000000=b"},
         {},
         {},
         {"SET SESSION time_zone = '+09:00'"}},
        {"a TIMESTAMP in the hour New York repeats is refused, not written as the other instant",
         "CREATE TABLE $t (k INT PRIMARY KEY, t TIMESTAMP NULL, v VARCHAR(20))",
         "(1, FROM_UNIXTIME(1704067200), 'a')",
         {{Step::edit, 0, "t", "2023-11-05 06:30:00"}},
         "CONCAT(k, '=', UNIX_TIMESTAMP(t), '=', v)",
         {"1=1704067200=a"},
         "ERROR 1292",
         {},
         {"SET SESSION time_zone = 'America/New_York'"}},
        {"a fraction rounded as the server's modes say (TIME_ROUND_FRACTIONAL)",
         "CREATE TABLE $t (k INT PRIMARY KEY, d DATETIME, v VARCHAR(20))",
         "(1, '2024-01-01 10:00:00', 'a')",
         {{Step::edit, 0, "d", "2024-01-01 10:00:00.7"}},
         "CONCAT(k, '=', d, '=', v)",
         {"1=2024-01-01 10:00:01=a"},
         {},
         {},
         {"SET SESSION sql_mode = CONCAT(@@SESSION.sql_mode, ',TIME_ROUND_FRACTIONAL')"}},
        {"a generated column dividing by zero is refused as the server's modes say",
         "CREATE TABLE $t (k INT PRIMARY KEY, a INT, b INT, g DECIMAL(10,4) AS (a / b) STORED); "
         "INSERT INTO $t (k, a, b) VALUES (1, 1, 2)",
         "",
         {{Step::edit, 0, "b", "0"}},
         "CONCAT(k, '=', b, '=', IFNULL(g, 'null'))",
         {"1=2=0.5000"},
         "ERROR 1365"},
        {"an empty text stays empty where the server reads '' as NULL",
         "CREATE TABLE $t (k INT PRIMARY KEY, v VARCHAR(20))",
         "(1, 'a')",
         {{Step::edit, 0, "v", ""}},
         "CONCAT(k, '=', IFNULL(HEX(v), 'null'))",
         {"1="},
         {},
         {},
         {"SET SESSION sql_mode = CONCAT(@@SESSION.sql_mode, ',EMPTY_STRING_IS_NULL')"}},
        // Rows by their stored bytes: twins that read as one text, and codes with no character.
        {"cp932 twins 0xED40 and 0xFA5C as keys",
         table("VARCHAR(4) CHARACTER SET cp932 COLLATE cp932_bin"),
         "(_cp932 X'ED40', 'same'), (_cp932 X'FA5C', 'same')",
         {{Step::edit, 0, "v", "edited"}},
         "CONCAT(HEX(k), '=', v)",
         {"ED40=edited", "FA5C=same"}},
        {"both cp932 twins edited, each to its own value",
         table("VARCHAR(4) CHARACTER SET cp932 COLLATE cp932_bin"),
         "(_cp932 X'ED40', 'same'), (_cp932 X'FA5C', 'same')",
         {{Step::edit, 0, "v", "first"}, {Step::edit, 1, "v", "second"}},
         "CONCAT(HEX(k), '=', v)",
         {"ED40=first", "FA5C=second"}},
        {"cp1250 undefined 0x81 and 0x83 beside a real question mark as keys",
         table("VARCHAR(4) CHARACTER SET cp1250 COLLATE cp1250_bin"),
         "(_cp1250 X'613F', 'same'), (_cp1250 X'6181', 'same'), (_cp1250 X'6183', 'same')",
         {{Step::remove, 1}},
         "CONCAT(HEX(k), '=', v)",
         {"613F=same", "6183=same"}},
        {"a big5 code with no character turned into a real question mark by another client",
         "CREATE TABLE $t (k INT PRIMARY KEY, b VARCHAR(4) CHARACTER SET big5, g VARCHAR(4) CHARACTER SET gbk, "
         "v VARCHAR(20))",
         "(1, _big5 X'A3E1', _gbk X'3F', 'a')",
         {{Step::edit, 0, "v", "edited"}},
         "CONCAT(k, '=', HEX(b), '=', HEX(g), '=', v)",
         {"1=3F=3F=a"},
         changed,
         "UPDATE $t SET b = _big5 X'3F'"},
        {"a cp932 twin swapped for the other by another client",
         "CREATE TABLE $t (k INT PRIMARY KEY, c VARCHAR(4) CHARACTER SET cp932, v VARCHAR(20))",
         "(1, _cp932 X'ED40', 'a')",
         {{Step::remove, 0}},
         "CONCAT(k, '=', HEX(c), '=', v)",
         {"1=FA5C=a"},
         changed,
         "UPDATE $t SET c = _cp932 X'FA5C'"},
        {"an ENUM's error value beside its member '' as keys",
         "CREATE TABLE $t (k ENUM('', 'a') PRIMARY KEY, v VARCHAR(20)); SET SESSION sql_mode = ''; "
         "INSERT INTO $t VALUES ('bad', 'same'), ('', 'same')",
         "",
         {{Step::remove, 0}},
         "CONCAT(k + 0, '=', v)",
         {"1=same"}},
        {"an ENUM's error value turned into the member '' by another client",
         "CREATE TABLE $t (k INT PRIMARY KEY, e ENUM('', 'a'), v VARCHAR(20)); SET SESSION sql_mode = ''; "
         "INSERT INTO $t VALUES (1, 'bad', 'a')",
         "",
         {{Step::edit, 0, "v", "edited"}},
         "CONCAT(k, '=', e + 0, '=', v)",
         {"1=1=a"},
         changed,
         "UPDATE $t SET e = ''"},
        {"a large cp1250 text whose last undefined code another client changed",
         "CREATE TABLE $t (k INT PRIMARY KEY, c MEDIUMTEXT CHARACTER SET cp1250, v VARCHAR(20))",
         "(1, REPEAT(_cp1250 X'81', 40000), 'a'), (2, REPEAT(_cp1250 X'81', 40000), 'b')",
         {{Step::edit, 0, "v", "edited"}, {Step::remove, 1}},
         "CONCAT(k, '=', LENGTH(c), '=', HEX(RIGHT(c, 1)), '=', v)",
         {"1=40000=81=a", "2=40000=83=b"},
         changed,
         "UPDATE $t SET c = CONCAT(REPEAT(_cp1250 X'81', 39999), _cp1250 X'83') WHERE k = 2"},
        {"a large cp1250 text read as it is",
         "CREATE TABLE $t (k INT PRIMARY KEY, c MEDIUMTEXT CHARACTER SET cp1250, v VARCHAR(20))",
         "(1, REPEAT(_cp1250 X'81', 40000), 'a')",
         {{Step::edit, 0, "v", "edited"}},
         "CONCAT(k, '=', LENGTH(c), '=', v)",
         {"1=40000=edited"}},
        {"the zero TIMESTAMP beside an instant",
         "CREATE TABLE $t (k INT PRIMARY KEY, t TIMESTAMP NULL, v VARCHAR(20))",
         "(1, '0000-00-00 00:00:00', 'a'), (2, FROM_UNIXTIME(1), 'b')",
         {{Step::edit, 0, "v", "edited"}, {Step::edit, 1, "v", "edited"}},
         "CONCAT(k, '=', UNIX_TIMESTAMP(t), '=', v)",
         {"1=0=edited", "2=1=edited"},
         {},
         {},
         {"SET SESSION time_zone = '+09:00'"}},
        {"a CHAR of another character set padded by the session's mode",
         table("CHAR(4) CHARACTER SET cp932 COLLATE cp932_bin"),
         "(_cp932 X'ED40', 'a'), (_cp932 X'FA5C', 'b')",
         {{Step::edit, 1, "v", "edited"}},
         "CONCAT(HEX(k), '=', v)",
         {"ED40202020=a", "FA5C202020=edited"}, // the dump too pads under the mode
         {},
         {},
         {"SET SESSION sql_mode = 'PAD_CHAR_TO_FULL_LENGTH,NO_BACKSLASH_ESCAPES'"}},
        // True reasons.
        {"a FLOAT key is read-only",
         table("FLOAT"),
         "(1, 'a'), (1.0000001, 'b')",
         {{Step::remove, 0}},
         "CONCAT(HEX(k), '=', v)",
         {"1=a", "1=b"},
         "read-only"},
        {"a value typed as it already is",
         table("INT"),
         "(1, 'a')",
         {{Step::edit, 0, "v", "a"}},
         "CONCAT(k, '=', v)",
         {"1=a"}},
    };
}

std::vector<Case> duckDBCases()
{
    const std::string keyed = "CREATE TABLE $t (k %s PRIMARY KEY, v VARCHAR)";
    const auto table = [&](const std::string &type) { return replaced(keyed, "%s", type); };
    // Serves the cases whose key and value print exactly as text. The others choose their own
    // form, such as hex for BLOB keys or a cast to DOUBLE for FLOAT keys.
    const std::string text = "CAST(k AS VARCHAR) || '=' || CAST(v AS VARCHAR)";
    // The FLOAT nearest 0.1 is 0.10000000149011612 as a DOUBLE, so naming the key by its printed
    // 0.1 as a DOUBLE would find no row. The BIGINT keys are 2^53 and 2^53 + 1; a DOUBLE cannot
    // hold the second, so a key passed through one would land on the even row. The BLOB keys are
    // the bytes 6100 and 6130, and only the first may go. The UHUGEINT starts one below the type's
    // maximum, so the other client's + 1 still fits.
    return {
        // Forms the engine reads exactly whatever a number's text looks like.
        {"FLOAT keys shown in their shortest digits",
         table("FLOAT"),
         "(0.1, 'a'), (0.3, 'b')",
         {{Step::edit, 0, "v", "edited"}, {Step::remove, 1}},
         "CAST(k AS DOUBLE) || '=' || v",
         {"0.10000000149011612=edited"}},
        {"BIGINT keys past 2^53 and a UBIGINT typed past 2^63",
         "CREATE TABLE $t (k BIGINT PRIMARY KEY, u UBIGINT, v VARCHAR)",
         "(9007199254740992, 1, 'even'), (9007199254740993, 2, 'odd')",
         {{Step::edit, 1, "u", "18446744073709551615"}},
         "CAST(k AS VARCHAR) || '=' || CAST(u AS VARCHAR) || '=' || v",
         {"9007199254740992=1=even", "9007199254740993=18446744073709551615=odd"}},
        // Bytes and the whole row.
        {"a TIMESTAMP moved by a microsecond by another client",
         "CREATE TABLE $t (k INTEGER PRIMARY KEY, t TIMESTAMP, v VARCHAR)",
         "(1, '2024-01-01 00:00:00.000001', 'a')",
         {{Step::edit, 0, "v", "edited"}},
         "k || '=' || epoch_us(t) || '=' || v",
         {"1=1704067200000002=a"},
         changed,
         "UPDATE $t SET t = '2024-01-01 00:00:00.000002'"},
        {"a DECIMAL(38,10) moved by its last digit by another client",
         "CREATE TABLE $t (k INTEGER PRIMARY KEY, d DECIMAL(38,10), v VARCHAR)",
         "(1, 1.5, 'a')",
         {{Step::remove, 0}},
         "k || '=' || CAST(d AS VARCHAR) || '=' || v",
         {"1=1.5000000001=a"},
         changed,
         "UPDATE $t SET d = 1.5000000001"},
        {"a UHUGEINT moved by one by another client",
         "CREATE TABLE $t (k INTEGER PRIMARY KEY, h UHUGEINT, v VARCHAR)",
         "(1, 340282366920938463463374607431768211454, 'a')",
         {{Step::edit, 0, "v", "edited"}},
         "k || '=' || CAST(h AS VARCHAR) || '=' || v",
         {"1=340282366920938463463374607431768211455=a"},
         changed,
         "UPDATE $t SET h = h + 1"},
        // Identity across the staged steps.
        {"three keys turned round",
         table("INTEGER"),
         "(1, 'one'), (2, 'two'), (3, 'three')",
         {{Step::edit, 0, "k", "2"}, {Step::edit, 1, "k", "3"}, {Step::edit, 2, "k", "1"}},
         text,
         {"1=one", "2=two", "3=three"},
         "Constraint Error"},
        {"a key given away, then the row that took it edited",
         table("INTEGER"),
         "(1, 'one'), (2, 'two')",
         {{Step::edit, 1, "k", "5"}, {Step::edit, 0, "k", "2"}, {Step::edit, 0, "v", "edited"}},
         text,
         {"2=edited", "5=two"}},
        // Literals by the column's real type.
        {"a BLOB key beside its text twin",
         table("BLOB"),
         "('\\x61\\x00'::BLOB, 'nul'), ('a0'::BLOB, 'zero')",
         {{Step::remove, 0}},
         "hex(k) || '=' || v",
         {"6130=zero"}},
        // True reasons.
        {"a row another client deleted",
         table("INTEGER"),
         "(1, 'a'), (2, 'b')",
         {{Step::remove, 0}},
         text,
         {"2=b"},
         changed,
         "DELETE FROM $t WHERE k = 1"},
        // Values another client wrote again as one the type's equality calls equal, which prints apart (an
        // UPDATE to an equal value leaves the stored one).
        {"an INTERVAL of 1 day made 24 hours",
         "CREATE TABLE $t (k INTEGER PRIMARY KEY, c INTERVAL, v VARCHAR)",
         "(1, INTERVAL '1 day', 'a')",
         {{Step::edit, 0, "v", "edited"}},
         "k || '=' || CAST(c AS VARCHAR) || '=' || v",
         {"1=24:00:00=a"},
         changed,
         "DELETE FROM $t; INSERT INTO $t VALUES (1, INTERVAL '24 hours', 'a')"},
        {"an INTERVAL of 1 month made 30 days",
         "CREATE TABLE $t (k INTEGER PRIMARY KEY, c INTERVAL, v VARCHAR)",
         "(1, INTERVAL '1 month', 'a')",
         {{Step::remove, 0}},
         "k || '=' || CAST(c AS VARCHAR) || '=' || v",
         {"1=30 days=a"},
         changed,
         "DELETE FROM $t; INSERT INTO $t VALUES (1, INTERVAL '30 days', 'a')"},
        {"a DOUBLE -0.0 made 0.0",
         "CREATE TABLE $t (k INTEGER PRIMARY KEY, c DOUBLE, v VARCHAR)",
         "(1, CAST('-0.0' AS DOUBLE), 'a')",
         {{Step::edit, 0, "v", "edited"}},
         "k || '=' || CAST(c AS VARCHAR) || '=' || v",
         {"1=0.0=a"},
         changed,
         "DELETE FROM $t; INSERT INTO $t VALUES (1, 0.0, 'a')"},
        {"a FLOAT NaN made -NaN",
         "CREATE TABLE $t (k INTEGER PRIMARY KEY, c FLOAT, v VARCHAR)",
         "(1, CAST('nan' AS FLOAT), 'a')",
         {{Step::remove, 0}},
         "k || '=' || CAST(c AS VARCHAR) || '=' || v",
         {"1=-nan=a"},
         changed,
         "UPDATE $t SET c = CAST('-nan' AS FLOAT)"},
        // Cells of every type read as the client prints them, so an edit beside them meets its row.
        {"an edit beside ENUM, TIMESTAMP_NS, TIMETZ and TIMESTAMPTZ cells",
         "DROP TYPE IF EXISTS mood; CREATE TYPE mood AS ENUM ('sad', 'happy'); CREATE TABLE $t (k INTEGER PRIMARY "
         "KEY, e mood, ns TIMESTAMP_NS, tt TIMETZ, tz TIMESTAMPTZ, v VARCHAR)",
         "(1, 'happy', '2024-07-01 12:00:00.123456789', '12:00:00-03:30', '2024-07-01 12:00:00+00', 'a')",
         {{Step::edit, 0, "v", "edited"}},
         "k || '=' || CAST(e AS VARCHAR) || '=' || epoch_ns(ns) || '=' || CAST(tt AS VARCHAR) || '=' || epoch(tz) || "
         "'=' || v",
         {"1=happy=1719835200123456789=12:00:00-03:30=1719835200.0=edited"},
         {},
         {},
         {"Asia/Kathmandu"}},
    };
}

// SQLite stores a type with each value, not just with the column, so one column can hold 1, 1.0,
// '1' and the bytes of '1' side by side. These cases demand that both the key and the check of the
// loaded row respect that stored type.
std::vector<Case> sqliteCases()
{
    // quote() writes a value as an SQL literal, which keeps the stored types apart: 1 for the
    // integer, '1' for the text, X'31' for the bytes.
    const std::string text = "quote(k) || '=' || quote(v)";
    // Numbers sort before text and text before BLOBs. In the typeless key the integer 1 is
    // therefore row 0 and '1' is row 1, and in the BLOB key 'a' comes before x'6100' though it was
    // inserted second. In the NOCASE table 'a' must move to 'c' before 'b' becomes 'A', because
    // 'a' and 'A' are the same key there; the third step then edits the row loaded as 'b' under
    // its new key.
    return {
        // Values whose text misleads: the same digits as integer and as text, floats, big integers, bytes.
        {"a typeless key holding 1 and '1'",
         "CREATE TABLE $t (k PRIMARY KEY, v)",
         "(1, 'integer'), ('1', 'text')",
         {{Step::remove, 1}},
         text,
         {"1='integer'"}},
        {"a typeless key holding 1 and '1', edited",
         "CREATE TABLE $t (k PRIMARY KEY, v)",
         "(1, 'integer'), ('1', 'text')",
         {{Step::edit, 0, "v", "edited"}},
         text,
         {"1='edited'", "'1'='text'"}},
        {"REAL keys 0.1 + 0.2 and 0.3",
         "CREATE TABLE $t (k REAL PRIMARY KEY, v TEXT) WITHOUT ROWID",
         "(0.1 + 0.2, 'sum'), (0.3, 'lit')",
         {{Step::edit, 1, "v", "edited"}},
         "printf('%!.17g', k) || '=' || v",
         {"0.29999999999999999=lit", "0.30000000000000004=edited"}},
        {"integer keys past 2^53",
         "CREATE TABLE $t (k INTEGER PRIMARY KEY, v TEXT)",
         "(9007199254740992, 'even'), (9007199254740993, 'odd')",
         {{Step::remove, 1}, {Step::edit, 0, "k", "9007199254740995"}},
         text,
         {"9007199254740995='even'"}},
        {"a BLOB key beside its text, which sorts first",
         "CREATE TABLE $t (k BLOB PRIMARY KEY, v TEXT)",
         "(x'6100', 'nul'), ('a', 'text')",
         {{Step::remove, 0}},
         "hex(k) || '=' || v",
         {"6100=nul"}},
        // Bytes and the whole row.
        {"a typeless value turned from REAL 1.0 to INTEGER 1 by another client",
         "CREATE TABLE $t (k INTEGER PRIMARY KEY, c, v TEXT)",
         "(1, 1.0, 'a')",
         {{Step::edit, 0, "v", "edited"}},
         "k || '=' || quote(c) || '=' || v",
         {"1=1=a"},
         changed,
         "UPDATE $t SET c = 1"},
        {"a text value turned into its bytes by another client",
         "CREATE TABLE $t (k INTEGER PRIMARY KEY, c, v TEXT)",
         "(1, 'abc', 'a')",
         {{Step::remove, 0}},
         "k || '=' || quote(c) || '=' || v",
         {"1=X'616263'=a"},
         changed,
         "UPDATE $t SET c = CAST(c AS BLOB)"},
        {"a generated column's source changed by another client",
         "CREATE TABLE $t (k INTEGER PRIMARY KEY, s TEXT, g TEXT AS (upper(s)), v TEXT)",
         "(1, 'abc', 'a')",
         {{Step::edit, 0, "v", "edited"}},
         "k || '=' || s || '=' || g || '=' || v",
         {"1=ABC=ABC=a"},
         changed,
         "UPDATE $t SET s = 'ABC'"},
        // Identity across the staged steps.
        {"three keys turned round",
         "CREATE TABLE $t (k INTEGER PRIMARY KEY, v TEXT)",
         "(1, 'one'), (2, 'two'), (3, 'three')",
         {{Step::edit, 0, "k", "2"}, {Step::edit, 1, "k", "3"}, {Step::edit, 2, "k", "1"}},
         text,
         {"1='one'", "2='two'", "3='three'"},
         "SQLite (19): UNIQUE constraint failed"},
        {"a text key given away in a WITHOUT ROWID table, then the row that took it edited",
         "CREATE TABLE $t (k TEXT COLLATE NOCASE PRIMARY KEY, v TEXT) WITHOUT ROWID",
         "('a', 'one'), ('b', 'two')",
         {{Step::edit, 0, "k", "c"}, {Step::edit, 1, "k", "A"}, {Step::edit, 1, "v", "edited"}},
         text,
         {"'A'='edited'", "'c'='one'"}},
        // True reasons.
        {"a row another client deleted",
         "CREATE TABLE $t (k INTEGER PRIMARY KEY, v TEXT)",
         "(1, 'a'), (2, 'b')",
         {{Step::edit, 0, "v", "edited"}},
         text,
         {"2='b'"},
         changed,
         "DELETE FROM $t WHERE k = 1"},
    };
}

// One test per engine runs that engine's whole list, so a failure is traced by the case label and
// not by the test's name.
TEST_P(StagedEditUnusualData, EachCommitChangesExactlyThePickedRowsOrIsRefusedTruly)
{
    switch (GetParam().engine) {
    case DatabaseEngine::postgresql:
        // The three lists share the one database made in SetUp. Schemas, types and collations left
        // by one case are still there for the next, so the set-ups use DROP ... IF EXISTS or IF
        // NOT EXISTS for names that are not unique.
        run(postgreSQLCases());
        run(postgreSQLServerWorkCases());
        run(postgreSQLTwinCases());
        break;
    case DatabaseEngine::mysql: run(mariaDBCases()); break;
    case DatabaseEngine::duckdb: run(duckDBCases()); break;
    // Of the engines instantiated below, only SQLite gets here. Another engine added there would
    // also run the SQLite cases until it has a branch of its own; schema() and runCase choose by
    // engine in the same way.
    default: run(sqliteCases());
    }
}

// Names the engines and the environment variables for their port and password. SQLite and DuckDB
// have neither. The label becomes part of the test's name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Engines, StagedEditUnusualData,
                         ::testing::Values(Engine{"SQLite", DatabaseEngine::sqlite, nullptr, nullptr},
                                           Engine{"PostgreSQL", DatabaseEngine::postgresql, "PGPORT", "PGPASSWORD"},
                                           Engine{"MariaDB", DatabaseEngine::mysql, "MYSQL_TCP_PORT", "MYSQL_PWD"},
                                           Engine{"DuckDB", DatabaseEngine::duckdb, nullptr, nullptr}),
                         [](const auto &engine) { return std::string(engine.param.label); });

} // namespace
} // namespace vorndb::test
