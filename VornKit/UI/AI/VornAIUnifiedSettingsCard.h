#pragma once

#include "VornKit/AI/VornAIConfig.h"
#include "VornKit/AI/VornAIModelCatalogStore.h"
#include "VornKit/AI/VornUnifiedCatalogBuilder.h"
#include "VornKit/Credits/VornCreditsAccountStore.h"
#include "VornKit/UI/AI/VornBinding.h"
#include "VornKit/UI/Language/VornLanguageAwareUIState.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QAbstractButton;
class QGridLayout;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace vorn {

class VornAIModelCatalogStoreSignals;
class VornAppBudgetEditorBlock;
class VornAppBudgetSummaryBlock;
class VornCreditsAuthBlock;
class VornAIModelListView;
class VornCapsuleLabel;
class VornGlassButton;
class VornPrimaryButton;
class VornSymbolLabel;

// What the user has set in the card and what it has said back; nothing of it is saved.
class VornAIUnifiedSettingsUIState : public VornLanguageAwareUIState {
    Q_OBJECT

public:
    enum class KeyFeedback { none, saved, removed, saveFailed, removeFailed };

    using VornLanguageAwareUIState::VornLanguageAwareUIState;

    std::string searchQuery;
    VornAIModelFilterCategory selectedCategory = VornAIModelFilterCategory::all;
    KeyFeedback apiKeyFeedback = KeyFeedback::none;
    bool showBudgetEditor = false;
    bool showAllModels = false;
    bool showOwnKeySection = false;
    bool showAdvancedSettings = false;
};

// Everything a program lets the user decide about AI in one card: the credits account, quick model picks,
// the searchable list of every model, the back end (credits, an own key, local Ollama) and hand overrides
// of endpoint and model. The configuration lives with the host behind `config`; the card writes it whole
// when a model or back end is picked, and field by field as the manual fields are typed in.
class VornAIUnifiedSettingsCard : public QWidget {
    Q_OBJECT

public:
    using Finished = std::function<void(bool succeeded)>;
    struct Actions {
        // Stores the trimmed, non-empty key; `finished` tells whether it is stored now.
        std::function<void(const std::string &key, Finished finished)> saveAPIKey;
        // Removes the saved key; without it the card offers no Clear.
        std::function<void(Finished finished)> clearAPIKey;
        // The host's local-gateway preset; without it the card shows no button for it.
        std::function<void()> connectVornMind;
    };

    // `config` and both stores must outlive the card.
    VornAIUnifiedSettingsCard(VornBinding<VornAIConfig> &config, bool hasSavedAPIKey, Actions actions, QColor accent,
                              std::optional<VornLanguage> language, VornCreditsAccountStore &creditsStore,
                              VornAIModelCatalogStore &catalogStore, QWidget *parent = nullptr);
    ~VornAIUnifiedSettingsCard() override;

    bool hasSavedAPIKey() const { return hasSavedAPIKey_; }
    void setHasSavedAPIKey(bool saved);
    void setLanguage(std::optional<VornLanguage> language);
    VornLanguage language() const;

    VornAIUnifiedSettingsUIState &uiState() const { return *uiState_; }
    // The rows as the card shows them now, before and after the list's filter.
    const std::vector<VornUnifiedModelRowItem> &allRows() const { return allRows_; }
    const std::vector<VornUnifiedModelRowItem> &filteredRows() const { return filteredRows_; }
    VornAIModelListView *modelList() const { return modelList_; }
    // The credits sign-in and budget blocks inside the account section.
    VornCreditsAuthBlock *authBlock() const { return authBlock_; }
    VornAppBudgetSummaryBlock *budgetSummary() const { return budgetSummary_; }
    VornAppBudgetEditorBlock *budgetEditor() const { return budgetEditor_; }

    // True from a showing until the account and catalog refreshes it started have ended.
    bool isRefreshingOnAppearance() const { return appearanceRunning_; }

    // Picks the row as a tap on it does.
    void applyModelSelection(const VornUnifiedModelRowItem &row);
    void selectProvider(VornAIProvider provider);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString t(std::string_view en, std::string_view tr) const;
    void build();
    QWidget *buildCreditsSection();
    QWidget *buildQuickPicksSection();
    QWidget *buildAllModelsSection();
    QWidget *buildOwnKeySection();
    QWidget *buildAdvancedSection();
    QAbstractButton *disclosureHeader(const char *objectName, bool VornAIUnifiedSettingsUIState::*flag);

    void render();
    void renderCredits();
    void renderQuickPicks();
    void renderAllModels();
    void renderOwnKey();
    // The account portal's host, or plain words where there is none to name.
    QString creditsTileSubtitle() const;
    void renderAdvanced();
    void renderDisclosure(QAbstractButton *header, QWidget *content, bool expanded, const QString &title);

    void saveKey();
    void clearKey();
    void startAppearanceRefresh();
    void refreshCatalogAfterAccount();

    VornBinding<VornAIConfig> &config_;
    bool hasSavedAPIKey_;
    Actions actions_;
    QColor accent_;
    std::optional<VornLanguage> languageOverride_;
    VornCreditsAccountStore &creditsStore_;
    VornAIModelCatalogStore &catalogStore_;
    VornAIUnifiedSettingsUIState *uiState_;
    VornAIModelCatalogStoreSignals *catalogSignals_;
    std::uint64_t creditsObserver_ = 0;
    bool renderQueued_ = false;
    bool appearanceRunning_ = false;
    bool waitingForAccount_ = false;
    bool waitingForCatalog_ = false;

    std::vector<VornUnifiedModelRowItem> allRows_;
    std::vector<VornUnifiedModelRowItem> filteredRows_;

    // Credits section.
    QWidget *healthDot_ = nullptr;
    QLabel *creditsTitle_ = nullptr;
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
    QWidget *creditsError_ = nullptr;
    QLabel *creditsErrorText_ = nullptr;

    // Quick picks.
    QLabel *quickTitle_ = nullptr;
    QLabel *quickSubtitle_ = nullptr;
    VornCapsuleLabel *activeChip_ = nullptr;
    QGridLayout *quickGrid_ = nullptr;
    struct QuickTile {
        QAbstractButton *button = nullptr;
        QLabel *title = nullptr;
        VornCapsuleLabel *badge = nullptr;
        QLabel *description = nullptr;
        QLabel *modelName = nullptr;
        std::optional<VornUnifiedModelRowItem> row;
    };
    std::array<QuickTile, 4> quickTiles_{};

    // All models.
    QAbstractButton *allModelsHeader_ = nullptr;
    QWidget *allModelsContent_ = nullptr;
    QLineEdit *search_ = nullptr;
    QAbstractButton *searchClear_ = nullptr;
    std::array<QAbstractButton *, 7> filterChips_{};
    VornAIModelListView *modelList_ = nullptr;
    QLabel *noModels_ = nullptr;

    // Own key and provider.
    QAbstractButton *ownKeyHeader_ = nullptr;
    QWidget *ownKeyContent_ = nullptr;
    QLabel *ownKeyIntro_ = nullptr;
    VornGlassButton *connectVornMind_ = nullptr;
    struct ProviderTile {
        QAbstractButton *button = nullptr;
        VornSymbolLabel *icon = nullptr;
        QLabel *check = nullptr;
        QLabel *title = nullptr;
        QLabel *subtitle = nullptr;
    };
    std::array<ProviderTile, 3> providerTiles_{};
    QWidget *keyBlock_ = nullptr;
    QLabel *keyHeader_ = nullptr;
    QLabel *keySaved_ = nullptr;
    QLineEdit *keyField_ = nullptr;
    VornPrimaryButton *saveKey_ = nullptr;
    VornGlassButton *clearKey_ = nullptr;
    QLabel *keyFeedback_ = nullptr;
    QWidget *creditsNotice_ = nullptr;
    VornSymbolLabel *creditsNoticeIcon_ = nullptr;
    QLabel *creditsNoticeText_ = nullptr;

    // Advanced.
    QAbstractButton *advancedHeader_ = nullptr;
    QWidget *advancedContent_ = nullptr;
    QLabel *catalogSummary_ = nullptr;
    VornGlassButton *updateCatalog_ = nullptr;
    QLabel *manualHeading_ = nullptr;
    QLabel *endpointLabel_ = nullptr;
    QLineEdit *endpoint_ = nullptr;
    QLabel *modelLabel_ = nullptr;
    QLineEdit *modelID_ = nullptr;
    QLabel *endpointWarning_ = nullptr;
};

} // namespace vorn
