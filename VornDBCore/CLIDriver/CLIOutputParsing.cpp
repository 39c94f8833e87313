// DuckDB's JSON rows, and numbers in client text.
#include "VornDBCore/CLIDriver/CLIProcessDatabaseDriver.h"

#include "VornDBCore/CLIDriver/CLIOutputSupport.h"
#include "VornKit/Foundation/JsonNesting.h"
#include "VornKit/Text/UnicodeText.h"
#include "VornKit/Text/Utf8.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>

namespace vorndb {
namespace {

QueryResult emptyResult(const std::string &executedSQL)
{
    QueryResult result;
    result.executedSQL = executedSQL;
    return result;
}

// Maps one JSON value to a cell. Booleans become the texts "true" and "false", and arrays and
// objects become JSON text.
DBCellValue duckDBCell(const nlohmann::ordered_json &value)
{
    switch (value.type()) {
    case nlohmann::ordered_json::value_t::null:
    case nlohmann::ordered_json::value_t::discarded: return DBCellValue::null();
    case nlohmann::ordered_json::value_t::boolean: return DBCellValue::text(value.get<bool>() ? "true" : "false");
    case nlohmann::ordered_json::value_t::number_integer: return DBCellValue::integer(value.get<std::int64_t>());
    case nlohmann::ordered_json::value_t::number_unsigned: {
        const auto number = value.get<std::uint64_t>();
        // 9223372036854775807 still fits the signed cell; from 9223372036854775808 on the value
        // becomes a real, which may lose its last digits.
        if (number < (std::uint64_t{1} << 63)) {
            return DBCellValue::integer(static_cast<std::int64_t>(number));
        }
        return DBCellValue::real(static_cast<double>(number));
    }
    case nlohmann::ordered_json::value_t::number_float: {
        const double number = value.get<double>();
        // Whole numbers written as floats become integers: 3.0 gives 3, while 2.5 stays real. The
        // bound is 2^63, since casting a double outside the integer's range is undefined; 1e19
        // therefore stays real.
        if (std::isfinite(number) && std::trunc(number) == number && std::fabs(number) < 9223372036854775808.0) {
            return DBCellValue::integer(static_cast<std::int64_t>(number));
        }
        return DBCellValue::real(number);
    }
    case nlohmann::ordered_json::value_t::string: return DBCellValue::text(value.get_ref<const std::string &>());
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
        // {"a":"x/y"} becomes {"a":"x\/y"}, which a JSON reader takes as the same value.
        if (c == '/') {
            escaped.push_back('\\');
        }
        escaped.push_back(c);
    }
    return DBCellValue::text(escaped);
}

} // namespace

// Every early return gives the same result, with the statement but no columns or rows. Nothing is
// thrown for malformed JSON, because the parser is told to return a discarded value instead.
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
    // All elements are checked before a column is set, so a mixed array gives an empty result and
    // not part of a table.
    for (const auto &element : document) {
        if (!element.is_object()) {
            return result;
        }
    }
    // The first object alone decides the columns. A key that a later object lacks becomes a null
    // cell; a key that only later objects have is not shown.
    std::vector<std::string> names;
    for (const auto &[key, value] : document.front().items()) {
        names.push_back(key);
    }
    // Rows without columns have nothing to show, and kept they would read as that many rows affected.
    if (names.empty()) {
        return result;
    }
    result.columns = clioutput::columnsNamed(names);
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

// Reads the last blank-separated word as a number: "INSERT 0 5" gives 5. Only spaces are dropped
// from the end, not tabs or line ends.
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
    // std::from_chars takes no leading plus, so it is removed by hand. Without the test for a
    // minus after it, "+-5" would be read as -5.
    if (last.front() == '+') {
        last.remove_prefix(1);
        if (last.empty() || last.front() == '-') {
            return std::nullopt;
        }
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(last.data(), last.data() + last.size(), value);
    // The whole word has to be a number: "12ms" stops early and is refused, as is
    // 9223372036854775808, which is out of range.
    if (error != std::errc() || end != last.data() + last.size()) {
        return std::nullopt;
    }
    return value;
}

} // namespace vorndb
