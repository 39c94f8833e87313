#pragma once

#include "VornDBCore/Models/DBCellValue.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vorndb {

// One edited cell of a table row, the row addressed by its primary-key column and value. The table is
// `schema`.`tableName`, two names never split at a dot; without a schema the name alone.
struct StagedCellUpdate {
    std::string tableName{};
    std::string primaryKeyColumn{};
    DBCellValue primaryKeyValue{};
    std::string columnName{};
    DBCellValue oldValue{};
    DBCellValue newValue{};
    std::int64_t rowIndex = 0;
    std::optional<std::string> schema{};

    // The cell key shown by views: "table:column=<key text>:edited column". Matching uses the typed key.
    std::string id() const;
    // Same schema and table, key column and typed key value (integer 5 is not the text "5"), and same column.
    bool isSameCell(const StagedCellUpdate &other) const;

    bool operator==(const StagedCellUpdate &) const = default;
};

// The row key texts that views show: "table:column=<display text of the key value>".
std::string stagedRowKeyText(const std::string &tableName, const std::string &primaryKeyColumn,
                             const DBCellValue &primaryKeyValue);

} // namespace vorndb
