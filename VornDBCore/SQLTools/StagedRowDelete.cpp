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
    constexpr std::size_t largestCompared = 64 * 1024;
    std::vector<StagedKeyPart> values;
    for (std::size_t index = 0; index < page.columns.size() && index < row.values.size(); ++index) {
        const DBCellValue &value = row.values[index];
        const auto text = value.textValue();
        const auto bytes = value.blobValue();
        if (page.columns[index].isPrimaryKey || (text && text->size() > largestCompared) ||
            (bytes && bytes->size() > largestCompared)) {
            continue;
        }
        values.push_back(StagedKeyPart{page.columns[index].name, value, page.columns[index].dataType});
    }
    return values;
}

} // namespace vorndb
