#pragma once

#include "VornDBCore/SQLTools/StagedCellUpdate.h"
#include "VornDBCore/SQLTools/StagedRowDelete.h"
#include "VornDBCore/SQLTools/StagedRowInsert.h"

#include <optional>
#include <string>
#include <vector>

namespace vorndb {

// The table browser's pending edits, in the order they were first staged. At most one update per cell,
// at most one delete per row, no update whose new value equals its old value. Rows are matched by table,
// key column and typed key value, so the integer 5 and the text "5" are different rows.
struct StagedChangeSet {
    std::vector<StagedCellUpdate> updates{};
    std::vector<StagedRowInsert> inserts{};
    std::vector<StagedRowDelete> deletes{};

    // Stages, changes or (when the cell is back to its loaded value) drops the edit of one cell. A row
    // whose key value is not addressable (see isAddressableKey) is refused: false is returned.
    [[nodiscard]] bool stageUpdate(const StagedCellUpdate &update);
    void stageInsert(const StagedRowInsert &insert);
    // Marks the row for deletion, or unmarks it when it is marked; refused (false) like stageUpdate.
    [[nodiscard]] bool toggleDelete(const StagedRowDelete &rowDelete);

    // Lookups by table name: the set holds the edits of the one table being browsed, whatever its schema.
    std::optional<DBCellValue> stagedValue(const std::string &tableName, const std::string &pkColumn,
                                           const DBCellValue &pkValue, const std::string &column) const;
    bool isMarkedForDelete(const std::string &tableName, const std::string &pkColumn, const DBCellValue &pkValue) const;
    // The same by every column of the row's key, in key order.
    std::optional<DBCellValue> stagedValue(const std::string &tableName, const std::vector<StagedKeyPart> &key,
                                           const std::string &column) const;
    bool isMarkedForDelete(const std::string &tableName, const std::vector<StagedKeyPart> &key) const;

    void clear();
    bool isEmpty() const { return updates.empty() && inserts.empty() && deletes.empty(); }
    std::size_t totalCount() const { return updates.size() + inserts.size() + deletes.size(); }

    // Whether a key value picks out one row: not NULL, and not an infinite or NaN double (whose literal is
    // NULL). "WHERE key IS NULL" would reach every row whose key is NULL, not only the edited one.
    static bool isAddressableKey(const DBCellValue &primaryKeyValue);
    // Every value of a key of several columns addressable (and at least one column).
    static bool isAddressableKey(const std::vector<StagedKeyPart> &key);

    // The message shown when an edit or delete is refused for a NULL key value.
    static std::string nullKeyRefusalMessage();
    // The message for a refused key: the NULL one, or one for a number no literal names exactly (NaN, infinity).
    static std::string keyRefusalMessage(const std::vector<StagedKeyPart> &key);

    bool operator==(const StagedChangeSet &) const = default;
};

} // namespace vorndb
