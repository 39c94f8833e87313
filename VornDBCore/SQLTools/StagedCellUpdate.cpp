/*
 * Names a staged edit's row and cell as text, and decides whether two edits mean the same cell.
 * Both go through the joined key parts, but the comparison works on typed values and not on the
 * text.
 */
#include "VornDBCore/SQLTools/StagedCellUpdate.h"

namespace vorndb {

std::string stagedRowKeyText(const std::string &tableName, const std::string &primaryKeyColumn,
                             const DBCellValue &primaryKeyValue)
{
    return tableName + ":" + primaryKeyColumn + "=" + primaryKeyValue.displayString();
}

std::string stagedRowKeyText(const std::string &tableName, const std::vector<StagedKeyPart> &key)
{
    std::string text = tableName + ":";
    for (std::size_t index = 0; index < key.size(); ++index) {
        text += (index == 0 ? "" : ",") + key[index].column + "=" + key[index].value.displayString();
    }
    return text;
}

std::vector<StagedKeyPart> StagedCellUpdate::keyParts() const
{
    // The first key column goes in unconditionally, so the list is never empty.
    std::vector<StagedKeyPart> parts{{primaryKeyColumn, primaryKeyValue}};
    parts.insert(parts.end(), moreKeyParts.begin(), moreKeyParts.end());
    return parts;
}

std::string StagedCellUpdate::id() const
{
    // The schema is not part of this text, so equal ids don't prove the same cell.
    return stagedRowKeyText(tableName, keyParts()) + ":" + columnName;
}

bool StagedCellUpdate::isSameCell(const StagedCellUpdate &other) const
{
    // Old and new values and the row index are left out, so two different edits of one cell still
    // match.
    return schema == other.schema && tableName == other.tableName && primaryKeyColumn == other.primaryKeyColumn &&
           columnName == other.columnName && primaryKeyValue == other.primaryKeyValue &&
           moreKeyParts == other.moreKeyParts &&
           storedKeyForms(loadedValues, keyParts()) == storedKeyForms(other.loadedValues, other.keyParts());
}

} // namespace vorndb
