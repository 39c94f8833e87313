#pragma once

#include <QWidget>

class QLabel;

namespace vorn {
class VornGlassButton;
class VornPrimaryButton;
}

namespace vorndb {

class DBStudioViewModel;

// The centre while nothing is connected: the product, what it does, and the usual first steps.
class StudioWelcomeView : public QWidget {
public:
    explicit StudioWelcomeView(DBStudioViewModel &model, QWidget *parent = nullptr);

private:
    void retranslate();

    DBStudioViewModel &model_;
    QLabel *title_;
    QLabel *subtitle_;
    vorn::VornPrimaryButton *newConnection_;
    vorn::VornGlassButton *discover_;
    vorn::VornGlassButton *openFile_;
    vorn::VornGlassButton *newSQLite_;
};

} // namespace vorndb
