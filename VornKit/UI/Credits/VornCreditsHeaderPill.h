#pragma once

#include "VornKit/Credits/VornCreditsAccountStore.h"
#include "VornKit/Credits/VornCreditsHealthStatus.h"
#include "VornKit/Localization/VornLanguage.h"

#include <QAbstractButton>
#include <QColor>

#include <optional>

namespace vorn {

class VornCreditsHeaderPillUIState;
class VornCreditsStoreAdapter;
class VornCreditsWalletPopover;

// The credit balance in a header: a dot in the account's health colour, the amount (or "Credits" when
// no account is connected) and an alert mark when something needs a look. A click opens the wallet
// below it; an outside click or Escape closes it again. Coming on screen refreshes a stale account.
class VornCreditsHeaderPill : public QAbstractButton {
    Q_OBJECT
public:
    VornCreditsHeaderPill(VornCreditsAccountStore &store, QColor accent, std::optional<VornLanguage> language,
                          QWidget *parent = nullptr);
    ~VornCreditsHeaderPill() override;

    void setLanguage(std::optional<VornLanguage> language);
    VornCreditsHeaderPillUIState &uiState() const { return *uiState_; }
    // Made on first opening; null before.
    VornCreditsWalletPopover *popover() const { return popover_; }

    static QColor healthColor(VornCreditsHealthStatus health);
    // The amount and unit with a connected account, else "Credits".
    static QString label(const VornCreditsAccountStore &store, VornLanguage language);
    static QString tooltip(const VornCreditsAccountStore &store, VornLanguage language);
    // A low balance, a budget warning, or health of warning or worse, while signed in.
    static bool showsAlert(const VornCreditsAccountStore &store);
    QColor dotColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    VornLanguage language() const;
    void relabel();
    void presentPopover(bool presented);

    VornCreditsAccountStore &store_;
    QColor accent_;
    std::optional<VornLanguage> language_;
    VornCreditsStoreAdapter *adapter_;
    VornCreditsHeaderPillUIState *uiState_;
    VornCreditsWalletPopover *popover_ = nullptr;
};

} // namespace vorn
