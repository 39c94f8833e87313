#pragma once

#include "VornDBCore/Models/DBCellValue.h"
#include "VornDBCore/Models/QueryResult.h"
#include "VornDBCore/SQLTools/StagedKeyPart.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorndb {

// One table row marked for deletion; the table is `schema`.`tableName` as for StagedCellUpdate.
struct StagedRowDelete {
    std::string tableName{};
    std::string primaryKeyColumn{};
    DBCellValue primaryKeyValue{};
    std::int64_t rowIndex = 0;
    std::optional<std::string> schema{};
    std::vector<StagedKeyPart> moreKeyParts{}; // the other columns of a key of several
    // The row's values as they were loaded: the commit deletes the row only while it still holds them.
    std::vector<StagedKeyPart> loadedValues{};

    // Every column of the row's key with its value, the first one first.
    std::vector<StagedKeyPart> keyParts() const;
    // The row key shown by views; matching uses the typed key.
    std::string id() const;
    bool isSameRow(const StagedRowDelete &other) const
    {
        return schema == other.schema && tableName == other.tableName && primaryKeyColumn == other.primaryKeyColumn &&
               primaryKeyValue == other.primaryKeyValue && moreKeyParts == other.moreKeyParts &&
               storedKeyForms(loadedValues, keyParts()) == storedKeyForms(other.loadedValues, other.keyParts());
    }

    bool operator==(const StagedRowDelete &) const = default;
};

// A page row's values, its key's included, with their columns' types, as a staged change's `loadedValues`.
std::vector<StagedKeyPart> loadedRowValues(const QueryResult &page, QueryRowRef row);

} // namespace vorndb
