#pragma once

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QTableView>

namespace vorndb {

// The hidden row header of a UniformRowTable: a few bands as long as the rows together, each a whole
// number of rows, in place of a section per row. Only their length is read, for the scroll range.
class RowBandHeader : public QHeaderView {
    Q_OBJECT

public:
    explicit RowBandHeader(QWidget *parent = nullptr);

    // The view's model is never read for rows: the bands' own is kept.
    void setModel(QAbstractItemModel *model) override;
    void setSelectionModel(QItemSelectionModel *selectionModel) override;

    void setRows(int rows, int rowHeight);

private:
    class Bands : public QAbstractTableModel {
    public:
        using QAbstractTableModel::QAbstractTableModel;
        int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : count_; }
        int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 1; }
        QVariant data(const QModelIndex &, int) const override { return {}; }
        void setCount(int count);

    private:
        int count_ = 0;
    };

    Bands bands_;
};

// A table whose rows all have one height, so a row's place is its number times that height: a model of a
// million rows costs a reset nothing per row. Rows are never hidden, moved or spanned, and both directions
// scroll by the pixel.
class UniformRowTable : public QTableView {
    Q_OBJECT

public:
    explicit UniformRowTable(int rowHeight, QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model) override;
    QModelIndex indexAt(const QPoint &point) const override;
    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void updateGeometries() override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;

private:
    int rows() const;
    // The row at a height in the viewport; -1 above the first or past the last.
    int uniformRowAt(int y) const;
    void followRows();

    int rowHeight_;
    RowBandHeader *bands_;
};

} // namespace vorndb
