#include "VornDBCore/SQLTools/StagedCellUpdate.h"

namespace vorndb {

std::string stagedRowKeyText(const std::string &tableName, const std::string &primaryKeyColumn,
                             const DBCellValue &primaryKeyValue)
{
    return tableName + ":" + primaryKeyColumn + "=" + primaryKeyValue.displayString();
}

std::string StagedCellUpdate::id() const
{
    return stagedRowKeyText(tableName, primaryKeyColumn, primaryKeyValue) + ":" + columnName;
}

bool StagedCellUpdate::isSameCell(const StagedCellUpdate &other) const
{
    return schema == other.schema && tableName == other.tableName && primaryKeyColumn == other.primaryKeyColumn &&
           columnName == other.columnName && primaryKeyValue == other.primaryKeyValue;
}

} // namespace vorndb
