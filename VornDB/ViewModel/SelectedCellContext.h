#pragma once

#include "VornDBCore/Models/DBCellValue.h"
#include "VornDBCore/Models/QueryColumn.h"

#include <map>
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
    DBCellValue value{}; // as shown: the staged value of a cell with a staged edit
    std::vector<QueryColumn> rowColumns{};
    std::vector<DBCellValue> rowValues{}; // as read, so the row's key still names it
    // The edits staged on the row and not yet committed, by column index; `value` is its cell's staged one.
    std::map<int, DBCellValue> stagedValues{};
    // The row changed in the database since its changes were staged, and was read again since: `value` is
    // what it holds now, and the staged values stand beside the row's.
    bool inConflict = false;
    // The row changed in the database since its changes were staged, and has not been read again: what it
    // holds now is unknown until Refresh; `value` is the staged one, as for any staged cell.
    bool conflictUnknown = false;

    bool operator==(const SelectedCellContext &) const = default;
};

} // namespace vorndb
