#include "VornDBCore/SQLTools/StagedRowDelete.h"

#include "VornDBCore/SQLTools/StagedCellUpdate.h"

namespace vorndb {

std::string StagedRowDelete::id() const
{
    return stagedRowKeyText(tableName, keyParts());
}

std::vector<StagedKeyPart> StagedRowDelete::keyParts() const
{
    std::vector<StagedKeyPart> parts{{primaryKeyColumn, primaryKeyValue}};
    parts.insert(parts.end(), moreKeyParts.begin(), moreKeyParts.end());
    return parts;
}

} // namespace vorndb
