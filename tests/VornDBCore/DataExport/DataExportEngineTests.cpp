/*
 * Checks, character for character in most cases, the text that DataExportEngine makes from query
 * results built in memory, so no database or client program is needed. The small builders at the
 * top supply columns, cells and a fixed blob, and the tests then take CSV, JSON, Markdown and SQL
 * INSERT scripts in turn, including empty results and rows shorter than the column list. The last
 * test ties the two ways of exporting together: the pieces handed out by write must join into
 * exactly what the matching export function returns.
 */
#include "VornDBCore/DataExport/DataExportEngine.h"
#include "VornDBCore/DataExport/DataExportFormat.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace vorndb {
namespace {

using V = DBCellValue;

// Rows are taken as given and not padded, so a test can pass fewer cells than names to see how
// each format fills the gap.
QueryResult result(const std::vector<std::string> &names, const std::vector<std::vector<V>> &rows)
{
    QueryResult r;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The empty third field is the declared type. With none given, the cell's own kind alone
        // decides how it is written; a test that depends on declared types has to build its
        // columns itself.
        r.columns.push_back({static_cast<int>(i), names[i], "", false});
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        r.rows.push_back({static_cast<std::int64_t>(i), rows[i], std::nullopt});
    }
    return r;
}

// Bytes 0 to 19. Twenty is more than the sixteen the Markdown preview prints before it cuts off,
// and not a multiple of three, so the base64 form ends in one padding sign.
std::vector<std::uint8_t> twentyBytes()
{
    std::vector<std::uint8_t> bytes;
    for (std::uint8_t b = 0; b < 20; ++b) {
        bytes.push_back(b);
    }
    return bytes;
}

TEST(DataExportEngineTest, Formats)
{
    // The order matters as well as the content, because the table of texts below is matched to the
    // formats by index.
    EXPECT_EQ(allDataExportFormats(),
              (std::array<DataExportFormat, 4>{DataExportFormat::csv, DataExportFormat::json,
                                               DataExportFormat::markdown, DataExportFormat::sqlInserts}));
    const std::vector<std::array<std::string_view, 3>> texts = {{"csv", "csv", "CSV (Formula-Safe)"},
                                                                {"json", "json", "JSON (Pretty)"},
                                                                {"markdown", "md", "Markdown Table"},
                                                                {"sqlInserts", "sql", "SQL INSERT Script"}};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const DataExportFormat format = allDataExportFormats()[i];
        EXPECT_EQ(rawValue(format), texts[i][0]);
        EXPECT_EQ(fileExtension(format), texts[i][1]);
        EXPECT_EQ(displayName(format), texts[i][2]);
        EXPECT_EQ(dataExportFormatFromRawValue(texts[i][0]), format);
    }
    // Raw values are matched with their case, and a file extension is not accepted in their place:
    // Markdown is "markdown", not "md".
    EXPECT_EQ(dataExportFormatFromRawValue("CSV"), std::nullopt);
    EXPECT_EQ(dataExportFormatFromRawValue("md"), std::nullopt);
}

TEST(DataExportEngineTest, CSVQuotesEveryFieldAndGuardsFormulas)
{
    const QueryResult r =
        result({"id", "=name", "note", "score", "raw"},
               {{V::integer(-3), V::text("=SUM(A1)"), V::text("say \"hi\",\nbye"), V::real(3), V::blob(twentyBytes())},
                {V::integer(1)}});
    // The guard covers header names as well as cells, and the number -3 too, since it begins with
    // a minus. The second row has one cell for five columns and still gets five quoted fields. No
    // line break follows the last row.
    EXPECT_EQ(DataExportEngine::exportCSV(r),
              "\"id\",\"'=name\",\"note\",\"score\",\"raw\"\n"
              "\"'-3\",\"'=SUM(A1)\",\"say \"\"hi\"\",\nbye\",\"3.0\",\"AAECAwQFBgcICQoLDA0ODxAREhM=\"\n"
              "\"1\",\"\",\"\",\"\",\"\"");
    EXPECT_EQ(DataExportEngine::exportCSV(result({"a"}, {})), "\"a\"");
    // Without columns there is no header to write, and the row's cell belongs to no column, so the
    // text is empty.
    EXPECT_EQ(DataExportEngine::exportCSV(result({}, {{V::integer(1)}})), "");
}

TEST(DataExportEngineTest, JSONSortsKeysAndMapsCells)
{
    // The name "x" appears twice, and a JSON object can hold it once: the later cell, 0.5, wins
    // over 1. Infinity has no JSON number and becomes null, as does "gone", which has no cell in
    // the row.
    const QueryResult r = result({"b", "a", "x", "x", "inf", "blob", "gone"},
                                 {{V::integer(1), V::text("t\u00e9"), V::integer(1), V::real(0.5),
                                   V::real(std::numeric_limits<double>::infinity()), V::blob({0x00, 0xFF})}});
    const std::string text = DataExportEngine::exportJSON(r);
    const nlohmann::json parsed = nlohmann::json::parse(text);
    EXPECT_EQ(parsed, nlohmann::json::parse(R"([{"a":"té","b":1,"blob":"AP8=","gone":null,"inf":null,"x":0.5}])"));
    EXPECT_LT(text.find("\"a\""), text.find("\"b\"")); // sorted
    EXPECT_NE(text.find('\n'), std::string::npos);     // pretty-printed

    EXPECT_EQ(nlohmann::json::parse(DataExportEngine::exportJSON(result({"a"}, {}))), nlohmann::json::array());
    // Rows are still counted when there are no columns: two rows give two empty objects, not an
    // empty array.
    EXPECT_EQ(nlohmann::json::parse(DataExportEngine::exportJSON(result({}, {{V::integer(1)}, {}}))),
              nlohmann::json::parse("[{}, {}]"));
    // Bytes that are not UTF-8 are escaped one by one as lone surrogates, never repaired into the valid
    // text beside them (another row's key maybe); the rest of the text is written as always.
    const QueryResult twins = result(
        {"k", "n"}, {{V::text("x\xFFy\n\xE2\x82"), V::integer(1)}, {V::text("x\uFFFDy\n\uFFFD"), V::integer(2)}});
    // Each stray byte is added to U+DC00, so FF becomes dcff. The cut-off sequence E2 82 gives two
    // escapes, one per byte. The second row's real U+FFFD is valid text and stays unescaped, which
    // keeps the two keys apart.
    EXPECT_EQ(DataExportEngine::exportJSON(twins),
              "[\n"
              "  {\n    \"k\": \"x\\udcffy\\n\\udce2\\udc82\",\n    \"n\": 1\n  },\n"
              "  {\n    \"k\": \"x\uFFFDy\\n\uFFFD\",\n    \"n\": 2\n  }\n"
              "]");
}

// Client programs hand every value on as text; the column's declared type says which are numbers, and a
// number keeps the digits the engine wrote, whatever its size or scale.
TEST(DataExportEngineTest, JSONWritesNumbersWithTheEnginesDigits)
{
    struct Case {
        std::string type;
        V cell;
        std::string json;
    };
    // The digits stay, but the form must be legal JSON: a plus sign and leading zeros go, ".500"
    // gains a zero and "5." loses its point. An empty type leaves the choice to the cell's kind.
    // "interval" and "point" contain the letters "int" and must still be strings, as must an array
    // type, and text that is no decimal number even in a numeric column.
    const std::vector<Case> cases = {
        {"integer", V::text("8"), "8"},
        {"bigint(20) unsigned", V::text("18446744073709551615"), "18446744073709551615"},
        {"INT UNSIGNED", V::text("+7"), "7"},
        {"numeric(30,2)", V::text("-0012345678901234567890123.50"), "-12345678901234567890123.50"},
        {"decimal(5,3)", V::text(".500"), "0.500"},
        {"NUMERIC", V::text("5."), "5"},
        {"double precision", V::text("1e+100"), "1e+100"},
        {"float8", V::text("0.30000000000000004"), "0.30000000000000004"},
        {"", V::decimal("1.500"), "1.500"},
        {"", V::decimal("123456789012345678901234567890"), "123456789012345678901234567890"},
        {"", V::integer(9223372036854775807), "9223372036854775807"},
        {"", V::real(0.1), "0.1"},
        {"numeric", V::text("NaN"), "\"NaN\""},
        {"double precision", V::text("-Infinity"), "\"-Infinity\""},
        {"money", V::text("$1.00"), "\"$1.00\""},
        {"text", V::text("8"), "\"8\""},
        {"interval", V::text("8"), "\"8\""},
        {"point", V::text("8"), "\"8\""},
        {"integer[]", V::text("8"), "\"8\""},
        {"integer", V::text("0x10"), "\"0x10\""},
    };
    QueryResult r;
    std::vector<V> row;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Padding to two digits makes the sorted keys follow the order of the cases: unpadded, c10
        // would come before c2.
        const std::string name = "c" + std::string(i < 10 ? "0" : "") + std::to_string(i);
        r.columns.push_back({static_cast<int>(i), name, cases[i].type, false});
        row.push_back(cases[i].cell);
    }
    r.rows.push_back({0, row, std::nullopt});
    const std::string text = DataExportEngine::exportJSON(r);
    // Only validity is checked by the parser. Comparing parsed values would pass large or scaled
    // numbers through a double, where 1.500 and 1.5 are equal.
    EXPECT_TRUE(nlohmann::json::accept(text)) << text;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string name = "c" + std::string(i < 10 ? "0" : "") + std::to_string(i);
        const std::string expected = "\"" + name + "\": " + cases[i].json;
        const std::size_t at = text.find(expected);
        // The character after the match must end the value, or an expected "5" would also be found
        // at the start of "5.0".
        EXPECT_TRUE(at != std::string::npos &&
                    (text[at + expected.size()] == ',' || text[at + expected.size()] == '\n'))
            << cases[i].type << " -> " << expected << " in\n"
            << text;
    }
}

TEST(DataExportEngineTest, MarkdownShowsGridTexts)
{
    const QueryResult r = result(
        {"a|b", "v"}, {{V::text("x|y\r\nz\nw\rq"), V::real(3)}, {V::real(1e20), V::blob(twentyBytes())}, {V::null()}});
    // A pipe is escaped so that it does not split the cell, and both CR LF and a lone LF become
    // one space, while a lone CR stays. A null cell and a missing one both read NULL.
    EXPECT_EQ(DataExportEngine::exportMarkdown(r), "| a\\|b | v |\n"
                                                   "| --- | --- |\n"
                                                   "| x\\|y z w\rq | 3.0 |\n"
                                                   "| 1e+20 | 0x000102030405060708090a0b0c0d0e0f… (20 B) |\n"
                                                   "| NULL | NULL |");
    EXPECT_EQ(DataExportEngine::exportMarkdown(result({"a", "b"}, {})), "| a | b |\n| --- | --- |");
    EXPECT_EQ(DataExportEngine::exportMarkdown(result({}, {{V::integer(1)}})), "");
}

TEST(DataExportEngineTest, SQLInsertsUseTheEngineForms)
{
    const QueryResult r = result({"id", "note", "raw"}, {{V::integer(1), V::text("a\\b'c"), V::blob({0x00, 0xAB})},
                                                         {V::real(std::numeric_limits<double>::quiet_NaN())}});
    // A table name of blanks falls back to "exported". Text with a backslash goes to MySQL as hex
    // (5c is the backslash, 27 the quote), which reads the same whether or not the server's SQL
    // mode treats backslashes as escapes. NaN becomes NULL, like the missing cells.
    EXPECT_EQ(DataExportEngine::exportSQLInserts(r, "  ", DatabaseEngine::mysql),
              "INSERT INTO `exported` (`id`, `note`, `raw`) VALUES (1, _utf8mb4 X'615c622763', X'00ab');\n"
              "INSERT INTO `exported` (`id`, `note`, `raw`) VALUES (NULL, NULL, NULL);");
    // The name is split at the dot and each part quoted by itself. Here the backslash stays as it
    // is and only the quote is doubled.
    EXPECT_EQ(DataExportEngine::exportSQLInserts(r, "public.t", DatabaseEngine::postgresql),
              "INSERT INTO \"public\".\"t\" (\"id\", \"note\", \"raw\") VALUES (1, 'a\\b''c', decode('00ab', 'hex'));\n"
              "INSERT INTO \"public\".\"t\" (\"id\", \"note\", \"raw\") VALUES (NULL, NULL, NULL);");
    EXPECT_EQ(DataExportEngine::exportSQLInserts(result({"a"}, {{V::blob({0x01})}}), "t", DatabaseEngine::duckdb),
              "INSERT INTO \"t\" (\"a\") VALUES (from_hex('01'));");
    EXPECT_EQ(DataExportEngine::exportSQLInserts(result({"a"}, {}), "t", DatabaseEngine::sqlite), "");
    EXPECT_EQ(DataExportEngine::exportSQLInserts(result({}, {{V::integer(1)}}), "t", DatabaseEngine::sqlite), "");
}

// The studio writes the text in pieces: they join into the same text, none is much above the piece size,
// and progress counts the rows written. JSON keeps the layout of one whole pretty-printed array.
TEST(DataExportEngineTest, PiecesJoinIntoTheWholeTextAndStayBounded)
{
    // Enough rows that every format needs more than one piece. Each name carries a quote, a line
    // break and a stray byte, and every fifth blob is null, so escaping and nulls occur all
    // through the text.
    std::vector<std::vector<V>> rows;
    for (int i = 0; i < 30000; ++i) {
        rows.push_back({V::integer(i), V::text("name \"" + std::to_string(i) + "\"\n\xFF"), V::real(i / 3.0),
                        i % 5 == 0 ? V::null() : V::blob(twentyBytes())});
    }
    const QueryResult r = result({"id", "name", "score", "raw"}, rows);

    nlohmann::json array = nlohmann::json::array();
    for (const auto &row : rows) {
        nlohmann::json object = nlohmann::json::object();
        object["id"] = *row[0].integerValue();
        object["name"] = *row[1].textValue();
        object["score"] = *row[2].realValue();
        object["raw"] = row[3].blobValue() ? nlohmann::json("AAECAwQFBgcICQoLDA0ODxAREhM=") : nullptr;
        array.push_back(std::move(object));
    }
    // The stray byte of each name is escaped; the layout is nlohmann's all the same.
    std::string expected = array.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    // This works because FF is the only stray byte and no name holds a real U+FFFD, so each
    // three-byte replacement character stands for one FF.
    for (std::size_t at = 0; (at = expected.find("\uFFFD", at)) != std::string::npos;) {
        expected.replace(at, 3, "\\udcff");
    }
    EXPECT_TRUE(DataExportEngine::exportJSON(r) == expected); // a diff of megabytes would not help

    for (const DataExportFormat format : allDataExportFormats()) {
        SCOPED_TRACE(std::string(rawValue(format)));
        std::string joined;
        std::size_t pieces = 0;
        std::vector<std::size_t> counts;
        DataExportEngine::write(
            r, format, "t", DatabaseEngine::postgresql,
            [&](std::string_view piece) {
                // The margin above the piece size leaves room for a piece to run over, and the
                // rows here are far shorter than it.
                EXPECT_LT(piece.size(), DataExportEngine::pieceSize + 4096);
                joined += piece;
                ++pieces;
            },
            [&](std::size_t written) { counts.push_back(written); });
        EXPECT_GT(pieces, 1U);
        // Equal neighbours pass, so a count may be reported twice, but it may not fall, and the
        // last one must be the full 30000.
        EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
        EXPECT_EQ(counts.back(), rows.size());
        // The table name and engine must be the ones given to write above, or the SQL texts would
        // differ.
        const std::string whole = format == DataExportFormat::csv    ? DataExportEngine::exportCSV(r)
                                  : format == DataExportFormat::json ? DataExportEngine::exportJSON(r)
                                  : format == DataExportFormat::markdown
                                      ? DataExportEngine::exportMarkdown(r)
                                      : DataExportEngine::exportSQLInserts(r, "t", DatabaseEngine::postgresql);
        EXPECT_TRUE(joined == whole);
    }
}

} // namespace
} // namespace vorndb
