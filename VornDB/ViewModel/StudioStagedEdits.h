#pragma once

#include "VornDB/ViewModel/SelectedCellContext.h"
#include "VornDB/ViewModel/StudioContext.h"
#include "VornDB/ViewModel/StudioSafetyGuard.h"
#include "VornDB/ViewModel/StudioTableBrowser.h"
#include "VornDBCore/Models/QueryResult.h"
#include "VornDBCore/SQLTools/StagedChangeSet.h"
#include "VornDBCore/SQLTools/StagedStatement.h"

#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorndb {

// Edits, deletes and inserts staged on the rows of the page shown, and their commit. Every edit
// addresses the table its page was read from, by the page's key columns.
class StudioStagedEdits : public QObject {
    Q_OBJECT

public:
    using Done = StudioContext::Done;
    // What the edits ask of the table browser and of the safety guard.
    struct Neighbours {
        const StudioTableBrowser &browser; // the table and page shown, read only
        std::function<void()> forgetRowCount;
        std::function<void(Done)> reloadPage;
        std::function<void(StudioSafetyGuard::HeldAction)> raiseSafetyConfirmation;
    };

    StudioStagedEdits(StudioContext &context, Neighbours neighbours, QObject *parent);

    const StagedChangeSet &stagedChanges() const { return stagedChanges_; }
    // Counts the changes of the staged set, for what is made from it to know when it is stale.
    std::uint64_t stagedRevision() const { return stagedRevision_; }
    // Valid until the pick changes.
    const std::optional<SelectedCellContext> &selectedCell() const { return *selectedCell_; }
    // The pick as it stands, never changed in place: a worker may read it after the pick has moved on.
    std::shared_ptr<const std::optional<SelectedCellContext>> sharedSelectedCell() const { return selectedCell_; }
    void setSelectedCell(std::optional<SelectedCellContext> cell);
    // The columns of the page's primary key, in page order; empty without one. Only the whole key picks
    // out one row: no fallback to an "id" or first column, which can reach several.
    std::vector<std::string> primaryKeyColumnNames(const QueryResult &result) const;

    // Whether a column of the declared type, on the active connection's engine, holds bytes: any of its cells,
    // a NULL one too, is edited as hexadecimal digits and written as bytes.
    bool columnHoldsBytes(const std::string &dataType) const;

    void stageCellEdit(QueryRowRef row, int columnIndex, const std::string &newText);
    // Stages `value` itself for the cell, where typed text cannot say it: SQL NULL, or a text such as the
    // word "NULL" kept as written.
    void stageCellValue(QueryRowRef row, int columnIndex, const DBCellValue &value);
    void toggleDeleteRow(QueryRowRef row);
    // Tells the user why the rows of a table without a primary key are not edited or deleted here.
    void refuseKeylessEdit();
    // Tells the user why the rows of a table whose key no literal names exactly are not edited here.
    void refuseInexactKeyEdit();
    void stageNewRow(const std::map<std::string, std::string> &values);
    void discardStagedChanges();
    // The staged bar's Discard: asks first while anything is staged; answered with discard or stay.
    void requestDiscardStagedChanges();
    bool showDiscardQuestion() const { return showDiscardQuestion_; }
    void answerDiscardQuestion(bool discard);
    // Takes back one staged change alone, the others staying staged: the edit of a cell (by its row's key
    // and its column), or an insert.
    void revertCellEdit(const std::vector<StagedKeyPart> &key, const std::string &column);
    void revertInsert(const UUID &id);
    // Takes back the edit staged on the picked table cell, if any.
    void revertSelectedCellEdit();
    // Whether the last commit was refused because this row of the page's table changed or went since it was
    // read. Such a row shows the database's values, its staged changes beside them, until they are reverted.
    bool isRowInConflict(const std::vector<StagedKeyPart> &key) const;
    // Whether such a row was read again since the refusal: its staged changes now apply to it as it is, and
    // the next commit checks against that.
    bool isConflictRefreshed(const std::vector<StagedKeyPart> &key) const;
    bool hasConflicts() const { return !conflicts_.empty(); }
    void requestCommitStagedChanges(Done done = {});
    void executeCommitStagedChanges(Done done = {});
    // Commits the statements made of `snapshot`; the staged edits are cleared when they still equal it.
    void commitStaged(std::vector<StagedStatement> statements, StagedChangeSet snapshot, Done done);
    // The text a commit of the staged edits would run on the active connection now, exactly as it runs;
    // empty when it would run nothing.
    std::string stagedCommitPreviewSQL() const;
    // What a preview says beside the script: for a table that cannot roll back, that the changes apply one
    // by one and cannot be undone; empty otherwise.
    std::string stagedCommitNote() const;

    // Forgets the edits and the selected cell: another table or connection is shown.
    void reset();

    // The sheets of the edits, each raised by the Data workspace and announced by a signal of its own.
    bool showStagedSQLPreviewSheet() const { return showStagedSQLPreviewSheet_; }
    bool showAddRowSheet() const { return showAddRowSheet_; }
    void setShowStagedSQLPreviewSheet(bool shown);
    void setShowAddRowSheet(bool shown);

signals:
    void stagedChangesChanged();
    void selectedCellChanged();
    void stagedSQLPreviewSheetChanged();
    void addRowSheetChanged();
    void discardQuestionChanged();
    // Rows came to be, or stopped being, in conflict.
    void conflictsChanged();

private:
    // The page shown, when it was read from the selected table; otherwise none, with a toast.
    const QueryResult *pageForStaging();
    // The row's value in every key column, in key order; none when the page has no key or the row is short.
    std::optional<std::vector<StagedKeyPart>> rowKey(const QueryResult &page, QueryRowRef row) const;
    // The row's key for an edit or delete; none, with the reason shown, when the row cannot be named.
    std::optional<std::vector<StagedKeyPart>> editedRowKey(const QueryResult &page, QueryRowRef row);
    // The type name that picks how text typed for a column of `dataType` reads.
    std::string inputTypeHint(const std::string &dataType) const;
    // Whether the staged table's engine is known to keep each statement as it runs.
    bool stagedTableCannotRollBack() const;
    // A new page (sorted, filtered, paged or read again after a commit): the picked table cell moves to its
    // row there, found by its key, or is let go when the row is not on the page.
    void followSelectedRow();
    // The edits staged on the picked table row, in its `stagedValues` and its shown value.
    std::map<int, DBCellValue> stagedValuesOf(const SelectedCellContext &cell) const;
    void showStagedValues(SelectedCellContext &cell, std::map<int, DBCellValue> staged) const;
    // The staged edits changed: the picked cell shows what is staged on its row now.
    void followStagedValues();
    // The rows a refused commit named as changed since they were read, among `targets`.
    // Whether any was.
    bool noteConflicts(const std::exception_ptr &error, const std::vector<StagedRowTarget> &targets,
                       DatabaseEngine engine);
    // A row stays in conflict only while a change of it is still staged.
    void pruneConflicts();
    // A page read since the refusal: the staged changes of each row in conflict on it take the row as it is
    // now, so the next commit checks against what the user sees.
    void rebaseConflicts();

    StudioContext &context_;
    Neighbours neighbours_;
    StagedChangeSet stagedChanges_;
    std::uint64_t stagedRevision_ = 0;
    std::shared_ptr<const std::optional<SelectedCellContext>> selectedCell_ =
        std::make_shared<const std::optional<SelectedCellContext>>();
    std::uint64_t followedPage_ = 0;
    struct ConflictedRow {
        std::string table;
        std::vector<StagedKeyPart> key;
        bool refreshed = false; // read again since the refusal
        bool sameRow(const ConflictedRow &other) const { return table == other.table && key == other.key; }
    };
    std::vector<ConflictedRow> conflicts_;
    // The conflict noted for the row of the page's table, or null.
    const ConflictedRow *conflictOf(const std::vector<StagedKeyPart> &key) const;
    std::uint64_t conflictRequestSerial_ = 0; // the newest page request when the last refusal came
    std::uint64_t rebasedPage_ = 0;
    bool showStagedSQLPreviewSheet_ = false;
    bool showAddRowSheet_ = false;
    bool showDiscardQuestion_ = false;
};

} // namespace vorndb
