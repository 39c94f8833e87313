#include "VornDB/Views/MainDBStudioView.h"

#include "VornDB/ViewModel/DBStudioViewModel.h"

namespace vorndb {

MainDBStudioView::MainDBStudioView(DBStudioViewModel &model, QWidget *parent) : QWidget(parent), model_(model)
{
    setObjectName("mainStudioView");
}

} // namespace vorndb
