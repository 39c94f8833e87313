// Statements in the shapes of the engines' own dumps and shipped scripts: versioned SET NAMES, the
// client's character set saved and restored, catalogue columns named like settings, DELIMITER blocks.
// Each runs through the real driver unrefused and rates no higher than what it does.
#include "VornDBCore/ClientPrograms/CLIDriverTestSupport.h"
#include "VornDBCore/ClientPrograms/ClientProgram.h"
#include "VornDBCore/SQLTools/SQLAnalyzerAndFormatter.h"
#include "VornDBCore/SQLiteNativeDriver/SQLiteSession.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vorndb {
namespace {

using L = SQLSafetyLevel;

// One name serves a whole script: with x1, "DROP VIEW {t}; DROP FUNCTION {t}_f" becomes "DROP VIEW
// x1; DROP FUNCTION x1_f", so objects with a suffix stay as distinct as the table.
std::string named(std::string text, const std::string &table)
{
    for (std::size_t at = text.find("{t}"); at != std::string::npos; at = text.find("{t}", at + table.size())) {
        text.replace(at, 3, table);
    }
    return text;
}

struct Script {
    const char *what;
    std::string sql; // {t} a name of the test's own
    // The level of the whole script, compared for equality: a rating that is too low fails just as
    // one that is too high.
    SQLSafetyLevel level;
    // Statements that remove what the script made; left empty by scripts that create nothing, and
    // then no cleanup is run.
    std::string cleanup = {};
};

// Rates the whole text, runs it, then cleans up. The engine is passed in as run, so the same
// checks serve the command-line driver and the in-process SQLite session; run must report an error
// by throwing, since its result is dropped.
void checkScripts(SQLDialect dialect, const std::vector<Script> &scripts,
                  const std::function<QueryResult(const std::string &)> &run)
{
    for (const Script &script : scripts) {
        SCOPED_TRACE(script.what);
        // A fresh name per script, shared by the script and its cleanup, keeps leftovers of a
        // failed round from colliding with the next.
        const std::string table = test::uniqueName("ordinary");
        const std::string sql = named(script.sql, table);
        EXPECT_EQ(SQLAnalyzerAndFormatter::assessSafety(sql, EnvironmentTag::production, dialect).level, script.level)
            << sql;
        // A throw is recorded and the round goes on to the cleanup, so objects made before a
        // failing statement can still be dropped.
        EXPECT_NO_THROW(run(sql)) << sql;
        if (!script.cleanup.empty()) {
            // The drops have no IF EXISTS and this call is not wrapped like the one above, so an
            // object that the script did not make stops the test here.
            run(named(script.cleanup, table));
        }
    }
}

TEST(OrdinaryScripts, MariaDB)
{
    VORN_REQUIRE_SERVICE(std::getenv("MYSQL_TCP_PORT") != nullptr, "a MariaDB server");
    const CLIProcessDatabaseDriver driver;
    const auto profile = test::mariaDBProfile();
    const auto password = test::envOr("MYSQL_PWD");
    // Creating and filling rates caution, while plain reads and SET NAMES rate safe. The view's
    // CREATE is split over three versioned comments with one terminator after the last, so it is a
    // single statement only when their bodies are read together. The dumps save settings in user
    // variables and restore them at the end, which works only when the whole script runs on one
    // connection.
    const std::vector<Script> scripts = {
        // The rows carry no backslash escape: a text that NO_BACKSLASH_ESCAPES would cut otherwise is refused,
        // as before.
        {"a dump's head, one table and its rows, and its foot",
         "/*!40101 SET @OLD_CHARACTER_SET_CLIENT=@@CHARACTER_SET_CLIENT */;\n"
         "/*!40101 SET @OLD_CHARACTER_SET_RESULTS=@@CHARACTER_SET_RESULTS */;\n"
         "/*!40101 SET @OLD_COLLATION_CONNECTION=@@COLLATION_CONNECTION */;\n"
         "/*!40101 SET NAMES utf8mb4 */;\n"
         "/*!40103 SET @OLD_TIME_ZONE=@@TIME_ZONE */;\n"
         "/*!40103 SET TIME_ZONE='+00:00' */;\n"
         "/*!40014 SET @OLD_UNIQUE_CHECKS=@@UNIQUE_CHECKS, UNIQUE_CHECKS=0 */;\n"
         "/*!40014 SET @OLD_FOREIGN_KEY_CHECKS=@@FOREIGN_KEY_CHECKS, FOREIGN_KEY_CHECKS=0 */;\n"
         "/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='NO_AUTO_VALUE_ON_ZERO' */;\n"
         "/*!40111 SET @OLD_SQL_NOTES=@@SQL_NOTES, SQL_NOTES=0 */;\n"
         "/*!40101 SET @saved_cs_client     = @@character_set_client */;\n"
         "/*!40101 SET character_set_client = utf8mb4 */;\n"
         "CREATE TABLE `{t}` (\n  `id` int(11) NOT NULL,\n  `note` varchar(10) DEFAULT NULL,\n  PRIMARY KEY "
         "(`id`)\n) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;\n"
         "/*!40101 SET character_set_client = @saved_cs_client */;\n"
         "LOCK TABLES `{t}` WRITE;\n"
         "INSERT INTO `{t}` VALUES (1,'a'),(2,'b');\n"
         "UNLOCK TABLES;\n"
         "/*!40103 SET TIME_ZONE=@OLD_TIME_ZONE */;\n"
         "/*!40101 SET SQL_MODE=@OLD_SQL_MODE */;\n"
         "/*!40014 SET FOREIGN_KEY_CHECKS=@OLD_FOREIGN_KEY_CHECKS */;\n"
         "/*!40014 SET UNIQUE_CHECKS=@OLD_UNIQUE_CHECKS */;\n"
         "/*!40101 SET CHARACTER_SET_CLIENT=@OLD_CHARACTER_SET_CLIENT */;\n"
         "/*!40101 SET CHARACTER_SET_RESULTS=@OLD_CHARACTER_SET_RESULTS */;\n"
         "/*!40101 SET COLLATION_CONNECTION=@OLD_COLLATION_CONNECTION */;\n"
         "/*!40111 SET SQL_NOTES=@OLD_SQL_NOTES */;",
         L::caution, "DROP TABLE `{t}`"},
        {"a dump's view",
         "/*!50001 SET @saved_cs_client          = @@character_set_client */;\n"
         "/*!50001 SET @saved_cs_results         = @@character_set_results */;\n"
         "/*!50001 SET @saved_col_connection     = @@collation_connection */;\n"
         "/*!50001 SET character_set_client      = utf8mb3 */;\n"
         "/*!50001 SET character_set_results     = utf8mb3 */;\n"
         "/*!50001 SET collation_connection      = utf8mb3_general_ci */;\n"
         "/*!50001 CREATE ALGORITHM=UNDEFINED */\n/*!50013 SQL SECURITY DEFINER */\n"
         "/*!50001 VIEW `{t}` AS select 1 AS `a` */;\n"
         "/*!50001 SET character_set_client      = @saved_cs_client */;\n"
         "/*!50001 SET character_set_results     = @saved_cs_results */;\n"
         "/*!50001 SET collation_connection      = @saved_col_connection */;",
         L::caution, "DROP VIEW `{t}`"},
        {"catalogue columns named like settings",
         "SELECT TABLE_NAME, CHARACTER_SET_CLIENT, COLLATION_CONNECTION FROM information_schema.VIEWS WHERE "
         "TABLE_SCHEMA = DATABASE();\nSELECT ROUTINE_NAME, SQL_MODE, character_set_client FROM "
         "information_schema.ROUTINES;\nSELECT @@character_set_client, @@collation_connection",
         L::safe},
        {"SET NAMES as the client sets it", "SET NAMES 'utf8mb4' COLLATE 'utf8mb4_general_ci';\nSELECT 1", L::safe},
        {"a replaced view and routine",
         "CREATE OR REPLACE VIEW {t} AS SELECT 1 AS a;\nCREATE OR REPLACE FUNCTION {t}_f() RETURNS INT DETERMINISTIC "
         "RETURN 1",
         L::caution, "DROP VIEW {t}; DROP FUNCTION {t}_f"},
    };
    // Hands over the full script in one call, as those saved variables need. The cleanup is a
    // second call and relies only on what the server stored.
    checkScripts(SQLDialect::mysql, scripts, [&](const std::string &sql) {
        return driver.executeQuery({profile, password}, sql);
    });
}

// A DELIMITER block is the mysql client's own command, which the driver refuses as it always has; the
// rating reads the body it holds as the statements it is.
TEST(OrdinaryScripts, MariaDBDelimiterBlocksRateAsTheirBodies)
{
    // Inside a block the inner ; does not end the statement: with DELIMITER ;; the procedure runs
    // on to END ;; and its body is part of it. The fixed names p, r, f and wipe cannot collide, as
    // nothing here is sent to a server.
    const std::vector<std::pair<std::string, SQLSafetyLevel>> blocks = {
        {"DELIMITER ;;\nCREATE PROCEDURE p()\nBEGIN\n  SELECT character_set_client FROM information_schema.views;\n"
         "END ;;\nDELIMITER ;",
         L::caution},
        {"DELIMITER //\nCREATE TRIGGER r BEFORE INSERT ON t FOR EACH ROW\nBEGIN\n  SET NEW.note = UPPER(NEW.note);\n"
         "END //\nDELIMITER ;",
         L::caution},
        {"DELIMITER $$\nCREATE FUNCTION f() RETURNS INT DETERMINISTIC\nBEGIN\n  RETURN 1;\nEND $$\nDELIMITER ;",
         L::caution},
        // A body that deletes is destructive when it runs later, as before.
        {"DELIMITER ;;\nCREATE PROCEDURE wipe() BEGIN DELETE FROM t; END ;;\nDELIMITER ;", L::destructive},
    };
    for (const auto &[sql, level] : blocks) {
        // The body decides the level: the wipe block rates destructive for its DELETE, although
        // its outer statement only creates a procedure, as the first block's does at caution.
        EXPECT_EQ(SQLAnalyzerAndFormatter::assessSafety(sql, EnvironmentTag::production, SQLDialect::mysql).level,
                  level)
            << sql;
        // Calls the refusal by itself instead of running a query, so this test needs no server.
        EXPECT_THROW(ClientProgram::forEngine(DatabaseEngine::mysql)->refuseClientCommands(sql), DatabaseDriverError)
            << sql;
    }
}

TEST(OrdinaryScripts, PostgreSQL)
{
    VORN_REQUIRE_SERVICE(std::getenv("PGPORT") != nullptr, "a PostgreSQL server");
    const CLIProcessDatabaseDriver driver;
    const auto profile = test::postgreSQLProfile();
    const auto password = test::envOr("PGPASSWORD");
    // WHERE false yields no row, so setval is never called and no sequence is needed, yet its text
    // still goes through the rating. The dump's cleanup repeats the public prefix because it runs
    // in a later call and cannot lean on the search path the dump set. The function is dropped
    // with its empty argument list, where the MariaDB script has to write the bare name.
    const std::vector<Script> scripts = {
        {"a dump's head and one table",
         "SET statement_timeout = 0;\nSET lock_timeout = 0;\nSET idle_in_transaction_session_timeout = 0;\n"
         "SET standard_conforming_strings = on;\nSELECT pg_catalog.set_config('search_path', 'public', false);\n"
         "SET check_function_bodies = false;\nSET xmloption = content;\nSET client_min_messages = warning;\n"
         "SET row_security = off;\nSET default_tablespace = '';\nSET default_table_access_method = heap;\n"
         "CREATE TABLE public.{t} (\n    id integer NOT NULL,\n    note character varying(10)\n);\n"
         "INSERT INTO public.{t} VALUES (1, 'a');\nSELECT pg_catalog.setval('pg_catalog.pg_class_oid_index'::regclass::"
         "text::regclass::oid::text, 1, false) WHERE false;",
         L::caution, "DROP TABLE public.{t}"},
        {"catalogue columns named like settings",
         "SELECT name, setting, context FROM pg_settings WHERE category LIKE 'Client Connection Defaults%';\n"
         "SELECT datname, datcollate, datctype FROM pg_database;\nSHOW search_path",
         L::safe},
        {"a replaced view and function",
         "CREATE OR REPLACE VIEW {t} AS SELECT 1 AS a;\nCREATE OR REPLACE FUNCTION {t}_f() RETURNS int LANGUAGE sql "
         "AS $$ SELECT 1 $$",
         L::caution, "DROP VIEW {t}; DROP FUNCTION {t}_f()"},
    };
    checkScripts(SQLDialect::postgresql, scripts, [&](const std::string &sql) {
        return driver.executeQuery({profile, password}, sql);
    });
}

TEST(OrdinaryScripts, SQLite)
{
    const vorn::test::TempDir folder;
    // One session object serves both scripts and the cleanup. It is declared after the folder, so
    // it is destroyed before it.
    SQLiteSession session((folder / "ordinary.db").string(), false);
    const std::vector<Script> scripts = {
        {"a dump",
         "PRAGMA foreign_keys=OFF;\nBEGIN TRANSACTION;\nCREATE TABLE {t}(id INTEGER PRIMARY KEY, note TEXT);\n"
         "INSERT INTO {t} VALUES(1,'a');\nINSERT INTO {t} VALUES(2,'it''s');\n"
         "CREATE INDEX {t}_note ON {t}(note);\nCOMMIT;",
         L::caution, "DROP TABLE {t}"},
        {"the schema read",
         "PRAGMA table_info('sqlite_master');\nSELECT type, name, sql FROM sqlite_schema;\n"
         "PRAGMA integrity_check;\nPRAGMA user_version",
         L::safe},
    };
    checkScripts(SQLDialect::sqlite, scripts,
                 [&](const std::string &sql) { return session.executeMultiStatement(sql); });
}

TEST(OrdinaryScripts, DuckDB)
{
    // Must outlive the driver calls below, so that an environment change kept in it by reachDuckDB
    // still holds when they run.
    std::optional<vorn::test::ScopedEnv> path;
    VORN_REQUIRE_SERVICE(test::reachDuckDB(path), "a duckdb program or its test stand-in");
    const vorn::test::TempDir folder;
    DatabaseConnectionProfile profile;
    profile.engine = DatabaseEngine::duckdb;
    // A file rather than a database in memory: script and cleanup are separate calls, and the
    // cleanup finds the objects only because the first call left them on disk.
    profile.filePath = (folder / "ordinary.duckdb").string();
    const CLIProcessDatabaseDriver driver;
    // The cleanup drops the view before the table it selects from. In the second script FROM
    // duckdb_tables() and SUMMARIZE have no leading SELECT and must still rate safe.
    const std::vector<Script> scripts = {
        {"an export's schema and load files",
         "CREATE TABLE {t}(id INTEGER PRIMARY KEY, note VARCHAR);\nCREATE VIEW {t}_v AS SELECT * FROM {t};\n"
         "INSERT INTO {t} VALUES (1, 'a');",
         L::caution, "DROP VIEW {t}_v; DROP TABLE {t}"},
        {"settings read from the catalogue",
         "SELECT name, value FROM duckdb_settings() WHERE name = 'threads';\nFROM duckdb_tables();\nSUMMARIZE "
         "SELECT 1 AS a",
         L::safe},
    };
    checkScripts(SQLDialect::duckdb, scripts, [&](const std::string &sql) {
        return driver.executeQuery({profile, std::nullopt}, sql);
    });
}

} // namespace
} // namespace vorndb
