// The Safety Guard sheet (English destructive, Turkish caution) and a followed link's connection waiting for
// the user over the studio's window, the tray popover empty and with the seven fixture connections, the popover
// opened from a tray at the bottom-right of a small screen, and the tray icon in its three states on a dark and a
// light tray.
#include "StudioWindowScreen.h"

#include "VornDB/App/MenuBarDBController.h"
#include "VornDB/App/TrayIcons.h"
#include "VornDB/ViewModel/DBStudioViewModel.h"
#include "VornDB/Views/MenuBarDBPopoverView.h"
#include "VornDBCore/Models/DBURLCommand.h"
#include "VornDBCore/SQLTools/SQLAnalyzerAndFormatter.h"
#include "VornDBCore/Store/ConnectionStore.h"
#include "VornKit/UI/Glass/VornTextStyle.h"
#include "VornKit/UI/Panels/VornPopupPlacement.h"
#include "support/TestSupport.h"
#include "support/gui/StudioFixtures.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {

using namespace vorndb;

// A view model over a store in a folder of its own, living as long as the screen that shows it.
class StudioScreen : public QWidget {
public:
    explicit StudioScreen(vorn::VornLanguage language, bool withFixtureConnections = false)
        : store_(storeFolder(dir_, withFixtureConnections)), model_(store_), layout_(new QVBoxLayout(this))
    {
        layout_->setContentsMargins(0, 0, 0, 0);
        model_.context().setLanguage(language);
    }
    ~StudioScreen() override
    {
        // The views go before the view model they watch.
        qDeleteAll(findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
        vorn::VornLanguage::setCurrent(languageBefore_);
    }
    DBStudioViewModel &model() { return model_; }
    void place(QWidget *view) { layout_->addWidget(view); }

private:
    // The seven fixture connections are saved before the view model reads the store, in their own order.
    static std::filesystem::path storeFolder(const vorn::test::TempDir &dir, bool withFixtureConnections)
    {
        const auto folder = dir.path() / "store";
        if (withFixtureConnections) {
            vorn::test::writeStudioFixtureProfiles(folder);
        }
        return folder;
    }

    vorn::VornLanguage languageBefore_ = vorn::VornLanguage::current();
    vorn::test::TempDir dir_;
    ConnectionStore store_;
    DBStudioViewModel model_;
    QVBoxLayout *layout_;
};

// The shop connected as a production database in the SQL workspace, the statement typed, its guard up.
std::unique_ptr<QWidget> safetySheet(vorn::VornLanguage language, const std::string &title, const std::string &sql)
{
    auto screen = std::make_unique<vorn::screens::StudioWindowScreen>(language);
    DatabaseConnectionProfile profile;
    profile.id = *UUID::fromString("5E1F0C3A-0000-4000-8000-000000000001");
    profile.name = "shop";
    profile.environment = EnvironmentTag::production;
    screen->connectShop(profile);
    screen->model->context().setWorkspaceMode(WorkspaceMode::sql);
    StudioWorkbench &workbench = screen->model->workbench();
    workbench.setQueryTabSQL(workbench.activeQueryTabID(), sql);
    StudioSafetyGuard::HeldAction held;
    held.title = title;
    held.text = sql;
    held.environment = EnvironmentTag::production;
    held.assessment = SQLAnalyzerAndFormatter::assessSafety(sql, held.environment, SQLDialect::sqlite);
    screen->model->guard().raise(held);
    screen->showSheet("safetyConfirmationSheet");
    return screen;
}

// A followed link's server profile waiting over the welcome view.
std::unique_ptr<QWidget> linkSheet(vorn::VornLanguage language)
{
    auto screen = std::make_unique<vorn::screens::StudioWindowScreen>(language);
    const auto link =
        DBURLCommand::parse("vorndb://connect?engine=postgresql&host=db.staging.example&port=5432&database=orders"
                            "&user=report_reader");
    if (link) {
        screen->model->handleURLCommand(*link, DBStudioViewModel::URLCommandOrigin::link);
    }
    screen->showSheet("linkConnectionSheet");
    return screen;
}

std::unique_ptr<QWidget> popover(bool withConnections)
{
    auto screen = std::make_unique<StudioScreen>(vorn::VornLanguage::en, withConnections);
    screen->place(new MenuBarDBPopoverView(screen->model().context(), screen->model().connections(),
                                           screen->model().discovery(), [] {}));
    return screen;
}

// A small screen whose panel runs along its bottom with the tray icon in the right corner: the popover is
// placed as the tray places it, inside the free area above the panel.
class BottomRightTrayScreen : public StudioScreen {
public:
    static constexpr QSize screenSize{720, 480};
    static constexpr int panelHeight = 30;
    static constexpr int iconSize = 22;

    explicit BottomRightTrayScreen(vorn::VornLanguage language) : StudioScreen(language, true)
    {
        auto *frame = new QWidget(this);
        auto *layout = new QVBoxLayout(frame);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new MenuBarDBPopoverView(model().context(), model().connections(), model().discovery(),
                                                   [] {}));
        const int height = std::clamp(frame->sizeHint().height(), MenuBarDBController::popoverMinimumHeight,
                                      MenuBarDBController::popoverMaximumHeight);
        const QRect available(0, 0, screenSize.width(), screenSize.height() - panelHeight);
        frame->setGeometry(vorn::vornPopupFrame(icon(), QSize(MenuBarDBController::popoverWidth, height),
                                                MenuBarDBController::popoverGap, available));
    }

protected:
    void paintEvent(QPaintEvent * /*event*/) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(58, 66, 86));
        painter.fillRect(QRect(0, height() - panelHeight, width(), panelHeight), QColor(30, 30, 36));
        painter.drawPixmap(icon().topLeft(), trayIcon(TrayState::connected).pixmap(QSize(iconSize, iconSize)));
    }

private:
    QRect icon() const
    {
        const int margin = (panelHeight - iconSize) / 2;
        return QRect(QPoint(screenSize.width() - iconSize - margin, screenSize.height() - panelHeight + margin),
                     QSize(iconSize, iconSize));
    }
};

// The three states at the sizes trays ask for, on a dark and on a light strip.
class TrayIconSheet : public QWidget {
protected:
    void paintEvent(QPaintEvent * /*event*/) override
    {
        QPainter painter(this);
        const int half = height() / 2;
        painter.fillRect(QRect(0, 0, width(), half), QColor(30, 30, 36));
        painter.fillRect(QRect(0, half, width(), height() - half), QColor(236, 236, 240));
        const std::array<TrayState, 3> states{TrayState::idle, TrayState::connected, TrayState::tunnelled};
        const std::array<int, 4> sizes{16, 22, 32, 48};
        for (int strip = 0; strip < 2; ++strip) {
            int x = 16;
            for (const TrayState state : states) {
                const QIcon icon = trayIcon(state);
                for (const int size : sizes) {
                    painter.drawPixmap(x, strip * half + (half - size) / 2, icon.pixmap(QSize(size, size)));
                    x += size + 10;
                }
                x += 22;
            }
        }
    }
};

const vorn::screens::ScreenRegistrar registrar{{
    {"studio-safety-sheet", vorn::screens::studioWindowSize,
     [] { return safetySheet(vorn::VornLanguage::en, "Safety Guard Warning", "DELETE FROM orders"); }},
    {"studio-safety-sheet-tr-caution", vorn::screens::studioWindowSize,
     [] {
         return safetySheet(vorn::VornLanguage::tr, "Güvenlik Kalkanı Uyarısı",
                            "UPDATE customers\n   SET tier = 'gold'\n WHERE id = 42;");
     }},
    {"studio-link-connection-sheet", vorn::screens::studioWindowSize, [] { return linkSheet(vorn::VornLanguage::en); }},
    {"studio-link-connection-sheet-tr", vorn::screens::studioWindowSize,
     [] { return linkSheet(vorn::VornLanguage::tr); }},
    {"studio-tray-popover-empty", {MenuBarDBPopoverView::popoverWidth, 180}, [] { return popover(false); }},
    {"studio-tray-popover-full", {MenuBarDBPopoverView::popoverWidth, 270}, [] { return popover(true); }},
    {"studio-tray-popover-bottom-right", BottomRightTrayScreen::screenSize,
     [] { return std::make_unique<BottomRightTrayScreen>(vorn::VornLanguage::en); }},
    {"studio-tray-popover-bottom-right-tr", BottomRightTrayScreen::screenSize,
     [] { return std::make_unique<BottomRightTrayScreen>(vorn::VornLanguage::tr); }},
    {"studio-tray-icons", {560, 128}, [] { return std::make_unique<TrayIconSheet>(); }},
}};

} // namespace
