#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace vorndb {

// One column of a table or view.
struct TableColumnInfo {
    std::string name{};
    std::string dataType{};
    bool isNullable = false;
    std::optional<std::string> defaultValue{};
    bool isPrimaryKey = false;
    bool isAutoIncrement = false;
    // Left out of "SELECT *" (an INVISIBLE column): a page names it itself. Not part of the JSON form.
    bool isInvisible = false;
    // The character set of a column of characters where the catalogue gives one (MariaDB); empty otherwise.
    // Not part of the JSON form.
    std::string characterSet{};

    // Not unique across tables.
    const std::string &id() const { return name; }

    bool operator==(const TableColumnInfo &) const = default;
};

void to_json(nlohmann::json &json, const TableColumnInfo &column);
void from_json(const nlohmann::json &json, TableColumnInfo &column);

} // namespace vorndb
