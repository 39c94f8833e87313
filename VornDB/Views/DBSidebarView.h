#pragma once

#include "VornDB/ViewModel/WorkspaceMode.h"
#include "VornDBCore/Models/DatabaseConnectionProfile.h"
#include "VornDBCore/Models/SchemaObject.h"
#include "VornKit/UI/Glass/VornGlassRoles.h"

#include <QAbstractItemModel>
#include <QAbstractListModel>
#include <QColor>
#include <QListView>
#include <QTreeView>
#include <QWidget>

#include <array>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QMenu;
class QStackedLayout;
class QVBoxLayout;

namespace vorn {
class VornGlassButton;
class VornPrimaryButton;
} // namespace vorn

namespace vorndb {

class DBStudioViewModel;
class StudioConnections;
class StudioContext;
class StudioTableBrowser;

// The saved connections, one row each, as the view model lists them; the row of the active one marked.
class ConnectionListModel : public QAbstractListModel {
public:
    // RowCountTextRole: the count as shown, an estimate marked "~".
    enum Role { ProfileRole = Qt::UserRole + 1, ActiveRole };
    explicit ConnectionListModel(const StudioConnections &connections, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    const DatabaseConnectionProfile &profile(int row) const;
    void reload();        // the list changed
    void activeChanged(); // only the marks

private:
    const StudioConnections &connections_;
    std::vector<DatabaseConnectionProfile> profiles_;
};

// The schema objects the filter keeps, under one group per kind that has any: a group's row is its title
// with the count, its children the objects.
class SchemaTreeModel : public QAbstractItemModel {
public:
    // RowCountTextRole: the count as shown, an estimate marked "~".
    enum Role { SelectedRole = Qt::UserRole + 1, SelectableRole, GroupRole, RowCountRole, KindRole, RowCountTextRole };
    // The context gives the group titles their language.
    SchemaTreeModel(const StudioTableBrowser &browser, const StudioContext &context, QObject *parent = nullptr);
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex & /*parent*/ = {}) const override { return 1; }
    QVariant data(const QModelIndex &index, int role) const override;
    const SchemaObject *object(const QModelIndex &index) const;
    void reload();           // the objects or the filter changed
    void selectionChanged(); // only the highlight
    void retranslate();      // the group titles

private:
    struct Group {
        SchemaObjectKind kind;
        std::vector<SchemaObject> items;
    };
    void indexRows();

    const StudioTableBrowser &browser_;
    const StudioContext &context_;
    std::vector<Group> groups_;
    // Where each object's row is, by the name shown, and the name shown selected.
    std::unordered_map<std::string, std::vector<std::pair<int, int>>> rowsByName_;
    std::string highlighted_;
};

// The studio's left column: New, Open and discovery; the saved connections; under them the active
// SQL connection's schema tree or the active Redis connection's key counts.
class DBSidebarView : public QWidget {
    Q_OBJECT

public:
    static constexpr int columnWidth = vorn::VornGlassRoles::sideColumnWidth;
    static constexpr int listMaximumHeight = vorn::VornGlassRoles::sideListMaximumHeight;
    static constexpr int listBottomMargin = vorn::VornGlassMetrics::spacingM;

    DBSidebarView(DBStudioViewModel &model, QColor accent, QWidget *parent = nullptr);
    ~DBSidebarView() override;

    // The menu a connection row offers, as it would open now.
    QMenu *makeRowMenu(const DatabaseConnectionProfile &profile, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void retranslate();
    void refreshConnections();
    void refreshRegion();
    // The height the section below the list needs to show all it holds, `limit` at the most.
    int sectionNeed(WorkspaceSet set, int limit) const;
    void showActiveConnection();
    void refreshRedis();
    void showRowMenu(const QModelIndex &index, const QPoint &globalPosition);
    void actOnSchemaRow(const QModelIndex &index);

    DBStudioViewModel &model_;
    QColor accent_;
    vorn::VornPrimaryButton *new_ = nullptr;
    vorn::VornGlassButton *open_ = nullptr;
    vorn::VornGlassButton *discover_ = nullptr;
    QLabel *listTitle_ = nullptr;
    QLabel *listCount_ = nullptr;
    QLabel *emptyList_ = nullptr;
    ConnectionListModel *connections_ = nullptr;
    QListView *list_ = nullptr;
    QVBoxLayout *column_ = nullptr;

    QWidget *schemaSection_ = nullptr;
    QLabel *schemaTitle_ = nullptr;
    QAbstractButton *refresh_ = nullptr;
    QLineEdit *filter_ = nullptr;
    SchemaTreeModel *schema_ = nullptr;
    QTreeView *tree_ = nullptr;

    QWidget *redisSection_ = nullptr;
    QLabel *redisTotalLabel_ = nullptr;
    QLabel *redisTotal_ = nullptr;
    QLabel *redisScannedLabel_ = nullptr;
    QLabel *redisScanned_ = nullptr;
};

} // namespace vorndb
