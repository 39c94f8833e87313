/*
 * Builds the settings sheet once and fills the space under its pills with one tab's widget at a
 * time. A pill click goes only to the UI state; the state's change signal then runs
 * showSelectedTab(), which discards the old content and makes the new, so a tab chosen from code
 * takes the same path. The AI fields pass through one binding that reads and writes the context's
 * settings, and a settings change comes back to refresh the texts. The login item and saved-key
 * flags arrive later through callbacks and land in the UI state, whose signal updates the AI card.
 */
#include "VornDB/Views/DBSettingsView.h"

#include "VornDB/ViewModel/DBStudioViewModel.h"
#include "VornDB/Views/DBSettingsDriversSection.h"
#include "VornDB/Views/DBSettingsGeneralSection.h"
#include "VornDB/Views/StudioViewParts.h"
#include "VornKit/UI/AI/VornAIUnifiedSettingsCard.h"
#include "VornKit/UI/Emblems/VornBrandMark.h"
#include "VornKit/UI/Feedback/VornVersionAndLogsView.h"
#include "VornKit/UI/Glass/VornButtonLabel.h"
#include "VornKit/UI/Glass/VornGlassButton.h"
#include "VornKit/UI/Glass/VornGlassRoles.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornSymbolButton.h"
#include "VornKit/UI/Glass/VornSymbols.h"
#include "VornKit/UI/Glass/VornTextStyle.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

namespace vorndb {

using Metrics = vorn::VornGlassMetrics;

namespace {

// The order here is the order of the pills from left to right. The enum values also index the
// table in look() and the tabs_ array, so a new tab needs an entry here, one in look() at its enum
// position and larger array sizes.
constexpr std::array<DBSettingsTab, 4> settingsTabs{DBSettingsTab::general, DBSettingsTab::localAI,
                                                    DBSettingsTab::drivers, DBSettingsTab::logs};

struct TabLook {
    std::string_view raw;
    const char *symbol;
    std::string_view en;
    std::string_view tr;
    const char *objectName;
};

// Finds a tab's fixed texts and names by its enum value: drivers is 2, so it takes the third
// entry. The entries must keep the enum's order, or a pill would carry another tab's label and raw
// value. The table is static, so the reference stays good for the whole run.
const TabLook &look(DBSettingsTab tab)
{
    static const std::array<TabLook, 4> looks{{
        {"general", "slider.horizontal.3", "General & Safety", "Genel & Güvenlik", "settingsTabGeneral"},
        {"localAI", "sparkles", "AI & Credits", "AI & Kredi", "settingsTabLocalAI"},
        {"drivers", "wrench.and.screwdriver", "Drivers", "Sürücüler", "settingsTabDrivers"},
        {"logs", "doc.text.magnifyingglass", "Version & Logs", "Sürüm & Loglar", "settingsTabLogs"},
    }};
    return looks[static_cast<std::size_t>(tab)];
}

// The tabs' content below the divider scrolls; its page is transparent over the sheet's ground.
QScrollArea *scrollingPage(QWidget *section, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setObjectName("settingsScroll");
    scroll->setFrameShape(QFrame::NoFrame);
    // The page follows the viewport's width. With the horizontal bar off, the content narrows with
    // the sheet, down to its minimum width.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->viewport()->setAutoFillBackground(false);
    // Made without a parent: setWidget() hands it to the scroll area, and the page's layout takes
    // over the section, whatever parent that came with. Deleting the scroll area deletes both.
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(Metrics::spacing3xl, Metrics::spacing3xl, Metrics::spacing3xl, Metrics::spacing3xl);
    column->setSpacing(Metrics::spacing2xl);
    column->addWidget(section);
    column->addStretch(1);
    scroll->setWidget(page);
    // Has to come after setWidget(), which switches auto fill on; set earlier, this would be
    // overwritten.
    page->setAutoFillBackground(false); // the scroll area fills what it is given
    return scroll;
}

} // namespace

const std::array<DBSettingsTab, 4> &allSettingsTabs()
{
    return settingsTabs;
}

std::string_view rawValue(DBSettingsTab tab)
{
    return look(tab).raw;
}

std::optional<DBSettingsTab> settingsTabFromRawValue(std::string_view raw)
{
    for (const DBSettingsTab tab : settingsTabs) {
        if (rawValue(tab) == raw) {
            return tab;
        }
    }
    return std::nullopt;
}

DBSettingsUIState::DBSettingsUIState(QObject *parent) : QObject(parent)
{
}

// The value is stored before the signal goes out, since the sheet's slot reads selectedTab() back.
// Choosing the tab that is already selected emits nothing.
void DBSettingsUIState::setSelectedTab(DBSettingsTab tab)
{
    if (selectedTab_ != tab) {
        selectedTab_ = tab;
        emit selectedTabChanged();
    }
}

void DBSettingsUIState::setLaunchAtLogin(bool enabled)
{
    if (launchAtLogin_ != enabled) {
        launchAtLogin_ = enabled;
        emit launchAtLoginChanged();
    }
}

// A save, a removal and the read at each showing all end here. Only a real change is announced, so
// a repeated answer does not touch the card.
void DBSettingsUIState::setHasSavedAIAPIKey(bool saved)
{
    if (hasSavedAIAPIKey_ != saved) {
        hasSavedAIAPIKey_ = saved;
        emit hasSavedAIAPIKeyChanged();
    }
}

DBSettingsView::DBSettingsView(DBStudioViewModel &model, std::function<void()> onClose, QColor accent, QWidget *parent)
    : vorn::VornGroundBackground(vorn::VornProductPalette::deepIndigo, parent), model_(model),
      onClose_(std::move(onClose)), accent_(std::move(accent)), uiState_(new DBSettingsUIState(this))
{
    setObjectName("settingsSheet");
    setMinimumSize(minimumWidth, minimumHeight);
    // The sheet itself holds the first focus, so no control shows as focused until Tab reaches it.
    setFocusPolicy(Qt::StrongFocus);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(QMargins());
    column->setSpacing(Metrics::spacingNone);

    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(Metrics::spacing3xl, Metrics::spacing2xl, Metrics::spacing3xl, Metrics::spacingL);
    titleRow->setSpacing(Metrics::spacingL);
    brandMark_ = new vorn::VornBrandMark(vorn::VornGlassRoles::sheetMarkSide,
                                         vorn::VornBrandMarkStyle::app(vorn::VornAppIdentity::vornDB), this);
    brandMark_->setObjectName("settingsBrandMark");
    titleRow->addWidget(brandMark_, 0, Qt::AlignVCenter);
    title_ = studioLabel(QString(), vorn::vornFont(vorn::VornTextStyle::title3, QFont::Bold), Qt::white, this);
    title_->setObjectName("settingsTitle");
    title_->setTextFormat(Qt::PlainText);
    titleRow->addWidget(title_, 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
    // Without the callback close_ stays null, which retranslate() has to allow for.
    if (onClose_) {
        close_ = new vorn::VornSymbolButton("xmark.circle.fill", 18, vorn::VornGlassTokens::textSecondary(), 2, this);
        close_->setObjectName("settingsCloseButton");
        titleRow->addWidget(close_, 0, Qt::AlignVCenter);
        connect(close_, &QAbstractButton::clicked, this, [this] { onClose_(); });
        auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        // Escape works while the focus is on the sheet or on a widget inside it, and leaves the
        // rest of the window alone.
        escape->setContext(Qt::WidgetWithChildrenShortcut);
        connect(escape, &QShortcut::activated, this, [this] { onClose_(); });
    }
    column->addLayout(titleRow);

    auto *tabBar = new QHBoxLayout;
    tabBar->setContentsMargins(Metrics::spacing3xl, Metrics::spacingNone, Metrics::spacing3xl, Metrics::spacingL);
    tabBar->setSpacing(Metrics::spacingS);
    for (const DBSettingsTab tab : settingsTabs) {
        auto *pill = new vorn::VornGlassButton(QString(), false, this);
        pill->setObjectName(look(tab).objectName);
        pill->setSymbol(look(tab).symbol);
        pill->setFont(vorn::vornFont(vorn::VornTextStyle::caption, QFont::DemiBold));
        tabBar->addWidget(pill, 0, Qt::AlignVCenter);
        // The tab is captured by value, as the loop variable is gone by the time of a click. The
        // pill's active look is not changed here; showSelectedTab() sets it for all four once the
        // state has changed.
        connect(pill, &QAbstractButton::clicked, this, [this, tab] { uiState_->setSelectedTab(tab); });
        tabs_[static_cast<std::size_t>(tab)] = pill;
    }
    tabBar->addStretch(1);
    column->addLayout(tabBar);
    column->addWidget(new StudioDivider(Qt::Horizontal, this));

    contentLayout_ = new QVBoxLayout;
    contentLayout_->setContentsMargins(QMargins());
    column->addLayout(contentLayout_, 1);

    // The card sees the settings' AI fields as one configuration; a write saves the settings.
    aiConfig_ = new vorn::VornBinding<vorn::VornAIConfig>(
        [this] {
            const VornDBSettings &settings = model_.context().settings();
            return vorn::VornAIConfig{settings.aiProvider, settings.aiEndpoint, settings.aiModel};
        },
        [this](const vorn::VornAIConfig &config) {
            // Starts from the full current settings and replaces three fields, so saving the AI
            // configuration leaves the other settings as they were.
            VornDBSettings settings = model_.context().settings();
            settings.aiProvider = config.provider;
            settings.aiEndpoint = config.endpointURL;
            settings.aiModel = config.model;
            model_.context().setSettings(settings);
        },
        this);
    connect(&model_.context(), &StudioContext::settingsChanged, aiConfig_, &vorn::VornBindingNotifier::notifyChanged);
    // The card exists only while its tab is shown. A change that comes at another time is not
    // lost, because makeAICard() hands the current flag to the next card.
    connect(uiState_, &DBSettingsUIState::hasSavedAIAPIKeyChanged, this, [this] {
        if (aiCard_ != nullptr) {
            aiCard_->setHasSavedAPIKey(uiState_->hasSavedAIAPIKey());
        }
    });
    connect(uiState_, &DBSettingsUIState::selectedTabChanged, this, [this] { showSelectedTab(); });
    connect(&model_.context(), &StudioContext::settingsChanged, this, [this] { retranslate(); });
    // The first showSelectedTab() always builds a page, since shownTab_ is still empty and equals
    // no tab.
    retranslate();
    showSelectedTab();
}

DBSettingsView::~DBSettingsView() = default;

vorn::VornGlassButton *DBSettingsView::tabButton(DBSettingsTab tab) const
{
    return tabs_[static_cast<std::size_t>(tab)];
}

// Runs at the start and after every settings change, not just a change of language, so it updates
// texts in place and never rebuilds the content.
void DBSettingsView::retranslate()
{
    title_->setText("VornDB · " + studioText(model_.context(), "Settings", "Ayarlar"));
    if (close_ != nullptr) {
        const QString closeText = studioText(model_.context(), "Close", "Kapat");
        close_->setToolTip(closeText + " (Esc)");
        close_->setAccessibleName(closeText);
    }
    for (const DBSettingsTab tab : settingsTabs) {
        vorn::VornGlassButton *pill = tabButton(tab);
        const QString text = studioText(model_.context(), look(tab).en, look(tab).tr);
        // An unchanged label is left alone, which spares the pills any work when some other
        // setting is saved.
        if (pill->text() != text) {
            vorn::setVornButtonText(*pill, text);
            pill->setAccessibleName(text);
        }
    }
    if (versionAndLogs_ != nullptr) {
        versionAndLogs_->setLanguage(model_.context().language());
    }
    if (aiCard_ != nullptr) {
        aiCard_->setLanguage(model_.context().language());
    }
}

void DBSettingsView::showSelectedTab()
{
    const DBSettingsTab selected = uiState_->selectedTab();
    for (const DBSettingsTab tab : settingsTabs) {
        tabButton(tab)->setActive(tab == selected);
    }
    // The pills are set before this test, so they are right even when the content stays.
    // Rebuilding the same tab would throw away what its page holds.
    if (shownTab_ == selected) {
        return;
    }
    shownTab_ = selected;
    if (content_ != nullptr) {
        discardWidget(content_);
    }
    // Both may point into the content just discarded. They are cleared before makeContent(), which
    // sets the one that belongs to the new tab; cleared afterwards, the new panel would never hear
    // of a language change.
    versionAndLogs_ = nullptr;
    aiCard_ = nullptr;
    content_ = makeContent(selected);
    contentLayout_->addWidget(content_);
    content_->show();
}

QWidget *DBSettingsView::makeContent(DBSettingsTab tab)
{
    switch (tab) {
    case DBSettingsTab::general: return scrollingPage(new DBSettingsGeneralSection(model_, *uiState_, accent_), this);
    case DBSettingsTab::localAI: return scrollingPage(makeAICard(), this);
    case DBSettingsTab::drivers:
        return scrollingPage(new DBSettingsDriversSection(model_.context(), model_.discovery()), this);
    case DBSettingsTab::logs: {
        // This page is not wrapped in scrollingPage(): the panel gets the whole area below the
        // divider, without the page insets or an outer scroll bar.
        auto *page = new QWidget(this);
        page->setObjectName("versionAndLogsPage");
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(QMargins());
        versionAndLogs_ = new vorn::VornVersionAndLogsView(
            "VornDB", vorn::VornAppVersion::current("1.0.0", "100"), model_.context().logger(),
            vorn::VornProductPalette::deepIndigo, model_.context().language(), {}, {}, page);
        layout->addWidget(versionAndLogs_);
        return page;
    }
    }
    // Reached only for a value outside the enum. showSelectedTab() uses the result without a null
    // test, so an empty widget is returned.
    return new QWidget(this);
}

QWidget *DBSettingsView::makeAICard()
{
    // The answer to a save or a removal may come after the sheet is destroyed. The guarded pointer
    // is then null and the flag is left alone.
    QPointer<DBSettingsUIState> state = uiState_;
    vorn::VornAIUnifiedSettingsCard::Actions actions;
    actions.saveAPIKey = [this, state](const std::string &key, vorn::VornAIUnifiedSettingsCard::Finished finished) {
        // The flag changes before finished() runs, so the UI state is already up to date by then.
        // A failed save leaves the flag as it was: a key saved earlier still counts as saved.
        model_.ai().saveAIAPIKey(key, [state, finished = std::move(finished)](bool saved) {
            if (saved && state != nullptr) {
                state->setHasSavedAIAPIKey(true);
            }
            finished(saved);
        });
    };
    actions.clearAPIKey = [this, state](vorn::VornAIUnifiedSettingsCard::Finished finished) {
        // A key the keyring kept stays marked saved.
        model_.ai().clearAIAPIKey([state, finished = std::move(finished)](bool removed) {
            if (removed && state != nullptr) {
                state->setHasSavedAIAPIKey(false);
            }
            finished(removed);
        });
    };
    actions.connectVornMind = [this] { model_.connectVornMindPreset(); };
    aiCard_ = new vorn::VornAIUnifiedSettingsCard(*aiConfig_, uiState_->hasSavedAIAPIKey(), std::move(actions), accent_,
                                                  model_.context().language(), model_.ai().creditsAccount(),
                                                  model_.ai().modelCatalog(), this);
    return aiCard_;
}

// Asks for both values without waiting for them. Until an answer comes, the state keeps what it
// had, which is false for both at first.
void DBSettingsView::refresh()
{
    // The autostart entry and the keyring (which may wait on an unlock prompt) are read on the view
    // model's worker.
    QPointer<DBSettingsUIState> state = uiState_;
    model_.readLaunchAtLogin([state](bool enabled) {
        if (state != nullptr) {
            state->setLaunchAtLogin(enabled);
        }
    });
    model_.ai().checkSavedAIAPIKey([state](bool saved) {
        if (state != nullptr) {
            state->setHasSavedAIAPIKey(saved);
        }
    });
}

// The login item or the key may have changed elsewhere while the sheet was hidden, so each showing
// asks again. The chosen tab is not reset here.
void DBSettingsView::showEvent(QShowEvent *event)
{
    vorn::VornGroundBackground::showEvent(event);
    refresh();
}

} // namespace vorndb
