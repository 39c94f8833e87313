#pragma once

#include "VornDBCore/Models/DatabaseConnectionProfile.h"
#include "VornKit/UI/Glass/VornGroundBackground.h"

#include <functional>

class QAbstractButton;

namespace vorndb {

class StudioContext;

// Before a followed link saves and connects a server profile: where it would connect (engine, host, port,
// database, user). Only a click on Connect goes on; Cancel, Escape and closing drop it.
class LinkConnectionSheet : public vorn::VornGroundBackground {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 480;
    static constexpr int sheetHeight = 300;

    // `onConnect` and `onCancel` carry the choice back to whoever holds the pending link.
    LinkConnectionSheet(const StudioContext &context, const DatabaseConnectionProfile &profile,
                        std::function<void()> onConnect, std::function<void()> onCancel, QWidget *parent = nullptr);

    QAbstractButton *cancelButton() const { return cancel_; }
    QAbstractButton *connectButton() const { return connect_; }

private:
    std::function<void()> onConnect_;
    std::function<void()> onCancel_;
    QAbstractButton *cancel_ = nullptr;
    QAbstractButton *connect_ = nullptr;
};

} // namespace vorndb
