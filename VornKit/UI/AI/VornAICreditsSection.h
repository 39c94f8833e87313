/*
 * Declares a card section that keeps references to the account store and the shared UI state and
 * plain pointers to the widgets it builds. Construction creates the widgets once; the owner then
 * calls render() to fill them, and again whenever the store changes or changed() is emitted. The
 * section doesn't redraw itself after its own toggle.
 */
#pragma once

#include "VornKit/Credits/VornCreditsAccountStore.h"
#include "VornKit/UI/AI/VornAICardParts.h"
#include "VornKit/UI/Glass/VornGlassCard.h"

#include <QObject>

#include <optional>

class QAbstractButton;
class QLabel;

namespace vorn {

class VornAICardHealthDot;
class VornAIUnifiedSettingsUIState;
class VornAppBudgetEditorBlock;
class VornAppBudgetSummaryBlock;
class VornCapsuleLabel;
class VornCreditsAuthBlock;
class VornGlassButton;
class VornPrimaryButton;
class VornSymbolLabel;

// The AI card's first section: the credits account with its balance, budget and sign-in.
class VornAICreditsSection : public VornGlassCard {
    Q_OBJECT

public:
    // `store` must outlive the section.
    VornAICreditsSection(VornCreditsAccountStore &store, VornAIUnifiedSettingsUIState &uiState,
                         std::optional<VornLanguage> language, const QColor &accent, aicard::Texts texts,
                         QWidget *parent);

    // Must run once after construction before the section has any words, and again after
    // setLanguage().
    void render();
    void setLanguage(std::optional<VornLanguage> language);
    // These three accessors hand out the child blocks, which exist from construction on; the
    // section keeps them.
    VornCreditsAuthBlock *authBlock() const { return authBlock_; }
    VornAppBudgetSummaryBlock *budgetSummary() const { return budgetSummary_; }
    VornAppBudgetEditorBlock *budgetEditor() const { return budgetEditor_; }

signals:
    // The card's state changed here: the card draws again.
    void changed();

private:
    // Each builder sets the member pointers of its part and returns the part's top widget for the
    // constructor's column.
    QWidget *buildHeader(QWidget *parent);
    QWidget *buildSignedIn(QWidget *parent, std::optional<VornLanguage> language);
    QWidget *buildSignedOut(QWidget *parent, std::optional<VornLanguage> language, const QColor &accent);
    QWidget *buildError(QWidget *parent);
    void renderAccount();

    VornCreditsAccountStore &store_;
    // Held by reference because a click writes to it; it must outlive the section, as the store
    // must.
    VornAIUnifiedSettingsUIState &uiState_;
    aicard::Texts texts_;

    // The pointers below are set in the constructor and not reassigned, so render() uses them
    // without null checks.
    VornAICardHealthDot *healthDot_ = nullptr;
    QLabel *title_ = nullptr;
    VornGlassButton *refreshButton_ = nullptr;
    VornCapsuleLabel *notConnected_ = nullptr;
    QWidget *signedInBlock_ = nullptr;
    QLabel *balance_ = nullptr;
    QLabel *dollars_ = nullptr;
    QLabel *email_ = nullptr;
    VornPrimaryButton *topUp_ = nullptr;
    VornGlassButton *spending_ = nullptr;
    VornGlassButton *signOut_ = nullptr;
    QWidget *budgetSummaryBlock_ = nullptr;
    QAbstractButton *budgetToggle_ = nullptr;
    VornSymbolLabel *budgetToggleChevron_ = nullptr;
    QLabel *budgetToggleText_ = nullptr;
    VornAppBudgetSummaryBlock *budgetSummary_ = nullptr;
    VornAppBudgetEditorBlock *budgetEditor_ = nullptr;
    VornCreditsAuthBlock *authBlock_ = nullptr;
    QWidget *signedOutBlock_ = nullptr;
    QLabel *signedOutIntro_ = nullptr;
    QWidget *error_ = nullptr;
    QLabel *errorText_ = nullptr;
};

} // namespace vorn
