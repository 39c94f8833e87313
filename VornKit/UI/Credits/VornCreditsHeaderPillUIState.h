#pragma once

#include "VornKit/UI/Language/VornLanguageAwareUIState.h"

namespace vorn {

// The header pill's state: whether its wallet popover is open, beside the language revision.
class VornCreditsHeaderPillUIState : public VornLanguageAwareUIState {
    Q_OBJECT
public:
    explicit VornCreditsHeaderPillUIState(QObject *parent = nullptr) : VornLanguageAwareUIState(parent) {}

    bool isPopoverPresented() const { return isPopoverPresented_; }
    void setPopoverPresented(bool presented)
    {
        if (presented != isPopoverPresented_) {
            isPopoverPresented_ = presented;
            emit popoverPresentedChanged(presented);
        }
    }

signals:
    void popoverPresentedChanged(bool presented);

private:
    bool isPopoverPresented_ = false;
};

} // namespace vorn
