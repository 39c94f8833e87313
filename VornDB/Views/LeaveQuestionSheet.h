#pragma once

#include "VornDB/ViewModel/StudioLeaveQuestion.h"
#include "VornKit/UI/Glass/VornGroundBackground.h"

class QAbstractButton;

namespace vorndb {

class StudioContext;

// Before something would clear staged changes (another table or connection, quitting): apply them, discard
// them, or cancel and stay. Nothing fires on Return; Escape and closing cancel.
class LeaveQuestionSheet : public vorn::VornGroundBackground {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 500;
    static constexpr int sheetHeight = 250;

    LeaveQuestionSheet(const StudioContext &context, StudioLeaveQuestion &question, QWidget *parent = nullptr);

    QAbstractButton *cancelButton() const { return cancel_; }
    QAbstractButton *discardButton() const { return discard_; }
    QAbstractButton *applyButton() const { return apply_; }

private:
    QAbstractButton *cancel_ = nullptr;
    QAbstractButton *discard_ = nullptr;
    QAbstractButton *apply_ = nullptr;
};

} // namespace vorndb
