#pragma once

#include "VornKit/UI/Glass/VornGroundBackground.h"

class QAbstractButton;

namespace vorndb {

class DBStudioViewModel;

// Before a followed link saves and connects a server profile: where it would connect (engine, host, port,
// database, user). Only a click on Connect goes on; Cancel, Escape and closing drop it.
class LinkConnectionSheet : public vorn::VornGroundBackground {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 480;
    static constexpr int sheetHeight = 300;

    explicit LinkConnectionSheet(DBStudioViewModel &model, QWidget *parent = nullptr);

    QAbstractButton *cancelButton() const { return cancel_; }
    QAbstractButton *connectButton() const { return connect_; }

private:
    DBStudioViewModel &model_;
    QAbstractButton *cancel_ = nullptr;
    QAbstractButton *connect_ = nullptr;
};

} // namespace vorndb
