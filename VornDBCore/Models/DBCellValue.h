#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vorndb {

// One database value in one of five kinds, with its grid, editor and export texts.
class DBCellValue {
public:
    using Bytes = std::vector<std::uint8_t>;
    // `real` is the design's `double` case (a C++ keyword); its JSON member is still "double".
    enum class Kind : std::uint8_t { null, integer, real, text, blob };
    // Alternatives in Kind order.
    using Storage = std::variant<std::monostate, std::int64_t, double, std::string, Bytes>;

    DBCellValue() = default; // null
    static DBCellValue null() { return DBCellValue(); }
    static DBCellValue integer(std::int64_t number) { return DBCellValue(Storage(std::in_place_index<1>, number)); }
    static DBCellValue real(double number) { return DBCellValue(Storage(std::in_place_index<2>, number)); }
    static DBCellValue text(std::string string)
    {
        return DBCellValue(Storage(std::in_place_index<3>, std::move(string)));
    }
    static DBCellValue blob(Bytes bytes) { return DBCellValue(Storage(std::in_place_index<4>, std::move(bytes))); }

    Kind kind() const { return static_cast<Kind>(storage_.index()); }
    const Storage &storage() const { return storage_; }
    bool isNull() const { return kind() == Kind::null; }
    bool isNumeric() const { return kind() == Kind::integer || kind() == Kind::real; }

    // The payload when the cell is of that kind, else nothing.
    std::optional<std::int64_t> integerValue() const;
    std::optional<double> realValue() const;
    const std::string *textValue() const { return std::get_if<std::string>(&storage_); }
    const Bytes *blobValue() const { return std::get_if<Bytes>(&storage_); }

    // Grid text: "NULL", integral doubles below 1e15 with one decimal, blobs as at most 16 hex bytes.
    std::string displayString() const;
    // Cell editor text: empty for null, blobs as lower-case hex.
    std::string editableString() const;
    // Plain export text (CSV): empty for null, blobs as Base64.
    std::string rawExportString() const;
    // A text cell holding a JSON object or array, pretty-printed with sorted keys; none for one nested
    // deeper than vorn::jsonNestingLimit.
    std::optional<std::string> prettyJSONIfPossible() const;

    // Text typed by the user, read by the column's type name when one is given.
    static DBCellValue fromUserInput(std::string_view input, std::optional<std::string_view> dataTypeHint = {});

    // Same kind and equal payloads; doubles numerically (0.0 == -0.0, NaN equals nothing).
    bool operator==(const DBCellValue &) const = default;

private:
    explicit DBCellValue(Storage storage) : storage_(std::move(storage)) {}
    Storage storage_;
};

// The shortest text that reads back as the same double, always with a decimal point or an exponent
// ("3.0", "0.5", "1e+20"); "inf", "-inf" and "nan" for the special values.
std::string shortestDoubleText(double value);
// The same text appended to `out`.
void appendShortestDoubleText(std::string &out, double value);
// The same text written at `out`, which has room for 32 bytes; returns its end.
char *writeShortestDoubleText(char *out, double value);

void to_json(nlohmann::json &json, const DBCellValue &cell);
void from_json(const nlohmann::json &json, DBCellValue &cell);

} // namespace vorndb

template <> struct std::hash<vorndb::DBCellValue> {
    std::size_t operator()(const vorndb::DBCellValue &cell) const noexcept;
};
