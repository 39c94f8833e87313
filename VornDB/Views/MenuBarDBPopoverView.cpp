#include "VornDB/Views/MenuBarDBPopoverView.h"

#include "VornDB/ViewModel/DBStudioViewModel.h"

namespace vorndb {

MenuBarDBPopoverView::MenuBarDBPopoverView(DBStudioViewModel &model, std::function<void()> onOpenStudio,
                                           QWidget *parent)
    : QWidget(parent), model_(model), onOpenStudio_(std::move(onOpenStudio))
{
    setObjectName("trayPopoverView");
}

} // namespace vorndb
