#include "VornDBCore/SQLTools/StagedRowDelete.h"

#include "VornDBCore/SQLTools/StagedCellUpdate.h"

namespace vorndb {

std::string StagedRowDelete::id() const
{
    return stagedRowKeyText(tableName, primaryKeyColumn, primaryKeyValue);
}

} // namespace vorndb
