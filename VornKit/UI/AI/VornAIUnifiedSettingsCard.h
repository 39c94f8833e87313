#pragma once

#include "VornKit/AI/VornAIConfig.h"
#include "VornKit/AI/VornAIModelCatalogStore.h"
#include "VornKit/AI/VornUnifiedCatalogBuilder.h"
#include "VornKit/Credits/VornCreditsAccountStore.h"
#include "VornKit/UI/AI/VornAICardParts.h"
#include "VornKit/UI/AI/VornBinding.h"
#include "VornKit/UI/Language/VornLanguageAwareUIState.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vorn {

class VornAIAdvancedSection;
class VornAIAllModelsSection;
class VornAICreditsSection;
class VornAIModelCatalogStoreSignals;
class VornAIModelListView;
class VornAIOwnKeySection;
class VornAIQuickPicksSection;
class VornAppBudgetEditorBlock;
class VornAppBudgetSummaryBlock;
class VornCreditsAuthBlock;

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
    VornAIModelListView *modelList() const;
    // The credits sign-in and budget blocks inside the account section.
    VornCreditsAuthBlock *authBlock() const;
    VornAppBudgetSummaryBlock *budgetSummary() const;
    VornAppBudgetEditorBlock *budgetEditor() const;

    // True from a showing until the account and catalog refreshes it started have ended.
    bool isRefreshingOnAppearance() const { return appearanceRunning_; }

    // Picks the row as a tap on it does.
    void applyModelSelection(const VornUnifiedModelRowItem &row);
    void selectProvider(VornAIProvider provider);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString t(std::string_view en, std::string_view tr) const;
    aicard::Texts texts() const;
    void build();
    void render();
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

    VornAICreditsSection *credits_ = nullptr;
    VornAIQuickPicksSection *quickPicks_ = nullptr;
    VornAIAllModelsSection *allModels_ = nullptr;
    VornAIOwnKeySection *ownKey_ = nullptr;
    VornAIAdvancedSection *advanced_ = nullptr;
};

} // namespace vorn
