#pragma once

#include <QWidget>

namespace vorndb {

class DBStudioViewModel;

// The studio's root view: header, sidebar, workspaces and inspector over the one view model.
class MainDBStudioView : public QWidget {
    Q_OBJECT

public:
    MainDBStudioView(DBStudioViewModel &model, QWidget *parent = nullptr);

private:
    DBStudioViewModel &model_;
};

} // namespace vorndb
