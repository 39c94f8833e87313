// The settings sheet on its AI & Credits tab with every section of the AI card open, in English and in
// Turkish: the shipped model catalog, no local server, signed out. Over the studio's window as a user
// sees it (at the top, and scrolled down to the own-key and advanced sections), and the sheet alone
// at a height that shows the whole card.
#include "StudioWindowScreen.h"

#include "VornDB/ViewModel/DBStudioViewModel.h"
#include "VornDB/Views/DBSettingsView.h"
#include "VornDB/Views/DBVisualStyle.h"
#include "VornDBCore/Store/ConnectionStore.h"
#include "VornKit/AI/VornAIModelCatalogStore.h"
#include "VornKit/Credits/VornCreditsAccountStore.h"
#include "VornKit/UI/AI/VornAIUnifiedSettingsCard.h"
#include "support/FakeHttpServer.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

using namespace vorndb;

std::string nowhere()
{
    return "http://127.0.0.1:" + std::to_string(vorn::test::unusedLoopbackPort());
}

// A view model and stores of its own, with every address pointing where nothing listens, and the sheet
// over them; the sheet goes before the view model.
void openEverySection(DBSettingsView &sheet)
{
    sheet.uiState().setSelectedTab(DBSettingsTab::localAI);
    for (const char *section : {"aiCardAllModelsHeader", "aiCardOwnKeyHeader", "aiCardAdvancedHeader"}) {
        sheet.findChild<QAbstractButton *>(section)->click();
    }
    sheet.aiCard()->selectProvider(vorn::VornAIProvider::openAI); // the own-key block shows
}

class AISettingsScreen : public vorn::screens::ScreenHost {
public:
    explicit AISettingsScreen(vorn::VornLanguage language) : store_(dir_.path() / "store"), model_(store_)
    {
        model_.context().setLanguage(language);
        model_.ai().useAccountStores(credits_, catalog_);
        auto *layout = new QVBoxLayout(&frame_);
        layout->setContentsMargins(0, 0, 0, 0);
        sheet_ = new DBSettingsView(
            model_, [] {}, DBVisualStyle::accent());
        layout->addWidget(sheet_);
        openEverySection(*sheet_);
    }
    ~AISettingsScreen() override { vorn::VornLanguage::setCurrent(languageBefore_); }

    QWidget *subject() const override { return const_cast<QWidget *>(&frame_); }
    bool settled() const override
    {
        return !sheet_->aiCard()->isRefreshingOnAppearance() && !credits_.isRefreshing() && !catalog_.isSyncing();
    }

private:
    vorn::VornLanguage languageBefore_ = vorn::VornLanguage::current();
    vorn::test::TempDir dir_;
    ConnectionStore store_;
    vorn::VornCreditsAccountStore credits_{
        std::make_shared<vorn::VornCreditsAccountManager>(dir_.path() / "account", std::nullopt, nowhere())};
    vorn::VornAIModelCatalogStore catalog_{
        std::make_shared<vorn::VornAIModelRegistry>(dir_.path() / "catalog", nowhere() + "/models.json"),
        {nowhere(), nowhere() + "/v1"}};
    DBStudioViewModel model_;
    QWidget frame_; // goes before the view model and the stores its sheet reads
    DBSettingsView *sheet_ = nullptr;
};

constexpr QSize fullyOpen{DBSettingsView::idealWidth, 1200};

std::unique_ptr<QWidget> overWindow(vorn::VornLanguage language)
{
    auto screen = std::make_unique<vorn::screens::StudioWindowScreen>(language);
    screen->model->setShowSettingsSheet(true);
    screen->showSheet("settingsSheet");
    if (screen->overSheet != nullptr) {
        if (auto *sheet = screen->overSheet->findChild<DBSettingsView *>()) {
            openEverySection(*sheet);
        }
    }
    return screen;
}

// The studio's window with the settings sheet scrolled so that the own-key section's header is at the top of
// its page, or as near as the page goes: the own-key and advanced sections show whole below it.
// The scroll is set once the card's refreshes on showing have ended, since they change the heights above it.
class ScrolledSettingsScreen : public vorn::screens::StudioWindowScreen {
public:
    explicit ScrolledSettingsScreen(vorn::VornLanguage language) : StudioWindowScreen(language)
    {
        model->setShowSettingsSheet(true);
        showSheet("settingsSheet");
        if (overSheet != nullptr) {
            sheet_ = overSheet->findChild<DBSettingsView *>();
        }
        if (sheet_ != nullptr) {
            openEverySection(*sheet_);
        }
    }
    bool settled() const override
    {
        if (!StudioWindowScreen::settled()) {
            return false;
        }
        auto *header = sheet_ != nullptr ? sheet_->findChild<QWidget *>("aiCardOwnKeyHeader") : nullptr;
        QScrollArea *scroll = nullptr; // the page of the AI tab, among one per tab
        for (QWidget *up = header; scroll == nullptr && up != nullptr; up = up->parentWidget()) {
            scroll = qobject_cast<QScrollArea *>(up);
        }
        if (scroll != nullptr && scroll->widget() != nullptr && scroll->widget()->isAncestorOf(header)) {
            if (scroll->widget()->layout() != nullptr) {
                scroll->widget()->layout()->activate();
            }
            scroll->verticalScrollBar()->setValue(header->mapTo(scroll->widget(), QPoint(0, 0)).y() - scrollMargin);
        }
        return true;
    }

private:
    static constexpr int scrollMargin = 12;
    DBSettingsView *sheet_ = nullptr;
};

const vorn::screens::ScreenRegistrar registrar{{
    {"studio-settings-ai-card", vorn::screens::studioWindowSize, [] { return overWindow(vorn::VornLanguage::en); }},
    {"studio-settings-ai-card-tr", vorn::screens::studioWindowSize, [] { return overWindow(vorn::VornLanguage::tr); }},
    {"studio-settings-ai-card-key-and-advanced", vorn::screens::studioWindowSize,
     [] { return std::make_unique<ScrolledSettingsScreen>(vorn::VornLanguage::en); }},
    {"studio-settings-ai-card-key-and-advanced-tr", vorn::screens::studioWindowSize,
     [] { return std::make_unique<ScrolledSettingsScreen>(vorn::VornLanguage::tr); }},
    {"studio-settings-ai-card-whole", fullyOpen,
     [] { return std::make_unique<AISettingsScreen>(vorn::VornLanguage::en); }},
    {"studio-settings-ai-card-whole-tr", fullyOpen,
     [] { return std::make_unique<AISettingsScreen>(vorn::VornLanguage::tr); }},
}};

} // namespace
