#pragma once

#include "VornDB/Views/TableBrowserDelegate.h"
#include "VornDB/Views/TableBrowserHeader.h"
#include "VornDB/Views/TableBrowserPageModel.h"
#include "VornDB/Views/UniformRowTable.h"
#include "VornKit/UI/Glass/VornGlassRoles.h"

#include <QColor>
#include <QTableView>

#include <string>

class QLabel;

namespace vorndb {

class StudioContext;
class StudioStagedEdits;
class StudioTableBrowser;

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
