#pragma once

#include "VornKit/AI/VornUnifiedCatalogBuilder.h"
#include "VornKit/Localization/VornLanguage.h"

#include <QAbstractListModel>
#include <QColor>
#include <QListView>
#include <QStyledItemDelegate>

#include <functional>
#include <vector>

namespace vorn {

// The filtered rows of the model list, with what the painted row needs to know about each.
class VornAIModelListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { selectedRole = Qt::UserRole + 1 };

    explicit VornAIModelListModel(QObject *parent = nullptr);

    void setRows(std::vector<VornUnifiedModelRowItem> rows,
                 std::function<bool(const VornUnifiedModelRowItem &)> selected, VornLanguage language);
    const std::vector<VornUnifiedModelRowItem> &rows() const { return rows_; }
    VornLanguage language() const { return language_; }
    bool isSelected(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    std::vector<VornUnifiedModelRowItem> rows_;
    std::vector<bool> selected_;
    VornLanguage language_ = VornLanguage::en;
};

// Paints one model: name with its badges, vendor and check mark, the summary in two lines at most, then
// the price, memory and capability chips.
class VornAIModelRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    VornAIModelRowDelegate(QColor accent, QObject *parent = nullptr);

    struct Chip {
        QString text;
        QColor tint;
    };
    // The badges after the name and the chips under the summary, in their order.
    static std::vector<Chip> badges(const VornUnifiedModelRowItem &row, VornLanguage language, const QColor &accent);
    static std::vector<Chip> detailChips(const VornUnifiedModelRowItem &row, VornLanguage language,
                                         const QColor &accent);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    QColor accent_;
};

// The list itself: at least 160 and at most 260 high, a tap or Space on a row picks it.
class VornAIModelListView : public QListView {
    Q_OBJECT

public:
    static constexpr int minimumListHeight = 160;
    static constexpr int maximumListHeight = 260;

    VornAIModelListView(QColor accent, QWidget *parent = nullptr);
    VornAIModelListModel &listModel() const { return *model_; }

signals:
    void rowPicked(const vorn::VornUnifiedModelRowItem &row);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    VornAIModelListModel *model_;
};

} // namespace vorn
