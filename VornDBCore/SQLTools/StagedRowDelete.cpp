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

std::vector<StagedKeyPart> loadedRowValues(const QueryResult &page, QueryRowRef row)
{
    std::vector<StagedKeyPart> values;
    for (std::size_t index = 0; index < page.columns.size() && index < row.values.size(); ++index) {
        values.push_back(StagedKeyPart{page.columns[index].name, row.values[index], page.columns[index].dataType});
    }
    if (!page.rowVersionColumn.empty() && row.rowID) {
        values.push_back(StagedKeyPart{page.rowVersionColumn, DBCellValue::text(std::to_string(*row.rowID)), "xid"});
    }
    return values;
}

} // namespace vorndb
