// The settings sheet on its General & Safety tab, in English and in Turkish, at its ideal size.
#include "ScreenRegistry.h"

#include "VornDB/ViewModel/DBStudioViewModel.h"
#include "VornDB/Views/DBSettingsView.h"
#include "VornDB/Views/DBVisualStyle.h"
#include "VornDBCore/Store/ConnectionStore.h"
#include "support/TestSupport.h"

#include <QVBoxLayout>

namespace {

using namespace vorndb;

// A view model over a store of its own and the sheet over it; the sheet goes before the view model.
class SettingsScreen : public QWidget {
public:
    explicit SettingsScreen(vorn::VornLanguage language) : store_(dir_.path() / "store"), model_(store_)
    {
        model_.setLanguage(language);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new DBSettingsView(
            model_, [] {}, DBVisualStyle::accent()));
    }
    ~SettingsScreen() override
    {
        qDeleteAll(findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
        vorn::VornLanguage::setCurrent(languageBefore_);
    }

private:
    vorn::VornLanguage languageBefore_ = vorn::VornLanguage::current();
    vorn::test::TempDir dir_;
    ConnectionStore store_;
    DBStudioViewModel model_;
};

const vorn::screens::ScreenRegistrar registrar{{
    {"studio-settings-sheet",
     {DBSettingsView::idealWidth, DBSettingsView::idealHeight},
     [] { return std::make_unique<SettingsScreen>(vorn::VornLanguage::en); }},
    {"studio-settings-sheet-tr",
     {DBSettingsView::idealWidth, DBSettingsView::idealHeight},
     [] { return std::make_unique<SettingsScreen>(vorn::VornLanguage::tr); }},
}};

} // namespace
