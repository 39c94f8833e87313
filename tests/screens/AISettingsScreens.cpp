// The settings sheet on its AI & Credits tab with every section of the AI card open, in English and in
// Turkish: the shipped model catalog, no local server, signed out. Over the studio's window as a user
// sees it, and the sheet alone at a height that shows the whole card.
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
        model_.setLanguage(language);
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

const vorn::screens::ScreenRegistrar registrar{{
    {"studio-settings-ai-card", vorn::screens::studioWindowSize, [] { return overWindow(vorn::VornLanguage::en); }},
    {"studio-settings-ai-card-tr", vorn::screens::studioWindowSize, [] { return overWindow(vorn::VornLanguage::tr); }},
    {"studio-settings-ai-card-whole", fullyOpen,
     [] { return std::make_unique<AISettingsScreen>(vorn::VornLanguage::en); }},
    {"studio-settings-ai-card-whole-tr", fullyOpen,
     [] { return std::make_unique<AISettingsScreen>(vorn::VornLanguage::tr); }},
}};

} // namespace
