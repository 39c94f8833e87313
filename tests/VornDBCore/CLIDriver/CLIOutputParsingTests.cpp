// Client output written by hand in the forms the clients print.
#include "VornDBCore/CLIDriver/CLIProcessDatabaseDriver.h"
#include "VornKit/Foundation/JsonNesting.h"

#include <gtest/gtest.h>

namespace vorndb {
namespace {

using Driver = CLIProcessDatabaseDriver;

// Copies as std::string, so that the tests can join them to literals with +.
const std::string US(Driver::unitSeparator);
const std::string RS(Driver::recordSeparator);
const std::string NUL(Driver::nullSentinel);

// Parses a given text without running psql. The fixed "sql" stands for the statement and comes
// back as executedSQL.
QueryResult psql(const std::string &output)
{
    return Driver::parseDelimitedRecords(output, Driver::unitSeparator, Driver::recordSeparator, Driver::nullSentinel,
                                         "sql");
}

std::vector<std::string> columnNames(const QueryResult &result)
{
    std::vector<std::string> names;
    for (const auto &column : result.columns) {
        names.push_back(column.name);
    }
    return names;
}

TEST(PsqlOutput, RowsKeepTheirLastCellWithoutTheFinalLineFeed)
{
    // Separators stand between records and not after the last one, so the output ends with the
    // client's line feed. If that were kept, the last cell would be the sentinel plus "\n" and
    // would no longer be recognised as null.
    const auto result = psql("id" + US + "name" + RS + "1" + US + "ann" + RS + "2" + US + NUL + "\n");
    EXPECT_EQ(columnNames(result), (std::vector<std::string>{"id", "name"}));
    ASSERT_EQ(result.rows.size(), 2U);
    EXPECT_EQ(result.rows[0].values[1], DBCellValue::text("ann"));
    EXPECT_EQ(result.rows[1].values[1], DBCellValue::null());
    // Row ids count from 0, so the second row has id 1.
    EXPECT_EQ(result.rows[1].id, 1);
    EXPECT_EQ(result.affectedRows, 2);
    EXPECT_EQ(result.executedSQL, "sql");
    EXPECT_EQ(result.columns[1].index, 1);
}

TEST(PsqlOutput, TheTextNullIsTextAndAShortRecordIsPaddedWithNull)
{
    // The header sets the width to two columns. The one-cell record is filled up with a null, and
    // the third cell of the last record is dropped. The word NULL stays text, because psql output
    // marks a null with the sentinel.
    const auto result = psql("a" + US + "b" + RS + "NULL" + RS + "x" + US + "y" + US + "dropped\n");
    ASSERT_EQ(result.rows.size(), 2U);
    EXPECT_EQ(result.rows[0].values, (std::vector<DBCellValue>{DBCellValue::text("NULL"), DBCellValue::null()}));
    EXPECT_EQ(result.rows[1].values, (std::vector<DBCellValue>{DBCellValue::text("x"), DBCellValue::text("y")}));
}

TEST(PsqlOutput, CommandTagsAreStatusAndALoneHeaderIsAnEmptyResult)
{
    struct Case {
        std::string output;
        std::int64_t affected;
    };
    // Output without separators that looks like a command tag gives no columns. Its last number is
    // the affected count, so "INSERT 0 3" gives 3 and a tag without a number gives 0.
    for (const Case &c : {Case{"INSERT 0 3\n", 3}, Case{"BEGIN\n", 0}, Case{"UPDATE 7", 7}, Case{"DELETE 12\n", 12},
                          Case{"CREATE TABLE\n", 0}, Case{"SELECT 5\n", 5}, Case{"COPY 40\n", 40}}) {
        const auto result = psql(c.output);
        EXPECT_TRUE(result.columns.empty()) << c.output;
        EXPECT_EQ(result.affectedRows, c.affected) << c.output;
    }
    // "count" has the same shape as a tag but is not one, so it is read as the header of a result
    // without rows.
    const auto header = psql("count\n");
    EXPECT_EQ(columnNames(header), (std::vector<std::string>{"count"}));
    EXPECT_TRUE(header.rows.empty());
    EXPECT_EQ(header.affectedRows, 0);

    // Blank output equals a default result in everything but the statement text.
    EXPECT_EQ(psql(" \n"), QueryResult{.executedSQL = "sql"});
}

TEST(PsqlOutput, ACountIsReadFromItsOnlyCell)
{
    // The record separator makes this a header and one row. The digits are kept as text, not
    // converted to an integer.
    const auto result = psql("count" + RS + "1523\n");
    ASSERT_EQ(result.rows.size(), 1U);
    EXPECT_EQ(result.rows[0].values[0], DBCellValue::text("1523"));
}

TEST(MySQLBatchOutput, HeaderRowsNullAndEscapes)
{
    // Real tabs separate the cells, while \t inside a cell arrives as a backslash and a letter.
    // Lines and cells must therefore be split before unescaping: done the other way round, "x\ty"
    // would fall into two cells. The bare word NULL is a null in this format.
    const auto result = Driver::parseMySQLBatchOutput("a\tb\n1\tNULL\nx\\ty\tline\\nbreak\\\\\n", "sql");
    EXPECT_EQ(columnNames(result), (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(result.rows.size(), 2U);
    EXPECT_EQ(result.rows[0].values, (std::vector<DBCellValue>{DBCellValue::text("1"), DBCellValue::null()}));
    EXPECT_EQ(result.rows[1].values,
              (std::vector<DBCellValue>{DBCellValue::text("x\ty"), DBCellValue::text("line\nbreak\\")}));
    EXPECT_EQ(result.affectedRows, 2);
}

TEST(MySQLBatchOutput, BlankLinesGiveNoRowButKeepTheirNumber)
{
    // The blank line is number 1 of the data lines and gives no row, so the rows have ids 0 and 2.
    const auto result = Driver::parseMySQLBatchOutput("a\n1\n\n2\n", "sql");
    ASSERT_EQ(result.rows.size(), 2U);
    EXPECT_EQ(result.rows[1].id, 2);
    EXPECT_EQ(Driver::parseMySQLBatchOutput("", "sql").columns.size(), 0U);
}

TEST(MySQLBatchOutput, UnescapeTable)
{
    struct Case {
        std::string raw, text;
    };
    // An unknown escape loses its backslash, and a lone backslash at the end is kept. The expected
    // text for \0 is built with a length, since a string literal would be cut at the zero
    // character and compare as empty.
    for (const Case &c : {Case{"a\\tb", "a\tb"}, Case{"\\r\\n", "\r\n"}, Case{"\\0", std::string(1, '\0')},
                          Case{"\\\\", "\\"}, Case{"\\x", "x"}, Case{"end\\", "end\\"}, Case{"plain", "plain"}}) {
        EXPECT_EQ(Driver::unescapeMySQLField(c.raw), c.text) << c.raw;
    }
}

TEST(TrailingInteger, ReadsTheLastBlankSeparatedPiece)
{
    EXPECT_EQ(Driver::extractTrailingInt("INSERT 0 5"), 5);
    EXPECT_EQ(Driver::extractTrailingInt("UPDATE 12"), 12);
    EXPECT_EQ(Driver::extractTrailingInt("  -4  "), -4);
    EXPECT_EQ(Driver::extractTrailingInt("+8"), 8);
    EXPECT_EQ(Driver::extractTrailingInt("BEGIN"), std::nullopt);
    // A piece that is only partly a number gives no value, rather than 12.
    EXPECT_EQ(Driver::extractTrailingInt("12x"), std::nullopt);
    EXPECT_EQ(Driver::extractTrailingInt(""), std::nullopt);
}

// DuckDB's -json mode prints one array of row objects, keys in select-list order.
TEST(DuckDBJSONOutputFake, ColumnsKeepSelectListOrderAndCellsTheirKinds)
{
    const std::string output = R"([{"b":7,"a":2.0,"c":2.5,"d":1e19,"e":true,"f":"x/y","g":null,"h":{"z":1,"a":"p/q"}},
{"a":3}]
)";
    // The columns come out as b, a, c and so on, so the keys are not sorted at the top level.
    const auto result = Driver::parseDuckDBJSONOutput(output, "sql");
    EXPECT_EQ(columnNames(result), (std::vector<std::string>{"b", "a", "c", "d", "e", "f", "g", "h"}));
    ASSERT_EQ(result.rows.size(), 2U);
    const auto &cells = result.rows[0].values;
    EXPECT_EQ(cells[0], DBCellValue::integer(7));
    // A whole number written as 2.0 becomes an integer. 1e19 is whole too but exceeds the 64-bit
    // signed maximum of about 9.22e18, so it stays real.
    EXPECT_EQ(cells[1], DBCellValue::integer(2));
    EXPECT_EQ(cells[2], DBCellValue::real(2.5));
    EXPECT_EQ(cells[3], DBCellValue::real(1e19));
    EXPECT_EQ(cells[4], DBCellValue::text("true"));
    EXPECT_EQ(cells[5], DBCellValue::text("x/y"));
    EXPECT_EQ(cells[6], DBCellValue::null());
    // Inside a nested value the keys are sorted and the slash is escaped, unlike the plain text
    // cell "x/y" above.
    EXPECT_EQ(cells[7], DBCellValue::text(R"({"a":"p\/q","z":1})"));
    // The second object has just "a": its value goes to the column of that name at index 1, and
    // the columns it lacks become null.
    EXPECT_EQ(result.rows[1].values[0], DBCellValue::null());
    EXPECT_EQ(result.rows[1].values[1], DBCellValue::integer(3));
    EXPECT_EQ(result.affectedRows, 2);
}

TEST(DuckDBJSONOutputFake, AnythingButOneArrayOfObjectsIsEmpty)
{
    // Two arrays in a row are refused as a whole instead of yielding the first one. The last entry
    // holds a byte that is not valid UTF-8.
    for (const std::string &output : std::vector<std::string>{"", "[]", "  \n", "[{\"a\":1}]\n[{\"a\":2}]", "{\"a\":1}",
                                                              "[1,2]", "not json", std::string("[{\"a\":\"\xff\"}]")}) {
        const auto result = Driver::parseDuckDBJSONOutput(output, "sql");
        EXPECT_TRUE(result.columns.empty()) << output;
        EXPECT_EQ(result.affectedRows, 0) << output;
    }
}

// Nested cell values are written out again as text, which recurses once per level: output nested far
// deeper than any result overflowed the stack, and now reads as output of an unexpected form.
TEST(DuckDBJSONOutputFake, OutputNestedTooDeepToWriteOutIsEmptyInsteadOfOverflowingTheStack)
{
    // Puts the given number of nested arrays, the innermost one empty, into the second column of a
    // single row.
    auto output = [](std::size_t levels) {
        return R"([{"a":1,"deep":)" + std::string(levels, '[') + std::string(levels, ']') + "}]\n";
    };
    const auto deep = Driver::parseDuckDBJSONOutput(output(200'000), "sql");
    EXPECT_TRUE(deep.columns.empty());
    EXPECT_TRUE(deep.rows.empty());

    // At the limit (two levels for the rows' array and object) the value is still a cell.
    const auto limit = Driver::parseDuckDBJSONOutput(output(vorn::jsonNestingLimit - 2), "sql");
    ASSERT_EQ(limit.rows.size(), 1U);
    // Each level is written as one opening and one closing bracket with nothing between, hence
    // twice the number of levels.
    EXPECT_EQ(limit.rows[0].values[1].textValue()->size(), 2 * (vorn::jsonNestingLimit - 2));
}

} // namespace
} // namespace vorndb
