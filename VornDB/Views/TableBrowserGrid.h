#pragma once

#include "VornDB/Views/GridPainting.h"
#include "VornDB/Views/UniformRowTable.h"
#include "VornDBCore/Models/DBCellValue.h"
#include "VornDBCore/Models/QueryResult.h"
#include "VornDBCore/SQLTools/StagedChangeSet.h"
#include "VornKit/UI/Glass/VornGlassRoles.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QHeaderView>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QTableView>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QLabel;

namespace vorndb {

class StudioContext;
class StudioStagedEdits;
class StudioTableBrowser;

// The browser's page as a table model: it reads the browser's page in place (no copy), shows staged
// values over fetched ones and stages what the editor confirms. With editing allowed, column 0 is the
// row's delete toggle ("#").
class TableBrowserPageModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Role {
        StateRole = Qt::UserRole + 1, // CellState flags
        RowIDRole,                    // the row's id (zebra and selection follow it, not the position)
        OpeningTextRole,              // the text the editor opens with
    };
    enum CellState : unsigned {
        stagedState = 1U << 0,
        deletedState = 1U << 1,
        nullState = 1U << 2,
        numericState = 1U << 3,
        toggleState = 1U << 4,   // the delete toggle's cell
        selectedState = 1U << 5, // the row of the inspector's cell
        keyState = 1U << 6,      // a key column's header
        conflictState = 1U << 7, // a cell whose row changed since its staged edit was read: the value read
    };

    TableBrowserPageModel(const StudioContext &context, const StudioTableBrowser &browser,
                          StudioStagedEdits &stagedEdits, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

    bool canEdit() const { return canEdit_; }
    // A writable table's own page whose rows cannot be edited for want of a primary key.
    bool isKeylessTable() const { return keylessTable_; }
    // The next edit of `index` stores the text typed as written (the word NULL stays a text); none: typed.
    void setLiteralCell(const QModelIndex &index) { literalCell_ = index; }
    // Whether the page has a primary key, whose columns together pick out one row.
    bool hasKey() const { return !keyPositions_.empty(); }
    std::optional<QueryRowRef> rowAt(int row) const;
    // The page column a grid column shows; none for the delete toggle.
    std::optional<int> pageColumn(int column) const;
    int gridColumn(int pageColumn) const { return pageColumn + (canEdit_ ? 1 : 0); }
    std::string columnName(int column) const;
    bool isDeleted(int row) const;
    // The value shown: the staged one over the fetched one; NULL past a short row.
    DBCellValue shownValue(int row, int column) const;
    // The same read in place, so a large fetched value is never copied; a staged one is held in `staged`.
    const DBCellValue &shownCell(int row, int column, std::optional<DBCellValue> &staged) const;
    // Whether the shown value is a text too large for a line edit: its full-value viewer opens instead.
    bool isLargeText(int row, int column) const;
    // The edit staged on the cell, whether it is shown or stands beside the value read; none without one.
    std::optional<DBCellValue> stagedEdit(int row, int column) const;
    // The row's key; none without a key or past the page.
    std::optional<std::vector<StagedKeyPart>> keyOfRow(int row) const;
    // True while the editor's own confirmation stages its edit.
    bool isCommitting() const { return committing_; }

    // Follows the browser and the edits: a new page resets the model; staged edits repaint their rows only.
    void followPage();
    void followStaged();
    void followSelection();
    void followConflicts();

private:
    const QueryResult *page() const;
    // The row's value in every key column; none without a key or for a short row.
    std::optional<std::vector<StagedKeyPart>> rowKey(QueryRowRef row) const;
    // The row's staged state, made again whenever the staged set, the page or its table changed since.
    struct RowStaged {
        bool deleted = false;
        // Changed in the database since it was read: the values read are shown, the edits beside them.
        bool conflict = false;
        std::vector<std::pair<int, DBCellValue>> cells; // by page column
    };
    const RowStaged *rowStaged(int row) const;
    void restage() const;
    // The value shown, in place, and whether it is a staged one.
    const DBCellValue &cellShown(int row, int column, bool &staged) const;
    // For a cell of a row in conflict: that it changed, and the edit staged beside it.
    QVariant conflictNote(int row, int column) const;
    // The staged value of a cell, in place; none without one.
    const DBCellValue *stagedOf(int row, int column) const;
    // The declared type of the page's column at `position`; empty when none is known.
    std::string_view columnType(int position) const;
    // Repaints the rows whose key is among `keys`.
    void repaintRowsWithKeys(const std::vector<std::vector<StagedKeyPart>> &keys);
    void repaintRowID(std::int64_t rowID);

    const StudioContext &context_;
    const StudioTableBrowser &browser_;
    StudioStagedEdits &stagedEdits_;
    std::uint64_t generation_ = 0;
    bool hasPage_ = false;
    bool canEdit_ = false;
    bool keylessTable_ = false;
    QPersistentModelIndex literalCell_;
    std::vector<std::size_t> keyPositions_; // of the primary key's columns in the page
    std::string table_;                     // the table the page was read from, as staged edits name it
    StagedChangeSet lastStaged_;
    mutable std::vector<RowStaged> rowsStaged_; // empty when nothing is staged on the page's rows
    mutable std::uint64_t stagedRevision_ = 0;
    mutable std::uint64_t stagedGeneration_ = 0;
    mutable bool staged_ = false; // rowsStaged_ made since the model last reset
    std::optional<std::int64_t> selectedRowID_;
    bool committing_ = false;
};

// The header's look: the key symbol, the name and the sort chevron on the header's colour.
class TableBrowserHeader : public QHeaderView {
    Q_OBJECT

public:
    TableBrowserHeader(const StudioTableBrowser &browser, QColor accent, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;

private:
    const StudioTableBrowser &browser_;
    QColor accent_;
    QPixmap key_;
    QPixmap up_;
    QPixmap down_;
};

// Paints a cell's states (staged, deleted, null, zebra, selected, current) and edits one cell at a time.
class TableBrowserDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    TableBrowserDelegate(QColor accent, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;
    GridCellPainter &cells() const { return cells_; }

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    QColor accent_;
    QPixmap trash_;
    QPixmap undo_;
    mutable GridCellPainter cells_;
};

// The grid: fixed 30-point rows, name-based column widths, header clicks sort, Return or F2 edits,
// Space toggles the row's deletion on the "#" column, the Menu key opens the context menu.
class TableBrowserGrid : public UniformRowTable {
    Q_OBJECT

public:
    static constexpr int rowHeight = vorn::VornGlassRoles::editableGridRowHeight;
    static constexpr int toggleWidth = vorn::VornGlassRoles::rowMarkerColumnWidth;

    TableBrowserGrid(const StudioContext &context, StudioTableBrowser &browser, StudioStagedEdits &stagedEdits,
                     QColor accent, QWidget *parent = nullptr);

    TableBrowserPageModel &pageModel() const { return *model_; }
    // Closes an open cell editor without staging.
    void cancelEditing();
    void openEditor(const QModelIndex &index) { edit(index, AllEditTriggers, nullptr); }
    // Opens the editor whose text is stored as written, the word NULL included.
    void openLiteralEditor(const QModelIndex &index);
    bool isEditing() const { return state() == QAbstractItemView::EditingState; }
    // Width of a column from its name alone, so no content is measured.
    static int columnWidth(const std::string &name);
    void retranslate();

signals:
    void contextMenuAt(const QModelIndex &index, const QPoint &globalPosition);
    // The cell's editor was asked for, and its text is too large for one: it is shown in a viewer.
    void fullValueRequested(const QModelIndex &index);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyWidths();
    void placeEmptyNote();
    void select(const QModelIndex &index);
    void toggleDelete(const QModelIndex &index);

    const StudioContext &context_;
    StudioTableBrowser &browser_;
    StudioStagedEdits &stagedEdits_;
    TableBrowserPageModel *model_;
    TableBrowserDelegate *delegate_;
    QLabel *emptyNote_;
};

} // namespace vorndb
