/*
 * Pins the exact text that the static quoting and literal helpers of StagedChangeEngine return,
 * with no database involved. Two tables and a few single checks pair an input and an engine with
 * the expected SQL, so a change in spacing, letter case or escaping fails. The last test instead
 * parses the literal back, since for doubles the value matters more than the spelling. The tests
 * share no state and can run in any order.
 */
#include "VornDBCore/SQLTools/StagedChangeEngine.h"

#include <gtest/gtest.h>

#include <charconv>
#include <limits>
#include <string>
#include <vector>

namespace vorndb {
namespace {

TEST(StagedChangeEngineTest, QuoteIdentifier)
{
    using E = DatabaseEngine;
    // Outer whitespace goes first, Unicode spaces included, then the name is split at dots and
    // each part quoted by itself. So " a . b " keeps its inner spaces as "a " and " b", and "a..b"
    // yields an empty quoted part in the middle.
    const std::vector<std::tuple<std::string, DatabaseEngine, std::string>> cases = {
        {"users", E::sqlite, "\"users\""},
        {"  users \n", E::postgresql, "\"users\""},
        {"we\"ird", E::sqlite, "\"we\"\"ird\""},
        {"we`ird", E::mysql, "`we``ird`"},
        {"we\"ird", E::mysql, "`we\"ird`"},
        {"", E::sqlite, "\"\""},
        {"  \t", E::mysql, "``"},
        {"main.users", E::sqlite, "\"main\".\"users\""},
        {"a..b", E::sqlite, "\"a\".\"\".\"b\""},
        {" a . b ", E::duckdb, "\"a \".\" b\""},
        {"db.t`x", E::mysql, "`db`.`t``x`"},
        {"\u00a0naïve\u3000", E::redis, "\"naïve\""},
        // A quote byte is doubled even where a combining mark follows it.
        {"a\"\u0301b", E::sqlite, "\"a\"\"\u0301b\""},
    };
    for (const auto &[name, engine, expected] : cases) {
        EXPECT_EQ(StagedChangeEngine::quoteIdentifier(name, engine), expected) << name;
    }
}

TEST(StagedChangeEngineTest, QualifiedNamesAreNeverSplitAtADot)
{
    using E = DatabaseEngine;
    // The dot in s.t stays inside one pair of quotes, where quoteIdentifier would have made two
    // names of it.
    EXPECT_EQ(StagedChangeEngine::quoteQualifiedName("public", "s.t", E::postgresql), "\"public\".\"s.t\"");
    // Unlike quoteIdentifier, this keeps outer spaces, as they belong to the name.
    EXPECT_EQ(StagedChangeEngine::quoteQualifiedName(std::nullopt, " a.b ", E::sqlite), "\" a.b \"");
    // An empty schema counts as none, so no empty quoted prefix appears before the table.
    EXPECT_EQ(StagedChangeEngine::quoteQualifiedName(std::string(), "x", E::sqlite), "\"x\"");
    EXPECT_EQ(StagedChangeEngine::quoteQualifiedName("d`b", "t.`x", E::mysql), "`d``b`.`t.``x`");
}

TEST(StagedChangeEngineTest, SqlLiteral)
{
    using E = DatabaseEngine;
    const DBCellValue blob = DBCellValue::blob({0x00, 0xAB});
    // A whole double keeps its ".0", so 2 does not turn into an integer literal; infinity and NaN
    // become NULL.
    const std::vector<std::tuple<DBCellValue, DatabaseEngine, std::string>> cases = {
        {DBCellValue::null(), E::sqlite, "NULL"},
        {DBCellValue::integer(42), E::sqlite, "42"},
        {DBCellValue::integer(std::numeric_limits<std::int64_t>::min()), E::mysql, "-9223372036854775808"},
        {DBCellValue::real(2), E::sqlite, "2.0"},
        {DBCellValue::real(0.1), E::postgresql, "0.1"},
        {DBCellValue::real(-12.25), E::sqlite, "-12.25"},
        {DBCellValue::real(std::numeric_limits<double>::infinity()), E::sqlite, "NULL"},
        {DBCellValue::real(std::numeric_limits<double>::quiet_NaN()), E::mysql, "NULL"},
        {DBCellValue::text("O'Brien"), E::sqlite, "'O''Brien'"},
        // Hex under an introducer: a backslash, NUL and control bytes read alike whatever the sql_mode.
        {DBCellValue::text("a\\'b"), E::mysql, "_utf8mb4 X'615c2762'"},
        {DBCellValue::text(std::string("a\0b\x01", 4)), E::mysql, "_utf8mb4 X'61006201'"},
        {DBCellValue::text("O'Brien\tçay\n"), E::mysql, "'O''Brien\tçay\n'"},
        {DBCellValue::text("a\\'b"), E::postgresql, "'a\\''b'"},
        {DBCellValue::text("line\nbreak"), E::sqlite, "'line\nbreak'"},
        {DBCellValue::text("çay'ı"), E::duckdb, "'çay''ı'"},
        {blob, E::sqlite, "X'00ab'"},
        {blob, E::mysql, "X'00ab'"},
        {blob, E::postgresql, "decode('00ab', 'hex')"},
        {blob, E::duckdb, "from_hex('00ab')"},
        {blob, E::redis, "'00ab'"},
        {DBCellValue::blob({}), E::sqlite, "X''"},
    };
    for (const auto &[value, engine, expected] : cases) {
        EXPECT_EQ(StagedChangeEngine::sqlLiteral(value, engine), expected) << expected;
    }
}

TEST(StagedChangeEngineTest, LargeAndSmallDoublesReadBackExactly)
{
    // 5e-324 is the smallest positive double, so a literal that lost digits or underflowed would
    // read back differently.
    for (double value : {1e16, 1e-7, 123456789.125, -3.0e300, 5e-324}) {
        const std::string literal = StagedChangeEngine::sqlLiteral(DBCellValue::real(value), DatabaseEngine::sqlite);
        double readBack = 0;
        const auto parsed = std::from_chars(literal.data(), literal.data() + literal.size(), readBack);
        // from_chars stops at the first character it cannot use, so reaching the end proves the
        // whole literal is one number.
        EXPECT_EQ(parsed.ptr, literal.data() + literal.size()) << literal;
        // Exact equality is intended: a tolerance would hide a lost digit. If parsing fails,
        // readBack stays 0, which matches none of the inputs.
        EXPECT_EQ(readBack, value) << literal;
    }
}

} // namespace
} // namespace vorndb
