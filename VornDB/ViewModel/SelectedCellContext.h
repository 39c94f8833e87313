#pragma once

#include "VornDBCore/Models/DBCellValue.h"
#include "VornDBCore/Models/QueryColumn.h"

#include <optional>
#include <string>
#include <vector>

namespace vorndb {

// The grid cell the row inspector shows, with its whole row.
struct SelectedCellContext {
    std::optional<std::string> tableName{}; // none for a workbench result
    int rowIndex = 0;
    int columnIndex = 0;
    std::string columnName{};
    DBCellValue value{};
    std::vector<QueryColumn> rowColumns{};
    std::vector<DBCellValue> rowValues{};

    bool operator==(const SelectedCellContext &) const = default;
};

} // namespace vorndb
