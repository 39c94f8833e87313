#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace vorndb {

class DBStudioViewModel;

// The studio in the system tray: an icon whose tint and tool tip follow the connection state, a popover
// on a click and a menu of quick actions and recent connections.
class MenuBarDBController : public QObject {
    Q_OBJECT

public:
    static constexpr int popoverWidth = 340;
    static constexpr int popoverMinimumHeight = 180;
    static constexpr int popoverMaximumHeight = 420;
    static constexpr int recentConnectionLimit = 5;

    MenuBarDBController(DBStudioViewModel &model, std::function<void()> onOpenStudio, QObject *parent = nullptr);
    ~MenuBarDBController() override;

    // Whether the icon is in a tray now.
    bool isShown() const;
    QSystemTrayIcon *statusItem() const { return statusItem_; }
    QWidget *popover() const { return popover_; }
    QMenu *contextMenu() const { return menu_; }

    void renderStatusItem();
    void togglePopover();
    void showPopover();
    void closePopover();
    // Removes the icon; nothing is rendered after.
    void tearDown();

    // "VornDB · <connection or Idle> · <n> SSH tunnels", in the view model's language.
    static QString toolTip(const DBStudioViewModel &model);

private:
    void rebuildContextMenu();

    DBStudioViewModel &model_;
    std::function<void()> onOpenStudio_;
    QSystemTrayIcon *statusItem_ = nullptr;
    QMenu *menu_ = nullptr;
    QPointer<QWidget> popover_;
    QList<QMetaObject::Connection> subscriptions_;
};

} // namespace vorndb
