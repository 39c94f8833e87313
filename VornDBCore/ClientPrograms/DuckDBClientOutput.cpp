// The duckdb client's JSON rows.
#include "VornDBCore/ClientPrograms/DuckDBClientProgram.h"

#include "VornDBCore/ClientPrograms/CLIOutputSupport.h"
#include "VornKit/Foundation/JsonNesting.h"
#include "VornKit/Text/UnicodeText.h"
#include "VornKit/Text/Utf8.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

namespace vorndb {
namespace {

QueryResult emptyResult(const std::string &executedSQL)
{
    QueryResult result;
    result.executedSQL = executedSQL;
    return result;
}

// A numeral's value as its significant digits and the power of ten before the first of them, so that
// numerals of one value compare equal however they are written ("2.50", "25e-1"); none when out of range.
struct NumeralValue {
    bool negative = false;
    std::string digits;
    std::int64_t exponent = 0;
    bool operator==(const NumeralValue &) const = default;
};

std::optional<NumeralValue> numeralValue(std::string_view text)
{
    NumeralValue value;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        value.negative = text[i++] == '-';
    }
    std::int64_t beforePoint = 0;
    bool point = false;
    for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
        if (text[i] == '.') {
            point = true;
        } else if (value.digits.empty() && text[i] == '0') {
            beforePoint -= point ? 1 : 0; // a leading zero after the point moves the first digit right
        } else {
            value.digits.push_back(text[i]);
            beforePoint += point ? 0 : 1;
        }
    }
    std::int64_t exponent = 0;
    if (i < text.size()) {
        std::string_view power = text.substr(i + 1);
        if (!power.empty() && power.front() == '+') {
            power.remove_prefix(1);
        }
        const auto [end, error] = std::from_chars(power.data(), power.data() + power.size(), exponent);
        if (error != std::errc() || end != power.data() + power.size() || exponent > (1 << 30) ||
            exponent < -(1 << 30)) {
            return std::nullopt;
        }
    }
    while (!value.digits.empty() && value.digits.back() == '0') {
        value.digits.pop_back();
    }
    if (value.digits.empty()) {
        return NumeralValue{value.negative, "", 0};
    }
    value.exponent = beforePoint + exponent;
    return value;
}

// A JSON number written with a point or an exponent: a double when the double reads back as the same
// numeral and shows as the client wrote it, else the client's exact digits (a DECIMAL keeps its scale:
// 1.500, 0.0; a huge integer). A DOUBLE's text is its shortest form, which a double shows alike.
DBCellValue duckDBNumber(double number, std::string_view text)
{
    if (text.find_first_of(".eE") == std::string_view::npos) {
        return DBCellValue::decimal(text); // a whole number past 64 bits
    }
    char shortest[32];
    const char *end = writeShortestDoubleText(shortest, number);
    const auto read = numeralValue(text);
    if (std::isfinite(number) && read && read == numeralValue({shortest, static_cast<std::size_t>(end - shortest)})) {
        const DBCellValue real = DBCellValue::real(number);
        if (text.find_first_of("eE") != std::string_view::npos || real.displayString() == text) {
            return real;
        }
    }
    return DBCellValue::isExactNumeral(text) ? DBCellValue::decimal(text) : DBCellValue::real(number);
}

// Nested values as compact JSON with sorted keys, "/" escaped as the design's form writes it.
std::string nestedText(const nlohmann::json &value)
{
    const std::string compact = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string escaped;
    escaped.reserve(compact.size());
    for (char c : compact) {
        if (c == '/') {
            escaped.push_back('\\');
        }
        escaped.push_back(c);
    }
    return escaped;
}

// The client's JSON read as it streams by: an array of row objects, each cell made from the number's
// own text, so no number passes through a double unless a double holds it exactly. Anything else stops
// the reading, and the caller gives the empty result.
class DuckDBRowReader final : public nlohmann::json_sax<nlohmann::json> {
public:
    bool null() override { return scalar(DBCellValue::null(), nullptr); }
    bool boolean(bool value) override { return scalar(DBCellValue::text(value ? "true" : "false"), value); }
    bool number_integer(number_integer_t value) override { return scalar(DBCellValue::integer(value), value); }
    bool number_unsigned(number_unsigned_t value) override
    {
        if (value < (std::uint64_t{1} << 63)) {
            return scalar(DBCellValue::integer(static_cast<std::int64_t>(value)), value);
        }
        return scalar(DBCellValue::decimal(std::to_string(value)), value);
    }
    bool number_float(number_float_t value, const string_t &text) override
    {
        if (!nested_.empty()) {
            return add(value);
        }
        return scalar(duckDBNumber(value, text), nullptr);
    }
    bool string(string_t &value) override
    {
        if (!nested_.empty()) {
            return add(std::move(value));
        }
        return scalar(DBCellValue::text(value), nullptr);
    }
    bool binary(binary_t &) override { return false; }

    bool start_object(std::size_t) override { return start(nlohmann::json::object()); }
    bool end_object() override { return end(); }
    bool start_array(std::size_t) override { return start(nlohmann::json::array()); }
    bool end_array() override { return end(); }
    bool key(string_t &name) override
    {
        if (!nested_.empty()) {
            keys_.back() = std::move(name);
            return true;
        }
        if (rows_.empty()) {
            if (std::find(names_.begin(), names_.end(), name) == names_.end()) {
                names_.push_back(name);
                row_.emplace_back();
            }
            column_ = static_cast<std::size_t>(std::find(names_.begin(), names_.end(), name) - names_.begin());
        } else {
            const auto found = std::find(names_.begin(), names_.end(), name);
            column_ = found == names_.end() ? kIgnored : static_cast<std::size_t>(found - names_.begin());
        }
        return true;
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override { return false; }

    bool complete() const { return depth_ == 0 && done_; }
    const std::vector<std::string> &names() const { return names_; }
    std::vector<QueryRow> &rows() { return rows_; }

private:
    static constexpr std::size_t kIgnored = static_cast<std::size_t>(-1);

    // A value at the depth of cells, or inside a nested one.
    template <typename Value> bool scalar(DBCellValue cell, Value &&nestedValue)
    {
        if (!nested_.empty()) {
            return add(std::forward<Value>(nestedValue));
        }
        if (depth_ != 2) {
            return false;
        }
        if (column_ != kIgnored) {
            row_[column_] = std::move(cell);
        }
        return true;
    }
    template <typename Value> bool add(Value &&value)
    {
        nlohmann::json &into = nested_.back();
        if (into.is_object()) {
            into[keys_.back()] = std::forward<Value>(value);
        } else {
            into.push_back(std::forward<Value>(value));
        }
        return true;
    }
    bool start(nlohmann::json container)
    {
        if (depth_ == 0 && container.is_array() && !done_) {
            depth_ = 1;
            return true;
        }
        if (depth_ == 1 && container.is_object()) {
            depth_ = 2;
            if (!rows_.empty()) {
                row_.assign(names_.size(), DBCellValue::null());
            }
            return true;
        }
        if (depth_ != 2) {
            return false;
        }
        nested_.push_back(std::move(container));
        keys_.emplace_back();
        return true;
    }
    bool end()
    {
        if (!nested_.empty()) {
            nlohmann::json finished = std::move(nested_.back());
            nested_.pop_back();
            keys_.pop_back();
            if (!nested_.empty()) {
                return add(std::move(finished));
            }
            if (column_ != kIgnored) {
                row_[column_] = DBCellValue::text(nestedText(finished));
            }
            return true;
        }
        if (depth_ == 2) {
            depth_ = 1;
            rows_.push_back(QueryRow{static_cast<std::int64_t>(rows_.size()), std::move(row_), std::nullopt});
            row_.clear();
            return true;
        }
        depth_ = 0;
        done_ = true;
        return true;
    }

    int depth_ = 0; // 1 in the array of rows, 2 in a row
    bool done_ = false;
    std::vector<std::string> names_;
    std::size_t column_ = kIgnored;
    std::vector<DBCellValue> row_;
    std::vector<QueryRow> rows_;
    std::vector<nlohmann::json> nested_;
    std::vector<std::string> keys_;
};

} // namespace

QueryResult DuckDBClientProgram::parseOutput(std::string_view output, const std::string &executedSQL)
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
    DuckDBRowReader reader;
    if (!nlohmann::json::sax_parse(trimmed, &reader) || !reader.complete()) {
        return result;
    }
    // Rows without columns have nothing to show, and kept they would read as that many rows affected.
    if (reader.names().empty() || reader.rows().empty()) {
        return result;
    }
    result.columns = clioutput::columnsNamed(reader.names());
    for (QueryRow &row : reader.rows()) {
        result.rows.push_back(std::move(row));
    }
    result.affectedRows = static_cast<std::int64_t>(result.rows.size());
    return result;
}

} // namespace vorndb
