#pragma once

#include "VornDBCore/Models/DBCellValue.h"
#include "VornDBCore/SQLTools/StagedKeyPart.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorndb {

// One edited cell of a table row, the row addressed by its primary-key column and value (and, for a key of
// several columns, by the others in `moreKeyParts`). The table is `schema`.`tableName`, two names never split
// at a dot; without a schema the name alone.
struct StagedCellUpdate {
    std::string tableName{};
    std::string primaryKeyColumn{};
    DBCellValue primaryKeyValue{};
    std::string columnName{};
    DBCellValue oldValue{};
    DBCellValue newValue{};
    std::int64_t rowIndex = 0;
    std::optional<std::string> schema{};
    std::vector<StagedKeyPart> moreKeyParts{};
    std::string columnDataType{}; // the edited column's declared type
    // Every value of the row as it was read (see loadedRowValues): the commit writes the row only while it
    // still holds them all, byte for byte.
    std::vector<StagedKeyPart> loadedValues{};

    // Every column of the row's key with its value, the first one first.
    std::vector<StagedKeyPart> keyParts() const;
    // The cell key shown by views: "table:column=<key text>:edited column". Matching uses the typed key.
    std::string id() const;
    // Same schema and table, key columns and typed key values (integer 5 is not the text "5"), and same column.
    bool isSameCell(const StagedCellUpdate &other) const;

    bool operator==(const StagedCellUpdate &) const = default;
};

// The row key texts that views show: "table:column=<display text of the key value>".
std::string stagedRowKeyText(const std::string &tableName, const std::string &primaryKeyColumn,
                             const DBCellValue &primaryKeyValue);
// The same for a key of any number of columns: "table:a=1,b=x".
std::string stagedRowKeyText(const std::string &tableName, const std::vector<StagedKeyPart> &key);

} // namespace vorndb
