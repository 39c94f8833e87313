/*
 * Follows staged rows whose commit was refused because the row had changed, from the refusal until
 * fresh values are read. noteConflicts records the rows and the page request serial of that
 * moment; rebaseConflicts waits for a page requested later and moves the staged edits onto what it
 * shows; pruneConflicts forgets rows that have no staged update or delete left. The revert methods
 * take single edits out of the staged set and emit stagedChangesChanged, which in turn runs the
 * pruning.
 */
#include "VornDB/ViewModel/StudioStagedEdits.h"

#include <algorithm>

namespace vorndb {

const StudioStagedEdits::ConflictedRow *StudioStagedEdits::conflictOf(const std::vector<StagedKeyPart> &key) const
{
    const auto &request = neighbours_.browser.tablePageRequest();
    if (conflicts_.empty() || !request) {
        return nullptr;
    }
    const ConflictedRow wanted{request->table, key, false};
    const auto found = std::find_if(conflicts_.begin(), conflicts_.end(),
                                    [&wanted](const ConflictedRow &row) { return row.sameRow(wanted); });
    // The pointer leads into conflicts_, so it must not be kept across a change to that vector.
    return found == conflicts_.end() ? nullptr : &*found;
}

bool StudioStagedEdits::isRowInConflict(const std::vector<StagedKeyPart> &key) const
{
    return conflictOf(key) != nullptr;
}

bool StudioStagedEdits::isConflictRefreshed(const std::vector<StagedKeyPart> &key) const
{
    const ConflictedRow *row = conflictOf(key);
    return row != nullptr && row->refreshed;
}

bool StudioStagedEdits::noteConflicts(const std::exception_ptr &error, const std::vector<StagedRowTarget> &targets,
                                      DatabaseEngine engine)
{
    // An exception_ptr can only be inspected by rethrowing it. An error of another type says
    // nothing about a row, so it leaves conflicts_ and the request serial as they were.
    std::optional<DatabaseDriverError> refusal;
    try {
        std::rethrow_exception(error);
    } catch (const DatabaseDriverError &caught) {
        refusal = caught;
    } catch (...) {
        return false;
    }
    bool noted = false;
    // What the database holds now is known only from a page asked for after this refusal.
    conflictRequestSerial_ = neighbours_.browser.pageRequestSerial();
    for (const StagedRowTarget &target : targets) {
        // The row checks' own refusal for a row that no longer holds what was read, or is gone.
        if (!(*refusal == target.mismatch(0, engine))) {
            continue;
        }
        ConflictedRow row{target.tableName, {StagedKeyPart{target.keyColumn, target.keyValue}}, false};
        // The key column comes first and the further parts follow in order, because keys are
        // compared as whole vectors: the same parts in another order would not match.
        row.key.insert(row.key.end(), target.moreKeys.begin(), target.moreKeys.end());
        const auto known = std::find_if(conflicts_.begin(), conflicts_.end(),
                                        [&row](const ConflictedRow &other) { return other.sameRow(row); });
        if (known == conflicts_.end()) {
            conflicts_.push_back(std::move(row));
        } else {
            known->refreshed = false; // refused again: changed again since it was read
        }
        noted = true;
    }
    if (noted) {
        emit conflictsChanged();
        // No staged change was made here, so stagedChangesChanged is not emitted and the selected
        // cell has to be brought up to date directly.
        followStagedValues();
    }
    return noted;
}

void StudioStagedEdits::rebaseConflicts()
{
    const StudioTableBrowser &browser = neighbours_.browser;
    if (browser.pageGeneration() == rebasedPage_) {
        return;
    }
    // Noted before the checks below, so each page generation is considered once, even when it
    // turns out to be of no use.
    rebasedPage_ = browser.pageGeneration();
    const auto &page = browser.tableDataResult();
    const auto &request = browser.tablePageRequest();
    // With a refusal noted at serial 7, a page of serial 7 may have been read before it and is
    // passed over; one of serial 8 counts.
    if (conflicts_.empty() || !page || !request || browser.shownPageSerial() <= conflictRequestSerial_) {
        return;
    }
    bool rebased = false;
    for (ConflictedRow &conflict : conflicts_) {
        if (conflict.refreshed || conflict.table != request->table) {
            continue;
        }
        for (QueryRowRef row : page->rows) {
            if (rowKey(*page, row) != conflict.key) {
                continue;
            }
            const auto loaded = loadedRowValues(*page, row);
            for (StagedCellUpdate &update : stagedChanges_.updates) {
                if (update.tableName != conflict.table || update.keyParts() != conflict.key) {
                    continue;
                }
                // Only what the edit is measured against moves to the values just read; newValue
                // stays as the user staged it.
                update.loadedValues = loaded;
                for (std::size_t column = 0; column < page->columns.size() && column < row.values.size(); ++column) {
                    if (page->columns[column].name == update.columnName) {
                        update.oldValue = row.values[column];
                    }
                }
            }
            for (StagedRowDelete &rowDelete : stagedChanges_.deletes) {
                if (rowDelete.tableName == conflict.table && rowDelete.keyParts() == conflict.key) {
                    rowDelete.loadedValues = loaded;
                }
            }
            // A conflict whose row is not on this page keeps refreshed at false and is looked for
            // again on the next one.
            conflict.refreshed = true;
            rebased = true;
            break;
        }
    }
    if (rebased) {
        ++stagedRevision_;
        emit conflictsChanged();
        emit stagedChangesChanged();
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
    // This copy of the shared pointer keeps the cell alive: reverting emits stagedChangesChanged,
    // which may replace selectedCell_ while columnName is still in use by reference.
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
