#pragma once

#include <QAbstractTableModel>
#include <QStringList>

#include <vector>

namespace vorndb::bench {

// The reference the grid benchmarks compare with: a page's texts, made before the clock, in a bare table
// model that Qt's own view and delegate draw.
class StringPageModel : public QAbstractTableModel {
public:
    // Takes the page's rows (leaving the previous ones in `page`) with one reset.
    void swapIn(std::vector<QStringList> &page)
    {
        beginResetModel();
        rows_.swap(page);
        endResetModel();
    }
    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() || rows_.empty() ? 0 : static_cast<int>(rows_.front().size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(rows_[static_cast<std::size_t>(index.row())][index.column()])
                                       : QVariant();
    }

private:
    std::vector<QStringList> rows_;
};

} // namespace vorndb::bench
