#pragma once

#include "VornKit/UI/Glass/VornGlassRoles.h"
#include "VornKit/UI/Glass/VornGroundBackground.h"

#include <QString>

#include <functional>

class QScrollArea;
class QVBoxLayout;

namespace vorndb {

class StudioConnections;
class StudioContext;
class StudioDiscovery;

// The tray popover's content: the product with the active connection (or the saved count), the open SSH
// tunnels, every saved connection (five in view, the rest scrolled to) and two quick actions. Every control first calls
// `onOpenStudio` (the tray closes the popover and shows the window), then does its own work there.
class MenuBarDBPopoverView : public vorn::VornGroundBackground {
    Q_OBJECT

public:
    static constexpr int popoverWidth = vorn::VornGlassRoles::menuPopoverWidth;
    // Rows in view at once; the list scrolls to the others.
    static constexpr std::size_t shownConnectionLimit = 5;

    MenuBarDBPopoverView(StudioContext &context, StudioConnections &connections, StudioDiscovery &discovery,
                         std::function<void()> onOpenStudio, QWidget *parent = nullptr);

    // "<name> · <engine>" while connected, else "<n> saved connections" ("1 saved connection") in the studio's
    // language.
    static QString subtitle(const StudioContext &context, const StudioConnections &connections);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void render();
    void openStudio();

    StudioContext &context_;
    StudioConnections &connections_;
    StudioDiscovery &discovery_;
    std::function<void()> onOpenStudio_;
    QVBoxLayout *layout_ = nullptr;
    QWidget *content_ = nullptr;
    QScrollArea *connectionList_ = nullptr;
};

} // namespace vorndb
