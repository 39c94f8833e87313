/*
 * Writes a query result as CSV, JSON, Markdown or SQL INSERT text. Each format has one writer,
 * which appends to the buffer of a Pieces object and calls rowDone after each row; a full buffer
 * goes to the sink. DataExportEngine::write runs a writer against the caller's sink, while the
 * export functions run the same writers through `whole`, which gathers the pieces in one string.
 * Either way finish has to follow the writer, or the last partial piece is lost.
 */
#include "VornDBCore/DataExport/DataExportEngine.h"

#include "VornDBCore/Models/Base64.h"
#include "VornDBCore/SQLTools/StagedChangeEngine.h"
#include "VornKit/Foundation/VornByteFormatter.h"
#include "VornKit/Text/ASCIICase.h"
#include "VornKit/Text/Hex.h"
#include "VornKit/Text/UnicodeText.h"
#include "VornKit/Text/Utf8.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace vorndb {

namespace {

// A position past the end of a short row gets the shared static cell, so a reference can be
// returned in either case.
const DBCellValue &cellAt(QueryRowRef row, std::size_t position)
{
    static const DBCellValue missing;
    return position < row.values.size() ? row.values[position] : missing;
}

nlohmann::json jsonValue(const DBCellValue &cell)
{
    switch (cell.kind()) {
    case DBCellValue::Kind::integer: return *cell.integerValue();
    case DBCellValue::Kind::real: {
        const double number = *cell.realValue();
        return std::isfinite(number) ? nlohmann::json(number) : nlohmann::json(nullptr);
    }
    case DBCellValue::Kind::text: return *cell.textValue();
    case DBCellValue::Kind::blob: return base64Encode(*cell.blobValue());
    case DBCellValue::Kind::decimal: // written by cellJSON from its digits
    case DBCellValue::Kind::null: break;
    }
    return nullptr;
}

std::string markdownEscaped(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '|') {
            out += "\\|";
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            // The pair \r\n counts as one line break: "a\r\nb" gives "a b". Without the extra step
            // over \n it would give two blanks.
            out += ' ';
            ++i;
        } else if (c == '\n') {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

// The text in pieces: kept in a buffer until it passes the piece size, then handed on.
class Pieces {
public:
    // Both arguments are kept by reference and have to outlive this object.
    Pieces(const DataExportEngine::Sink &sink, const DataExportEngine::Progress &progress)
        : sink_(sink), progress_(progress)
    {
        // The size is checked only between rows, so a piece can overshoot pieceSize; the extra
        // quarter takes up to 256 KiB of that without growing the buffer.
        text.reserve(DataExportEngine::pieceSize + DataExportEngine::pieceSize / 4);
    }

    // Called after each row.
    void rowDone()
    {
        ++rows_;
        if (text.size() >= DataExportEngine::pieceSize) {
            flush();
        }
    }
    void finish()
    {
        // Nothing is sent when nothing is left, so an export without text, such as the CSV of a
        // result with no columns, never calls the sink.
        if (!text.empty()) {
            flush();
        }
    }

    std::string text;

private:
    void flush()
    {
        sink_(text);
        text.clear();
        if (progress_) {
            progress_(rows_);
        }
    }

    const DataExportEngine::Sink &sink_;
    const DataExportEngine::Progress &progress_;
    std::size_t rows_ = 0;
};

void writeCSV(const QueryResult &result, Pieces &out)
{
    if (result.columns.empty()) {
        return;
    }
    for (std::size_t i = 0; i < result.columns.size(); ++i) {
        if (i > 0) {
            out.text += ',';
        }
        vorn::VornByteFormatter::appendCSVSafeField(out.text, result.columns[i].name);
    }
    for (QueryRowRef row : result.rows) {
        // The line feed goes before each row, so the writer adds none at the end, and a result
        // without rows is the header line alone.
        out.text += '\n';
        for (std::size_t i = 0; i < result.columns.size(); ++i) {
            if (i > 0) {
                out.text += ',';
            }
            const DBCellValue &cell = cellAt(row, i);
            if (const auto text = cell.textValue()) {
                vorn::VornByteFormatter::appendCSVSafeField(out.text, *text);
            } else {
                vorn::VornByteFormatter::appendCSVSafeField(out.text, cell.rawExportString());
            }
        }
        out.rowDone();
    }
}

std::string jsonText(const nlohmann::json &value, int indent = -1)
{
    // Indent -1 gives one line, and `false` leaves non-ASCII characters as UTF-8. The replace
    // handler puts U+FFFD for invalid bytes, where the library's default would throw and end the
    // export.
    return value.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A text that is not UTF-8 as a JSON string: each stray byte as the lone surrogate "\udcXX", so its bytes
// can be read back and it never reads as the valid text a repair would make, another row's value maybe.
std::string bytesEscaped(std::string_view text)
{
    std::string out = "\"";
    std::size_t run = 0; // the start of the valid run not yet written
    const auto flush = [&](std::size_t end) {
        if (end > run) {
            const std::string quoted = jsonText(std::string(text.substr(run, end - run)));
            // jsonText puts quotes around each stretch; they are left off here because the whole
            // text gets only one pair.
            out.append(quoted, 1, quoted.size() - 2);
        }
    };
    for (std::size_t at = 0; at < text.size();) {
        std::size_t consumed = 0;
        // A result of 0 marks a stray sequence, and `consumed` then says how many bytes to escape;
        // it has to be at least 1, or the loop would never move on.
        if (vorn::utf8::sequenceLengthAt(text.substr(at), consumed) > 0) {
            at += consumed;
            continue;
        }
        flush(at);
        for (const std::size_t last = at + consumed; at < last; ++at) {
            // Without the cast, a byte from 0x80 up would be negative where char is signed, and
            // the shift would not give its high hex digit.
            const auto byte = static_cast<unsigned char>(text[at]);
            out += "\\udc";
            out += vorn::hexDigit(byte >> 4);
            out += vorn::hexDigit(byte);
        }
        run = at;
    }
    flush(text.size());
    return out + "\"";
}

// A column whose values are numbers, by its declared type: the command-line clients hand every value on as
// text, and only the type says that "8" is the number 8. Arrays and other composites are not numbers.
bool numericType(std::string_view dataType)
{
    std::string type = vorn::ascii::lowercased(vorn::UnicodeText::trimmed(dataType));
    // Tested before the cut at the parenthesis below, which would otherwise turn "decimal(10,2)[]"
    // into "decimal" and pass an array as a number.
    if (type.find_first_of("[<") != std::string::npos) {
        return false;
    }
    // Drops the length or precision with all that follows, so "int(10) unsigned" becomes "int"; a
    // type without a parenthesis stays whole.
    type = type.substr(0, type.find('('));
    std::string words;
    for (std::size_t at = 0; at < type.size();) {
        const std::size_t end = std::min(type.find(' ', at), type.size());
        const std::string word = type.substr(at, end - at);
        // Sign and fill words do not decide whether a type is numeric, so "bigint unsigned"
        // becomes "bigint". Empty words from repeated blanks are skipped too, which leaves "double
        // precision" spelled as in the set.
        if (!word.empty() && word != "unsigned" && word != "signed" && word != "zerofill") {
            words += (words.empty() ? "" : " ") + word;
        }
        at = end + 1;
    }
    static const std::set<std::string, std::less<>> numeric = {"int",         "integer",
                                                               "smallint",    "bigint",
                                                               "tinyint",     "mediumint",
                                                               "int1",        "int2",
                                                               "int4",        "int8",
                                                               "int16",       "int32",
                                                               "int64",       "int128",
                                                               "hugeint",     "uhugeint",
                                                               "utinyint",    "usmallint",
                                                               "uinteger",    "ubigint",
                                                               "varint",      "serial",
                                                               "smallserial", "bigserial",
                                                               "serial2",     "serial4",
                                                               "serial8",     "decimal",
                                                               "numeric",     "dec",
                                                               "fixed",       "number",
                                                               "real",        "float",
                                                               "float4",      "float8",
                                                               "double",      "double precision"};
    // The whole remaining phrase has to match, so "interval" is not taken for a number because it
    // starts with "int".
    return numeric.contains(words);
}

// An exact numeral in JSON's grammar, its digits kept: no "+", no leading zeros, no bare point.
std::string jsonNumeral(std::string_view numeral)
{
    // Expects a non-empty, well-formed numeral, as the first character is read without a check.
    // For "-.5E+3" the sign is kept, the empty whole part becomes 0, the fraction is copied and
    // the exponent follows: "-0.5e+3". "+007.50" gives "7.50", and "5." gives "5".
    std::string out;
    std::size_t at = 0;
    if (numeral[at] == '+' || numeral[at] == '-') {
        out += numeral[at] == '-' ? "-" : "";
        ++at;
    }
    std::size_t end = at;
    while (end < numeral.size() && numeral[end] >= '0' && numeral[end] <= '9') {
        ++end;
    }
    std::string_view whole = numeral.substr(at, end - at);
    while (whole.size() > 1 && whole.front() == '0') {
        whole.remove_prefix(1);
    }
    out += whole.empty() ? "0" : whole;
    at = end;
    if (at < numeral.size() && numeral[at] == '.') {
        ++at;
        end = at;
        while (end < numeral.size() && numeral[end] >= '0' && numeral[end] <= '9') {
            ++end;
        }
        if (end > at) {
            out += '.';
            out += numeral.substr(at, end - at);
        }
        at = end;
    }
    if (at < numeral.size()) {
        out += 'e';
        out += numeral.substr(at + 1);
    }
    return out;
}

// A cell's JSON text: numbers by the engine's own digits, never through a double that would round them;
// what JSON cannot hold as a number (NaN, Infinity, a money text) stays a string.
std::string cellJSON(const DBCellValue &cell, bool numericColumn)
{
    // Decimals have to be taken first, because jsonValue would write them as null. Invalid UTF-8
    // comes next, before jsonText could replace its bytes.
    if (const auto digits = cell.decimalValue()) {
        return jsonNumeral(*digits);
    }
    const auto text = cell.textValue();
    if (text && !vorn::utf8::isValid(*text)) {
        return bytesEscaped(*text);
    }
    // Both the column and the cell have to be numeric: "007" stays a string in a text column and
    // becomes 7 in an integer column, where "n/a" still stays a string.
    if (text && numericColumn && DBCellValue::isExactNumeral(*text)) {
        return jsonNumeral(*text);
    }
    return jsonText(jsonValue(cell));
}

// The columns in key order, each name once at the position whose value it takes (a later equal name wins).
std::vector<std::pair<std::string, std::size_t>> keyOrder(const QueryResult &result)
{
    // The map sorts the names, and the assignment overwrites earlier positions: columns b, a, b
    // give (a, 1), (b, 2).
    std::map<std::string, std::size_t> columns;
    for (std::size_t i = 0; i < result.columns.size(); ++i) {
        columns[result.columns[i].name] = i;
    }
    return {columns.begin(), columns.end()};
}

// Each row's object laid out as nlohmann lays out an array of them (keys sorted, two blanks a level,
// names not UTF-8 repaired), so a reader sees one JSON text whatever the engine.
void writeJSON(const QueryResult &result, Pieces &out)
{
    if (result.rows.empty()) {
        out.text += "[]";
        return;
    }
    const auto keys = keyOrder(result);
    // Worked out once for all rows. Both vectors run parallel to `keys`, so they are indexed by k,
    // not by the column's position.
    std::vector<std::string> names;
    std::vector<bool> numeric;
    for (const auto &[name, position] : keys) {
        names.push_back(jsonText(name));
        numeric.push_back(numericType(result.columns[position].dataType));
    }
    out.text += "[\n";
    bool first = true;
    for (QueryRowRef row : result.rows) {
        out.text += first ? "  {" : ",\n  {";
        first = false;
        for (std::size_t k = 0; k < keys.size(); ++k) {
            out.text += k > 0 ? ",\n    " : "\n    ";
            out.text += names[k];
            out.text += ": ";
            out.text += cellJSON(cellAt(row, keys[k].second), numeric[k]);
        }
        out.text += keys.empty() ? "}" : "\n  }";
        out.rowDone();
    }
    // Added after the last rowDone, so finish sends it. If the last row had just filled a piece,
    // progress hears the same row count twice.
    out.text += "\n]";
}

void writeMarkdown(const QueryResult &result, Pieces &out)
{
    if (result.columns.empty()) {
        return;
    }
    out.text += "| ";
    for (std::size_t i = 0; i < result.columns.size(); ++i) {
        out.text += (i > 0 ? " | " : "") + markdownEscaped(result.columns[i].name);
    }
    out.text += " |\n| ";
    for (std::size_t i = 0; i < result.columns.size(); ++i) {
        out.text += i > 0 ? " | ---" : "---";
    }
    out.text += " |";
    for (QueryRowRef row : result.rows) {
        out.text += "\n| ";
        for (std::size_t i = 0; i < result.columns.size(); ++i) {
            if (i > 0) {
                out.text += " | ";
            }
            out.text += markdownEscaped(cellAt(row, i).displayString());
        }
        out.text += " |";
        out.rowDone();
    }
}

void writeSQLInserts(const QueryResult &result, std::string_view tableName, DatabaseEngine engine, Pieces &out)
{
    if (result.columns.empty()) {
        return;
    }
    // Trimming only decides whether the name is blank; a name with content is passed on with its
    // outer blanks.
    const std::string_view name = vorn::UnicodeText::trimmed(tableName).empty() ? "exported" : tableName;
    // The same for each row, so it is built and quoted once. Naming the columns ties each value to
    // its column whatever the table's own order.
    std::string prefix = "INSERT INTO " + StagedChangeEngine::quoteIdentifier(name, engine) + " (";
    for (std::size_t i = 0; i < result.columns.size(); ++i) {
        prefix += (i > 0 ? ", " : "") + StagedChangeEngine::quoteIdentifier(result.columns[i].name, engine);
    }
    prefix += ") VALUES (";
    bool first = true;
    for (QueryRowRef row : result.rows) {
        if (!first) {
            out.text += '\n';
        }
        first = false;
        out.text += prefix;
        for (std::size_t i = 0; i < result.columns.size(); ++i) {
            if (i > 0) {
                out.text += ", ";
            }
            // A row shorter than the column list still gets a literal for each column, as cellAt
            // supplies a null cell, so the counts match.
            out.text += StagedChangeEngine::sqlLiteral(cellAt(row, i), engine);
        }
        out.text += ");";
        out.rowDone();
    }
}

// The file's text at once, for callers that want it whole.
template <class Writer> std::string whole(Writer writeInto)
{
    std::string text;
    const DataExportEngine::Sink sink = [&](std::string_view piece) { text += piece; };
    // Has to be a named object, as Pieces keeps a reference to it; being empty, it is skipped by
    // flush.
    const DataExportEngine::Progress noProgress;
    Pieces out(sink, noProgress);
    writeInto(out);
    out.finish();
    return text;
}

} // namespace

void DataExportEngine::write(const QueryResult &result, DataExportFormat format, std::string_view insertTable,
                             DatabaseEngine engine, const Sink &sink, const Progress &progress)
{
    Pieces out(sink, progress);
    switch (format) {
    case DataExportFormat::csv: writeCSV(result, out); break;
    case DataExportFormat::json: writeJSON(result, out); break;
    case DataExportFormat::markdown: writeMarkdown(result, out); break;
    case DataExportFormat::sqlInserts: writeSQLInserts(result, insertTable, engine, out); break;
    }
    // Sends what stayed below the piece size, so a small result goes out here in a single piece.
    // It is not reached when the sink throws in an earlier flush.
    out.finish();
}

std::string DataExportEngine::exportCSV(const QueryResult &result)
{
    return whole([&](Pieces &out) { writeCSV(result, out); });
}

std::string DataExportEngine::exportJSON(const QueryResult &result)
{
    return whole([&](Pieces &out) { writeJSON(result, out); });
}

std::string DataExportEngine::exportMarkdown(const QueryResult &result)
{
    return whole([&](Pieces &out) { writeMarkdown(result, out); });
}

std::string DataExportEngine::exportSQLInserts(const QueryResult &result, std::string_view tableName,
                                               DatabaseEngine engine)
{
    return whole([&](Pieces &out) { writeSQLInserts(result, tableName, engine, out); });
}

bool DataExportEngine::isNumericType(std::string_view dataType)
{
    // The same test writeJSON applies to its columns. It judges the type alone, not whether a
    // given value is a numeral.
    return numericType(dataType);
}

} // namespace vorndb
