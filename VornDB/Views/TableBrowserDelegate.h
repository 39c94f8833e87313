/*
 * Declares the delegate that paints the table browser's cells and supplies their line editor. The
 * grid and the delegate share one cell painter, reached through cells().
 */
#pragma once

#include "VornDB/Views/GridPainting.h"

#include <QColor>
#include <QPixmap>
#include <QStyledItemDelegate>

namespace vorndb {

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
    // The grid calls beginPaint() and endPaint() on this around a whole repaint, and paint() uses
    // the same object for each cell in between.
    GridCellPainter &cells() const { return cells_; }

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    QColor accent_;
    QPixmap trash_;
    QPixmap undo_;
    // Mutable because paint() is const in Qt's interface, yet works through this painter's
    // non-const state.
    mutable GridCellPainter cells_;
};

} // namespace vorndb
