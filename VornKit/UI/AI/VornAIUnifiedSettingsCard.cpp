/*
 * Joins five sections into one settings card and keeps them in step with the configuration
 * binding, the credits store and the catalog store. Changes from these and from the language are
 * gathered into one queued render(), which rebuilds and filters the rows and then redraws every
 * section. Picks travel the other way: they are written through the binding, whose changed signal
 * queues the next redraw. Showing the card also starts a refresh chain, guarded by
 * appearanceRunning_ and carried on by two waiting flags that the store callbacks clear.
 */
#include "VornKit/UI/AI/VornAIUnifiedSettingsCard.h"

#include "VornKit/AI/VornAIModelSelection.h"
#include "VornKit/Credits/VornCreditsAccountManager.h"
#include "VornKit/UI/AI/VornAIAdvancedSection.h"
#include "VornKit/UI/AI/VornAIAllModelsSection.h"
#include "VornKit/UI/AI/VornAICreditsSection.h"
#include "VornKit/UI/AI/VornAIModelCatalogStoreSignals.h"
#include "VornKit/UI/AI/VornAIOwnKeySection.h"
#include "VornKit/UI/AI/VornAIQuickPicksSection.h"

#include <QTimer>
#include <QVBoxLayout>

namespace vorn {

namespace {

// Five minutes: the age limit given to refreshIfStale() at a showing.
constexpr double accountMaxAgeSeconds = 300;

} // namespace

VornAIUnifiedSettingsCard::VornAIUnifiedSettingsCard(VornBinding<VornAIConfig> &config, bool hasSavedAPIKey,
                                                     Actions actions, QColor accent,
                                                     std::optional<VornLanguage> language,
                                                     VornCreditsAccountStore &creditsStore,
                                                     VornAIModelCatalogStore &catalogStore, QWidget *parent)
    : QWidget(parent), config_(config), hasSavedAPIKey_(hasSavedAPIKey), actions_(std::move(actions)),
      accent_(std::move(accent)), languageOverride_(language), creditsStore_(creditsStore), catalogStore_(catalogStore),
      uiState_(new VornAIUnifiedSettingsUIState(this)),
      catalogSignals_(new VornAIModelCatalogStoreSignals(catalogStore, this))
{
    setObjectName("aiUnifiedSettingsCard");
    // Must come before the first render(), which calls through section pointers that are null
    // until then.
    build();
    // Changes come in bursts (a refresh sets several fields): one redraw after the burst.
    const auto queueRender = [this] {
        // Three changes in one turn of the event loop start one timer: the first raises the flag,
        // the other two find it raised.
        if (!renderQueued_) {
            renderQueued_ = true;
            QTimer::singleShot(0, this, [this] {
                // Lowered before render(), so a change raised during the redraw queues another
                // pass instead of being lost.
                renderQueued_ = false;
                render();
            });
        }
    };
    connect(&config_, &VornBindingNotifier::changed, this, queueRender);
    connect(uiState_, &VornLanguageAwareUIState::languageRevisionChanged, this, queueRender);
    connect(catalogSignals_, &VornAIModelCatalogStoreSignals::changed, this,
            [this, queueRender](VornAIModelCatalogStore::Change change) {
                // The change names the field but not its new value, so the store is asked whether
                // the sync has ended. Syncs this card is not waiting for leave the flags alone and
                // only redraw.
                if (change == VornAIModelCatalogStore::Change::isSyncing && waitingForCatalog_ &&
                    !catalogStore_.isSyncing()) {
                    waitingForCatalog_ = false;
                    appearanceRunning_ = false;
                }
                queueRender();
            });
    // The store's observer is a plain callback that Qt does not disconnect. It tests the guarded
    // pointer first, because queueRender holds a bare this.
    QPointer<VornAIUnifiedSettingsCard> self(this);
    creditsObserver_ = creditsStore_.addObserver([self, queueRender](VornCreditsAccountStore::Field field) {
        if (self == nullptr) {
            return;
        }
        if (field == VornCreditsAccountStore::Field::isRefreshing && self->waitingForAccount_ &&
            !self->creditsStore_.isRefreshing()) {
            // Lowered first, so a further notification during the catalog refresh cannot start
            // that step twice.
            self->waitingForAccount_ = false;
            self->refreshCatalogAfterAccount();
        }
        queueRender();
    });
    // Direct rather than queued, so allRows() and filteredRows() are filled when the constructor
    // returns.
    render();
}

VornAIUnifiedSettingsCard::~VornAIUnifiedSettingsCard()
{
    creditsStore_.removeObserver(creditsObserver_);
}

QString VornAIUnifiedSettingsCard::t(std::string_view en, std::string_view tr) const
{
    return uiState_->t(en, tr, languageOverride_);
}

aicard::Texts VornAIUnifiedSettingsCard::texts() const
{
    // Both callbacks look the language up at each call, so sections built once follow a later
    // setLanguage(). They hold this and must not be called after the card is gone.
    return {[this](std::string_view en, std::string_view tr) { return t(en, tr); }, [this] { return language(); }};
}

VornLanguage VornAIUnifiedSettingsCard::language() const
{
    return VornLanguageAwareUIState::resolvedLanguage(languageOverride_);
}

VornAIModelListView *VornAIUnifiedSettingsCard::modelList() const
{
    return allModels_->modelList();
}

VornCreditsAuthBlock *VornAIUnifiedSettingsCard::authBlock() const
{
    return credits_->authBlock();
}

VornAppBudgetSummaryBlock *VornAIUnifiedSettingsCard::budgetSummary() const
{
    return credits_->budgetSummary();
}

VornAppBudgetEditorBlock *VornAIUnifiedSettingsCard::budgetEditor() const
{
    return credits_->budgetEditor();
}

void VornAIUnifiedSettingsCard::setHasSavedAPIKey(bool saved)
{
    if (hasSavedAPIKey_ != saved) {
        hasSavedAPIKey_ = saved;
        // Told before render(), so the redraw already works with the new value.
        ownKey_->setHasSavedAPIKey(saved);
        render();
    }
}

void VornAIUnifiedSettingsCard::setLanguage(std::optional<VornLanguage> language)
{
    if (languageOverride_ != language) {
        languageOverride_ = language;
        // The credits section was constructed with the override itself and has to be told; texts()
        // reads languageOverride_ afresh.
        credits_->setLanguage(language);
        render();
    }
}

void VornAIUnifiedSettingsCard::build()
{
    auto *column = aicard::boxOn<QVBoxLayout>(this, VornGlassMetrics::spacingXl);
    credits_ = new VornAICreditsSection(creditsStore_, *uiState_, languageOverride_, accent_, texts(), this);
    quickPicks_ = new VornAIQuickPicksSection(accent_, texts(), this);
    allModels_ = new VornAIAllModelsSection(*uiState_, accent_, texts(), this);
    ownKey_ = new VornAIOwnKeySection(config_, creditsStore_, actions_, *uiState_, accent_, texts(), this);
    // The section's constructor does not take this flag, and the card's own setter skips equal
    // values, so the starting value is handed over here.
    ownKey_->setHasSavedAPIKey(hasSavedAPIKey_);
    advanced_ = new VornAIAdvancedSection(config_, catalogStore_, *uiState_, texts(), this);
    column->addWidget(credits_);
    column->addWidget(quickPicks_);
    column->addWidget(allModels_);
    column->addWidget(ownKey_);
    column->addWidget(advanced_);

    // A section's own change redraws at once, without the queue that store changes go through.
    const auto renderAll = [this] { render(); };
    connect(credits_, &VornAICreditsSection::changed, this, renderAll);
    connect(allModels_, &VornAIDisclosureSection::changed, this, renderAll);
    connect(ownKey_, &VornAIDisclosureSection::changed, this, renderAll);
    connect(advanced_, &VornAIDisclosureSection::changed, this, renderAll);
    const auto pick = [this](const VornUnifiedModelRowItem &row) { applyModelSelection(row); };
    connect(quickPicks_, &VornAIQuickPicksSection::rowPicked, this, pick);
    connect(allModels_, &VornAIAllModelsSection::rowPicked, this, pick);
    connect(ownKey_, &VornAIOwnKeySection::providerPicked, this,
            [this](VornAIProvider provider) { selectProvider(provider); });
}

void VornAIUnifiedSettingsCard::render()
{
    allRows_ = VornUnifiedCatalogBuilder::buildRows(catalogStore_.document(), catalogStore_.discoveredLocalModels(),
                                                    language());
    // Quick picks get every row, the list only the matches: with 40 rows and 6 matches, the list
    // receives those 6 and the total of 40.
    filteredRows_.clear();
    for (const auto &row : allRows_) {
        if (row.matches(uiState_->selectedCategory, uiState_->searchQuery)) {
            filteredRows_.push_back(row);
        }
    }
    // One copy for the whole pass, so quick picks and list mark the active model from the same
    // configuration.
    const VornAIConfig config = config_.get();
    credits_->render();
    quickPicks_->render(allRows_, config);
    allModels_->render(allRows_.size(), filteredRows_, config.model);
    ownKey_->render();
    advanced_->render(allRows_.size());
}

void VornAIUnifiedSettingsCard::applyModelSelection(const VornUnifiedModelRowItem &row)
{
    // The row is fully read before set() announces the change, so it may refer into allRows_,
    // which the following redraw rebuilds.
    config_.set(VornAIModelSelection::applyModelSelection(row, config_.get(), catalogStore_.document(),
                                                          VornCreditsAccountManager::resolvedGatewayURL()));
}

void VornAIUnifiedSettingsCard::selectProvider(VornAIProvider provider)
{
    // These two are plain fields that signal nothing, hence the direct render() at the end; set()
    // queues one more. The new configuration is made from the provider alone, not from the current
    // one as with a model pick.
    uiState_->apiKeyFeedback = VornAIUnifiedSettingsUIState::KeyFeedback::none;
    uiState_->selectedCategory =
        VornAIModelSelection::categoryForProvider(provider, !catalogStore_.discoveredLocalModels().empty());
    config_.set(VornAIModelSelection::providerSelection(provider));
    render();
}

void VornAIUnifiedSettingsCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    startAppearanceRefresh();
}

// The account first, then the catalog with the local servers: one after the other, never both at once. A
// showing while the last one's refreshes still run adds nothing.
void VornAIUnifiedSettingsCard::startAppearanceRefresh()
{
    if (appearanceRunning_) {
        return;
    }
    // Raised before the store is asked: if the whole chain finishes inside that call, the flag
    // still ends up lowered.
    appearanceRunning_ = true;
    QPointer<VornAIUnifiedSettingsCard> self(this);
    creditsStore_.refreshIfStale(accountMaxAgeSeconds, [self] {
        if (self == nullptr) {
            return;
        }
        if (self->creditsStore_.isRefreshing()) {
            self->waitingForAccount_ = true; // someone else's refresh: the catalog waits for its end
            return;
        }
        self->refreshCatalogAfterAccount();
    });
}

// Second half of the chain, reached straight from the account callback or later from the credits
// observer. If a sync is running afterwards, the catalog handler lowers appearanceRunning_ at its
// end; if not, it is lowered here, since otherwise every later showing would be turned away.
void VornAIUnifiedSettingsCard::refreshCatalogAfterAccount()
{
    catalogStore_.refresh(false, true);
    if (catalogStore_.isSyncing()) {
        waitingForCatalog_ = true;
    } else {
        appearanceRunning_ = false;
    }
}

} // namespace vorn
