// Statement ends as each engine's own lexer finds them.
#include "VornDBCore/SQLTools/SQLAnalyzerAndFormatter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorndb {
namespace {

// The understood flag tells whether the engine's possible readings agree on the text. It defaults
// to true, so only a case whose meaning hangs on a setting or on the engine has to say false.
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
    // The same characters are cut differently by dialect. A backslash is plain text in SQLite, so
    // '\' is a whole literal and the DELETE behind it is a statement of its own, while the
    // expected MySQL cut lets the backslash escape the quote and keeps the text whole. A text
    // marked as not understood still has one expected cut. For the unknown dialect a hash starts a
    // comment in MySQL only; elsewhere the quote behind it opens a literal that reaches the last
    // quote, so that text is kept in one piece.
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
        // Checked apart from the cut, because a text can be cut as expected and still have a
        // second reading.
        EXPECT_EQ(SQLAnalyzerAndFormatter::isUnderstood(c.sql, c.dialect), c.understood) << c.what;
    }
}

TEST(SQLDialectTest, ATextNotUnderstoodIsRatedDestructiveAndRefusedReadOnly)
{
    // C++ turns the double backslash into one. If the backslash escapes, the literal reaches the
    // last quote and there is one statement; if it does not, the literal ends after the backslash
    // and SELECT 2 stands alone. The server mode decides which, so the text counts as ambiguous.
    const std::string sql = "SELECT 'a\\'; SELECT 2; -- '";
    const auto assessment = SQLAnalyzerAndFormatter::assessSafety(sql, EnvironmentTag::local, SQLDialect::mysql);
    // Even the local environment gives the highest rating here, since no reading can be relied on.
    EXPECT_EQ(assessment.level, SQLSafetyLevel::destructive);
    EXPECT_EQ(assessment.matchedKeywords, std::vector<std::string>{"AMBIGUOUS"});
    EXPECT_FALSE(SQLAnalyzerAndFormatter::isReadOnlyStatementText(sql, SQLDialect::mysql));
    // Here the engine sees two backslashes. Read as one escaped backslash or as two plain ones,
    // they leave the literal ending at the same quote, so both readings give two SELECTs and the
    // text passes.
    EXPECT_TRUE(SQLAnalyzerAndFormatter::isReadOnlyStatementText("SELECT 'a\\\\'; SELECT 2", SQLDialect::mysql));
}

// Texts that hide a write from one reading of the engine: the mysql client's "--" where a statement
// starts, a versioned comment's body run or skipped, DuckDB's Unicode blanks. Each is rated destructive
// and refused read-only; the harmless ones beside them stay as they were.
TEST(SQLDialectTest, EveryReadingOfTheEngineIsRatedAndGated)
{
    using D = SQLDialect;
    // With writes set, a text must be rated destructive and be refused by the gate. Without it
    // only the gate's pass is checked, and the rating is left open.
    struct Case {
        const char *what;
        D dialect;
        std::string sql;
        bool writes;
    };
    const std::vector<Case> cases = {
        {"--' where the text starts", D::mysql, "--'\nSET SESSION TRANSACTION READ WRITE;\nDELETE FROM t;\n'", true},
        {"--' after a terminator", D::mysql, "SELECT 1;--'\nTRUNCATE TABLE t;\n'", true},
        {"--' before a hexadecimal statement", D::mysql, "--'\nEXECUTE IMMEDIATE 0x44454C455445;\n'", true},
        {"--' after a block comment", D::mysql, "/* c */ --'\nDELETE FROM t;\n'", true},
        {"--' after a hash comment", D::mysql, "# c\n--'\nDELETE FROM t;\n'", true},
        {"--' inside a statement is two minus signs", D::mysql, "SELECT 1\n--'\n, 2; DELETE FROM t; '", false},
        {"--x where the statement starts", D::mysql, "--x\nSELECT 1", false},
        {"a skipped WHERE", D::mysql, "DELETE FROM t /*!99999 WHERE id = 1 */", true},
        {"a skipped WHERE, MariaDB form", D::mysql, "DELETE FROM t /*M!999999 WHERE id = 1 */", true},
        {"a skipped first word", D::mysql, "/*!999999 SELECT 1 FROM DUAL WHERE 0 AND */ DELETE FROM t", true},
        {"a skipped quote before read-write", D::mysql,
         "SELECT 1 /*!99999 , '*/; SET SESSION TRANSACTION READ WRITE; TRUNCATE TABLE t; -- '", true},
        {"a skipped comment holding a comment", D::mysql, "DELETE FROM t /*M!999999 /* x */ WHERE id = 1 */", true},
        {"seven digits", D::mysql, "DELETE FROM t /*!9999999 WHERE id = 1 */", true},
        {"a body run without a number", D::mysql, "/*!DELETE FROM t*/", true},
        {"a versioned body inside a query", D::mysql, "SELECT /*!50000 1 */ + 1", false},
        {"narrow no-break space", D::duckdb, "DROP\u202FTABLE t", true},
        {"zero width space first", D::duckdb, "\u200BTRUNCATE t", true},
        {"ideographic space", D::duckdb, "DELETE\u3000FROM t", true},
        {"no-break space before a CTE's DELETE", D::duckdb, "WITH x AS (SELECT 1)\u00A0DELETE FROM t", true},
        {"thin and medium spaces", D::duckdb, "DELETE\u2009FROM\u205Ft", true},
        {"an en quad", D::duckdb, "DELETE\u2000FROM t", true},
        {"a word joiner", D::duckdb, "DELETE\u2060FROM t", true},
        {"an ogham space mark is part of a name", D::duckdb, "SELECT 1 AS a\u1680b", false},
        // Engines that keep these characters inside names: the word is no keyword and the engine fails.
        {"a zero width space in PostgreSQL", D::postgresql, "SELECT 1 AS \u200Bx", false},
        {"a no-break space in SQLite", D::sqlite, "SELECT 1 AS a\u00A0b", false},
    };
    for (const Case &c : cases) {
        // The rating depends on the environment tag as well, while the gate gets only the text and
        // the dialect.
        const auto assessment = SQLAnalyzerAndFormatter::assessSafety(c.sql, EnvironmentTag::production, c.dialect);
        const bool passes = SQLAnalyzerAndFormatter::isReadOnlyStatementText(c.sql, c.dialect);
        if (c.writes) {
            EXPECT_EQ(assessment.level, SQLSafetyLevel::destructive) << c.what;
            EXPECT_FALSE(passes) << c.what;
        } else {
            EXPECT_TRUE(passes) << c.what;
        }
    }
}

// A dump's versioned settings end where every reading ends them: the skipped reading only loses a
// statement, so the text is rated, not refused as one the engines could cut apart.
TEST(SQLDialectTest, AVersionedStatementOfItsOwnIsRatedNotAmbiguous)
{
    // Run, the first text is a SET NAMES statement; skipped, it is an empty one, and the semicolon
    // after the comment ends it either way. The last check below differs because its body holds a
    // quote: run, the quote opens a literal that swallows the TRUNCATE; skipped, the TRUNCATE is a
    // statement of its own.
    for (const std::string sql : {"/*!40101 SET NAMES utf8mb4 */;", "SELECT 1;\n/*!40101 SET NAMES utf8 */;\nSELECT 2;",
                                  "/*!40014 SET @OLD_UNIQUE_CHECKS=@@UNIQUE_CHECKS, UNIQUE_CHECKS=0 */;"}) {
        // The production tag is passed, so a safe rating here does not come from a lenient
        // environment.
        const auto assessment = SQLAnalyzerAndFormatter::assessSafety(sql, EnvironmentTag::production, SQLDialect::mysql);
        EXPECT_EQ(assessment.level, SQLSafetyLevel::safe) << sql;
        EXPECT_TRUE(SQLAnalyzerAndFormatter::isUnderstood(sql, SQLDialect::mysql)) << sql;
    }
    // A skipped body that moves where a statement ends stays refused.
    EXPECT_FALSE(SQLAnalyzerAndFormatter::isUnderstood("SELECT 1 /*!99999 , '*/; TRUNCATE TABLE t; -- '",
                                                       SQLDialect::mysql));
}

// The client drops "--" where a statement starts to the line end, before the server sees it.
TEST(SQLDialectTest, TheMySQLClientsDashRuleIsEveryMySQLReading)
{
    // Counts as understood although a quote follows the dashes: a statement starts there, so the
    // text has just one reading, with the rest of that line a comment.
    EXPECT_TRUE(SQLAnalyzerAndFormatter::isUnderstood("SELECT 1;--'\nDELETE FROM t;\n'", SQLDialect::mysql));
    // The dropped line is still kept at the head of the statement behind it, as other leading
    // comments are. The quote after the last semicolon opens a literal that is not closed, and a
    // piece made only of a literal is no statement, so two pieces remain.
    EXPECT_EQ(SQLAnalyzerAndFormatter::splitStatements("SELECT 1;--'\nDELETE FROM t;\n'", SQLDialect::mysql),
              (std::vector<std::string>{"SELECT 1", "--'\nDELETE FROM t"}));
    // With a blank after the dashes the client's rule and the server's agree, so this text has one
    // reading too.
    EXPECT_TRUE(SQLAnalyzerAndFormatter::isUnderstood("SELECT 1; -- x\nSELECT 2", SQLDialect::mysql));
}

} // namespace
} // namespace vorndb
