/*
 * Pins down how SQLAnalyzerAndFormatter cuts text into statements, blanks out comments and quoted
 * pieces, recognises dollar tags and makes tokens when no dialect is named. The tests call the
 * class directly on text and share no state, so they can run in any order. Tables pair an input
 * with its exact result, and a failure shows the case's label or its text. Two tests build their
 * input instead: a long script checks that no statement is lost, and random text is held to
 * general rules rather than to an exact result.
 */
#include "VornDBCore/SQLTools/SQLAnalyzerAndFormatter.h"

#include "VornKit/Text/Utf8.h"

#include <gtest/gtest.h>

#include <random>

#include <optional>
#include <string>
#include <vector>

namespace vorndb {
namespace {

using Statements = std::vector<std::string>;

// The expected pieces are compared exactly: without the terminator and the ASCII blanks around a
// piece, but with the comments and line ends inside it.
struct SplitCase {
    const char *what;
    std::string sql;
    Statements expected;
};

TEST(SQLAnalyzerAndFormatterTest, SplitStatements)
{
    // A piece counts as a statement only if it holds more than blanks, comments and quoted text,
    // so "'abc';" gives nothing. A comment before a statement stays with it, while one after the
    // last terminator is dropped. With no dialect named, a backslash escapes a quote in single
    // quotes but not in double quotes: in 'C:\' the literal stays open, so that text remains one
    // piece and keeps its last semicolon.
    const std::vector<SplitCase> cases = {
        {"empty text", "", {}},
        {"only blanks and line ends", "  \n\t \r\n ", {}},
        {"no terminator", "SELECT 1", {"SELECT 1"}},
        {"empty pieces dropped", "SELECT 1;;  ; SELECT 2;", {"SELECT 1", "SELECT 2"}},
        {"terminator in a literal", "SELECT ';' AS a; SELECT 2", {"SELECT ';' AS a", "SELECT 2"}},
        {"terminator in a line comment", "SELECT 1 -- a;b\n, 2; SELECT 3", {"SELECT 1 -- a;b\n, 2", "SELECT 3"}},
        {"terminator in a block comment", "SELECT /* ; */ 1; SELECT 2", {"SELECT /* ; */ 1", "SELECT 2"}},
        {"terminator in double quotes", "SELECT \"a;b\"; SELECT 2", {"SELECT \"a;b\"", "SELECT 2"}},
        {"terminator in backticks", "SELECT `a;b`; SELECT 2", {"SELECT `a;b`", "SELECT 2"}},
        {"terminator in a dollar block", "SELECT $$a;b$$; SELECT 2", {"SELECT $$a;b$$", "SELECT 2"}},
        {"leading comment swallows its terminator", "-- only a note;\nSELECT 1;", {"-- only a note;\nSELECT 1"}},
        {"trailing comment alone is dropped", "SELECT 1; -- done", {"SELECT 1"}},
        {"nested block comment",
         "/* a /* b */ still comment; */ SELECT 1;",
         {"/* a /* b */ still comment; */ SELECT 1"}},
        {"doubled single quote", "SELECT 'it''s'; SELECT 2", {"SELECT 'it''s'", "SELECT 2"}},
        {"backslash escaped quote", "SELECT 'it\\'s'; SELECT 2", {"SELECT 'it\\'s'", "SELECT 2"}},
        {"doubled double quote", "SELECT \"a\"\";b\"; SELECT 2", {"SELECT \"a\"\";b\"", "SELECT 2"}},
        {"doubled backtick", "SELECT `a``;b`; SELECT 2", {"SELECT `a``;b`", "SELECT 2"}},
        {"backslash escapes nothing in double quotes", "SELECT \"a\\\"; SELECT 2", {"SELECT \"a\\\"", "SELECT 2"}},
        {"backslash escapes the closing quote", "SELECT 'C:\\'; SELECT 2;", {"SELECT 'C:\\'; SELECT 2;"}},
        {"tagged dollar block", "DO $fn$ BEGIN; END; $fn$; SELECT 1", {"DO $fn$ BEGIN; END; $fn$", "SELECT 1"}},
        {"other tag does not close", "SELECT $a$ x; $b$ y; $a$; SELECT 2", {"SELECT $a$ x; $b$ y; $a$", "SELECT 2"}},
        {"positional parameter is no tag", "SELECT $1; SELECT 2", {"SELECT $1", "SELECT 2"}},
        {"only a dollar block is dropped", "$$ x $$;", {}},
        {"only a literal is dropped", "'abc';", {}},
        {"only a block comment is dropped", "/* x */; SELECT 1", {"SELECT 1"}},
        {"comments stay inside a statement", "SELECT 1 /* keep */ ; x", {"SELECT 1 /* keep */", "x"}},
        {"unterminated quote runs to the end", "SELECT 'abc; SELECT 2", {"SELECT 'abc; SELECT 2"}},
        {"unterminated comment runs to the end", "SELECT 1 /* ; SELECT 2", {"SELECT 1 /* ; SELECT 2"}},
        {"carriage return ends a line comment", "-- note\r; SELECT 1", {"SELECT 1"}},
        {"CR LF ends a line comment", "-- note\r\n; SELECT 1", {"SELECT 1"}},
        {"CR LF inside a statement", "SELECT 1 -- x\r\nFROM t; SELECT 2", {"SELECT 1 -- x\r\nFROM t", "SELECT 2"}},
        {"multi-byte text", "SELECT 'ü;ß' AS café;SELECT '日本'", {"SELECT 'ü;ß' AS café", "SELECT '日本'"}},
        // Engines read bytes: only ASCII white space is blank, and a mark after a quote or ";" changes nothing.
        {"non-ASCII blanks are part of names", "\u00a0SELECT 1\u3000;\u2028", {"\u00a0SELECT 1\u3000", "\u2028"}},
        {"a terminator with a combining mark still ends", "SELECT 1;\u0301 SELECT 2", {"SELECT 1", "\u0301 SELECT 2"}},
        {"a quote with a combining mark still opens", "SELECT '\u0301; SELECT 2", {"SELECT '\u0301; SELECT 2"}},
        {"a quote after a prepended mark still opens", "SELECT \u0600'; SELECT 2", {"SELECT \u0600'; SELECT 2"}},
        {"invalid UTF-8 bytes pass through", "SELECT '\xff;\xc3'; SELECT 2", {"SELECT '\xff;\xc3'", "SELECT 2"}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(SQLAnalyzerAndFormatter::splitStatements(c.sql), c.expected) << c.what;
    }
}

TEST(SQLAnalyzerAndFormatterTest, SplitStatementsOfALongScriptKeepsEveryStatement)
{
    std::string script;
    for (int i = 0; i < 20000; ++i) {
        // A line has three semicolons, and only the one after the closing parenthesis ends a
        // statement; the others stand in a literal and in a comment.
        script += "INSERT INTO t VALUES (" + std::to_string(i) + ", 'a;b', \"c\"); -- note ;\n";
    }
    const auto statements = SQLAnalyzerAndFormatter::splitStatements(script);
    // The last note has no statement behind it and is dropped, so the count is 20000 and not
    // 20001. ASSERT stops the test here on a wrong count, before statements[1] is read.
    ASSERT_EQ(statements.size(), 20000U);
    // The note that ends the first line belongs to the second statement, because a comment goes
    // with the statement that follows it.
    EXPECT_EQ(statements[1], "-- note ;\nINSERT INTO t VALUES (1, 'a;b', \"c\")");
}

TEST(SQLAnalyzerAndFormatterTest, StripCommentsAndLiterals)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"SELECT 'x' -- c\nFROM t", "SELECT     \nFROM t"},
        {"DEL/**/ETE", "DEL  ETE"},
        {"a /* x /* y */ z */ b", "a     b"},
        {"x $$ a; $$ y", "x    y"},
        {"\"q\"\"x\" + `b`", "   +   "},
        {"'it\\'s' x", "   x"},
        {"a;b", "a;b"},
        {"'abc", " "},
        {"-- c\r\nx", " \r\nx"},
        {"-- c\ry", " \ry"},
        {"SELECT 'ü' AS café", "SELECT    AS café"},
    };
    for (const auto &[sql, expected] : cases) {
        EXPECT_EQ(SQLAnalyzerAndFormatter::stripCommentsAndLiterals(sql), expected) << sql;
    }
}

TEST(SQLAnalyzerAndFormatterTest, ParseDollarTag)
{
    // The tag must begin exactly at the given position and is returned with both dollar signs; it
    // is not searched for, so "x$$" at 0 gives nothing. A digit cannot start a tag, which keeps $1
    // a parameter, while a non-ASCII letter can. A position past the end, as 5 in "$$", gives no
    // tag either.
    const std::vector<std::tuple<std::string, std::size_t, std::optional<std::string>>> cases = {
        {"$$", 0, "$$"},        {"$body$ x", 0, "$body$"},  {"$1$", 0, std::nullopt}, {"$é_1$", 0, "$é_1$"},
        {"x $a$", 2, "$a$"},    {"$1,", 0, std::nullopt},   {"$1 ", 0, std::nullopt}, {"$1", 0, std::nullopt},
        {"$", 0, std::nullopt}, {"$a-b$", 0, std::nullopt}, {"x$$", 0, std::nullopt}, {"$$", 5, std::nullopt},
    };
    for (const auto &[sql, at, expected] : cases) {
        EXPECT_EQ(SQLAnalyzerAndFormatter::parseDollarTag(sql, at), expected) << sql << " at " << at;
    }
}

TEST(SQLAnalyzerAndFormatterTest, TokenizePreservingQuotes)
{
    using K = SQLToken::Kind;
    // Blanks are dropped but comments are kept as tokens, without their line end. Operators are
    // read as long as possible, so "->>" is one symbol, yet "- -1" has two minus signs because a
    // blank parts them, and "--1" is a comment. A number is not one token: 3.14 gives three. An
    // unclosed quote runs to the end as one quoted token.
    const std::vector<std::pair<std::string, std::vector<SQLToken>>> cases = {
        {"AS $$ SELECT 1; $$ LANGUAGE sql",
         {{K::word, "AS"}, {K::quoted, "$$ SELECT 1; $$"}, {K::word, "LANGUAGE"}, {K::word, "sql"}}},
        {"$1 + 1", {{K::word, "$1"}, {K::symbol, "+"}, {K::word, "1"}}},
        {"a->>'k'", {{K::word, "a"}, {K::symbol, "->>"}, {K::quoted, "'k'"}}},
        {"x::int", {{K::word, "x"}, {K::symbol, "::"}, {K::word, "int"}}},
        {"a - -1", {{K::word, "a"}, {K::symbol, "-"}, {K::symbol, "-"}, {K::word, "1"}}},
        {"a--1", {{K::word, "a"}, {K::comment, "--1"}}},
        {"3.14", {{K::word, "3"}, {K::symbol, "."}, {K::word, "14"}}},
        {"a <> b != c <= d >= e || f -> g;",
         {{K::word, "a"},
          {K::symbol, "<>"},
          {K::word, "b"},
          {K::symbol, "!="},
          {K::word, "c"},
          {K::symbol, "<="},
          {K::word, "d"},
          {K::symbol, ">="},
          {K::word, "e"},
          {K::symbol, "||"},
          {K::word, "f"},
          {K::symbol, "->"},
          {K::word, "g"},
          {K::symbol, ";"}}},
        {"a -- c\r\nb", {{K::word, "a"}, {K::comment, "-- c"}, {K::word, "b"}}},
        {"/* a /* b */ c */x", {{K::comment, "/* a /* b */ c */"}, {K::word, "x"}}},
        {"\"a\"\"b\" `c` 'd\\'e", {{K::quoted, "\"a\"\"b\""}, {K::quoted, "`c`"}, {K::quoted, "'d\\'e"}}},
        {"naïve_名前 = 'ü'", {{K::word, "naïve_名前"}, {K::symbol, "="}, {K::quoted, "'ü'"}}},
        {"cafe\u0301 x", {{K::word, "cafe\u0301"}, {K::word, "x"}}},
        // Every non-ASCII byte belongs to a name, as the engines read it.
        {"a👩\u200d💻🇹🇷🇩🇪+b", {{K::word, "a👩\u200d💻🇹🇷🇩🇪"}, {K::symbol, "+"}, {K::word, "b"}}},
    };
    for (const auto &[sql, expected] : cases) {
        EXPECT_EQ(SQLAnalyzerAndFormatter::tokenizePreservingQuotes(sql), expected) << sql;
    }
}

TEST(SQLAnalyzerAndFormatterTest, RandomTextGivesWholeValidPieces)
{
    // Pieces of SQL syntax and multi-byte characters, glued at random with a fixed seed.
    const std::vector<std::string> alphabet = {";",  "'",  "\"", "`",      "$",        "$a$",  "--",
                                               "/*", "*/", "\\", "\n",     "\r",       " ",    "x",
                                               "1",  "ü",  "日", "\u0301", "👩\u200d💻", "\xff", "\u0600"};
    // The generator yields the same numbers on all platforms, but the standard leaves open how the
    // distribution maps them, so the texts may differ between standard libraries.
    std::mt19937 random(20261213);
    // Both bounds are inclusive, hence the size minus one.
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    for (int round = 0; round < 2000; ++round) {
        std::string sql;
        for (int i = 0; i < 40; ++i) {
            sql += alphabet[pick(random)];
        }
        // Only the lone \xff byte makes a text invalid. It is one of 21 pieces, so about one text
        // in seven, (20/21) to the power of 40, is free of it and reaches the UTF-8 checks.
        const bool validInput = vorn::utf8::isValid(sql);
        for (const std::string &statement : SQLAnalyzerAndFormatter::splitStatements(sql)) {
            // Splitting may cut but not change: a statement must be found in the input unaltered
            // and in one stretch.
            EXPECT_NE(sql.find(statement), std::string::npos) << sql;
            EXPECT_FALSE(statement.empty());
            if (validInput) {
                // A cut through the middle of a multi-byte character would leave broken UTF-8 on
                // one side of it.
                EXPECT_TRUE(vorn::utf8::isValid(statement)) << sql;
            }
        }
        if (validInput) {
            EXPECT_TRUE(vorn::utf8::isValid(SQLAnalyzerAndFormatter::stripCommentsAndLiterals(sql))) << sql;
            for (const SQLToken &token : SQLAnalyzerAndFormatter::tokenizePreservingQuotes(sql)) {
                EXPECT_TRUE(vorn::utf8::isValid(token.text)) << sql;
            }
        }
    }
}

} // namespace
} // namespace vorndb
