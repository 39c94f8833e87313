#include "VornDB/ViewModel/StudioStagedEdits.h"

#include <algorithm>

namespace vorndb {

bool StudioStagedEdits::isRowInConflict(const std::vector<StagedKeyPart> &key) const
{
    const auto &request = neighbours_.browser.tablePageRequest();
    if (conflicts_.empty() || !request) {
        return false;
    }
    return std::find(conflicts_.begin(), conflicts_.end(), ConflictedRow{request->table, key}) != conflicts_.end();
}

void StudioStagedEdits::noteConflicts(const std::exception_ptr &error, const std::vector<StagedRowTarget> &targets,
                                      DatabaseEngine engine)
{
    std::optional<DatabaseDriverError> refusal;
    try {
        std::rethrow_exception(error);
    } catch (const DatabaseDriverError &caught) {
        refusal = caught;
    } catch (...) {
        return;
    }
    bool noted = false;
    for (const StagedRowTarget &target : targets) {
        // The row checks' own refusal for a row that no longer holds what was read, or is gone.
        if (!(*refusal == target.mismatch(0, engine))) {
            continue;
        }
        ConflictedRow row{target.tableName, {StagedKeyPart{target.keyColumn, target.keyValue}}};
        row.key.insert(row.key.end(), target.moreKeys.begin(), target.moreKeys.end());
        if (std::find(conflicts_.begin(), conflicts_.end(), row) == conflicts_.end()) {
            conflicts_.push_back(std::move(row));
            noted = true;
        }
    }
    if (noted) {
        emit conflictsChanged();
        followStagedValues();
    }
}

void StudioStagedEdits::pruneConflicts()
{
    const auto stillStaged = [this](const ConflictedRow &row) {
        return stagedChanges_.isMarkedForDelete(row.table, row.key) ||
               std::any_of(stagedChanges_.updates.begin(), stagedChanges_.updates.end(),
                           [&row](const StagedCellUpdate &update) {
                               return update.tableName == row.table && update.keyParts() == row.key;
                           });
    };
    if (std::erase_if(conflicts_, [&](const ConflictedRow &row) { return !stillStaged(row); }) > 0) {
        emit conflictsChanged();
    }
}

void StudioStagedEdits::revertCellEdit(const std::vector<StagedKeyPart> &key, const std::string &column)
{
    const auto &request = neighbours_.browser.tablePageRequest();
    if (!request) {
        return;
    }
    const auto reverted = std::erase_if(stagedChanges_.updates, [&](const StagedCellUpdate &update) {
        return update.tableName == request->table && update.columnName == column && update.keyParts() == key;
    });
    if (reverted > 0) {
        ++stagedRevision_;
        emit stagedChangesChanged();
    }
}

void StudioStagedEdits::revertSelectedCellEdit()
{
    const auto held = selectedCell_;
    if (!*held || !(*held)->tableName || !neighbours_.browser.pageShowsSelectedTable()) {
        return;
    }
    QueryResult picked;
    picked.columns = (*held)->rowColumns;
    if (const auto key = rowKey(picked, QueryRowRef(0, QueryCells((*held)->rowValues), std::nullopt))) {
        revertCellEdit(*key, (*held)->columnName);
    }
}

void StudioStagedEdits::revertInsert(const UUID &id)
{
    if (std::erase_if(stagedChanges_.inserts, [&id](const StagedRowInsert &insert) { return insert.id == id; }) > 0) {
        ++stagedRevision_;
        emit stagedChangesChanged();
    }
}

} // namespace vorndb
