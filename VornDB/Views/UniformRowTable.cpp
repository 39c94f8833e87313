/*
 * Replaces the per-row parts of a QTableView with arithmetic on one fixed row height. setModel
 * ties the model's reset, insert, remove and layout signals to followRows, which recounts the rows
 * and resizes the hidden header so that the scroll range stays right. Hit testing, painting and
 * paging turn a height into a row through uniformRowAt; the way back is row times rowHeight_ minus
 * verticalOffset(). Columns still go through the ordinary horizontal header, so hidden, moved and
 * right-to-left columns are handled there. A base method that asks the row header for a row gets a
 * band instead, which is the reason for the overrides.
 */
#include "VornDB/Views/UniformRowTable.h"

#include <QBitArray>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <utility>

namespace vorndb {

namespace {

// Below the longest section a header holds.
constexpr int bandPoints = 1000000;

} // namespace

// The reset makes the header rebuild its sections for the new count; an equal count leaves the
// existing bands and their sizes in place.
void RowBandHeader::Bands::setCount(int count)
{
    if (count != count_) {
        beginResetModel();
        count_ = count;
        endResetModel();
    }
}

RowBandHeader::RowBandHeader(QWidget *parent) : QHeaderView(Qt::Vertical, parent)
{
    // The call is qualified because this class's own setModel does nothing, which would leave the
    // header without sections.
    QHeaderView::setModel(&bands_);
    setSectionResizeMode(QHeaderView::Fixed);
}

// QTableView::setModel hands its model to the headers. Ignoring it here keeps one section per band
// instead of one per row.
void RowBandHeader::setModel(QAbstractItemModel * /*model*/)
{
}

// The table's selection refers to the table's model, not to bands_, so the header does not take
// it.
void RowBandHeader::setSelectionModel(QItemSelectionModel * /*selectionModel*/)
{
}

// Cuts the rows into equal bands, with the remainder in the last one. At rowHeight 24 a band holds
// 1000000 / 24 = 41666 rows, so 100000 rows take (100000 + 41665) / 41666 = 3 bands, the last with
// 16668 rows. No rows give no bands. rowHeight must not be 0.
void RowBandHeader::setRows(int rows, int rowHeight)
{
    // At least one row per band, or a rowHeight above bandPoints would make the next line divide
    // by zero.
    const int perBand = std::max(1, bandPoints / rowHeight);
    const int count = (rows + perBand - 1) / perBand;
    bands_.setCount(count);
    for (int band = 0; band < count; ++band) {
        const int inBand = std::min(perBand, rows - band * perBand);
        if (sectionSize(band) != inBand * rowHeight) {
            resizeSection(band, inBand * rowHeight);
        }
    }
}

UniformRowTable::UniformRowTable(int rowHeight, QWidget *parent)
    : QTableView(parent), rowHeight_(rowHeight), bands_(new RowBandHeader(this))
{
    setVerticalHeader(bands_);
    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollMode(ScrollPerPixel);
    bands_->hide();
    // The last band may hold a single row, so a section must be allowed to be that short.
    bands_->setMinimumSectionSize(rowHeight);
    bands_->setDefaultSectionSize(rowHeight);
}

void UniformRowTable::setModel(QAbstractItemModel *model)
{
    const auto follow = [this](QAbstractItemModel *rows, bool on) {
        if (rows == nullptr) {
            return;
        }
        // Generic because the signals below differ in type; followRows takes none of their
        // arguments.
        const auto hook = [&](auto signal) {
            if (on) {
                connect(rows, signal, this, &UniformRowTable::followRows);
            } else {
                disconnect(rows, signal, this, &UniformRowTable::followRows);
            }
        };
        hook(&QAbstractItemModel::modelReset);
        hook(&QAbstractItemModel::rowsInserted);
        hook(&QAbstractItemModel::rowsRemoved);
        hook(&QAbstractItemModel::layoutChanged);
    };
    // The old model is let go while model() still returns it. This also keeps a model that is set
    // twice from being connected twice.
    follow(this->model(), false);
    QTableView::setModel(model);
    // Connected after the base class has made its own connections, so followRows runs after the
    // view's own slots.
    follow(model, true);
    // A model may arrive with its rows already in place and send no signal for them.
    followRows();
}

// The 0 for a missing model lets indexAt, paintEvent and moveCursor stop before they use model().
int UniformRowTable::rows() const
{
    return model() != nullptr ? model()->rowCount(rootIndex()) : 0;
}

void UniformRowTable::followRows()
{
    bands_->setRows(rows(), rowHeight_);
}

int UniformRowTable::uniformRowAt(int y) const
{
    // Adding the scroll offset turns a viewport height into a position in the whole table. With
    // rows of 24 and an offset of 100, y = 30 gives 130 / 24 = row 5.
    const int position = y + verticalOffset();
    // Negative positions are caught before the division, which rounds toward zero and would put -5
    // in row 0.
    if (position < 0 || position >= rows() * rowHeight_) {
        return -1;
    }
    return position / rowHeight_;
}

QModelIndex UniformRowTable::indexAt(const QPoint &point) const
{
    // A pending layout could leave the column positions and the scroll offset out of date. Running
    // it is not const, hence the cast.
    const_cast<UniformRowTable *>(this)->executeDelayedItemsLayout();
    const int row = uniformRowAt(point.y());
    const int column = columnAt(point.x());
    if (row >= 0 && column >= 0) {
        return model()->index(row, column, rootIndex());
    }
    return {};
}

QRect UniformRowTable::visualRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex() || isIndexHidden(index)) {
        return {};
    }
    const_cast<UniformRowTable *>(this)->executeDelayedItemsLayout();
    // With the grid on, a cell gives up its last point at the right and bottom. Row 5 at height 24
    // and offset 100 starts at 120 - 100 = 20 and is then 23 high.
    const int grid = showGrid() ? 1 : 0;
    return {columnViewportPosition(index.column()), index.row() * rowHeight_ - verticalOffset(),
            columnWidth(index.column()) - grid, rowHeight_ - grid};
}

void UniformRowTable::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex() ||
        isColumnHidden(index.column())) {
        return;
    }
    const QHeaderView *columns = horizontalHeader();
    const int viewportWidth = viewport()->width();
    const int left = columns->sectionPosition(index.column());
    const int width = columns->sectionSize(index.column());
    // Sideways only PositionAtCenter is honoured; with other hints the view moves just far enough
    // to show the column, and a column wider than the viewport is shown from its left edge.
    if (hint == PositionAtCenter) {
        horizontalScrollBar()->setValue(left - ((viewportWidth - width) / 2));
    } else if (left - columns->offset() < 0 || width > viewportWidth) {
        horizontalScrollBar()->setValue(left);
    } else if (left - columns->offset() + width > viewportWidth) {
        horizontalScrollBar()->setValue(left - viewportWidth + width);
    }

    const int viewportHeight = viewport()->height();
    const int top = index.row() * rowHeight_;
    const int offset = verticalOffset();
    // EnsureVisible becomes a position only when the row sticks out of the viewport; otherwise it
    // matches no branch below and nothing scrolls. Row 20 of height 24 in a viewport 240 high at
    // offset 0 ends at 504, so it goes to the bottom: 480 - 240 + 24 = 264.
    if (top - offset < 0 || rowHeight_ > viewportHeight) {
        hint = hint == EnsureVisible ? PositionAtTop : hint;
    } else if (top - offset + rowHeight_ > viewportHeight) {
        hint = hint == EnsureVisible ? PositionAtBottom : hint;
    }
    if (hint == PositionAtTop) {
        verticalScrollBar()->setValue(top);
    } else if (hint == PositionAtBottom) {
        verticalScrollBar()->setValue(top - viewportHeight + rowHeight_);
    } else if (hint == PositionAtCenter) {
        verticalScrollBar()->setValue(top - ((viewportHeight - rowHeight_) / 2));
    }
    update(index);
}

void UniformRowTable::paintEvent(QPaintEvent *event)
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QHeaderView *columns = horizontalHeader();
    const bool rightToLeft = isRightToLeft();
    const int rowCount = rows();
    QPainter painter(viewport());
    if (columns->count() == 0 || rowCount == 0 || itemDelegate() == nullptr) {
        return;
    }
    const int gridSize = showGrid() ? 1 : 0;
    // The far edges of the cells within the viewport. Dirty rectangles are clipped to them, so
    // empty space beyond the table is not painted as cells.
    const int x = columns->length() - columns->offset() - (rightToLeft ? 0 : 1);
    const int y = rowCount * rowHeight_ - verticalOffset() - 1;

    const int firstRow = std::max(uniformRowAt(0), 0);
    int lastRow = uniformRowAt(verticalHeader()->height());
    if (lastRow == -1) {
        lastRow = rowCount - 1;
    }
    // The visual columns between two x positions, the edges standing in for positions past them.
    const auto columnsBetween = [&](int fromX, int toX) {
        int first = columns->visualIndexAt(fromX);
        int last = columns->visualIndexAt(toX);
        // Right to left, visual indexes grow toward the left, so the left edge gives the higher
        // one.
        if (rightToLeft) {
            std::swap(first, last);
        }
        return std::pair{first == -1 ? 0 : first, last == -1 ? columns->count() - 1 : last};
    };
    const auto [firstColumn, lastColumn] = columnsBetween(0, columns->viewport()->width());
    // A cell in two parts of the region is drawn once.
    const int across = lastColumn - firstColumn + 1;
    // One bit per cell in view, row after row. With firstRow 5, firstColumn 0 and 4 columns
    // across, row 7 and visual column 2 use bit (7 - 5) * 4 + 2 = 10.
    QBitArray drawn((lastRow - firstRow + 1) * across);

    const QModelIndex current = currentIndex();
    const bool focused = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    for (QRect dirty : event->region()) {
        dirty.setBottom(std::min(dirty.bottom(), y));
        if (rightToLeft) {
            dirty.setLeft(std::max(dirty.left(), viewport()->width() - x));
        } else {
            dirty.setRight(std::min(dirty.right(), x));
        }
        if (!dirty.isValid()) {
            continue;
        }
        const auto [left, right] = columnsBetween(dirty.left(), dirty.right());
        int bottom = uniformRowAt(dirty.bottom());
        if (bottom == -1) {
            bottom = rowCount - 1;
        }
        const int top = uniformRowAt(dirty.top());
        if (top == -1 || top > bottom) {
            continue;
        }
        for (int row = top; row <= bottom; ++row) {
            const int rowY = row * rowHeight_ - verticalOffset();
            for (int visualColumn = left; visualColumn <= right; ++visualColumn) {
                const int bit = (row - firstRow) * across + visualColumn - firstColumn;
                if (bit < 0 || bit >= drawn.size() || drawn.testBit(bit)) {
                    continue;
                }
                drawn.setBit(bit);
                const int column = columns->logicalIndex(visualColumn);
                // The range runs over visual indexes, which count hidden columns too.
                if (columns->isSectionHidden(column)) {
                    continue;
                }
                const QModelIndex index = model()->index(row, column, rootIndex());
                if (!index.isValid()) {
                    continue;
                }
                QStyleOptionViewItem cell = option;
                cell.rect = QRect(columnViewportPosition(column) + (showGrid() && rightToLeft ? 1 : 0), rowY,
                                  columnWidth(column) - gridSize, rowHeight_ - gridSize);
                if (selectionModel() != nullptr && selectionModel()->isSelected(index)) {
                    cell.state |= QStyle::State_Selected;
                }
                // The cell's own flags matter only while the table is enabled; in a disabled table
                // the base option's state stays.
                if ((option.state & QStyle::State_Enabled) != 0) {
                    const bool enabled = (model()->flags(index) & Qt::ItemIsEnabled) != 0;
                    if (!enabled) {
                        cell.state &= ~QStyle::State_Enabled;
                    }
                    cell.palette.setCurrentColorGroup(enabled ? QPalette::Normal : QPalette::Disabled);
                }
                if (focused && index == current) {
                    cell.state |= QStyle::State_HasFocus;
                }
                // The row panel is drawn first because the delegate paints over it.
                style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &cell, &painter, this);
                itemDelegateForIndex(index)->paint(&painter, cell, index);
            }
        }
    }
}

QModelIndex UniformRowTable::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const int bottom = rows() - 1;
    const int right = model() != nullptr ? model()->columnCount(rootIndex()) - 1 : -1;
    if (bottom < 0 || right < 0) {
        return {};
    }
    const QHeaderView *columns = horizontalHeader();
    const QModelIndex current = currentIndex();
    if (!current.isValid()) {
        return model()->index(0, columns->logicalIndex(0), rootIndex());
    }
    int row = std::min(current.row(), bottom);
    // Steps are taken in visual order, so the cursor follows moved columns as they appear;
    // logicalIndex converts back at the end.
    int column = std::min(columns->visualIndex(current.column()), right);
    if (isRightToLeft()) {
        action = action == MoveLeft ? MoveRight : action == MoveRight ? MoveLeft : action;
    }
    switch (action) {
    case MoveUp: row = row > 0 ? row - 1 : row; break;
    case MoveDown: row = row < bottom ? row + 1 : row; break;
    case MoveLeft: column = column > 0 ? column - 1 : column; break;
    case MoveRight: column = column < right ? column + 1 : column; break;
    case MovePrevious:
        // Before the first column comes the last column of the row above, and before the very
        // first cell the very last. MoveNext mirrors this.
        if (--column < 0) {
            column = right;
            row = row > 0 ? row - 1 : bottom;
        }
        break;
    case MoveNext:
        if (++column > right) {
            column = 0;
            row = row < bottom ? row + 1 : 0;
        }
        break;
    case MoveHome:
        column = 0;
        row = (modifiers & Qt::ControlModifier) != 0 ? 0 : row;
        break;
    case MoveEnd:
        column = right;
        row = (modifiers & Qt::ControlModifier) != 0 ? bottom : row;
        break;
    case MovePageUp: {
        // One viewport height up from the row's lower edge. For row 20 of height 24 without grid,
        // at offset 240 in a viewport 240 high, bottom() is 263, and 263 - 240 + 240 = 263 lies in
        // row 10. A result of -1 is above the table and becomes row 0.
        const int to = uniformRowAt(visualRect(current).bottom() - viewport()->height());
        return model()->index(to == -1 ? 0 : to, current.column(), rootIndex());
    }
    case MovePageDown: {
        // Measured from the upper edge: the same row gives 240 + 240 + 240 = 720, row 30. Past the
        // end, the last row is taken.
        const int to = uniformRowAt(visualRect(current).top() + viewport()->height());
        return model()->index(to == -1 ? bottom : to, current.column(), rootIndex());
    }
    }
    const QModelIndex moved = model()->index(row, columns->logicalIndex(column), rootIndex());
    // A disabled target gives an invalid index; no further cell is tried.
    return moved.isValid() && (model()->flags(moved) & Qt::ItemIsEnabled) != 0 ? moved : QModelIndex();
}

void UniformRowTable::updateGeometries()
{
    // Must come first, since it sets a single step that the end of this method replaces.
    QTableView::updateGeometries();
    // The table's own step counts the rows that fit in the viewport, from the bands it cannot.
    QSize shown = viewport()->size();
    const QSize most = maximumViewportSize();
    const int length = rows() * rowHeight_;
    // When everything fits without scroll bars, the size without them is the one to count with.
    if (most.width() >= horizontalHeader()->length() && most.height() >= length) {
        shown = most;
    }
    const int fitting = std::max(std::min(rows(), shown.height() / rowHeight_), 1);
    // A viewport 240 high with rows of 24 fits 10, so a step is 240 / 11 = 21 points, a little
    // under a row. The step never falls below 2.
    verticalScrollBar()->setSingleStep(std::max(shown.height() / (fitting + 1), 2));
}

void UniformRowTable::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles)
{
    QTableView::dataChanged(topLeft, bottomRight, roles);
    // The table finds the rows' place through its row header, which holds bands, not rows.
    if (topLeft.isValid() && bottomRight.isValid() && isVisible()) {
        const QRect first = visualRect(topLeft);
        const QRect last = visualRect(bottomRight);
        // Clipping to the viewport keeps a change across many rows from asking for more than what
        // is on screen.
        viewport()->update(first.united(last).intersected(viewport()->rect()));
    }
}

} // namespace vorndb
