// Statement ends as each engine's own lexer finds them.
#include "VornDBCore/SQLTools/SQLAnalyzerAndFormatter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorndb {
namespace {

struct DialectCase {
    const char *what;
    SQLDialect dialect;
    std::string sql;
    std::vector<std::string> statements;
    bool understood = true;
};

TEST(SQLDialectTest, CutsStatementsAsTheEngineDoes)
{
    using D = SQLDialect;
    const std::vector<DialectCase> cases = {
        // SQLite
        {"a trigger body keeps its statements",
         D::sqlite,
         "CREATE TEMP TRIGGER tr AFTER INSERT ON t BEGIN UPDATE u SET x = 1; SELECT CASE WHEN 1 THEN 2 END; END; "
         "SELECT 1",
         {"CREATE TEMP TRIGGER tr AFTER INSERT ON t BEGIN UPDATE u SET x = 1; SELECT CASE WHEN 1 THEN 2 END; END",
          "SELECT 1"}},
        {"a table named trigger is no trigger",
         D::sqlite,
         "CREATE TABLE trigger(a); SELECT 1",
         {"CREATE TABLE trigger(a)", "SELECT 1"}},
        {"no backslash escapes", D::sqlite, "SELECT '\\'; DELETE FROM t", {"SELECT '\\'", "DELETE FROM t"}},
        {"brackets quote names", D::sqlite, "SELECT [a;b]; SELECT 2", {"SELECT [a;b]", "SELECT 2"}},
        {"a line comment runs past a carriage return",
         D::sqlite,
         "SELECT 1 -- x\r; SELECT 2",
         {"SELECT 1 -- x\r; SELECT 2"}},
        {"a vertical tab is blank only after a blank", D::sqlite, "SELECT 1 \v;\vSELECT 2", {"SELECT 1", "\vSELECT 2"}},
        {"no dollar quotes", D::sqlite, "SELECT $a$; SELECT $a$", {"SELECT $a$", "SELECT $a$"}},
        // PostgreSQL, as psql sends it
        {"psql keeps a ; inside parentheses",
         D::postgresql,
         "SELECT (1; DELETE FROM t); SELECT 2",
         {"SELECT (1; DELETE FROM t)", "SELECT 2"}},
        {"psql keeps a BEGIN ATOMIC body",
         D::postgresql,
         "CREATE OR REPLACE FUNCTION f() RETURNS int LANGUAGE sql BEGIN ATOMIC SELECT 1; SELECT CASE WHEN true "
         "THEN 2 END; END; SELECT 3",
         {"CREATE OR REPLACE FUNCTION f() RETURNS int LANGUAGE sql BEGIN ATOMIC SELECT 1; SELECT CASE WHEN true "
          "THEN 2 END; END",
          "SELECT 3"}},
        {"BEGIN alone is a transaction", D::postgresql, "BEGIN; SELECT 1; END", {"BEGIN", "SELECT 1", "END"}},
        {"dollar quotes, but not inside names",
         D::postgresql,
         "SELECT $x$;$x$, a$x$; SELECT 2",
         {"SELECT $x$;$x$, a$x$", "SELECT 2"}},
        {"a dollar quote after a number", D::postgresql, "SELECT 1$q$;$q$; SELECT 2", {"SELECT 1$q$;$q$", "SELECT 2"}},
        {"an escape string", D::postgresql, "SELECT E'\\';'; SELECT 2", {"SELECT E'\\';'", "SELECT 2"}},
        {"nested comments", D::postgresql, "SELECT 1 /* /* */ ; */; SELECT 2", {"SELECT 1 /* /* */ ; */", "SELECT 2"}},
        {"a backslash in a plain string depends on a setting",
         D::postgresql,
         "SELECT '\\'; SELECT 2",
         {"SELECT '\\'", "SELECT 2"},
         false},
        // MySQL and MariaDB
        {"a hash comment", D::mysql, "SELECT 1 # ;\n; SELECT 2", {"SELECT 1 # ;", "SELECT 2"}},
        {"two dashes need a blank", D::mysql, "SELECT 1 --1; SELECT 2", {"SELECT 1 --1", "SELECT 2"}},
        {"a line comment ends only at a line feed",
         D::mysql,
         "SELECT 1 -- x\r'\n; SELECT 2",
         {"SELECT 1 -- x\r'", "SELECT 2"}},
        {"an executable comment is code",
         D::mysql,
         "SELECT 1 /*! ; DELETE FROM t */",
         {"SELECT 1 /*!", "DELETE FROM t */"}},
        {"comments do not nest", D::mysql, "SELECT 1 /* /* */ ; SELECT 2", {"SELECT 1 /* /* */", "SELECT 2"}},
        {"backslash escapes depend on the server mode",
         D::mysql,
         "SELECT 'a\\'; SELECT 2; -- '",
         {"SELECT 'a\\'; SELECT 2; -- '"},
         false},
        {"a blank and a control byte after two dashes",
         D::mysql,
         "SELECT 1 --\x01; SELECT 2",
         {"SELECT 1 --\x01", "SELECT 2"},
         false},
        // DuckDB
        {"nested comments and dollar quotes",
         D::duckdb,
         "SELECT $$;$$ /* /* ; */ */; SELECT 2",
         {"SELECT $$;$$ /* /* ; */ */", "SELECT 2"}},
        // Any engine
        {"texts all engines read alike",
         D::unknown,
         "SELECT 'a;b', \"c\"; SELECT 2",
         {"SELECT 'a;b', \"c\"", "SELECT 2"}},
        {"a hash comment only one engine has",
         D::unknown,
         "SELECT 1 # '\n; SELECT 2; -- '",
         {"SELECT 1 # '\n; SELECT 2; -- '"},
         false},
    };
    for (const DialectCase &c : cases) {
        EXPECT_EQ(SQLAnalyzerAndFormatter::splitStatements(c.sql, c.dialect), c.statements) << c.what;
        EXPECT_EQ(SQLAnalyzerAndFormatter::isUnderstood(c.sql, c.dialect), c.understood) << c.what;
    }
}

TEST(SQLDialectTest, ATextNotUnderstoodIsRatedDestructiveAndRefusedReadOnly)
{
    const std::string sql = "SELECT 'a\\'; SELECT 2; -- '";
    const auto assessment = SQLAnalyzerAndFormatter::assessSafety(sql, EnvironmentTag::local, SQLDialect::mysql);
    EXPECT_EQ(assessment.level, SQLSafetyLevel::destructive);
    EXPECT_EQ(assessment.matchedKeywords, std::vector<std::string>{"AMBIGUOUS"});
    EXPECT_FALSE(SQLAnalyzerAndFormatter::isReadOnlyStatementText(sql, SQLDialect::mysql));
    EXPECT_TRUE(SQLAnalyzerAndFormatter::isReadOnlyStatementText("SELECT 'a\\\\'; SELECT 2", SQLDialect::mysql));
}

} // namespace
} // namespace vorndb
