#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace vorndb {

// One referencing column of a foreign key.
struct ForeignKeyInfo {
    std::string column{};
    std::string referencedTable{};
    std::string referencedColumn{};
    std::string onUpdate{};
    std::string onDelete{};

    // "column->referencedTable.referencedColumn"; the actions take no part.
    std::string id() const { return column + "->" + referencedTable + "." + referencedColumn; }

    bool operator==(const ForeignKeyInfo &) const = default;
};

void to_json(nlohmann::json &json, const ForeignKeyInfo &key);
void from_json(const nlohmann::json &json, ForeignKeyInfo &key);

} // namespace vorndb
