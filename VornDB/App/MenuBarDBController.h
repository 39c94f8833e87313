#pragma once

#include "VornKit/UI/Panels/VornMenuElement.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>

#include <functional>
#include <optional>
#include <vector>

class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace vorndb {

class DBStudioViewModel;

// The studio in the system tray: an icon whose tint, badge and tool tip follow the connection state, a
// popover on a click and a menu of quick actions and recent connections. Without a tray host there is no
// icon, and the window offers the popover and the quick actions itself.
class MenuBarDBController : public QObject {
    Q_OBJECT

public:
    static constexpr int popoverWidth = 340;
    static constexpr int popoverMinimumHeight = 180;
    static constexpr int popoverMaximumHeight = 420;
    static constexpr int recentConnectionLimit = 5;
    static constexpr int popoverGap = 4;

    MenuBarDBController(DBStudioViewModel &model, std::function<void()> onOpenStudio, std::function<void()> onQuit,
                        QObject *parent = nullptr);
    ~MenuBarDBController() override;

    // Whether the icon is in a tray now.
    bool isShown() const;
    QSystemTrayIcon *statusItem() const { return statusItem_; }
    QWidget *popover() const { return popover_; }
    QMenu *contextMenu() const { return menu_; }

    void renderStatusItem();
    void togglePopover();
    // Next to the icon when there is one, else next to `anchor` (an area on the screen, global
    // coordinates), else at the pointer; wholly inside the available geometry of that screen.
    void showPopover(std::optional<QRect> anchor = std::nullopt);
    void closePopover();
    // Removes the icon; nothing is rendered after.
    void tearDown();

    // The quick actions and recent connections of the tray menu, for any menu that offers them.
    std::vector<vorn::VornMenuElement> quickActions();

    // " SSH·<n>" while tunnels are open, else " <engine tag>" while connected, else empty.
    static QString statusTitle(const DBStudioViewModel &model);
    // "VornDB<status title> · <connection or Idle> · <n> SSH tunnels", in the view model's language.
    static QString toolTip(const DBStudioViewModel &model);

private:
    void rebuildContextMenu();
    void openStudio();

    DBStudioViewModel &model_;
    std::function<void()> onOpenStudio_;
    std::function<void()> onQuit_;
    QSystemTrayIcon *statusItem_ = nullptr;
    QMenu *menu_ = nullptr;
    QPointer<QWidget> popover_;
    QList<QMetaObject::Connection> subscriptions_;
};

} // namespace vorndb
