#pragma once

#include "VornKit/UI/Credits/VornFormState.h"

#include <QString>

namespace vorn {

// What the sign-in block keeps of its own: which sections are open, the pasted connection code and
// whether the device code was copied. Everything about the account itself stays in the store.
class VornCreditsAuthUIState : public VornFormState {
    Q_OBJECT
public:
    explicit VornCreditsAuthUIState(QObject *parent = nullptr) : VornFormState(parent) {}

    bool showOtherOptions() const { return showOtherOptions_; }
    bool showManualToken() const { return showManualToken_; }
    const QString &manualTokenInput() const { return manualTokenInput_; }
    bool showReconnectOptions() const { return showReconnectOptions_; }
    bool copiedCode() const { return copiedCode_; }

    void setShowOtherOptions(bool value) { set(showOtherOptions_, value); }
    void setShowManualToken(bool value) { set(showManualToken_, value); }
    void setManualTokenInput(const QString &value) { set(manualTokenInput_, value); }
    void setShowReconnectOptions(bool value) { set(showReconnectOptions_, value); }
    void setCopiedCode(bool value) { set(copiedCode_, value); }

private:
    bool showOtherOptions_ = false;
    bool showManualToken_ = false;
    QString manualTokenInput_;
    bool showReconnectOptions_ = false;
    bool copiedCode_ = false;
};

} // namespace vorn
