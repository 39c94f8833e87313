// Turning what the database clients print into query results.
#include "VornDBCore/CLIDriver/CLIProcessDatabaseDriver.h"

#include "VornKit/Foundation/JsonNesting.h"
#include "VornKit/Foundation/UnicodeText.h"
#include "VornKit/Foundation/Utf8.h"

#include <nlohmann/json.hpp>

#include <array>
#include <charconv>
#include <cmath>

namespace vorndb {
namespace {

// Fills `pieces` with the parts of `text` between separators (empty parts kept), reusing its storage.
void splitInto(std::vector<std::string_view> &pieces, std::string_view text, std::string_view separator)
{
    pieces.clear();
    std::size_t begin = 0;
    for (;;) {
        const std::size_t at = text.find(separator, begin);
        if (at == std::string_view::npos) {
            pieces.push_back(text.substr(begin));
            return;
        }
        pieces.push_back(text.substr(begin, at - begin));
        begin = at + separator.size();
    }
}

std::vector<std::string_view> splitAll(std::string_view text, std::string_view separator)
{
    std::vector<std::string_view> pieces;
    splitInto(pieces, text, separator);
    return pieces;
}

std::vector<QueryColumn> columnsNamed(const std::vector<std::string> &names)
{
    std::vector<QueryColumn> columns;
    columns.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        columns.push_back(QueryColumn{static_cast<int>(i), names[i], "", false});
    }
    return columns;
}

QueryResult emptyResult(const std::string &executedSQL)
{
    QueryResult result;
    result.executedSQL = executedSQL;
    return result;
}

// The command tags psql prints for statements without a result set. SELECT is here for SELECT INTO.
constexpr std::array<std::string_view, 42> kPostgreSQLCommandTags = {
    "INSERT",  "UPDATE",   "DELETE",   "MERGE",      "SELECT",   "CREATE",    "DROP",    "ALTER",      "BEGIN",
    "START",   "COMMIT",   "ROLLBACK", "END",        "ABORT",    "SAVEPOINT", "RELEASE", "PREPARE",    "SET",
    "RESET",   "TRUNCATE", "GRANT",    "REVOKE",     "COPY",     "MOVE",      "FETCH",   "LOCK",       "VACUUM",
    "ANALYZE", "CLUSTER",  "REINDEX",  "COMMENT",    "DO",       "CALL",      "EXECUTE", "DEALLOCATE", "DISCARD",
    "LISTEN",  "NOTIFY",   "UNLISTEN", "CHECKPOINT", "SECURITY", "REFRESH"};

// "INSERT 0 3", "CREATE TABLE", "BEGIN": upper-case words and numbers, the first one a known tag.
bool isPostgreSQLCommandTag(std::string_view text)
{
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ')) {
            return false;
        }
    }
    const std::string_view first = text.substr(0, text.find(' '));
    for (std::string_view tag : kPostgreSQLCommandTags) {
        if (first == tag) {
            return true;
        }
    }
    return false;
}

DBCellValue duckDBCell(const nlohmann::ordered_json &value)
{
    switch (value.type()) {
    case nlohmann::ordered_json::value_t::null:
    case nlohmann::ordered_json::value_t::discarded: return DBCellValue::null();
    case nlohmann::ordered_json::value_t::boolean: return DBCellValue::text(value.get<bool>() ? "true" : "false");
    case nlohmann::ordered_json::value_t::number_integer: return DBCellValue::integer(value.get<std::int64_t>());
    case nlohmann::ordered_json::value_t::number_unsigned: {
        const auto number = value.get<std::uint64_t>();
        if (number < (std::uint64_t{1} << 63)) {
            return DBCellValue::integer(static_cast<std::int64_t>(number));
        }
        return DBCellValue::real(static_cast<double>(number));
    }
    case nlohmann::ordered_json::value_t::number_float: {
        const double number = value.get<double>();
        if (std::isfinite(number) && std::trunc(number) == number && std::fabs(number) < 9223372036854775808.0) {
            return DBCellValue::integer(static_cast<std::int64_t>(number));
        }
        return DBCellValue::real(number);
    }
    case nlohmann::ordered_json::value_t::string: return DBCellValue::text(value.get<std::string>());
    case nlohmann::ordered_json::value_t::array:
    case nlohmann::ordered_json::value_t::object:
    case nlohmann::ordered_json::value_t::binary: break;
    }
    // Nested values as compact JSON with sorted keys, "/" escaped as the design's form writes it.
    const nlohmann::json sorted = nlohmann::json::parse(value.dump());
    std::string compact = sorted.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string escaped;
    escaped.reserve(compact.size());
    for (char c : compact) {
        if (c == '/') {
            escaped.push_back('\\');
        }
        escaped.push_back(c);
    }
    return DBCellValue::text(std::move(escaped));
}

} // namespace

QueryResult CLIProcessDatabaseDriver::parseDelimitedRecords(std::string_view output, std::string_view fieldSeparator,
                                                            std::string_view recordSeparatorText,
                                                            std::string_view nullMarker, const std::string &executedSQL)
{
    QueryResult result = emptyResult(executedSQL);
    if (vorn::UnicodeText::trimmed(output).empty()) {
        return result;
    }
    // psql ends its output with one line feed after the last record; that byte belongs to no cell.
    std::string_view text = output;
    if (text.ends_with('\n')) {
        text.remove_suffix(1);
    }
    while (text.ends_with(recordSeparatorText)) {
        text.remove_suffix(recordSeparatorText.size());
    }
    if (text.find(recordSeparatorText) == std::string_view::npos &&
        text.find(fieldSeparator) == std::string_view::npos) {
        const std::string_view status = vorn::UnicodeText::trimmed(text);
        if (isPostgreSQLCommandTag(status)) {
            result.affectedRows = extractTrailingInt(status).value_or(0);
            return result;
        }
    }
    const auto records = splitAll(text, recordSeparatorText);
    std::vector<std::string> names;
    for (std::string_view name : splitAll(records.front(), fieldSeparator)) {
        names.emplace_back(name);
    }
    result.columns = columnsNamed(names);
    result.rows.reserve(records.size() - 1);
    std::vector<std::string_view> pieces;
    for (std::size_t k = 1; k < records.size(); ++k) {
        if (k + 1 == records.size() && records[k].empty()) {
            continue;
        }
        splitInto(pieces, records[k], fieldSeparator);
        QueryRow row;
        row.id = static_cast<std::int64_t>(k - 1);
        row.values.reserve(names.size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i >= pieces.size() || pieces[i] == nullMarker) {
                row.values.push_back(DBCellValue::null());
            } else {
                row.values.push_back(DBCellValue::text(std::string(pieces[i])));
            }
        }
        result.rows.push_back(std::move(row));
    }
    result.affectedRows = static_cast<std::int64_t>(result.rows.size());
    return result;
}

QueryResult CLIProcessDatabaseDriver::parseMySQLBatchOutput(std::string_view output, const std::string &executedSQL)
{
    QueryResult result = emptyResult(executedSQL);
    const auto lines = splitAll(output, "\n");
    if (lines.front().empty()) {
        return result;
    }
    std::vector<std::string> names;
    for (std::string_view name : splitAll(lines.front(), "\t")) {
        names.push_back(unescapeMySQLField(name));
    }
    result.columns = columnsNamed(names);
    result.rows.reserve(lines.size() - 1);
    std::vector<std::string_view> pieces;
    for (std::size_t k = 1; k < lines.size(); ++k) {
        if (lines[k].empty()) {
            continue;
        }
        splitInto(pieces, lines[k], "\t");
        QueryRow row;
        row.id = static_cast<std::int64_t>(k - 1);
        row.values.reserve(names.size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i >= pieces.size() || pieces[i] == "NULL") {
                row.values.push_back(DBCellValue::null());
            } else {
                row.values.push_back(DBCellValue::text(unescapeMySQLField(pieces[i])));
            }
        }
        result.rows.push_back(std::move(row));
    }
    result.affectedRows = static_cast<std::int64_t>(result.rows.size());
    return result;
}

QueryResult CLIProcessDatabaseDriver::parseDuckDBJSONOutput(std::string_view output, const std::string &executedSQL)
{
    QueryResult result = emptyResult(executedSQL);
    if (!vorn::utf8::isValid(output)) {
        return result;
    }
    const std::string_view trimmed = vorn::UnicodeText::trimmed(output);
    // Nested values are written out again as cell text, which a document nested this deep would not survive.
    if (trimmed.empty() || vorn::jsonNestsDeeperThan(trimmed)) {
        return result;
    }
    // Ordered, so that columns keep the statement's select-list order.
    const auto document = nlohmann::ordered_json::parse(trimmed, nullptr, false);
    if (document.is_discarded() || !document.is_array() || document.empty()) {
        return result;
    }
    for (const auto &element : document) {
        if (!element.is_object()) {
            return result;
        }
    }
    std::vector<std::string> names;
    for (const auto &[key, value] : document.front().items()) {
        names.push_back(key);
    }
    result.columns = columnsNamed(names);
    std::int64_t id = 0;
    for (const auto &object : document) {
        QueryRow row;
        row.id = id++;
        row.values.reserve(names.size());
        for (const auto &name : names) {
            const auto found = object.find(name);
            row.values.push_back(found == object.end() ? DBCellValue::null() : duckDBCell(*found));
        }
        result.rows.push_back(std::move(row));
    }
    result.affectedRows = static_cast<std::int64_t>(result.rows.size());
    return result;
}

std::string CLIProcessDatabaseDriver::unescapeMySQLField(std::string_view field)
{
    if (field.find('\\') == std::string_view::npos) {
        return std::string(field);
    }
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (c != '\\' || i + 1 == field.size()) {
            out.push_back(c);
            continue;
        }
        const char next = field[++i];
        switch (next) {
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case '0': out.push_back('\0'); break;
        default: out.push_back(next); break;
        }
    }
    return out;
}

std::optional<std::int64_t> CLIProcessDatabaseDriver::extractTrailingInt(std::string_view text)
{
    while (text.ends_with(' ')) {
        text.remove_suffix(1);
    }
    const std::size_t blank = text.rfind(' ');
    std::string_view last = blank == std::string_view::npos ? text : text.substr(blank + 1);
    if (last.empty()) {
        return std::nullopt;
    }
    if (last.front() == '+') {
        last.remove_prefix(1);
        if (last.empty() || last.front() == '-') {
            return std::nullopt;
        }
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(last.data(), last.data() + last.size(), value);
    if (error != std::errc() || end != last.data() + last.size()) {
        return std::nullopt;
    }
    return value;
}

} // namespace vorndb
