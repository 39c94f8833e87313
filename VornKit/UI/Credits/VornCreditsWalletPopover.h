#pragma once

#include "VornKit/Credits/VornCreditsAccountStore.h"
#include "VornKit/Localization/VornLanguage.h"

#include <QColor>
#include <QFrame>
#include <QPointer>

#include <optional>

class QLabel;

namespace vorn {

class VornActivitySpinner;
class VornAppBudgetEditorBlock;
class VornAppBudgetSummaryBlock;
class VornCreditsAuthBlock;
class VornCreditsStoreAdapter;
class VornCreditsWalletPopoverUIState;
class VornGlassButton;
class VornPrimaryButton;
class VornSymbolButton;
class VornTextLine;

class VornSurface;

namespace credits {
class Dot;
} // namespace credits

// The wallet under the credits pill: balance in credits and dollars, the program's spending and caps,
// the portal's pages, refresh and sign-out; the sign-in block when no account is connected; the
// store's last error at the bottom. A dark pop-up of fixed width that an outside click or Escape
// closes. Each opening refreshes a stale account.
class VornCreditsWalletPopover : public QFrame {
    Q_OBJECT
public:
    static constexpr int popoverWidth = 352;
    static constexpr double staleAfterSeconds = 300;

    VornCreditsWalletPopover(VornCreditsAccountStore &store, QColor accent, std::optional<VornLanguage> language,
                             QWidget *parent = nullptr);
    ~VornCreditsWalletPopover() override;

    void setLanguage(std::optional<VornLanguage> language);
    const VornCreditsWalletPopoverUIState &uiState() const { return *uiState_; }
    // A click on the anchor that closes the pop-up is not handed on to it, so it does not reopen it.
    void setAnchor(QWidget *anchor) { anchor_ = anchor; }
    // Opens centred below `anchor`, kept on its screen.
    void showBelow(QWidget *anchor);

signals:
    void closed();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString t(std::string_view en, std::string_view tr) const;
    VornLanguage language() const;
    QWidget *buildHeader();
    QWidget *buildBalanceCard();
    void refresh();
    void fitHeight();

    VornCreditsAccountStore &store_;
    QColor accent_;
    std::optional<VornLanguage> language_;
    VornCreditsStoreAdapter *adapter_;
    VornCreditsWalletPopoverUIState *uiState_;
    QPointer<QWidget> anchor_;

    credits::Dot *healthDot_;
    QLabel *title_;
    VornSymbolButton *refreshControl_;
    VornActivitySpinner *refreshSpinner_;
    QWidget *signedIn_;
    QLabel *balance_;
    QLabel *dollars_;
    VornTextLine *email_;
    QLabel *held_;
    VornAppBudgetSummaryBlock *summary_;
    VornAppBudgetEditorBlock *editor_;
    VornPrimaryButton *topUp_;
    VornGlassButton *manage_;
    VornGlassButton *refreshButton_;
    VornGlassButton *signOut_;
    QLabel *connectText_;
    VornCreditsAuthBlock *auth_;
    QWidget *signedOutDivider_;
    QWidget *signedOutLinks_;
    VornGlassButton *signedOutTopUp_;
    VornGlassButton *signedOutManage_;
    VornSurface *errorBanner_;
    QLabel *errorText_;
};

} // namespace vorn
