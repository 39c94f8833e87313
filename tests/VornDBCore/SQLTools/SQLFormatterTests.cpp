/*
 * Pins the layout that formatSQL gives SQL text and what it must leave alone. Pairs of input and
 * output settle line breaks, blanks and keyword case, and hold literals and comments to their
 * exact bytes. The last two tests check properties instead: a second pass changes nothing, and
 * generated texts keep their statements and tokens as splitStatements and tokenizePreservingQuotes
 * see them. The tests share the format helper but no state.
 */
#include "VornDBCore/SQLTools/SQLAnalyzerAndFormatter.h"
#include "VornKit/Text/UnicodeText.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

namespace vorndb {
namespace {

std::string format(const std::string &sql)
{
    return SQLAnalyzerAndFormatter::formatSQL(sql);
}

TEST(SQLFormatterTest, LaysOutClausesAndKeywords)
{
    // Function names keep their case, as in min(x), while clause words go to upper case. An AND or
    // OR of the outer WHERE starts a new line indented by two blanks. A note after the last
    // semicolon is dropped together with that semicolon ("SELECT 1; -- done" gives "SELECT 1"),
    // but a text that is only a note keeps it, without the blanks around it.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"select * from t where a in (1,2) and b=3", "SELECT *\nFROM t\nWHERE a IN (1, 2)\n  AND b = 3"},
        {"SELECT COUNT(*) FROM t", "SELECT COUNT(*)\nFROM t"},
        {"SELECT MIN(x) FROM t", "SELECT MIN(x)\nFROM t"},
        {"select min(x), origin(y), coalesce(a, b) from t", "SELECT min(x), origin(y), coalesce(a, b)\nFROM t"},
        {"select * from t where a = (select 1) or b not in (2)",
         "SELECT *\nFROM t\nWHERE a = (SELECT 1)\n  OR b NOT IN (2)"},
        {"insert into t (a, b) values (1, 2)", "INSERT INTO t(a, b)\nVALUES (1, 2)"},
        {"SELECT a FROM t LEFT OUTER JOIN u ON t.id = u.id ORDER BY a",
         "SELECT a\nFROM t\nLEFT OUTER JOIN u ON t.id = u.id\nORDER BY a"},
        {"UPDATE t SET x = 1 WHERE id = 2", "UPDATE t\nSET x = 1\nWHERE id = 2"},
        {"SELECT 1 -- one\nFROM t", "SELECT 1 -- one\nFROM t"},
        {"SELECT 1 /* one */ FROM t", "SELECT 1 /* one */\nFROM t"},
        {"select a.b, x::int, j->>'k' from t", "SELECT a.b, x :: int, j ->> 'k'\nFROM t"},
        {"create function f() returns int as $$ select 1 $$ language sql",
         "CREATE function f() returns int AS $$ select 1 $$ language sql"},
        {"select 1; select 2", "SELECT 1;\n\nSELECT 2"},
        {"select 1; select 2;", "SELECT 1;\n\nSELECT 2;"},
        {"SELECT 1; -- done", "SELECT 1"},
        {"  -- only a note  ", "-- only a note"},
        {"", ""},
        {"GROUP /* x */ BY", "GROUP /* x */ BY"},
        {"select a from t group by a having count(*) > 1 limit 5 offset 2",
         "SELECT a\nFROM t\nGROUP BY a\nHAVING count(*) > 1\nLIMIT 5\nOFFSET 2"},
        {"and x", "AND x"},
        {"delete from t where id = 1 returning id", "DELETE FROM t\nWHERE id = 1\nRETURNING id"},
        // A ";" after a statement that ends in a line comment goes on a line of its own, outside the comment.
        {"select 1 -- one\n; select 2 -- two\n;", "SELECT 1 -- one\n;\n\nSELECT 2 -- two\n;"},
    };
    for (const auto &[sql, expected] : cases) {
        EXPECT_EQ(format(sql), expected) << sql;
    }
}

// Quoted parts and comments that span lines come out byte for byte: their inner blanks are values.
TEST(SQLFormatterTest, KeepsMultiLineLiteralsAndCommentsVerbatim)
{
    // The dollar-quoted body keeps its lower-case begin and return, because keyword case changes
    // only outside quoted parts. In the last row the blanks before the line break belong to the
    // line comment, so they stay too.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"select 'x  \n  y' from t", "SELECT 'x  \n  y'\nFROM t"},
        {"select 'a \n\n b'", "SELECT 'a \n\n b'"},
        {"select 1 /* keep   \n\n   this */ from t", "SELECT 1 /* keep   \n\n   this */\nFROM t"},
        {"select \"odd  \n name\" from t", "SELECT \"odd  \n name\"\nFROM t"},
        {"create function f() returns int as $$\n  begin  \n\n  return 1;\nend $$ language plpgsql",
         "CREATE function f() returns int AS $$\n  begin  \n\n  return 1;\nend $$ language plpgsql"},
        {"select 1 -- trailing blanks   \nfrom t", "SELECT 1 -- trailing blanks   \nFROM t"},
    };
    for (const auto &[sql, expected] : cases) {
        EXPECT_EQ(format(sql), expected) << sql;
    }
}

TEST(SQLFormatterTest, FormattingTwiceChangesNothing)
{
    // The third text carries a literal that spans lines, so a pass that trimmed its inner lines
    // would fail here as well.
    for (const std::string sql : {"select * from t where a in (1,2) and b=3 or c is null",
                                  "insert into t (a, b) values (1, 2); update t set a = 2 where b = 'q'",
                                  "SELECT MIN(x) FROM t WHERE a IN (1,2) AND b = 'x  \n  y'"}) {
        const std::string once = format(sql);
        EXPECT_EQ(format(once), once) << sql;
    }
}

// Random texts from SQL fragments (fixed seed): formatting changes only blanks, line breaks and keyword
// case, so the statements and their tokens stay the same.
TEST(SQLFormatterTest, KeepsStatementsAndTokensOfRandomTexts)
{
    // Some pieces open something without closing it, such as "(" and "[", and some hide a
    // semicolon inside quotes, such as "$$ x; $$", so unbalanced and misleading texts come up too.
    const std::vector<std::string> pieces = {
        "SELECT",  "select", "min",      "IN",        "in",         "and",     "OR",
        "from",    "t",      "where",    "x",         "1",          "3.14",    "(",
        ")",       ",",      ".",        "=",         "'a b'",      "'it''s'", "'c:\\'",
        "\"q\"",   "`b`",    "$$ x; $$", "$t$ y $t$", "-- c\n",     "/* k */", "/* a /* b */ c */",
        ";",       "\n",     "->>",      "::",        "'x  \n  y'", "#",       "naïve",
        "e\u0301", "🙂",   "DELETE",   "INTO",      "VALUES",     "GROUP",   "BY",
        "LEFT",    "JOIN",   "ON",       "-",         "*",          "/",       "$",
        "\\",      "[",      "]",        "\r\n",      "ınsert"};
    // Reduces a text to the tokens of all its statements, in order, with words upper-cased. That
    // hides blanks and keyword case, while every other token must match exactly.
    auto normalized = [](const std::string &text) {
        std::vector<SQLToken> all;
        for (const std::string &statement : SQLAnalyzerAndFormatter::splitStatements(text)) {
            for (SQLToken token : SQLAnalyzerAndFormatter::tokenizePreservingQuotes(statement)) {
                if (token.kind == SQLToken::Kind::word) {
                    token.text = vorn::UnicodeText::uppercased(token.text);
                }
                all.push_back(std::move(token));
            }
        }
        return all;
    };
    // The standard fixes the engine's sequence but not that of uniform_int_distribution, so
    // another standard library may build other texts from this seed. The printed text, not the
    // round number, identifies a failure.
    std::mt19937 random(20261213);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const auto count = std::uniform_int_distribution<int>(1, 24)(random);
        for (int k = 0; k < count; ++k) {
            text += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
            // About one time in three no blank follows, so neighbours fuse: "-" after "-" becomes
            // the start of a line comment.
            text += random() % 3 == 0 ? "" : " ";
        }
        const std::string formatted = format(text);
        // The token list joins all statements, so a lost boundary between two of them could leave
        // it equal; the count catches that.
        EXPECT_EQ(SQLAnalyzerAndFormatter::splitStatements(formatted).size(),
                  SQLAnalyzerAndFormatter::splitStatements(text).size())
            << text << "\n---\n"
            << formatted;
        EXPECT_EQ(normalized(formatted), normalized(text)) << text << "\n---\n" << formatted;
    }
}

} // namespace
} // namespace vorndb
