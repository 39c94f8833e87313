/*
 * Keeps a table's pending edits in three vectors and settles how a new edit combines with one
 * already staged. Updates and deletes first pass the addressable-key check; a linear search for
 * the same cell or row then changes, drops or appends an entry, which leaves the other entries in
 * staging order. The lookups read the same vectors by table name and typed key parts. A false
 * return means the key was refused and nothing changed, and keyRefusalMessage gives the text for
 * that key.
 */
#include "VornDBCore/SQLTools/StagedChangeSet.h"

#include "VornKit/Localization/VornText.h"

#include <algorithm>
#include <cmath>

namespace vorndb {

bool StagedChangeSet::isAddressableKey(const DBCellValue &primaryKeyValue)
{
    // The finite test applies where the value has a real reading: 2.5 passes, while NaN and
    // infinity are refused.
    const auto real = primaryKeyValue.realValue();
    return !primaryKeyValue.isNull() && !(real && !std::isfinite(*real));
}

bool StagedChangeSet::isAddressableKey(const std::vector<StagedKeyPart> &key)
{
    // all_of is true for an empty range, so without the explicit test a row with no key columns
    // would pass as addressable.
    return !key.empty() &&
           std::all_of(key.begin(), key.end(), [](const StagedKeyPart &part) { return isAddressableKey(part.value); });
}

bool StagedChangeSet::stageUpdate(const StagedCellUpdate &update)
{
    if (!isAddressableKey(update.keyParts())) {
        return false;
    }
    const auto staged = std::find_if(updates.begin(), updates.end(),
                                     [&](const StagedCellUpdate &entry) { return entry.isSameCell(update); });
    if (staged != updates.end()) {
        // The comparison is with the value first loaded, not with the value the new edit started
        // from. With 5 loaded and 7 staged, an edit to 9 leaves one entry from 5 to 9, and an edit
        // back to 5 removes it.
        if (staged->oldValue == update.newValue) {
            updates.erase(staged);
        } else {
            staged->newValue = update.newValue;
        }
    } else if (update.oldValue != update.newValue) {
        // An edit from 5 to 5 with nothing staged is not stored, yet the result is still true,
        // because false is reserved for a refused key.
        updates.push_back(update);
    }
    return true;
}

void StagedChangeSet::stageInsert(const StagedRowInsert &insert)
{
    // There is no key check and no search for duplicates here: staging the same insert twice adds
    // two rows.
    inserts.push_back(insert);
}

bool StagedChangeSet::toggleDelete(const StagedRowDelete &rowDelete)
{
    if (!isAddressableKey(rowDelete.keyParts())) {
        return false;
    }
    const auto marked = std::find_if(deletes.begin(), deletes.end(),
                                     [&](const StagedRowDelete &entry) { return entry.isSameRow(rowDelete); });
    // isSameRow ignores rowIndex, so a row found at another position after a reload can still be
    // unmarked.
    if (marked != deletes.end()) {
        deletes.erase(marked);
    } else {
        deletes.push_back(rowDelete);
    }
    return true;
}

std::optional<DBCellValue> StagedChangeSet::stagedValue(const std::string &tableName, const std::string &pkColumn,
                                                        const DBCellValue &pkValue, const std::string &column) const
{
    // The key becomes a list of one part, which cannot equal the longer list of a row whose key
    // has several columns.
    return stagedValue(tableName, {{pkColumn, pkValue}}, column);
}

bool StagedChangeSet::isMarkedForDelete(const std::string &tableName, const std::string &pkColumn,
                                        const DBCellValue &pkValue) const
{
    return isMarkedForDelete(tableName, {{pkColumn, pkValue}});
}

std::optional<DBCellValue> StagedChangeSet::stagedValue(const std::string &tableName,
                                                        const std::vector<StagedKeyPart> &key,
                                                        const std::string &column) const
{
    for (const StagedCellUpdate &entry : updates) {
        // The key lists must agree in order, column, value and dataType; the first staged match
        // gives the answer.
        if (entry.tableName == tableName && entry.columnName == column && entry.keyParts() == key) {
            return entry.newValue;
        }
    }
    return std::nullopt;
}

bool StagedChangeSet::isMarkedForDelete(const std::string &tableName, const std::vector<StagedKeyPart> &key) const
{
    return std::any_of(deletes.begin(), deletes.end(), [&](const StagedRowDelete &entry) {
        return entry.tableName == tableName && entry.keyParts() == key;
    });
}

void StagedChangeSet::clear()
{
    updates.clear();
    inserts.clear();
    deletes.clear();
}

std::string StagedChangeSet::nullKeyRefusalMessage()
{
    return vorn::vornText("This row's primary-key value is NULL, so it cannot be told apart from other rows. "
                          "Edit or delete it with an SQL statement instead.",
                          "Bu satırın birincil anahtar değeri NULL olduğundan diğer satırlardan ayırt edilemez. "
                          "Düzenlemek veya silmek için bir SQL ifadesi kullanın.");
}

std::string StagedChangeSet::keyRefusalMessage(const std::vector<StagedKeyPart> &key)
{
    // NULL is looked for first, so a key holding both a NULL and a NaN gets the NULL message. The
    // text below assumes that the key was refused for a number that is not finite.
    if (std::any_of(key.begin(), key.end(), [](const StagedKeyPart &part) { return part.value.isNull(); })) {
        return nullKeyRefusalMessage();
    }
    return vorn::vornText("This row's primary-key value is not a finite number, so no statement can name this row "
                          "exactly. Edit or delete it with an SQL statement instead.",
                          "Bu satırın birincil anahtar değeri sonlu bir sayı olmadığından hiçbir ifade bu satırı "
                          "tam olarak adlandıramaz. Düzenlemek veya silmek için bir SQL ifadesi kullanın.");
}

} // namespace vorndb
