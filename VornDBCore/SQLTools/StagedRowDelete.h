#pragma once

#include "VornDBCore/Models/DBCellValue.h"

#include <cstdint>
#include <string>

namespace vorndb {

// One table row marked for deletion.
struct StagedRowDelete {
    std::string tableName{};
    std::string primaryKeyColumn{};
    DBCellValue primaryKeyValue{};
    std::int64_t rowIndex = 0;

    // The row key shown by views; matching uses the typed key.
    std::string id() const;
    bool isSameRow(const StagedRowDelete &other) const
    {
        return tableName == other.tableName && primaryKeyColumn == other.primaryKeyColumn &&
               primaryKeyValue == other.primaryKeyValue;
    }

    bool operator==(const StagedRowDelete &) const = default;
};

} // namespace vorndb
