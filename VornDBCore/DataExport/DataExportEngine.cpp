#include "VornDBCore/DataExport/DataExportEngine.h"

#include "VornDBCore/Models/Base64.h"
#include "VornDBCore/SQLTools/StagedChangeEngine.h"
#include "VornKit/Text/UnicodeText.h"
#include "VornKit/Foundation/VornByteFormatter.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace vorndb {

namespace {

const DBCellValue &cellAt(const QueryRow &row, std::size_t position)
{
    static const DBCellValue missing;
    return position < row.values.size() ? row.values[position] : missing;
}

void appendCSVField(std::string &out, std::string_view field)
{
    out += vorn::VornByteFormatter::csvSafeField(field);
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

} // namespace

std::string DataExportEngine::exportCSV(const QueryResult &result)
{
    if (result.columns.empty()) {
        return {};
    }
    std::string out;
    out.reserve((result.rows.size() + 1) * result.columns.size() * 8);
    for (std::size_t i = 0; i < result.columns.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        appendCSVField(out, result.columns[i].name);
    }
    for (const QueryRow &row : result.rows) {
        out += '\n';
        for (std::size_t i = 0; i < result.columns.size(); ++i) {
            if (i > 0) {
                out += ',';
            }
            appendCSVField(out, cellAt(row, i).rawExportString());
        }
    }
    return out;
}

std::string DataExportEngine::exportJSON(const QueryResult &result)
{
    nlohmann::json rows = nlohmann::json::array();
    for (const QueryRow &row : result.rows) {
        nlohmann::json object = nlohmann::json::object();
        for (std::size_t i = 0; i < result.columns.size(); ++i) {
            object[result.columns[i].name] = jsonValue(cellAt(row, i)); // a later equal name wins
        }
        rows.push_back(std::move(object));
    }
    try {
        // Bytes that are not UTF-8 become U+FFFD rather than costing the whole export.
        return rows.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    } catch (const nlohmann::json::exception &) {
        return "[]";
    }
}

std::string DataExportEngine::exportMarkdown(const QueryResult &result)
{
    if (result.columns.empty()) {
        return {};
    }
    std::string out = "| ";
    for (std::size_t i = 0; i < result.columns.size(); ++i) {
        out += (i > 0 ? " | " : "") + markdownEscaped(result.columns[i].name);
    }
    out += " |\n| ";
    for (std::size_t i = 0; i < result.columns.size(); ++i) {
        out += i > 0 ? " | ---" : "---";
    }
    out += " |";
    for (const QueryRow &row : result.rows) {
        out += "\n| ";
        for (std::size_t i = 0; i < result.columns.size(); ++i) {
            out += (i > 0 ? " | " : "") + markdownEscaped(cellAt(row, i).displayString());
        }
        out += " |";
    }
    return out;
}

std::string DataExportEngine::exportSQLInserts(const QueryResult &result, std::string_view tableName,
                                               DatabaseEngine engine)
{
    if (result.columns.empty()) {
        return {};
    }
    const std::string_view name = vorn::UnicodeText::trimmed(tableName).empty() ? "exported" : tableName;
    std::string prefix = "INSERT INTO " + StagedChangeEngine::quoteIdentifier(name, engine) + " (";
    for (std::size_t i = 0; i < result.columns.size(); ++i) {
        prefix += (i > 0 ? ", " : "") + StagedChangeEngine::quoteIdentifier(result.columns[i].name, engine);
    }
    prefix += ") VALUES (";
    std::string out;
    for (const QueryRow &row : result.rows) {
        if (!out.empty()) {
            out += '\n';
        }
        out += prefix;
        for (std::size_t i = 0; i < result.columns.size(); ++i) {
            out += (i > 0 ? ", " : "") + StagedChangeEngine::sqlLiteral(cellAt(row, i), engine);
        }
        out += ");";
    }
    return out;
}

} // namespace vorndb
