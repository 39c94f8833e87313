#pragma once

#include "VornDBCore/Models/DBCellValue.h"
#include "VornDBCore/Models/UUID.h"

#include <map>
#include <string>
#include <vector>

namespace vorndb {

// One new row to insert.
struct StagedRowInsert {
    UUID id{};
    std::string tableName{};
    std::vector<std::string> orderedColumns{}; // may name columns without a value
    std::map<std::string, DBCellValue> values{};

    StagedRowInsert() = default;
    // An empty `orderedColumns` becomes the names of `values` in ascending order.
    StagedRowInsert(UUID id_, std::string tableName_, std::vector<std::string> orderedColumns_,
                    std::map<std::string, DBCellValue> values_);

    bool operator==(const StagedRowInsert &) const = default;
};

} // namespace vorndb
