// Reads in the shapes users type, on a read-only profile of each engine through the real driver and the
// read-only gate: every one runs, the text gate lets it through, and the rating calls it safe.
#include "VornDBCore/ClientPrograms/CLIDriverTestSupport.h"
#include "VornDBCore/ClientPrograms/CLIProcessDatabaseDriver.h"
#include "VornDBCore/SQLTools/SQLAnalyzerAndFormatter.h"
#include "VornDBCore/SSHTunnel/SSHTunnelManager.h"
#include "VornDBCore/SessionFactory/DatabaseSessionFactory.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorndb {
namespace {

// Takes the text by value, so the shared templates stay unchanged and can be expanded again for
// another table. "TABLE {t}" with reads gives "TABLE reads"; "SHOW TABLES" holds no marker and
// comes back as it was.
std::string named(std::string text, const std::string &table)
{
    // The search resumes behind the inserted name, so a name that itself held {t} could not loop
    // forever. In "SELECT * FROM {t}" the marker is found at 14, and with reads the next search
    // starts at 19, the end of the text.
    for (std::size_t at = text.find("{t}"); at != std::string::npos; at = text.find("{t}", at + table.size())) {
        text.replace(at, 3, table);
    }
    return text;
}

// GoogleTest builds a new fixture for each test, so the tests share no factory or session. Each
// one makes a small table through a writable session, opens a second session with readOnly set,
// and hands commonReads plus its engine's own reads to expectRead.
class OrdinaryReads : public ::testing::Test {
protected:
    DatabaseSessionFactory factory{std::make_shared<CLIProcessDatabaseDriver>(), std::make_shared<SSHTunnelManager>()};

    // Each read runs on `readOnly` unrefused, passes the text gate and rates safe on production.
    static void expectRead(DatabaseSession &readOnly, SQLDialect dialect, const std::string &table,
                           const std::vector<std::string> &reads)
    {
        for (const std::string &read : reads) {
            // Gate, rating and engine must get the same expanded text; checking the template
            // instead would judge braces that the engine never sees.
            const std::string sql = named(read, table);
            SCOPED_TRACE(sql);
            EXPECT_TRUE(SQLAnalyzerAndFormatter::isReadOnlyStatementText(sql, dialect));
            const auto rating = SQLAnalyzerAndFormatter::assessSafety(sql, EnvironmentTag::production, dialect);
            // The message is built only when the comparison fails, and front() on an empty vector
            // is undefined, hence the check before the first reason is taken.
            EXPECT_EQ(rating.level, SQLSafetyLevel::safe)
                << (rating.reasonsEN.empty() ? std::string() : rating.reasonsEN.front());
            // A driver error becomes a non-fatal failure of this read and the loop goes on. An
            // exception of another type would leave the loop and end the test.
            try {
                // The rows are thrown away: a read passes by not throwing, which is why sampled
                // and randomly ordered reads can be in the lists.
                readOnly.executeScript(sql);
            } catch (const DatabaseDriverError &error) {
                ADD_FAILURE() << error.errorDescription(vorn::VornLanguage::en);
            }
        }
    }
};

// Shared by the engines that read them alike.
const std::vector<std::string> commonReads = {
    "SELECT * FROM {t}",
    "SELECT id, note FROM {t} WHERE id > 1 ORDER BY id DESC LIMIT 2",
    "select count(*), max(id), min(note) from {t} group by note having count(*) > 0",
    "SELECT lower(note), upper(note), length(note), coalesce(note, '-'), substr(note, 1, 2) FROM {t}",
    "SELECT DISTINCT note FROM {t} WHERE note IN ('a', 'b') AND id BETWEEN 1 AND 9",
    "SELECT a.id, b.note FROM {t} AS a JOIN {t} AS b ON a.id = b.id LEFT JOIN {t} c ON c.id = a.id",
    "SELECT id FROM {t} WHERE EXISTS (SELECT 1 FROM {t} AS x WHERE x.id = {t}.id)",
    "SELECT CASE WHEN id > 1 THEN 'big' ELSE 'small' END AS size, CAST(id AS CHAR(3)) FROM {t}",
    "WITH recent AS (SELECT * FROM {t} WHERE id > 0) SELECT count(*) FROM recent",
    "WITH RECURSIVE c (n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 3) SELECT * FROM c",
    "SELECT id, row_number() OVER (PARTITION BY note ORDER BY id) FROM {t}",
    "SELECT abs(-1), round(2.5), 1 + 2 * 3",
    "SELECT id FROM {t} UNION SELECT id FROM {t} ORDER BY 1",
    "-- the notes\nSELECT note /* all */ FROM {t};",
};

TEST_F(OrdinaryReads, SQLite)
{
    vorn::test::TempDir dir;
    DatabaseConnectionProfile profile;
    profile.engine = DatabaseEngine::sqlite;
    profile.filePath = (dir / "reads.db").string();
    const std::string t = "reads";
    {
        const auto writable = factory.open(profile, std::nullopt, {});
        // Three rows give the common reads something to work on: "id > 1 ORDER BY id DESC LIMIT 2"
        // yields 3 and 2, the IN list matches 1 and 2, and the NULL note in row 3 reaches coalesce
        // and ifnull.
        writable->executeScript("CREATE TABLE reads (id INTEGER PRIMARY KEY, note TEXT); INSERT INTO reads VALUES "
                                "(1, 'a'), (2, 'b'), (3, NULL);");
        writable->close();
    }
    // Set only after the table exists: a read-only SQLite connection can create neither the file
    // nor the table.
    profile.readOnly = true;
    const auto readOnly = factory.open(profile, std::nullopt, {});
    std::vector<std::string> reads = commonReads;
    reads.insert(reads.end(), {
                                  "SELECT id, ifnull(note, '') || '!' FROM {t} WHERE note GLOB 'a*' OR note LIKE 'b%'",
                                  "SELECT date('now'), strftime('%Y', 'now'), typeof(id), printf('%d', id) FROM {t}",
                                  "SELECT json_object('id', id), group_concat(note, ',') FROM {t}",
                                  "SELECT * FROM {t} ORDER BY random() LIMIT 1",
                                  "SELECT * FROM {t} EXCEPT SELECT * FROM {t} WHERE id = 1",
                                  "PRAGMA table_info({t})",
                                  "PRAGMA index_list('{t}')",
                                  "EXPLAIN QUERY PLAN SELECT * FROM {t} WHERE id = 1",
                                  "SELECT name FROM sqlite_master WHERE type = 'table'",
                              });
    expectRead(*readOnly, SQLDialect::sqlite, t, reads);
}

TEST_F(OrdinaryReads, PostgreSQL)
{
    VORN_REQUIRE_SERVICE(std::getenv("PGPORT") != nullptr, "PostgreSQL server");
    const auto password = test::envOr("PGPASSWORD");
    auto profile = test::postgreSQLProfile();
    // Stays open to the end of the test, unlike the SQLite one, because the DROP goes through it.
    const auto writable = factory.open(profile, password, {});
    const std::string t = test::uniqueName("reads");
    // Each row has another kind of data: an object, NULL and an array. So data->>'k' gives 1 for
    // row 1 alone, data #> '{0}' gives 1 for row 3 alone, and jsonb_typeof gives object, NULL and
    // array.
    writable->executeScript("CREATE TABLE " + t + " (id int PRIMARY KEY, note text, data jsonb); INSERT INTO " + t +
                            " VALUES (1, 'a', '{\"k\": 1}'), (2, 'b', NULL), (3, NULL, '[1, 2]');");
    // Drops the table when the test leaves this scope, also after an exception. It holds its own
    // shared_ptr, so the session lives at least as long as the guard.
    struct Drop {
        std::shared_ptr<DatabaseSession> session;
        std::string table;
        ~Drop()
        {
            // A destructor is noexcept by default, so an exception leaving it would end the whole
            // test program; a failed DROP is let go instead.
            try {
                session->executeScript("DROP TABLE IF EXISTS " + table + ";");
            } catch (const std::exception &) {
            }
        }
    } drop{writable, t};
    profile.readOnly = true;
    // Declared after the guard, so it is released first and the DROP is sent once this test has
    // let go of its reading session.
    const auto readOnly = factory.open(profile, password, {});
    std::vector<std::string> reads = commonReads;
    // The '{0}' is a jsonb path, not a marker, and named leaves it alone. TABLE {t} and SHOW read
    // without a SELECT, and SYSTEM (50) may return no rows at all, which still counts as a pass.
    reads.insert(reads.end(), {
                                  "SELECT * FROM {t} TABLESAMPLE SYSTEM (50)",
                                  "SELECT * FROM {t} TABLESAMPLE BERNOULLI (50) REPEATABLE (7)",
                                  "SELECT id::text, note::varchar(3), '1.5'::numeric(5, 2) FROM {t}",
                                  "SELECT data->>'k', data #> '{0}', jsonb_typeof(data) FROM {t}",
                                  "SELECT date_trunc('day', now()), to_char(now(), 'YYYY'), extract(year FROM now())",
                                  "SELECT string_agg(note, ', ' ORDER BY id), array_agg(id) FROM {t}",
                                  "SELECT * FROM generate_series(1, 3) AS g(n)",
                                  "SELECT note ILIKE 'A%' FROM {t} WHERE note IS NOT NULL",
                                  "SELECT pg_size_pretty(pg_total_relation_size('{t}'))",
                                  "SELECT * FROM {t} ORDER BY random() LIMIT 1",
                                  "SELECT table_name FROM information_schema.tables WHERE table_schema = 'public'",
                                  "EXPLAIN SELECT * FROM {t} WHERE id = 1",
                                  "TABLE {t}",
                                  "SHOW search_path",
                              });
    expectRead(*readOnly, SQLDialect::postgresql, t, reads);
}

TEST_F(OrdinaryReads, MariaDB)
{
    VORN_REQUIRE_SERVICE(std::getenv("MYSQL_TCP_PORT") != nullptr, "MariaDB server");
    const auto password = test::envOr("MYSQL_PWD");
    auto profile = test::mariaDBProfile();
    const auto writable = factory.open(profile, password, {});
    const std::string t = test::uniqueName("reads");
    // JSON_EXTRACT(data, '$.k') gives 1 for the object and NULL for the other two rows. The note
    // <=> NULL read, an equality that accepts NULL, picks row 3, where a plain = would pick none.
    writable->executeScript("CREATE TABLE " + t + " (id INT PRIMARY KEY, note VARCHAR(10), data JSON); INSERT INTO " +
                            t + " VALUES (1, 'a', '{\"k\": 1}'), (2, 'b', NULL), (3, NULL, '[1, 2]');");
    struct Drop {
        std::shared_ptr<DatabaseSession> session;
        std::string table;
        ~Drop()
        {
            try {
                session->executeScript("DROP TABLE IF EXISTS " + table + ";");
            } catch (const std::exception &) {
            }
        }
    } drop{writable, t};
    profile.readOnly = true;
    const auto readOnly = factory.open(profile, password, {});
    std::vector<std::string> reads = commonReads;
    // JSON_SET returns a changed copy and stores nothing, and IF is a function here, so neither
    // name may be taken for a statement that writes or branches.
    reads.insert(reads.end(), {
                                  "SELECT * FROM {t} ORDER BY RAND() LIMIT 1",
                                  "SELECT * FROM JSON_TABLE('[{\"a\": 1}, {\"a\": 2}]', '$[*]' COLUMNS (a INT PATH "
                                  "'$.a')) AS jt",
                                  "SELECT id FROM {t} EXCEPT (SELECT id FROM {t} WHERE id = 1)",
                                  "SELECT JSON_SET('{}', '$.a', 1), JSON_EXTRACT(data, '$.k') FROM {t}",
                                  "SELECT `id`, `note` FROM `{t}` WHERE `note` <=> NULL",
                                  "SELECT IFNULL(note, '-'), IF(id > 1, 'y', 'n'), DATE_FORMAT(NOW(), '%Y') FROM {t}",
                                  "SELECT GROUP_CONCAT(note ORDER BY id SEPARATOR ', ') FROM {t}",
                                  "SHOW TABLES",
                                  "SHOW COLUMNS FROM {t}",
                                  "DESCRIBE {t}",
                                  "EXPLAIN SELECT * FROM {t} WHERE id = 1",
                                  "SELECT DATABASE(), VERSION(), CURRENT_USER()",
                              });
    expectRead(*readOnly, SQLDialect::mysql, t, reads);
}

TEST_F(OrdinaryReads, DuckDB)
{
    // Lives to the end of the test, so an environment change that reachDuckDB keeps in it still
    // holds when each session is opened.
    std::optional<vorn::test::ScopedEnv> path;
    VORN_REQUIRE_SERVICE(test::reachDuckDB(path), "a duckdb program or its test stand-in");
    vorn::test::TempDir dir;
    DatabaseConnectionProfile profile;
    profile.engine = DatabaseEngine::duckdb;
    profile.filePath = (dir / "reads.duckdb").string();
    const std::string t = "reads";
    {
        const auto writable = factory.open(profile, std::nullopt, {});
        writable->executeScript("CREATE TABLE reads (id INTEGER PRIMARY KEY, note VARCHAR); INSERT INTO reads VALUES "
                                "(1, 'a'), (2, 'b'), (3, NULL);");
        // DuckDB locks a file that is open for writing against other processes, so the writer must
        // let go before the read-only session opens it.
        writable->close();
    }
    profile.readOnly = true;
    const auto readOnly = factory.open(profile, std::nullopt, {});
    std::vector<std::string> reads = commonReads;
    reads.insert(reads.end(), {
                                  "FROM {t}",
                                  "FROM {t} SELECT id WHERE id > 1",
                                  "SUMMARIZE {t}",
                                  "PRAGMA version",
                                  "PRAGMA database_size",
                                  "PRAGMA show_tables",
                                  "PRAGMA storage_info('{t}')",
                                  "PRAGMA table_info('{t}')",
                                  "DESCRIBE {t}",
                                  "SELECT list_value(1, 2), string_split('a,b', ','), strftime(now(), '%Y')",
                                  "SELECT * FROM {t} USING SAMPLE 50%",
                                  "SELECT * FROM duckdb_tables()",
                              });
    expectRead(*readOnly, SQLDialect::duckdb, t, reads);
}

} // namespace
} // namespace vorndb
