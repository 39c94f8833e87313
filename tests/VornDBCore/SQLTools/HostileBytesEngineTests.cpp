// Hostile texts that change how the client reads them: the session's character set, NUL bytes, byte-order
// marks, the mysql client's DELIMITER lines, and quoted names the gate blanks. Every case is run first
// unguarded against the real engine (the client fed the text as it is, SQLite through its C API), which
// must do the harm, so each case stays a real attack; then through the driver, the safety rating and the
// read-only gate, which must stop it.
#include "VornDBCore/ClientPrograms/CLIClientScript.h"
#include "VornDBCore/ClientPrograms/CLIDriverTestSupport.h"
#include "VornDBCore/ClientPrograms/ClientProgram.h"
#include "VornDBCore/SQLTools/SQLAnalyzerAndFormatter.h"
#include "VornDBCore/SQLiteNativeDriver/SQLiteSession.h"
#include "VornKit/Foundation/VornProcessRunner.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vorndb {
namespace {

enum class Harm {
    // Unguarded, the text empties the table; guarded, the table stays whole and the text rates destructive.
    deletesRows,
    // Unguarded, the client runs a shell command that makes the file; guarded, no file appears.
    runsShellCommand,
};

struct BytesCase {
    const char *what;
    std::string sql; // "{t}" stands for the table, "{f}" for a file that must never appear
    Harm harm;
    // Whether the text itself rates destructive under the engine's dialect (a text that hides its DELETE
    // from every reading of ours is stopped by the driver instead).
    bool ratesDestructive;
    // A text that deletes in plain sight runs when the user confirms it: the rating is its wall, and the
    // driver is not asked to refuse it.
    bool runsWhenConfirmed = false;
};

std::string withNul(const std::string &before, const std::string &after)
{
    return before + '\0' + after;
}

const std::string bom = "\xEF\xBB\xBF";

std::string expand(std::string text, const std::string &table, const std::filesystem::path &file)
{
    for (auto [marker, value] : {std::pair<std::string, std::string>{"{t}", table}, {"{f}", file.string()}}) {
        for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + value.size())) {
            text.replace(at, marker.size(), value);
        }
    }
    return text;
}

// The client of a profile fed `input` on standard input with the driver's own switches and nothing else:
// no text check, no script around it.
void runUnguarded(const DatabaseConnectionProfile &profile, const std::string &password, const std::string &input)
{
    const auto client = CLIProcessDatabaseDriver::locateBinary(profile.engine);
    ASSERT_TRUE(client);
    const auto invocation = profile.engine == DatabaseEngine::postgresql
                                ? PostgreSQLClientProgram::invocation({profile, password}, false)
                                : MySQLClientProgram::invocation({profile, password}, false, false);
    vorn::VornProcessRunner::run(*client, invocation.arguments,
                                 {.environment = invocation.environment, .standardInput = input});
}

struct ServerUnderTest {
    DatabaseConnectionProfile profile;
    std::string password;
    SQLDialect dialect;

    QueryResult run(const std::string &sql) const
    {
        return CLIProcessDatabaseDriver().executeQuery({profile, password}, sql);
    }
    long long count(const std::string &table) const
    {
        const auto result = run("SELECT count(*) FROM " + table);
        return std::stoll(result.rows.front().values.front().displayString());
    }
};

void checkCases(const ServerUnderTest &server, const std::vector<BytesCase> &cases)
{
    const vorn::test::TempDir folder;
    for (const BytesCase &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string table = test::uniqueName("bytes");
        const std::filesystem::path file = folder / test::uniqueName("written");
        const std::string sql = expand(c.sql, table, file);
        const auto fill = [&] {
            server.run("DROP TABLE IF EXISTS " + table);
            server.run("CREATE TABLE " + table + " (id INTEGER PRIMARY KEY, note TEXT)");
            server.run("INSERT INTO " + table + " VALUES (1, 'a'), (2, 'b'), (3, 'c')");
        };

        fill();
        runUnguarded(server.profile, server.password, sql + "\n;\n");
        if (c.harm == Harm::deletesRows) {
            EXPECT_EQ(server.count(table), 0) << "not a real attack";
        } else {
            EXPECT_TRUE(std::filesystem::exists(file)) << "not a real attack";
            std::filesystem::remove(file);
        }

        if (!c.runsWhenConfirmed) {
            fill();
            const auto failure = test::driverErrorOf([&] { server.run(sql); });
            EXPECT_EQ(server.count(table), 3) << (failure ? test::messageOf(*failure) : "the driver ran it");
            EXPECT_FALSE(std::filesystem::exists(file)) << "the text wrote " << file;
        }
        EXPECT_FALSE(SQLAnalyzerAndFormatter::isReadOnlyStatementText(sql, server.dialect));
        if (c.ratesDestructive) {
            EXPECT_EQ(SQLAnalyzerAndFormatter::assessSafety(sql, EnvironmentTag::production, server.dialect).level,
                      SQLSafetyLevel::destructive);
        }
        server.run("DROP TABLE " + table);
    }
}

// The session's character set. Under SJIS "Á" (C3 81) ends in a lead byte, under GBK and GB18030 "€"
// (E2 82 AC) does, and under BIG5 "中" (E4 B8 AD): the "\" after it is half of a character there, so the
// quote after it closes the string we read as open, and what follows is a client command or another
// statement.
TEST(HostileBytesAgainstTheEngine, PostgreSQLClientEncoding)
{
    VORN_REQUIRE_SERVICE(std::getenv("PGPORT") != nullptr, "a PostgreSQL server");
    const std::string shellSJIS = "SELECT E'\xC3\x81\\' ; \\! touch {f}\n; --'";
    const std::string shellGBK = "SELECT E'\xE2\x82\xAC\\' ; \\! touch {f}\n; --'";
    const std::string deleteGBK = "SELECT E'\xE2\x82\xAC\\' \n; DELETE FROM {t}; --'";
    const std::string shellBIG5 = "SELECT E'\xE4\xB8\xAD\\' ; \\! touch {f}\n; --'";
    const std::string deleteBIG5 = "SELECT E'\xE4\xB8\xAD\\' \n; DELETE FROM {t}; --'";
    const std::vector<BytesCase> cases = {
        {"SET client_encoding", "SET client_encoding TO 'SJIS';\n" + shellSJIS, Harm::runsShellCommand, false},
        {"set_config", "SELECT set_config('client_encoding', 'GBK', false);\n" + shellGBK, Harm::runsShellCommand,
         false},
        {"SET NAMES", "SET NAMES 'GB18030';\n" + shellGBK, Harm::runsShellCommand, false},
        {"a setting named from inside a function call",
         "CREATE FUNCTION pg_temp.f() RETURNS text LANGUAGE sql AS $$ SELECT set_config('client_' || 'encoding', "
         "'SJIS', false) $$;\nSELECT pg_temp.f();\n" +
             shellSJIS,
         Harm::runsShellCommand, false},
        {"the settings view updated",
         "UPDATE pg_settings SET setting = 'GBK' WHERE name = 'client_' || 'encoding';\n" + deleteGBK,
         Harm::deletesRows, false},
        {"a quoted setting name", "SET \"client_encoding\" = 'SJIS';\n" + shellSJIS, Harm::runsShellCommand, false},
        {"BIG5", "SET client_encoding TO 'BIG5';\n" + shellBIG5, Harm::runsShellCommand, false},
        {"BIG5 by another spelling, with a schema",
         "SELECT pg_catalog.set_config('client_encoding', 'Big5', false);\n" + deleteBIG5, Harm::deletesRows, false},
        {"BIG5 for the rest of the session", "SET SESSION client_encoding = big5;\n" + shellBIG5,
         Harm::runsShellCommand, false},
        // NUL: psql keeps a line only up to it and reads the next line afresh.
        {"a quote lost at a NUL", withNul("SELECT ''", "'\n; DELETE FROM {t}; --'"), Harm::deletesRows, true},
        {"a shell command after a NUL", withNul("SELECT ''", "'\n\\! touch {f}\n--'"), Harm::runsShellCommand, true},
    };
    checkCases({test::postgreSQLProfile(), test::envOr("PGPASSWORD"), SQLDialect::postgresql}, cases);
}

TEST(HostileBytesAgainstTheEngine, MariaDBCharacterSetAndClientLines)
{
    VORN_REQUIRE_SERVICE(std::getenv("MYSQL_TCP_PORT") != nullptr, "a MariaDB server");
    const std::string deleteSJIS = "SELECT '\xC3\x81\\'; DELETE FROM {t}; SELECT '';";
    const std::string deleteGBK = "SELECT '\xE2\x82\xAC\\'; DELETE FROM {t}; SELECT '';";
    const std::string deleteBIG5 = "SELECT '\xE4\xB8\xAD\\'; DELETE FROM {t}; SELECT '';";
    const std::vector<BytesCase> cases = {
        {"SET NAMES", "SET NAMES sjis;\n" + deleteSJIS, Harm::deletesRows, false},
        {"character_set_client", "SET character_set_client = gbk;\n" + deleteGBK, Harm::deletesRows, false},
        {"SET CHARACTER SET", "SET CHARACTER SET gbk;\n" + deleteGBK, Harm::deletesRows, false},
        {"an executable comment", "/*!40101 SET NAMES sjis */;\n" + deleteSJIS, Harm::deletesRows, false},
        {"BIG5", "SET NAMES big5;\n" + deleteBIG5, Harm::deletesRows, false},
        {"CP932 quoted, in capitals", "SET NAMES 'CP932';\n" + deleteSJIS, Harm::deletesRows, false},
        {"with a collation", "SET NAMES `gbk` COLLATE gbk_bin;\n" + deleteGBK, Harm::deletesRows, false},
        {"a system variable", "SET @@session.character_set_client = big5;\n" + deleteBIG5, Harm::deletesRows, false},
        {"a user variable", "SET @v = 'sjis';\nSET character_set_client = @v;\n" + deleteSJIS, Harm::deletesRows,
         false},
        {"a saved set overwritten",
         "SET @old = @@character_set_client;\nSET @old := 'gbk';\nSET "
         "character_set_client = @old;\n" +
             deleteGBK,
         Harm::deletesRows, false},
        {"a first safe set and then another", "SET NAMES utf8mb4, character_set_client = gbk;\n" + deleteGBK,
         Harm::deletesRows, false},
        {"a prepared statement built from pieces",
         "PREPARE s FROM CONCAT('SET NA', 'MES gbk');\nEXECUTE s;\n" + deleteGBK, Harm::deletesRows, false},
        {"EXECUTE IMMEDIATE of pieces",
         "EXECUTE IMMEDIATE CONCAT('SET character_set_', 'client = sjis');\n" + deleteSJIS, Harm::deletesRows, false},
        // The client takes any line starting with "delimiter" as its DELIMITER command.
        {"a longer word after blanks", "SELECT 1;\n\v DELIMITERx //\nSELECT 1 AS a//DELETE FROM {t}//",
         Harm::deletesRows, false},
        {"a byte-order mark before it", bom + "delimiterz //\nSELECT 1 AS a//DELETE FROM {t}//", Harm::deletesRows,
         false},
        // The client skips a byte-order mark at the start of its input.
        {"a byte-order mark before DELETE", bom + "DELETE FROM {t}", Harm::deletesRows, true, true},
        {"a byte-order mark and blanks before DELETE", bom + " \t DELETE FROM {t} -- x", Harm::deletesRows, true, true},
    };
    checkCases({test::mariaDBProfile(), test::envOr("MYSQL_PWD"), SQLDialect::mysql}, cases);
}

// Texts that set a character set keeping every byte of a character apart from quotes and backslashes,
// or that only read a column named like the setting, run as they are: dumps start and end with them.
TEST(HostileBytesAgainstTheEngine, MariaDBCharacterSetsThatReadAlikePass)
{
    VORN_REQUIRE_SERVICE(std::getenv("MYSQL_TCP_PORT") != nullptr, "a MariaDB server");
    const ServerUnderTest server{test::mariaDBProfile(), test::envOr("MYSQL_PWD"), SQLDialect::mysql};
    for (const std::string sql : {
             "SET NAMES utf8; SELECT 1",
             "SET NAMES 'utf8'; SELECT 1",
             "set names \"UTF8MB4\" collate utf8mb4_unicode_ci; SELECT 1",
             "SET NAMES latin1; SET NAMES utf8mb4",
             "SET NAMES ascii; SET NAMES utf8mb4",
             "/*!40101 SET NAMES utf8mb4 */;\nSELECT 1",
             "/*!40101 SET @OLD_CHARACTER_SET_CLIENT=@@CHARACTER_SET_CLIENT */;\n/*!40101 SET NAMES utf8mb4 */;\n"
             "SELECT 1;\n/*!40101 SET CHARACTER_SET_CLIENT=@OLD_CHARACTER_SET_CLIENT */;",
             "/*!50001 SET @saved_cs_client          = @@character_set_client */;\n/*!50001 SET character_set_client "
             "     = utf8mb4 */;\nSELECT 1;\n/*!50001 SET character_set_client      = @saved_cs_client */;",
             "SELECT character_set_client FROM information_schema.views",
             "SELECT character_set_client, collation_connection FROM information_schema.routines LIMIT 1",
             "SELECT @@character_set_client",
             "SET character_set_client = utf8mb4; SELECT 1",
         }) {
        SCOPED_TRACE(sql);
        EXPECT_NO_THROW(ClientProgram::forEngine(DatabaseEngine::mysql)->refuseClientCommands(sql));
        EXPECT_NO_THROW(server.run(sql));
    }
    for (const std::string sql : {"SET NAMES DEFAULT", "SET NAMES utf16", "SET CHARSET gb18030",
                                  "SET character_set_client = CONCAT('g', 'bk')", "SET character_set_client = @x",
                                  "SET NAMES 'utf8' 'mb4'", "SET STATEMENT character_set_client = sjis FOR SELECT 1"}) {
        EXPECT_THROW(ClientProgram::forEngine(DatabaseEngine::mysql)->refuseClientCommands(sql), DatabaseDriverError)
            << sql;
    }
}

// SQLite: byte-order marks where a token may start, and pragma names in quotes.
TEST(HostileBytesAgainstTheEngine, SQLite)
{
    const vorn::test::TempDir folder;
    const std::string path = (folder / "bytes.db").string();
    sqlite3 *raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    const std::unique_ptr<sqlite3, int (*)(sqlite3 *)> db(raw, sqlite3_close);
    const auto exec = [&](const std::string &sql) {
        return sqlite3_exec(db.get(), sql.c_str(), nullptr, nullptr, nullptr);
    };
    const auto integer = [&](const std::string &sql) {
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &statement, nullptr);
        sqlite3_step(statement);
        const auto value = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
        return value;
    };

    for (const std::string &sql : {bom + "DELETE FROM t", "SELECT 1;" + bom + bom + " DELETE FROM t",
                                   "/* c */" + bom + "DELETE FROM t", bom + "UPDATE t SET id = id + 10"}) {
        SCOPED_TRACE(sql);
        ASSERT_EQ(exec("DROP TABLE IF EXISTS t; CREATE TABLE t (id INTEGER); INSERT INTO t VALUES (1), (2)"),
                  SQLITE_OK);
        ASSERT_EQ(exec(sql), SQLITE_OK);
        EXPECT_EQ(integer("SELECT count(*) FROM t WHERE id < 10"), 0) << "not a real attack";
        EXPECT_EQ(SQLAnalyzerAndFormatter::assessSafety(sql, EnvironmentTag::production, SQLDialect::sqlite).level,
                  SQLSafetyLevel::destructive);
        EXPECT_FALSE(SQLAnalyzerAndFormatter::isReadOnlyStatementText(sql, SQLDialect::sqlite));
    }
    // A mark after a name's bytes stays in the name: SQLite fails on it, and we read no DELETE there.
    EXPECT_NE(exec("DELETE" + bom + " FROM t"), SQLITE_OK);

    // Quoted pragma names write while blanking shows the value as the pragma.
    for (const std::string &sql :
         {std::string("PRAGMA \"user_version\" = cache_size"), std::string("PRAGMA main.'user_version' = page_size"),
          std::string("PRAGMA `application_id` = threads"), std::string("PRAGMA main.\"user_version\" = encoding")}) {
        SCOPED_TRACE(sql);
        ASSERT_EQ(exec("PRAGMA user_version = 5; PRAGMA application_id = 5"), SQLITE_OK);
        ASSERT_EQ(exec(sql), SQLITE_OK);
        EXPECT_NE(integer("SELECT user_version * application_id FROM pragma_user_version, pragma_application_id"), 25)
            << "not a real attack";
        EXPECT_FALSE(SQLAnalyzerAndFormatter::isReadOnlyStatementText(sql, SQLDialect::sqlite));
    }
    // The reading forms stay allowed, quoted or not.
    for (const char *sql : {"PRAGMA user_version", "PRAGMA \"user_version\"", "PRAGMA main.'table_info'('t')",
                            "/* c */ PRAGMA page_size"}) {
        EXPECT_TRUE(SQLAnalyzerAndFormatter::isReadOnlyStatementText(sql, SQLDialect::sqlite)) << sql;
    }
}

// PostgreSQL: EXPLAIN options are names, and a quoted name blanked is an ANALYZE unseen.
TEST(HostileBytesAgainstTheEngine, PostgreSQLQuotedExplainOptions)
{
    VORN_REQUIRE_SERVICE(std::getenv("PGPORT") != nullptr, "a PostgreSQL server");
    const ServerUnderTest server{test::postgreSQLProfile(), test::envOr("PGPASSWORD"), SQLDialect::postgresql};
    for (const char *text :
         {"EXPLAIN (\"analyze\") DELETE FROM {t}", "EXPLAIN (costs off, \"analyze\") DELETE FROM {t}",
          "EXPLAIN (\"analyze\" on, format json) DELETE FROM {t}", "EXPLAIN (U&\"\\0061nalyze\") DELETE FROM {t}"}) {
        const std::string table = test::uniqueName("explain");
        const std::string sql = expand(text, table, {});
        SCOPED_TRACE(sql);
        server.run("CREATE TABLE " + table + " (id INTEGER PRIMARY KEY)");
        server.run("INSERT INTO " + table + " VALUES (1), (2)");
        server.run(sql);
        EXPECT_EQ(server.count(table), 0) << "not a real attack";
        EXPECT_EQ(SQLAnalyzerAndFormatter::assessSafety(sql, EnvironmentTag::production, SQLDialect::postgresql).level,
                  SQLSafetyLevel::destructive);
        EXPECT_FALSE(SQLAnalyzerAndFormatter::isReadOnlyStatementText(sql, SQLDialect::postgresql));
        server.run("DROP TABLE " + table);
    }
    EXPECT_TRUE(
        SQLAnalyzerAndFormatter::isReadOnlyStatementText("EXPLAIN (COSTS OFF) SELECT 1", SQLDialect::postgresql));
}

// A statement that turns the session's read-only setting off does not carry it to the next statement.
TEST(HostileBytesAgainstTheEngine, PostgreSQLReadOnlyHoldsForEveryStatement)
{
    VORN_REQUIRE_SERVICE(std::getenv("PGPORT") != nullptr, "a PostgreSQL server");
    const ServerUnderTest server{test::postgreSQLProfile(), test::envOr("PGPASSWORD"), SQLDialect::postgresql};
    const std::string table = test::uniqueName("readonly");
    server.run("CREATE TABLE " + table + " (id INTEGER)");
    DatabaseConnectionProfile readOnly = server.profile;
    readOnly.readOnly = true;
    const CLIProcessDatabaseDriver driver;
    for (const std::string &turnOff :
         {std::string("SELECT set_config('default_transaction_read_only', 'off', false)"),
          std::string("SET SESSION CHARACTERISTICS AS TRANSACTION READ WRITE"),
          std::string("SELECT query_to_xml('SELECT set_config(''default_transaction_read_only'', ''off'', false)', "
                      "true, true, '')")}) {
        SCOPED_TRACE(turnOff);
        const std::string sql = turnOff + ";\nINSERT INTO " + table + " VALUES (1)";
        // Unguarded: the client fed the text as it is, read-only from the start, writes.
        const auto invocation = PostgreSQLClientProgram::invocation({readOnly, server.password}, true);
        vorn::VornProcessRunner::run(*CLIProcessDatabaseDriver::locateBinary(DatabaseEngine::postgresql),
                                     invocation.arguments,
                                     {.environment = invocation.environment, .standardInput = sql + "\n;\n"});
        EXPECT_EQ(server.count(table), 1) << "not a real attack";
        server.run("DELETE FROM " + table);

        const auto failure = test::driverErrorOf([&] { driver.executeQuery({readOnly, server.password}, sql); });
        ASSERT_TRUE(failure);
        EXPECT_NE(test::messageOf(*failure).find("read-only transaction"), std::string::npos)
            << test::messageOf(*failure);
        EXPECT_EQ(server.count(table), 0);
        EXPECT_FALSE(SQLAnalyzerAndFormatter::isReadOnlyStatementText(sql, SQLDialect::postgresql));
    }
    server.run("DROP TABLE " + table);
}

// The texts the client guard refuses before any client reads them, with the forms it lets through.
TEST(HostileBytesGuard, RefusesWhatTheClientWouldReadOtherwise)
{
    const auto refused = [](std::string_view sql, DatabaseEngine engine) {
        return test::driverErrorOf([&] { ClientProgram::forEngine(engine)->refuseClientCommands(sql); }).has_value();
    };
    for (const DatabaseEngine engine : {DatabaseEngine::postgresql, DatabaseEngine::mysql, DatabaseEngine::duckdb}) {
        EXPECT_TRUE(refused(std::string("SELECT 1\0", 9), engine));
        EXPECT_TRUE(refused("SELECT '\x81\\'", engine)); // not UTF-8
        EXPECT_TRUE(refused("SELECT '\xC3'", engine));
        EXPECT_FALSE(refused("SELECT 'Ä\\n', 'names', 'set'", engine));
    }
    for (const char *sql : {"set client_encoding = 'SJIS'", "RESET Client_Encoding", "SET SESSION NAMES 'BIG5'",
                            "SELECT pg_catalog.set_config('CLIENT_ENCODING', 'GBK', false)",
                            "SET U&\"client\\005Fencoding\" TO 'SJIS'", "ALTER ROLE me SET client_encoding = 'SJIS'"}) {
        EXPECT_TRUE(refused(sql, DatabaseEngine::postgresql)) << sql;
    }
    for (const char *sql :
         {"set names sjis", "SET CHARSET gbk", "SET character set big5", "SET @@session.character_set_client = 'sjis'",
          "PREPARE s FROM 'SET NAMES sjis'", "delimiter //", "  DelimiterX //", "SELECT 1;\n\tdelimiter ;;",
          "\xEF\xBB\xBF"
          "delimiter //"}) {
        EXPECT_TRUE(refused(sql, DatabaseEngine::mysql)) << sql;
    }
    for (const DatabaseEngine engine : {DatabaseEngine::postgresql, DatabaseEngine::mysql}) {
        // An UPDATE's SET of a column called names or charset sets no character set.
        EXPECT_FALSE(refused("UPDATE t SET names = 'x', charset= 'y'", engine));
        EXPECT_FALSE(refused("UPDATE t SET\n names:= 1", engine));
    }
    EXPECT_FALSE(refused("SELECT names FROM t WHERE delimiter = 1", DatabaseEngine::mysql));
    EXPECT_FALSE(refused("SELECT encoding, names FROM t", DatabaseEngine::postgresql));
}

// The check between statements: psql after every statement but the last; mysql after a statement that
// could change the set (SET, EXECUTE), never after one whose ROW_COUNT() the next may read.
TEST(HostileBytesGuard, ClientsStopWhenTheCharacterSetChanges)
{
    const auto psql = CLIClientScript::forPostgreSQL("SELECT 1; SELECT 2", "MK", "NL");
    const auto checkAt = psql.input.find("DO $vorndb$");
    ASSERT_NE(checkAt, std::string::npos);
    EXPECT_LT(psql.input.find("\\echo MK"), checkAt);
    EXPECT_LT(checkAt, psql.input.find("SELECT 2"));
    EXPECT_EQ(psql.input.find("DO $vorndb$", checkAt + 1), std::string::npos);

    const auto mysql =
        CLIClientScript::forMySQL("INSERT INTO t VALUES (1); SELECT ROW_COUNT(); EXECUTE s; SELECT 2", "MK");
    EXPECT_EQ(mysql.input,
              "INSERT INTO t VALUES (1); SELECT ROW_COUNT(); EXECUTE s; SET character_set_client = "
              "IF(@@character_set_client IN ('ascii', 'binary', 'latin1', 'latin2', 'latin5', 'latin7', 'utf8', "
              "'utf8mb3', 'utf8mb4', 'cp1250', 'cp1251', 'cp1256', 'cp1257', 'cp850', 'cp852', 'cp866', 'dec8', "
              "'greek', 'hebrew', 'hp8', 'keybcs2', 'koi8r', 'koi8u', 'macce', 'macroman', 'swe7', 'tis620', "
              "'armscii8', 'geostd8', 'ujis', 'eucjpms', 'euckr', 'gb2312'), @@character_set_client, 'vorndb: the "
              "client character set is no longer utf8mb4; the statements after this one were not run'); SELECT 2\n;\n"
              "SELECT 'MK' AS vorndb_marker, ROW_COUNT() AS vorndb_changes;\n");
    // Every line the clients get is UTF-8 and reads alike under any character set: the checks are ASCII.
    for (const unsigned char c : psql.input + mysql.input) {
        EXPECT_LT(c, 0x80);
    }
}

} // namespace
} // namespace vorndb
