#pragma once

#include "VornKit/UI/AI/VornAICardParts.h"
#include "VornKit/UI/Glass/VornGlassCard.h"

#include <QObject>

class QAbstractButton;

namespace vorn {

class VornAIUnifiedSettingsUIState;

// A section of the AI card that opens and closes under its header; the flag of the card's state it follows
// is flipped by a click on the header.
class VornAIDisclosureSection : public VornGlassCard {
    Q_OBJECT

public:
    VornAIDisclosureSection(const char *headerName, bool VornAIUnifiedSettingsUIState::*flag,
                            VornAIUnifiedSettingsUIState &uiState, QWidget *parent);

signals:
    // The card's state changed here: the card draws again.
    void changed();

protected:
    // What opens under the header; the section's own rows go on it.
    QWidget *body() const { return body_; }
    void renderHeader(const QString &title);
    VornAIUnifiedSettingsUIState &uiState_;

private:
    bool VornAIUnifiedSettingsUIState::*flag_;
    QAbstractButton *header_ = nullptr;
    QWidget *body_ = nullptr;
};

} // namespace vorn
