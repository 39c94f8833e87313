#include "VornDBCore/DataExport/DataExportEngine.h"

#include "VornDBCore/Models/Base64.h"
#include "VornDBCore/SQLTools/StagedChangeEngine.h"
#include "VornKit/Foundation/VornByteFormatter.h"
#include "VornKit/Text/UnicodeText.h"
#include "VornKit/Text/Utf8.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <map>

namespace vorndb {

namespace {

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
    case DBCellValue::Kind::decimal: return std::string(*cell.decimalValue()); // a double would round it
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
    Pieces(const DataExportEngine::Sink &sink, const DataExportEngine::Progress &progress)
        : sink_(sink), progress_(progress)
    {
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
            out.append(quoted, 1, quoted.size() - 2);
        }
    };
    for (std::size_t at = 0; at < text.size();) {
        std::size_t consumed = 0;
        if (vorn::utf8::sequenceLengthAt(text.substr(at), consumed) > 0) {
            at += consumed;
            continue;
        }
        flush(at);
        for (const std::size_t last = at + consumed; at < last; ++at) {
            const auto byte = static_cast<unsigned char>(text[at]);
            out += "\\udc";
            out += "0123456789abcdef"[byte >> 4];
            out += "0123456789abcdef"[byte & 0xF];
        }
        run = at;
    }
    flush(text.size());
    return out + "\"";
}

bool holdsStrayBytes(QueryRowRef row)
{
    return std::any_of(row.values.begin(), row.values.end(), [](const DBCellValue &cell) {
        const auto text = cell.textValue();
        return text && !vorn::utf8::isValid(*text);
    });
}

// A row holding a text that is not UTF-8, laid out as nlohmann lays out the object (keys in order, a later
// equal name winning), that text escaped by bytesEscaped().
std::string rowWithStrayBytes(const QueryResult &result, QueryRowRef row)
{
    std::map<std::string, std::size_t> columns;
    for (std::size_t i = 0; i < result.columns.size(); ++i) {
        columns[result.columns[i].name] = i;
    }
    std::string text = "{";
    for (const auto &[name, position] : columns) {
        text += text.size() > 1 ? ",\n  " : "\n  ";
        text += jsonText(name) + ": ";
        const DBCellValue &cell = cellAt(row, position);
        const auto string = cell.textValue();
        text += string && !vorn::utf8::isValid(*string) ? bytesEscaped(*string) : jsonText(jsonValue(cell));
    }
    return text + (columns.empty() ? "}" : "\n}");
}

// Each row's object laid out as a whole array of them would be (nlohmann's layout, indented one level
// more), so the pieces join into the same text.
void writeJSON(const QueryResult &result, Pieces &out)
{
    if (result.rows.empty()) {
        out.text += "[]";
        return;
    }
    out.text += "[\n";
    bool first = true;
    for (QueryRowRef row : result.rows) {
        std::string dumped;
        if (holdsStrayBytes(row)) {
            dumped = rowWithStrayBytes(result, row);
        } else {
            nlohmann::json object = nlohmann::json::object();
            for (std::size_t i = 0; i < result.columns.size(); ++i) {
                object[result.columns[i].name] = jsonValue(cellAt(row, i)); // a later equal name wins
            }
            // A column name that is not UTF-8 becomes U+FFFD rather than costing the whole export; strings
            // hold no raw line feed, so every one in the dump is the layout's own.
            dumped = jsonText(object, 2);
        }
        out.text += first ? "  " : ",\n  ";
        first = false;
        for (std::size_t from = 0;;) {
            const std::size_t lineEnd = dumped.find('\n', from);
            if (lineEnd == std::string::npos) {
                out.text.append(dumped, from);
                break;
            }
            out.text.append(dumped, from, lineEnd + 1 - from);
            out.text += "  ";
            from = lineEnd + 1;
        }
        out.rowDone();
    }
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
    const std::string_view name = vorn::UnicodeText::trimmed(tableName).empty() ? "exported" : tableName;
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

} // namespace vorndb
