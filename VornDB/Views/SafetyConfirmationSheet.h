#pragma once

#include "VornDB/ViewModel/StudioSafetyGuard.h"
#include "VornKit/UI/Glass/VornGlassButton.h"
#include "VornKit/UI/Glass/VornGroundBackground.h"
#include "VornKit/UI/Glass/VornPrimaryButton.h"

class QLabel;
class QPlainTextEdit;
class QVBoxLayout;

namespace vorndb {

class StudioContext;

// The Safety Guard's action held, shown before it runs: how dangerous, why, where, and the text itself.
// Cancel (also Escape) drops the request; only a click on "Execute Anyway" (or Tab to it and Space) runs it.
// Return runs nothing.
class SafetyConfirmationSheet : public vorn::VornGroundBackground {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 560;
    static constexpr int sheetHeight = 390;

    // Shows the action the guard holds now; one raised later replaces this sheet.
    SafetyConfirmationSheet(StudioContext &context, StudioSafetyGuard &guard, QWidget *parent = nullptr);

    // The action shown, without its continuation: only the guard runs that.
    const StudioSafetyGuard::HeldAction &shown() const { return shown_; }
    QAbstractButton *cancelButton() const { return cancel_; }
    QAbstractButton *executeButton() const { return execute_; }

    // Drops the request, when it is still the one pending.
    void cancel();
    // Runs the held-back work, when it is still the one pending.
    void execute();

private:
    bool isStillPending() const;
    void retranslate();
    void fillReasons();

    StudioContext &context_;
    StudioSafetyGuard &guard_;
    StudioSafetyGuard::HeldAction shown_;
    QVBoxLayout *reasons_ = nullptr;
    vorn::VornGlassButton *cancel_ = nullptr;
    vorn::VornPrimaryButton *execute_ = nullptr;
};

} // namespace vorndb
