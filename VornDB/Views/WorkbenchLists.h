#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QListView>
#include <QStyledItemDelegate>

namespace vorndb {

class StudioContext;
class StudioWorkbench;

// The workbench's executed statements or saved snippets, read in place from the workbench part.
class WorkbenchListModel : public QAbstractListModel {
public:
    enum class Kind { history, snippets };

    WorkbenchListModel(const StudioContext &context, const StudioWorkbench &workbench, Kind kind,
                       QObject *parent = nullptr);
    Kind kind() const { return kind_; }
    const StudioContext &context() const { return context_; }
    const StudioWorkbench &workbench() const { return workbench_; }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override; // the statement's text
    void reload();

private:
    const StudioContext &context_;
    const StudioWorkbench &workbench_;
    Kind kind_;
};

// Paints a history or snippet row on its rounded card with its buttons; no widget per row.
class WorkbenchListDelegate : public QStyledItemDelegate {
public:
    enum class Button { use, remove };

    explicit WorkbenchListDelegate(QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // Where a row's button lies; empty for the delete button of a history row.
    static QRect buttonRect(const WorkbenchListModel &model, const QRect &row, Button button);
};

// The list: a click on a row's Load or Use button (or Return on the current row) emits `used`, its trash
// button (or Delete on a snippet) `removed`.
class WorkbenchListView : public QListView {
    Q_OBJECT

public:
    WorkbenchListView(const StudioContext &context, const StudioWorkbench &workbench, WorkbenchListModel::Kind kind,
                      QWidget *parent = nullptr);
    WorkbenchListModel &listModel() const { return *model_; }
    QPoint buttonCentre(int row, WorkbenchListDelegate::Button button) const;

signals:
    void used(int row);
    void removed(int row);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    WorkbenchListModel *model_;
};

} // namespace vorndb
