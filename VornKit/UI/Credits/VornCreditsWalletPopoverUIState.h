#pragma once

#include "VornKit/UI/Language/VornLanguageAwareUIState.h"

namespace vorn {

// The wallet popover keeps nothing but the language revision; the account is the store's.
class VornCreditsWalletPopoverUIState : public VornLanguageAwareUIState {
    Q_OBJECT
public:
    explicit VornCreditsWalletPopoverUIState(QObject *parent = nullptr) : VornLanguageAwareUIState(parent) {}
};

} // namespace vorn
