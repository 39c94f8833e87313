#pragma once

#include "VornKit/UI/Glass/VornGroundBackground.h"

#include <QString>

#include <functional>

class QScrollArea;
class QVBoxLayout;

namespace vorndb {

class DBStudioViewModel;

// The tray popover's content: the product with the active connection (or the saved count), the open SSH
// tunnels, every saved connection (five in view, the rest scrolled to) and two quick actions. Every control first calls `onOpenStudio`
// (the tray closes the popover and shows the window), then does its own work there.
class MenuBarDBPopoverView : public vorn::VornGroundBackground {
    Q_OBJECT

public:
    static constexpr int popoverWidth = 340;
    // Rows in view at once; the list scrolls to the others.
    static constexpr std::size_t shownConnectionLimit = 5;

    MenuBarDBPopoverView(DBStudioViewModel &model, std::function<void()> onOpenStudio, QWidget *parent = nullptr);

    // "<name> · <engine>" while connected, else "<n> saved connections" ("1 saved connection") in the view model's language.
    static QString subtitle(const DBStudioViewModel &model);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void render();
    void openStudio();

    DBStudioViewModel &model_;
    std::function<void()> onOpenStudio_;
    QVBoxLayout *layout_ = nullptr;
    QWidget *content_ = nullptr;
    QScrollArea *connectionList_ = nullptr;
};

} // namespace vorndb
