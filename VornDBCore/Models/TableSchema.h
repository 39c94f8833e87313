#pragma once

#include "VornDBCore/Models/ForeignKeyInfo.h"
#include "VornDBCore/Models/IndexInfo.h"
#include "VornDBCore/Models/SchemaObjectKind.h"
#include "VornDBCore/Models/TableColumnInfo.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorndb {

// The full description of one table or view.
struct TableSchema {
    std::optional<std::string> schema{};
    std::string name{};
    SchemaObjectKind kind = SchemaObjectKind::table;
    std::vector<TableColumnInfo> columns{};
    std::vector<ForeignKeyInfo> foreignKeys{};
    std::vector<IndexInfo> indexes{};
    std::optional<std::string> ddl{};
    std::optional<std::int64_t> rowCount{};
    // Whether the table's storage engine can undo a change (false: each statement stays written as it
    // runs); none where the engine does not say. Not part of the JSON form.
    std::optional<bool> rollsBack{};

    // Same rule as SchemaObject::qualifiedName.
    std::string qualifiedName() const;
    std::string id() const { return qualifiedName(); }
    // The first column, in column order, that belongs to the primary key. With a key of several
    // columns the others are not looked at.
    std::optional<TableColumnInfo> primaryKeyColumn() const;

    bool operator==(const TableSchema &) const = default;
};

void to_json(nlohmann::json &json, const TableSchema &table);
void from_json(const nlohmann::json &json, TableSchema &table);

} // namespace vorndb
