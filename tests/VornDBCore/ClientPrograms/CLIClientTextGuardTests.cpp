#include "VornDBCore/ClientPrograms/CLIClientScript.h"
#include "VornDBCore/ClientPrograms/CLIClientTextGuard.h"
#include "VornDBCore/ClientPrograms/ClientProgram.h"

#include "VornDBCore/Models/DatabaseDriverError.h"

#include <gtest/gtest.h>

namespace vorndb {
namespace {

bool refused(const std::function<void()> &call)
{
    try {
        call();
    } catch (const DatabaseDriverError &error) {
        return error.kind() == DatabaseDriverError::Kind::queryFailed;
    }
    return false;
}

bool filterRefused(const std::string &filter, DatabaseEngine engine)
{
    return refused([&] { ClientProgram::forEngine(engine)->whereClause(filter); });
}

bool statementRefused(const std::string &sql, DatabaseEngine engine)
{
    return refused([&] { ClientProgram::forEngine(engine)->refuseClientCommands(sql); });
}

constexpr DatabaseEngine pg = DatabaseEngine::postgresql;
constexpr DatabaseEngine my = DatabaseEngine::mysql;
constexpr DatabaseEngine duck = DatabaseEngine::duckdb;

TEST(PageFilter, OneExpressionIsWrappedAndTrimmed)
{
    EXPECT_EQ(ClientProgram::forEngine(pg)->whereClause("  id > 3 \n"), " WHERE (id > 3)");
    EXPECT_EQ(ClientProgram::forEngine(pg)->whereClause(" \n\t "), "");
    EXPECT_EQ(ClientProgram::forEngine(pg)->whereClause("name = 'a;b' -- note"), " WHERE (name = 'a;b' -- note\n)");
    EXPECT_EQ(ClientProgram::forEngine(my)->whereClause("x = 1 # note"), " WHERE (x = 1 # note\n)");
}

TEST(PageFilter, TerminatorsOutsideQuotesAreRefusedUnderEveryReading)
{
    struct Case {
        std::string filter;
        DatabaseEngine engine;
        bool refused;
    };
    const Case cases[] = {
        {"1=1; DROP TABLE t", pg, true},
        {"1=1; DROP TABLE t", my, true},
        {"1=1; DROP TABLE t", duck, true},
        {"name = 'a;b'", pg, false},
        {"name = 'a;b'", my, false},
        {"body = $$x;y$$", pg, false},
        {"name = \"a;b\"", my, false},
        {"`we;ird` = 1", my, false},
        {"x = 1 /* ; */", pg, false},
        // Backslash escapes read differently by server setting: refused when any reading ends the statement.
        {"x = 'a\\'; DROP TABLE t; --'", pg, true},
        {"x = 'a\\''; DROP TABLE t; --'", my, true},
        {"x = E'a\\'; DROP TABLE t; --'", pg, false},
        // MySQL needs a blank after "--": here the ";" is code.
        {"1 --x ; DROP TABLE t", my, true},
        {"1 -- x ; DROP TABLE t", my, false},
        // Inside the statement "--" is no comment even where the filter starts.
        {"--' x '; DROP TABLE t; SELECT '", my, true},
        {"--x ; DROP TABLE t", my, true},
        // MySQL runs the content of executable comments.
        {"1 /*! ; DROP TABLE t */", my, true},
        // PostgreSQL and psql nest block comments: the ";" is inside one. MySQL does not nest them.
        {"1 /* /* */ ; */", pg, false},
        {"1 /* /* */ ; */", my, true},
        {"x = 'open", pg, true},
        {"x = 1 /* open", my, true},
        {"x = $$open", pg, true},
        {"x = \\N", my, true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(filterRefused(c.filter, c.engine), c.refused) << c.filter << " (" << rawValue(c.engine) << ")";
    }
}

TEST(ClientCommands, LeadingCommandMarkersAreRefused)
{
    EXPECT_TRUE(statementRefused("  \\! touch /tmp/x", pg));
    EXPECT_TRUE(statementRefused("\\copy t to '/tmp/x'", pg));
    EXPECT_TRUE(statementRefused("\n.shell touch /tmp/x", duck));
    EXPECT_TRUE(statementRefused("\\! id", my));
    EXPECT_FALSE(statementRefused("SELECT '.x'", duck));
}

// psql reads its standard input line by line and runs a "\" command wherever one starts outside
// quotes and comments, under the reading its server's settings give.
TEST(ClientCommands, ABackslashOutsideQuotesAnywhereIsRefusedForPsql)
{
    for (const std::string sql : {"SELECT 1 \\! id", "SELECT 1;\n\\! touch /tmp/x", "SELECT 1 -- x\r\\! id",
                                  "SELECT 'a\\'; \\! id; --'", "SELECT 1 \\g", "SELECT a$$ \\! id $$"}) {
        EXPECT_TRUE(statementRefused(sql, pg)) << sql;
    }
    for (const std::string sql :
         {"SELECT 'a\\b'", "SELECT E'a\\'\\! b'", "SELECT $a$ x $b$ \\! id", "SELECT $$\\! id$$", "SELECT $t$ \\! $t$",
          "/* \\! */ SELECT 1", "SELECT 1 /* /* */ \\! id */", "SELECT \"a\\b\"", "SELECT 1 -- \\! id\n"}) {
        EXPECT_FALSE(statementRefused(sql, pg)) << sql;
    }
}

TEST(ClientCommands, TheMySQLClientsCommandsAnywhereAreRefused)
{
    for (std::string sql :
         {"system touch /tmp/x", "SOURCE /tmp/x.sql", "select 1;\nsystem touch /tmp/x", "select 1 \\! touch /tmp/x",
          "select 1;\n  connect shop 192.0.2.1", "select 1;\nEDIT", "select 1 \\G", "select 'a\\'; \\! id'",
          "select 1;\n\vsystem touch /tmp/x", "select 1;\n\f system touch /tmp/x", "delimiter //\nselect 1 //",
          "select 1;\nDELIMITER ;", "tee /tmp/out", "select 1;\npager cat", "charset gbk", "select 1;\n-- x\nsystem id",
          "select 1;\n/* x */ system id", "select 1;\n# x\n\tsystem id",
          // Where a statement starts the client drops "--x" to the line end as well.
          "select 1;\n--x\nsystem id"}) {
        EXPECT_TRUE(statementRefused(sql, my)) << sql;
    }
    for (const std::string &sql :
         std::vector<std::string>{"select 'a\\\\b', \"c\\\\d\"", "select 1 /*\nsystem x */", "select 'x\nsystem y'",
                                  "select systematic from t", "select 1;\n-- system x",
                                  // Inside a statement "--x" is no comment: the line goes into its buffer.
                                  "select 1\n--x\nsystem id"}) {
        EXPECT_FALSE(statementRefused(sql, my)) << sql;
    }
}

} // namespace
} // namespace vorndb

namespace vorndb {
namespace {

std::vector<std::string> pgStatements(const std::string &sql)
{
    const auto statements = CLIClientScript::statementsOf(sql, pg);
    CLIClientTextGuard::refuseUnevenCuts(statements, sql, SQLDialect::postgresql);
    return statements;
}

// Text put between statements must land between them however the server reads the text.
TEST(StatementCuts, EveryReadingMustCutTheTextAlike)
{
    using Statements = std::vector<std::string>;
    EXPECT_EQ(pgStatements("SELECT 1; SELECT 2;"), (Statements{"SELECT 1", "SELECT 2"}));
    EXPECT_EQ(pgStatements("SELECT 'a;b', $$;$$, \"c;d\" /* ; */; -- ;\nSELECT 2"),
              (Statements{"SELECT 'a;b', $$;$$, \"c;d\" /* ; */", "-- ;\nSELECT 2"}));
    EXPECT_EQ(pgStatements("  -- nothing\n ; /* here */"), Statements{});
    EXPECT_EQ(pgStatements("SELECT 'open"), Statements{"SELECT 'open"}); // the server fails on it alone
    EXPECT_EQ(pgStatements("SELECT 1 -- x\r; DROP TABLE t"), (Statements{"SELECT 1 -- x", "DROP TABLE t"}));
    // One statement where backslashes escape; psql and the server both nest comments.
    EXPECT_TRUE(refused([&] { pgStatements("SELECT 'a\\'; SELECT 2; -- '"); }));
    EXPECT_EQ(pgStatements("SELECT 1 /* /* */ ; */"), Statements{"SELECT 1 /* /* */ ; */"});
}

TEST(ClientScripts, PsqlGetsEachStatementThenItsMarkerLine)
{
    const auto script = CLIClientScript::forPostgreSQL("SELECT 1; -- a\nINSERT INTO t VALUES (1) -- b", "MK", "NL",
                                                       false, CLIClientScript::Forms::session, "", "ER");
    // After every request, the stop at a failed one, with the error's code and message from psql's variables.
    const std::string stop = "\\if :ERROR\n\\echo ER :LAST_ERROR_SQLSTATE\n\\echo :LAST_ERROR_MESSAGE\n\\q\n\\endif\n";
    EXPECT_EQ(script.input,
              "\\pset null NL\n"
              "DO $vorndb_open$BEGIN IF pg_catalog.current_setting('server_encoding') OPERATOR(pg_catalog.=) "
              "'SQL_ASCII' THEN PERFORM pg_catalog.set_config('client_encoding', 'SQL_ASCII', false); END IF; "
              "END$vorndb_open$;\n" +
                  stop + "SELECT 1\n;\n" + stop + "\\echo MK :ROW_COUNT\n" +
                  "DO $vorndb$BEGIN IF pg_catalog.current_setting('client_encoding') OPERATOR(pg_catalog.<>) 'UTF8' "
                  "AND NOT (pg_catalog.current_setting('client_encoding') OPERATOR(pg_catalog.=) 'SQL_ASCII' AND "
                  "pg_catalog.current_setting('server_encoding') OPERATOR(pg_catalog.=) 'SQL_ASCII') THEN RAISE "
                  "EXCEPTION 'vorndb: the client encoding is no longer UTF8; the statements after this one were not "
                  "run'; END IF; END$vorndb$;\n" +
                  stop + "-- a\nINSERT INTO t VALUES (1) -- b\n;\n" + stop + "\\echo MK :ROW_COUNT\n");
    // Pages and staged commits: dates, times and intervals in the forms every session reads alike.
    const auto canonical =
        CLIClientScript::forPostgreSQL("SELECT 1", "MK", "NL", true, CLIClientScript::Forms::canonical);
    EXPECT_TRUE(canonical.input.starts_with("\\pset null NL\nBEGIN TRANSACTION READ ONLY\\; DO $vorndb_open$"))
        << canonical.input;
    EXPECT_NE(canonical.input.find("THEN PERFORM pg_catalog.set_config('client_encoding', 'SQL_ASCII', false); END "
                                   "IF; PERFORM pg_catalog.set_config('DateStyle', 'ISO', false); PERFORM "
                                   "pg_catalog.set_config('IntervalStyle', 'postgres', false); END$vorndb_open$;\n"
                                   "\\if :ERROR\n"),
              std::string::npos)
        << canonical.input;
    EXPECT_EQ(script.input.find("DateStyle"), std::string::npos);
    EXPECT_EQ(script.statementCount, 2U);
    EXPECT_TRUE(refused([] { CLIClientScript::forPostgreSQL("SELECT 1;\n\\! id"); }));

    const auto mysql = CLIClientScript::forMySQL("SELECT 1 # x", "MK");
    EXPECT_EQ(mysql.input, "SELECT 1 # x\n;\nSELECT 'MK' AS vorndb_marker, ROW_COUNT() AS vorndb_changes;\n");
    EXPECT_TRUE(refused([] { CLIClientScript::forMySQL("SELECT 1;\n\vsystem id"); }));

    const auto first = CLIClientScript::forPostgreSQL("SELECT 1");
    const auto second = CLIClientScript::forPostgreSQL("SELECT 1");
    EXPECT_NE(first.marker, second.marker);
    EXPECT_NE(first.marker, first.nullMarker);
    EXPECT_NE(first.errorMarker, second.errorMarker);
    EXPECT_NE(first.errorMarker, first.marker);
    EXPECT_GE(first.marker.size(), 32U);
}

} // namespace
} // namespace vorndb
