// Client output written by hand in the forms the clients print.
#include "VornDBCore/ClientPrograms/CLIClientScript.h"
#include "VornDBCore/ClientPrograms/CLIProcessDatabaseDriver.h"
#include "VornDBCore/ClientPrograms/DuckDBClientProgram.h"
#include "VornDBCore/ClientPrograms/MySQLClientProgram.h"
#include "VornDBCore/ClientPrograms/PostgreSQLClientProgram.h"
#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornKit/Foundation/JsonNesting.h"

#include <gtest/gtest.h>

#include <limits>

#include <functional>

namespace vorndb {
namespace {

using Driver = CLIProcessDatabaseDriver;

std::vector<std::string> columnNames(const QueryResult &result)
{
    std::vector<std::string> names;
    for (const auto &column : result.columns) {
        names.push_back(column.name);
    }
    return names;
}

bool unreadable(const std::function<void()> &parse)
{
    try {
        parse();
    } catch (const DatabaseDriverError &error) {
        return error.kind() == DatabaseDriverError::Kind::queryFailed &&
               error.errorDescription(vorn::VornLanguage::en).starts_with("The client's output could not be read");
    }
    return false;
}

// psql --csv for a script of `statements` statements, each followed by "MK <row count>".
QueryResult psql(const std::string &output, std::size_t statements = 1)
{
    const CLIClientScript script{.input = "", .statementCount = statements, .marker = "MK", .nullMarker = "NL"};
    return PostgreSQLClientProgram::parseOutput(output, script, "sql");
}

TEST(PsqlCSVOutput, QuotedCellsKeepSeparatorsLineEndsAndQuotesAndOnlyTheBareNullMarkerIsNull)
{
    const auto result = psql("id,\"na,me\"\n"
                             "1,\"a \"\"b\"\"\nMK 1\r\"\n"
                             "2,NL\n"
                             "3,\"NL\"\n"
                             "4,\n"
                             "5,NULL\n"
                             "\"\"\"6\"\"\",\"two cells unquoted in one row, \"\"this\"\" one past a cell's room\"\n"
                             "MK 6\n");
    EXPECT_EQ(columnNames(result), (std::vector<std::string>{"id", "na,me"}));
    ASSERT_EQ(result.rows.size(), 6U);
    EXPECT_EQ(result.rows[0].values[1], DBCellValue::text("a \"b\"\nMK 1\r"));
    EXPECT_EQ(result.rows[1].values[1], DBCellValue::null());
    EXPECT_EQ(result.rows[2].values[1], DBCellValue::text("NL"));
    EXPECT_EQ(result.rows[3].values[1], DBCellValue::text(""));
    EXPECT_EQ(result.rows[4].values[1], DBCellValue::text("NULL"));
    EXPECT_EQ(result.rows[4].id, 4);
    EXPECT_EQ(result.rows[5].values,
              (std::vector<DBCellValue>{
                  DBCellValue::text("\"6\""),
                  DBCellValue::text("two cells unquoted in one row, \"this\" one past a cell's room")}));
    EXPECT_EQ(result.affectedRows, 6);
    EXPECT_EQ(result.executedSQL, "sql");
    EXPECT_EQ(result.columns[1].index, 1);
}

TEST(PsqlCSVOutput, AScriptShowsWhatTheSQLiteSessionWould)
{
    struct Case {
        std::string output;
        std::size_t statements;
        std::vector<std::string> columns;
        std::size_t rows;
        std::int64_t affected;
    };
    const Case cases[] = {
        {"MK 3\n", 1, {}, 0, 3},                               // one statement without a result set
        {"a\nMK 0\n", 1, {"a"}, 0, 0},                         // a result set without rows
        {"\nMK 2\n", 1, {}, 0, 0},                             // a result set without columns
        {"a\n1\nMK 1\nMK 4\nMK 2\n", 3, {"a"}, 1, 1},          // the last result set, however early
        {"a\n1\nMK 1\nb\n2\n3\nMK 2\nMK 5\n", 3, {"b"}, 2, 2}, // the last of several
        {"MK 1\nMK 4\nMK 0\n", 3, {}, 0, 5},                   // no result set: all changes
        {"MK :ROW_COUNT\nMK -1\n", 2, {}, 0, 0},               // no count to be had
        {"", 0, {}, 0, 0},
    };
    for (const Case &c : cases) {
        const auto result = psql(c.output, c.statements);
        EXPECT_EQ(columnNames(result), c.columns) << c.output;
        EXPECT_EQ(result.rows.size(), c.rows) << c.output;
        EXPECT_EQ(result.affectedRows, c.affected) << c.output;
    }
}

// A statement described before it ran ("DM" lines around the description): the types are taken only where
// the description names the result's columns one for one; a note in any wording describes nothing.
TEST(PsqlCSVOutput, ADescriptionTypesTheColumnsItNamesOneForOne)
{
    struct Case {
        const char *name;
        std::string output;
        std::vector<std::string> types;
    };
    const std::string rows = "id,\"a,b\"\n1,2\nMK 1\n";
    const std::vector<Case> cases{
        {"named alike",
         "DM\nColumn,Type\nid,integer\n\"a,b\",\"numeric(12,2)\"\nDM\n" + rows,
         {"integer", "numeric(12,2)"}},
        {"header in another language", "DM\nSütun,Tür\nid,bigint\n\"a,b\",text\nDM\n" + rows, {"bigint", "text"}},
        {"another name", "DM\nColumn,Type\nid,integer\nab,text\nDM\n" + rows, {"", ""}},
        {"fewer columns", "DM\nColumn,Type\nid,integer\nDM\n" + rows, {"", ""}},
        {"the database's own types spelled like numbers",
         "DM\nColumn,Type\nid,int4\n\"a,b\",\"public.\"\"integer\"\"\"\nDM\n" + rows,
         {"", "public.\"integer\""}},
        {"a name over two lines", "DM\nColumn,Type\n\"id\nDM \",integer\n\"a,b\",text\nDM\n" + rows, {"", ""}},
        {"a note with quotes", "DM\nLa commande \"x\" n'a pas de résultat.\nDM\n" + rows, {"", ""}},
        {"no description", rows, {"", ""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const CLIClientScript script{
            .input = "", .statementCount = 1, .marker = "MK", .nullMarker = "NL", .describeMarker = "DM"};
        const auto result = PostgreSQLClientProgram::parseOutput(c.output, script, "sql");
        ASSERT_EQ(columnNames(result), (std::vector<std::string>{"id", "a,b"}));
        std::vector<std::string> types;
        for (const auto &column : result.columns) {
            types.push_back(column.dataType);
        }
        EXPECT_EQ(types, c.types);
    }
    // A statement without columns is described by a note; one whose description never ends is refused.
    const CLIClientScript two{
        .input = "", .statementCount = 2, .marker = "MK", .nullMarker = "NL", .describeMarker = "DM"};
    const auto note = PostgreSQLClientProgram::parseOutput(
        "DM\nThe command has no result, or the result has no columns.\nDM\nMK 0\nDM\nColumn,Type\nn,integer\nDM\n"
        "n\n7\nMK 1\n",
        two, "sql");
    ASSERT_EQ(note.columns.size(), 1U);
    EXPECT_EQ(note.columns[0].dataType, "integer");
    EXPECT_TRUE(
        unreadable([&] { PostgreSQLClientProgram::parseOutput("DM\nColumn,Type\nid,integer\n" + rows, two, "sql"); }));
}

TEST(PsqlCSVOutput, OutputOfAnyOtherShapeIsRefusedNotGuessed)
{
    const std::pair<std::string, std::size_t> cases[] = {
        {"a,b\n1\nMK 1\n", 1},     // a row narrower than its header
        {"a\n1,2\nMK 1\n", 1},     // or wider
        {"a\n\"open\nMK 1\n", 1},  // a quote never closed
        {"a\n\"x\"y\nMK 1\n", 1},  // text after a closing quote
        {"a\nx\"y\nMK 1\n", 1},    // a quote inside an unquoted cell
        {"a\nx\ry\nMK 1\n", 1},    // a bare carriage return
        {"a\n1\n", 1},             // the marker missing
        {"a\n1\nMK 1\nMK 0\n", 1}, // one marker too many
        {"MK 0\na\n1\n", 1},       // rows after the last marker
        {"a\n1\nMK 1", 1},         // cut off before the line end
        {"\n1\nMK 1\n", 1},        // rows under a header of no columns
    };
    for (const auto &c : cases) {
        EXPECT_TRUE(unreadable([&] { psql(c.first, c.second); })) << c.first;
    }
}

// The mysql client's --xml output, as MariaDB 10.11 prints it.
std::string resultSet(const std::string &rows, const std::string &statement = "SELECT ...")
{
    return "<?xml version=\"1.0\"?>\n\n<resultset statement=\"" + statement +
           "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">" + rows + "</resultset>\n";
}

std::string row(const std::string &fields)
{
    return "\n  <row>\n" + fields + "  </row>\n";
}

std::string field(const std::string &name, const std::optional<std::string> &value)
{
    if (!value) {
        return "\t<field name=\"" + name + "\" xsi:nil=\"true\" />\n";
    }
    return "\t<field name=\"" + name + "\">" + *value + "</field>\n";
}

std::string marker(const std::string &changes, const std::string &value = "MK")
{
    return resultSet(row(field("vorndb_marker", value) + field("vorndb_changes", changes)));
}

QueryResult mysql(const std::string &output)
{
    const CLIClientScript script{.input = "", .statementCount = 1, .marker = "MK", .nullMarker = ""};
    return MySQLClientProgram::parseOutput(output, script, "sql");
}

TEST(MySQLXMLOutput, NamesAndCellsAreUnescapedAndNullIsNoText)
{
    const auto result = mysql(resultSet(row(field("a&amp;&lt;b&gt;&quot;", "1") + field("n", std::nullopt)) +
                                            row(field("a&amp;&lt;b&gt;&quot;", "NULL") + field("n", "")) +
                                            row(field("a&amp;&lt;b&gt;&quot;", "tab\tline\nend &lt;/field&gt;") +
                                                field("n", " &quot;a second escaped cell&quot; in the row ")),
                                        "SELECT &quot;x&quot; AS `a\n`") +
                              marker("-1"));
    EXPECT_EQ(columnNames(result), (std::vector<std::string>{"a&<b>\"", "n"}));
    ASSERT_EQ(result.rows.size(), 3U);
    EXPECT_EQ(result.rows[0].values, (std::vector<DBCellValue>{DBCellValue::text("1"), DBCellValue::null()}));
    EXPECT_EQ(result.rows[1].values, (std::vector<DBCellValue>{DBCellValue::text("NULL"), DBCellValue::text("")}));
    EXPECT_EQ(result.rows[2].values[0], DBCellValue::text("tab\tline\nend </field>"));
    EXPECT_EQ(result.rows[2].values[1], DBCellValue::text(" \"a second escaped cell\" in the row "));
    EXPECT_EQ(result.rows[2].id, 2);
    EXPECT_EQ(result.affectedRows, 3);
    EXPECT_EQ(result.executedSQL, "sql");
}

TEST(MySQLXMLOutput, TheLastResultSetElseTheLastStatementsChanges)
{
    const std::string one = resultSet(row(field("a", "1")));
    const std::string two = resultSet(row(field("b", "2")) + row(field("b", "3")));
    struct Case {
        std::string output;
        std::vector<std::string> columns;
        std::size_t rows;
        std::int64_t affected;
    };
    const Case cases[] = {
        {marker("4"), {}, 0, 4},
        {marker("-1"), {}, 0, 0},
        {one + two + marker("-1"), {"b"}, 2, 2},
        {two + one + marker("3"), {"a"}, 1, 1},
        {resultSet("") + marker("-1"), {}, 0, 0}, // no rows, so no names either
    };
    for (const Case &c : cases) {
        const auto result = mysql(c.output);
        EXPECT_EQ(columnNames(result), c.columns) << c.output;
        EXPECT_EQ(result.rows.size(), c.rows) << c.output;
        EXPECT_EQ(result.affectedRows, c.affected) << c.output;
    }
}

TEST(MySQLXMLOutput, OutputOfAnyOtherShapeIsRefusedNotGuessed)
{
    const std::string good = resultSet(row(field("a", "1")));
    for (const std::string &output : {
             std::string(),                                                        // nothing at all
             good,                                                                 // no marker
             marker("0") + good,                                                   // the marker not last
             marker("0", "MKX"),                                                   // another marker
             resultSet(row(field("a", "1")) + row(field("b", "2"))) + marker("0"), // other names
             resultSet(row(field("a", "1")) + row(field("a", "1") + field("a", "2"))) + marker("0"), // wider
             resultSet(row(field("a", "1") + field("b", "2")) + row(field("a", "1"))) + marker("0"), // narrower
             resultSet(row("")) + marker("0"),                                                       // no cells
             resultSet(row(field("a", "&amp"))) + marker("0"),                                       // a broken escape
             resultSet(row(field("a", "&#65;"))) + marker("0"), // one the client never writes
             good.substr(0, good.size() - 20) + marker("0"),    // cut short
             std::string("a\tb\n1\t2\n"),                       // the batch form
         }) {
        EXPECT_TRUE(unreadable([&] { mysql(output); })) << output;
    }
}

TEST(TrailingInteger, ReadsTheLastBlankSeparatedPiece)
{
    EXPECT_EQ(Driver::extractTrailingInt("INSERT 0 5"), 5);
    EXPECT_EQ(Driver::extractTrailingInt("UPDATE 12"), 12);
    EXPECT_EQ(Driver::extractTrailingInt("  -4  "), -4);
    EXPECT_EQ(Driver::extractTrailingInt("+8"), 8);
    EXPECT_EQ(Driver::extractTrailingInt("BEGIN"), std::nullopt);
    EXPECT_EQ(Driver::extractTrailingInt("12x"), std::nullopt);
    EXPECT_EQ(Driver::extractTrailingInt(""), std::nullopt);
}

// DuckDB's -json mode prints one array of row objects, keys in select-list order.
TEST(DuckDBJSONOutputFake, ColumnsKeepSelectListOrderAndCellsTheirKinds)
{
    const std::string output = R"([{"b":7,"a":2.0,"c":2.5,"d":1e19,"e":true,"f":"x/y","g":null,"h":{"z":1,"a":"p/q"}},
{"a":3}]
)";
    const auto result = DuckDBClientProgram::parseOutput(output, "sql");
    EXPECT_EQ(columnNames(result), (std::vector<std::string>{"b", "a", "c", "d", "e", "f", "g", "h"}));
    ASSERT_EQ(result.rows.size(), 2U);
    const QueryCells cells = result.rows[0].values;
    EXPECT_EQ(cells[0], DBCellValue::integer(7));
    EXPECT_EQ(cells[1], DBCellValue::real(2.0));
    EXPECT_EQ(cells[2], DBCellValue::real(2.5));
    EXPECT_EQ(cells[3], DBCellValue::real(1e19));
    EXPECT_EQ(cells[4], DBCellValue::text("true"));
    EXPECT_EQ(cells[5], DBCellValue::text("x/y"));
    EXPECT_EQ(cells[6], DBCellValue::null());
    EXPECT_EQ(cells[7], DBCellValue::text(R"({"a":"p\/q","z":1})"));
    EXPECT_EQ(result.rows[1].values[0], DBCellValue::null());
    EXPECT_EQ(result.rows[1].values[1], DBCellValue::integer(3));
    EXPECT_EQ(result.affectedRows, 2);
}

// Numbers keep the client's digits: a double only where the double reads back as the same numeral and
// shows as the client wrote it.
TEST(DuckDBJSONOutputFake, NumbersKeepTheirDigits)
{
    using V = DBCellValue;
    const std::vector<std::pair<std::string, V>> cases{
        {"9223372036854775807", V::integer(9223372036854775807)},
        {"-9223372036854775808", V::integer(std::numeric_limits<std::int64_t>::min())},
        {"9223372036854775808", V::decimal("9223372036854775808")},
        {"18446744073709551615", V::decimal("18446744073709551615")},
        {"170141183460469231731687303715884105727", V::decimal("170141183460469231731687303715884105727")},
        {"-170141183460469231731687303715884105728", V::decimal("-170141183460469231731687303715884105728")},
        {"1234567890123456789.0123456789", V::decimal("1234567890123456789.0123456789")},
        {"1234567890123456768.0000000000", V::decimal("1234567890123456768.0000000000")},
        {"0.30000000000000004", V::real(0.30000000000000004)},
        {"0.3", V::real(0.3)},
        {"2.0", V::real(2.0)},
        {"-0.0", V::real(-0.0)},
        {"1e+20", V::real(1e20)},
        {"1e+15", V::real(1e15)},
        // A DECIMAL's scale: digits a double would drop.
        {"2.50", V::decimal("2.50")},
        {"0.0", V::real(0.0)},
        {"0.1000000000", V::decimal("0.1000000000")},
        {"34.6250", V::decimal("34.6250")},
        {"0.00000000000000000001", V::decimal("0.00000000000000000001")},
        {"1.7976931348623157e+308", V::real(1.7976931348623157e308)},
        {"0.10000000000000000001", V::decimal("0.10000000000000000001")},
    };
    for (const auto &[number, expected] : cases) {
        const auto result = DuckDBClientProgram::parseOutput("[{\"n\":" + number + "}]", "sql");
        ASSERT_EQ(result.rows.size(), 1U) << number;
        EXPECT_EQ(result.rows[0].values[0], expected) << number;
        EXPECT_EQ(result.rows[0].values[0].rawExportString(), expected.rawExportString()) << number;
    }
}

TEST(DuckDBJSONOutputFake, AnythingButOneArrayOfObjectsIsEmpty)
{
    for (const std::string &output :
         std::vector<std::string>{"", "[]", "  \n", "[{\"a\":1}]\n[{\"a\":2}]", "{\"a\":1}", "[1,2]", "[{}]",
                                  "[{}, {\"a\":1}]", "not json", std::string("[{\"a\":\"\xff\"}]")}) {
        const auto result = DuckDBClientProgram::parseOutput(output, "sql");
        EXPECT_TRUE(result.columns.empty()) << output;
        EXPECT_TRUE(result.rows.empty()) << output;
        EXPECT_EQ(result.affectedRows, 0) << output;
    }
}

// Nested cell values are written out again as text, which recurses once per level: output nested far
// deeper than any result overflowed the stack, and now reads as output of an unexpected form.
TEST(DuckDBJSONOutputFake, OutputNestedTooDeepToWriteOutIsEmptyInsteadOfOverflowingTheStack)
{
    auto output = [](std::size_t levels) {
        return R"([{"a":1,"deep":)" + std::string(levels, '[') + std::string(levels, ']') + "}]\n";
    };
    const auto deep = DuckDBClientProgram::parseOutput(output(200'000), "sql");
    EXPECT_TRUE(deep.columns.empty());
    EXPECT_TRUE(deep.rows.empty());

    // At the limit (two levels for the rows' array and object) the value is still a cell.
    const auto limit = DuckDBClientProgram::parseOutput(output(vorn::jsonNestingLimit - 2), "sql");
    ASSERT_EQ(limit.rows.size(), 1U);
    EXPECT_EQ(limit.rows[0].values[1].textValue()->size(), 2 * (vorn::jsonNestingLimit - 2));
}

} // namespace
} // namespace vorndb
