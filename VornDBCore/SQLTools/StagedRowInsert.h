#pragma once

#include "VornDBCore/Models/DBCellValue.h"
#include "VornDBCore/Models/UUID.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vorndb {

// One new row to insert into `schema`.`tableName` (the name alone without a schema).
struct StagedRowInsert {
    UUID id{};
    std::string tableName{};
    std::vector<std::string> orderedColumns{}; // may name columns without a value
    std::map<std::string, DBCellValue> values{};
    std::optional<std::string> schema{};
    // The declared types of the columns, where known: a value is written in the form its type reads alike
    // under every session setting.
    std::map<std::string, std::string> columnDataTypes{};

    StagedRowInsert() = default;
    // An empty `orderedColumns` becomes the names of `values` in ascending order.
    StagedRowInsert(UUID id_, std::string tableName_, std::vector<std::string> orderedColumns_,
                    std::map<std::string, DBCellValue> values_, std::optional<std::string> schema_ = std::nullopt);

    bool operator==(const StagedRowInsert &) const = default;
};

} // namespace vorndb
