#pragma once

#include "VornDB/ViewModel/SelectedCellContext.h"
#include "VornDB/Views/GridPainting.h"
#include "VornDB/Views/UniformRowTable.h"
#include "VornDBCore/Models/QueryResult.h"
#include "VornKit/UI/Glass/VornGlassRoles.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QStyledItemDelegate>
#include <QTableView>

#include <memory>
#include <optional>

namespace vorndb {

// A result read in place: the model keeps the shared result alive and makes each cell's text only when a
// view asks for it, from a bounded prefix of the value, so a million rows or a 50 MB text cost the model
// nothing per row.
class QueryResultModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Role { nullRole = Qt::UserRole + 1, stripeRole };

    explicit QueryResultModel(QObject *parent = nullptr);

    // Resets only when the object differs from the one shown.
    void setResult(std::shared_ptr<const QueryResult> result);
    const std::shared_ptr<const QueryResult> &result() const { return result_; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The cell a row shows at a column: looked up by the column's index, null past the row's values.
    const DBCellValue &cell(int row, int column) const;
    static const DBCellValue &cell(const QueryResult &result, int row, int column);
    // A text too large for the inspector to show whole, or bytes: it opens in the full-value viewer.
    bool opensFullValue(const QModelIndex &index) const;
    // The pick of a cell, for the row inspector: its row, column and whole row.
    std::optional<SelectedCellContext> pick(const QModelIndex &index) const;
    // The same from the result itself, which a worker may hold: copying a row of large values takes a while.
    static SelectedCellContext pick(const QueryResult &result, int row, int column);
    // The bytes of a row's texts and blobs: what its pick copies.
    static std::size_t rowBytes(const QueryResult &result, int row);

private:
    std::shared_ptr<const QueryResult> result_;
};

// Draws a cell flat: padded monospaced text cut with an ellipsis, italic muted NULL, numbers to the right,
// the odd-id stripe and the grid's thin lines. Nothing marks the current or a picked cell.
class QueryResultDelegate : public QStyledItemDelegate {
public:
    explicit QueryResultDelegate(QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    GridCellPainter &cells() const { return cells_; }

private:
    mutable GridCellPainter cells_;
};

// A result grid: fixed 155-point columns and 28-point rows, the header pinned over them, no selection.
// A click on a cell, or Return on the current one, emits `picked` with the cell's index; the model's pick
// of it is made by whoever takes it, once, as it copies the whole row. A double-click or Return on a large
// text or on bytes also emits `fullValueRequested`.
class QueryResultView : public UniformRowTable {
    Q_OBJECT

public:
    static constexpr int columnWidth = vorn::VornGlassRoles::gridColumnWidth;
    static constexpr int rowHeight = vorn::VornGlassRoles::gridRowHeight;

    explicit QueryResultView(QWidget *parent = nullptr);
    QueryResultModel &resultModel() const { return *model_; }
    // The middle of a cell in the viewport, for a test's click.
    QPoint cellCentre(int row, int column) const;
    // The cell last picked, which the inspector shows; none once the result is replaced.
    const QPersistentModelIndex &inspected() const { return inspected_; }

signals:
    void picked(const QModelIndex &index);
    void fullValueRequested(const QModelIndex &index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void markInspected(const QModelIndex &index);

    QueryResultModel *model_;
    QueryResultDelegate *delegate_;
    QPersistentModelIndex inspected_;
};

} // namespace vorndb
