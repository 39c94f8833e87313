/*
 * Shows a page of table rows and turns clicks and keys into sorting, selecting, deleting and
 * editing. The model supplies the cells and their states, and the delegate paints and edits them.
 * Sorting goes to the browser; the selected cell and row deletions go to the staged edits.
 * Requests to edit pass through edit(), which lets the line editor open, asks for the full-value
 * viewer instead, or refuses. A literal edit is marked in the model before its editor opens, and
 * closeEditor() clears the mark.
 */
#include "VornDB/Views/TableBrowserGrid.h"

#include "VornDB/ViewModel/StudioContext.h"
#include "VornDB/ViewModel/StudioStagedEdits.h"
#include "VornDB/ViewModel/StudioTableBrowser.h"
#include "VornDB/Views/StudioViewParts.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornTextStyle.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>

#include <algorithm>

namespace vorndb {

using Tokens = vorn::VornGlassTokens;
using Metrics = vorn::VornGlassMetrics;

TableBrowserGrid::TableBrowserGrid(const StudioContext &context, StudioTableBrowser &browser,
                                   StudioStagedEdits &stagedEdits, QColor accent, QWidget *parent)
    : UniformRowTable(rowHeight, parent), context_(context), browser_(browser), stagedEdits_(stagedEdits),
      model_(new TableBrowserPageModel(context, browser, stagedEdits, this)),
      delegate_(new TableBrowserDelegate(accent, this))
{
    setObjectName("tableBrowserGrid");
    setHorizontalHeader(new TableBrowserHeader(browser, accent, this));
    setModel(model_);
    // The view does not take ownership of a delegate; the grid owns it as its parent.
    setItemDelegate(delegate_);
    setShowGrid(false);
    setFrameShape(QFrame::NoFrame);
    // Qt's selection is not used: the tint of a selected row or cell comes from the model's state
    // bits, and the view tracks only its current cell.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setWordWrap(false);
    setTabKeyNavigation(false);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);

    emptyNote_ = new QLabel(viewport());
    emptyNote_->setObjectName("tableBrowserNoRows");
    emptyNote_->setTextFormat(Qt::PlainText);
    emptyNote_->setFont(vorn::vornFont(vorn::VornTextStyle::caption));
    QPalette palette = emptyNote_->palette();
    palette.setColor(QPalette::WindowText, Tokens::textMuted());
    emptyNote_->setPalette(palette);
    emptyNote_->hide();

    // A header click sorts; the table view's own column selection would move the current cell to the
    // first row and hand that row to the inspector.
    disconnect(horizontalHeader(), &QHeaderView::sectionPressed, this, nullptr);
    disconnect(horizontalHeader(), &QHeaderView::sectionEntered, this, nullptr);
    // The toggle column and columns without a name do not sort.
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        const std::string name = model_->columnName(section);
        if (model_->pageColumn(section) && !name.empty()) {
            browser_.toggleSort(name);
        }
    });
    // Needed beside currentChanged(), which stays silent when the click lands on the cell that is
    // already current.
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        if (!model_->pageColumn(index.column())) {
            toggleDelete(index);
        } else {
            select(index);
        }
    });
    // Connected after setModel(), so the view and its header have handled the reset before the
    // widths are set on the new columns.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        applyWidths();
        scrollToTop();
        placeEmptyNote();
    });
    applyWidths();
    retranslate();
}

// Narrow names are tested first, so "name_id" gets 90 although it contains "name". "UserName" gets
// 210 and "paid" 145, as it ends in "id" but not in "_id". Within this class the function hides
// QTableView::columnWidth(int).
int TableBrowserGrid::columnWidth(const std::string &name)
{
    std::string lower = name;
    // The unsigned char matters: std::tolower is undefined for the negative values that bytes of a
    // non-ASCII name can have as plain char.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto endsWith = [&lower](std::string_view tail) {
        return lower.size() >= tail.size() && lower.compare(lower.size() - tail.size(), tail.size(), tail) == 0;
    };
    if (lower == "id" || endsWith("_id") || lower == "qty") {
        return 90;
    }
    for (const char *wide : {"json", "email", "name", "desc"}) {
        if (lower.find(wide) != std::string::npos) {
            return 210;
        }
    }
    return 145;
}

void TableBrowserGrid::applyWidths()
{
    for (int column = 0; column < model_->columnCount(); ++column) {
        setColumnWidth(column, model_->pageColumn(column) ? columnWidth(model_->columnName(column)) : toggleWidth);
    }
}

// The grid does not listen for settings changes itself, so a new language reaches the note only
// through a call to this.
void TableBrowserGrid::retranslate()
{
    emptyNote_->setText(studioText(context_, "No rows match this query.", "Bu sorguyla eşleşen satır yok."));
    emptyNote_->adjustSize();
    placeEmptyNote();
}

void TableBrowserGrid::placeEmptyNote()
{
    // Without columns there is no result to describe, so the note stays hidden; three columns and
    // no rows show it.
    const bool empty = model_->columnCount() > 0 && model_->rowCount() == 0;
    emptyNote_->setVisible(empty);
    emptyNote_->move(Metrics::spacing5xl, Metrics::spacing5xl);
}

// Brackets the whole repaint, so the delegate's cell painter can keep its state from one cell to
// the next.
void TableBrowserGrid::paintEvent(QPaintEvent *event)
{
    delegate_->cells().beginPaint();
    UniformRowTable::paintEvent(event);
    delegate_->cells().endPaint();
}

void TableBrowserGrid::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    placeEmptyNote();
}

void TableBrowserGrid::cancelEditing()
{
    if (!isEditing()) {
        return;
    }
    // An open editor sits over the current cell. The revert hint closes it without a commit, and
    // closeEditor() also drops a literal mark.
    if (QWidget *editor = indexWidget(currentIndex())) {
        closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    }
}

// Publishes a cell with its whole row as the selected one. Does nothing for the toggle column, a
// missing row or when no page is loaded.
void TableBrowserGrid::select(const QModelIndex &index)
{
    const std::optional<QueryRowRef> row = model_->rowAt(index.row());
    const auto position = model_->pageColumn(index.column());
    const auto &page = browser_.tableDataResult();
    if (!row || !position || !page) {
        return;
    }
    SelectedCellContext cell;
    cell.tableName = browser_.selectedTableName();
    cell.rowIndex = static_cast<int>(row->id);
    cell.columnIndex = *position;
    cell.columnName = model_->columnName(index.column());
    cell.value = model_->shownValue(index.row(), index.column());
    cell.rowColumns = page->columns;
    cell.rowValues = row->values.copied();
    // One click on a new cell comes here twice, through currentChanged() and then clicked; the
    // second finds the same cell and sets nothing.
    if (stagedEdits_.selectedCell() != cell) {
        stagedEdits_.setSelectedCell(std::move(cell));
    }
}

void TableBrowserGrid::toggleDelete(const QModelIndex &index)
{
    if (const std::optional<QueryRowRef> row = model_->rowAt(index.row()); row && model_->canEdit()) {
        stagedEdits_.toggleDeleteRow(*row);
    }
}

// Moves by keyboard select as clicks do. Reaching the toggle column leaves the last selected cell
// in place.
void TableBrowserGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (current.isValid() && model_->pageColumn(current.column())) {
        select(current);
    }
}

void TableBrowserGrid::openLiteralEditor(const QModelIndex &index)
{
    // Marked before edit(), because the delegate reads the opening text while the editor opens. If
    // nothing opened, as for a binary cell, closeEditor() will not run, so the mark is cleared
    // here.
    model_->setLiteralCell(index);
    if (!edit(index, AllEditTriggers, nullptr) || !isEditing()) {
        model_->setLiteralCell({});
    }
}

void TableBrowserGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    // Qt's delegate commits the text before it asks for the close, so a literal edit still has its
    // mark when it reaches the model.
    QTableView::closeEditor(editor, hint);
    model_->setLiteralCell({}); // an editor closed without staging leaves no literal mode behind
}

// The order of the checks decides: a binary cell opens the viewer even in a keyless table, while a
// large text there gets the refusal.
bool TableBrowserGrid::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    // A double click on the toggle is two toggles already; it opens nothing.
    if (!model_->pageColumn(index.column())) {
        return false;
    }
    // The view also calls this for triggers that are not enabled, such as a plain press. Those
    // must neither open the viewer nor report a refusal, so they go on to the base class.
    const bool asked = trigger == AllEditTriggers || editTriggers().testFlag(trigger);
    // Bytes open in the full-value viewer, as hexadecimal digits: put back as a line edit's text they would
    // become text. The viewer says why they cannot change where they cannot.
    if (asked && index.isValid() && model_->isBinaryCell(index.row(), index.column())) {
        emit fullValueRequested(index);
        return false;
    }
    if (asked && index.isValid() && model_->isKeylessTable()) {
        stagedEdits_.refuseKeylessEdit(); // says why nothing opens
        return false;
    }
    // A large text would cost a line edit seconds to lay out, and only shows there cut to one line.
    if (asked && index.isValid() && model_->isLargeText(index.row(), index.column())) {
        emit fullValueRequested(index);
        return false;
    }
    return QTableView::edit(index, trigger, event);
}

void TableBrowserGrid::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex current = currentIndex();
    // While an editor is open, or without a current cell, all keys go to the base class.
    if (!isEditing() && current.isValid()) {
        const bool toggleColumn = !model_->pageColumn(current.column());
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Return does nothing special on the toggle column; Space is the key that toggles
            // there.
            if (toggleColumn) {
                break;
            }
            edit(current, QAbstractItemView::EditKeyPressed, event);
            event->accept();
            return;
        case Qt::Key_Space:
            if (toggleColumn) {
                toggleDelete(current);
                event->accept();
                return;
            }
            break;
        case Qt::Key_Menu:
            emit contextMenuAt(current, viewport()->mapToGlobal(visualRect(current).center()));
            event->accept();
            return;
        default: break;
        }
    }
    QTableView::keyPressEvent(event);
}

void TableBrowserGrid::contextMenuEvent(QContextMenuEvent *event)
{
    // indexAt() expects viewport coordinates, so the point is mapped from its global position,
    // whichever widget the event was given in.
    const QModelIndex index = indexAt(viewport()->mapFromGlobal(event->globalPos()));
    if (index.isValid()) {
        // Made current first, so a data cell is already the selected one when the menu is built
        // for it.
        setCurrentIndex(index);
        emit contextMenuAt(index, event->globalPos());
        event->accept();
    }
}

} // namespace vorndb
