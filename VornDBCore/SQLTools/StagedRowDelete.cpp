/*
 * Builds the typed key and the loaded values by which a staged row is recognised later.
 * loadedRowValues turns a page row into parts of name, value and type, then adds stored forms and
 * the row version. storedKeyForms picks the stored forms of key columns back out of such a list,
 * and isSameRow compares them beside the key. The two functions are tied together by the dataType
 * markers.
 */
#include "VornDBCore/SQLTools/StagedRowDelete.h"

#include "VornDBCore/SQLTools/StagedCellUpdate.h"

#include <algorithm>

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
    // A stored form beside the text (an ENUM's number), or in its place where the text may stand for
    // other bytes too (or not convert at all).
    for (const StoredValueForms &forms : page.storedForms) {
        const auto value = forms.values.find(row.id);
        if (value == forms.values.end()) {
            continue;
        }
        StagedKeyPart stored{forms.column, value->second, forms.form};
        // Parts already holding stored bytes are passed over, so a second byte form for the same
        // column name replaces the next shown part or is appended, and does not overwrite the
        // first.
        const auto shown = std::find_if(values.begin(), values.end(), [&](const StagedKeyPart &part) {
            return part.column == forms.column && !part.dataType.starts_with(storedBytesType);
        });
        if (forms.form.starts_with(storedBytesType) && shown != values.end()) {
            *shown = std::move(stored);
        } else {
            values.push_back(std::move(stored));
        }
    }
    // The row version joins the list as one more seen value, so it is compared along with the
    // cells.
    if (!page.rowVersionColumn.empty() && row.rowID) {
        values.push_back(StagedKeyPart{page.rowVersionColumn, DBCellValue::text(std::to_string(*row.rowID)), "xid"});
    }
    return values;
}

std::vector<StagedKeyPart> storedKeyForms(const std::vector<StagedKeyPart> &loaded,
                                          const std::vector<StagedKeyPart> &key)
{
    std::vector<StagedKeyPart> forms;
    for (const StagedKeyPart &part : loaded) {
        // The bytes marker is matched as a prefix because a character set name follows it; the
        // member number marker stands alone.
        const bool stored = part.dataType.starts_with(storedBytesType) || part.dataType == memberNumberType;
        if (stored && std::any_of(key.begin(), key.end(),
                                  [&](const StagedKeyPart &keyPart) { return keyPart.column == part.column; })) {
            forms.push_back(part);
        }
    }
    return forms;
}

} // namespace vorndb
