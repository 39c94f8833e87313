#pragma once

#include <QWidget>

#include <functional>

namespace vorndb {

class DBStudioViewModel;

// The tray popover's content: the connection state, the saved connections and quick actions.
class MenuBarDBPopoverView : public QWidget {
    Q_OBJECT

public:
    MenuBarDBPopoverView(DBStudioViewModel &model, std::function<void()> onOpenStudio, QWidget *parent = nullptr);

private:
    DBStudioViewModel &model_;
    std::function<void()> onOpenStudio_;
};

} // namespace vorndb
