// The Data and Structure & ER workspaces in the studio's own window over the shop fixture: the grid, the
// staged changes bar, the preview and add-row sheets, the structure cards, the ER canvas and its Mermaid text.
#include "ScreenRegistry.h"

#include "VornDB/App/DBStudioWindowController.h"
#include "VornDB/App/VornDBAppDelegate.h"
#include "VornDB/ViewModel/DBStudioViewModel.h"
#include "VornDB/Views/MainDBStudioView.h"
#include "VornDB/Views/TableBrowserGrid.h"
#include "VornDB/Views/TableDataBrowserView.h"
#include "VornDB/Views/TableStructureAndERView.h"
#include "VornDBCore/Store/ConnectionStore.h"
#include "VornKit/Platform/UserDefaults.h"
#include "support/TestSupport.h"
#include "support/gui/StudioFixtures.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMainWindow>

#include <optional>

namespace {

using namespace vorndb;
using vorn::VornLanguage;

// The studio's window as the program makes it, over folders of its own, connected to a fresh shop file
// with one table selected in a workspace. `subject` is the window, or a sheet the state raised.
class WorkspaceScreen : public vorn::screens::ScreenHost {
public:
    WorkspaceScreen(VornLanguage language, WorkspaceMode mode, const std::string &table)
    {
        for (const char *sub : {"config", "data", "cache"}) {
            std::filesystem::create_directories(dir / sub);
        }
        config.emplace("XDG_CONFIG_HOME", (dir / "config").string());
        home.emplace("HOME", dir.path().string()); // the sidebar shows the file as "~/shop.sqlite" on every run
        data.emplace("XDG_DATA_HOME", (dir / "data").string());
        dataDirs.emplace("XDG_DATA_DIRS", (dir / "data").string()); // no diagram program installed
        cache.emplace("XDG_CACHE_HOME", (dir / "cache").string());
        vorn::UserDefaults::resetStandard();
        vorn::UserDefaults::standard().set(VornLanguage::defaultsKey, std::string(language.rawValue()));
        languageBefore = VornLanguage::current();
        {
            ConnectionStore store;
            VornDBSettings settings = store.loadSettings();
            settings.language = language;
            store.saveSettings(settings);
        }
        delegate = std::make_unique<VornDBAppDelegate>();
        model = &delegate->viewModel();
        controller = std::make_unique<DBStudioWindowController>(
            *model, [] { return false; }, [this](QMainWindow &made) { delegate->furnishWindow(made); });
        window = controller->ensureWindow();
        view = controller->view();

        const auto file = dir / "shop.sqlite";
        vorn::test::createShopDatabase(file);
        DatabaseConnectionProfile profile;
        profile.id = *UUID::fromString("5E1F0C3A-0000-4000-8000-000000000002");
        profile.name = "shop";
        profile.engine = DatabaseEngine::sqlite;
        profile.filePath = file.string();
        model->connections().saveConnection(profile, std::nullopt, false);
        model->connections().connect(profile);
        waitFor([&] { return model->connections().activeConnection() && !model->connections().isConnecting(); });
        bool selected = false;
        model->browser().selectTable(table, [&selected] { selected = true; });
        waitFor([&] { return selected; });
        model->setWorkspaceMode(mode);
    }
    ~WorkspaceScreen() override
    {
        controller.reset();
        delegate.reset();
        VornLanguage::setCurrent(languageBefore);
        config.reset();
        home.reset();
        data.reset();
        dataDirs.reset();
        cache.reset();
        vorn::UserDefaults::resetStandard();
    }
    QWidget *subject() const override { return sheet != nullptr ? static_cast<QWidget *>(sheet) : window; }

    TableDataBrowserView *browser() const { return qobject_cast<TableDataBrowserView *>(view->centreView()); }
    TableStructureAndERView *structure() const { return qobject_cast<TableStructureAndERView *>(view->centreView()); }

    // Two edits, a new row and a deletion, staged as the grid stages them.
    void stageChanges()
    {
        TableBrowserGrid &grid = browser()->grid();
        const auto &rows = model->browser().tableDataResult()->rows;
        model->stagedEdits().stageCellEdit(rows.at(0), 3, "cancelled");
        model->stagedEdits().stageCellEdit(rows.at(2), 3, "delivered");
        model->stagedEdits().toggleDeleteRow(rows.at(4));
        model->stagedEdits().stageNewRow(
            {{"customer_id", "3"}, {"placed_at", "2026-02-01T10:00:00Z"}, {"status", "new"}});
        grid.setCurrentIndex(grid.model()->index(2, grid.pageModel().gridColumn(3)));
        view->finishAnimations();
    }
    void raise(const char *name, void (DBStudioViewModel::*set)(bool))
    {
        (model->*set)(true);
        waitFor([&] { return (sheet = findSheet(name)) != nullptr; });
    }
    void showDiagram(bool mermaid)
    {
        TableStructureAndERView *shown = structure();
        bool looked = false;
        QObject::connect(shown, &TableStructureAndERView::canvasLookupFinished, shown, [&looked] { looked = true; });
        shown->findChild<QAbstractButton *>("erModeButton")->click();
        waitFor([&] { return looked; });
        if (mermaid) {
            shown->findChild<QAbstractButton *>("erMermaidToggle")->click();
        }
    }

private:
    QDialog *findSheet(const char *name) const
    {
        for (auto *dialog : window->findChildren<QDialog *>(name)) {
            if (dialog->isVisible()) {
                return dialog;
            }
        }
        return nullptr;
    }
    static void waitFor(const std::function<bool()> &condition)
    {
        QElapsedTimer timer;
        timer.start();
        while (!condition() && timer.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }

    vorn::test::TempDir dir;
    std::optional<vorn::test::ScopedEnv> config, data, dataDirs, cache, home;
    VornLanguage languageBefore = VornLanguage::en;
    std::unique_ptr<VornDBAppDelegate> delegate;
    std::unique_ptr<DBStudioWindowController> controller;

public:
    DBStudioViewModel *model = nullptr;
    QMainWindow *window = nullptr;
    MainDBStudioView *view = nullptr;
    QDialog *sheet = nullptr;
};

constexpr QSize windowSize{DBStudioWindowController::initialWidth, DBStudioWindowController::initialHeight};

std::unique_ptr<QWidget> grid(VornLanguage language)
{
    return std::make_unique<WorkspaceScreen>(language, WorkspaceMode::data, "orders");
}

std::unique_ptr<QWidget> staged(VornLanguage language)
{
    auto screen = std::make_unique<WorkspaceScreen>(language, WorkspaceMode::data, "orders");
    screen->stageChanges();
    return screen;
}

std::unique_ptr<QWidget> previewSheet(VornLanguage language)
{
    auto screen = std::make_unique<WorkspaceScreen>(language, WorkspaceMode::data, "orders");
    screen->stageChanges();
    screen->raise("stagedSQLPreviewSheet", &DBStudioViewModel::setShowStagedSQLPreviewSheet);
    return screen;
}

std::unique_ptr<QWidget> addRowSheet(VornLanguage language)
{
    auto screen = std::make_unique<WorkspaceScreen>(language, WorkspaceMode::data, "products");
    screen->raise("addRowSheet", &DBStudioViewModel::setShowAddRowSheet);
    return screen;
}

std::unique_ptr<QWidget> structure(VornLanguage language)
{
    return std::make_unique<WorkspaceScreen>(language, WorkspaceMode::structureER, "orders");
}

std::unique_ptr<QWidget> diagram(VornLanguage language, bool mermaid)
{
    auto screen = std::make_unique<WorkspaceScreen>(language, WorkspaceMode::structureER, "orders");
    screen->showDiagram(mermaid);
    return screen;
}

const QSize previewSize{TableDataBrowserView::previewSheetWidth, TableDataBrowserView::previewSheetHeight};
const QSize addRowSize{TableDataBrowserView::addRowSheetWidth, TableDataBrowserView::addRowSheetHeight};

const vorn::screens::ScreenRegistrar registrar{{
    {"studio-table-browser", windowSize, [] { return grid(VornLanguage::en); }},
    {"studio-table-browser-tr", windowSize, [] { return grid(VornLanguage::tr); }},
    {"studio-staged-changes", windowSize, [] { return staged(VornLanguage::en); }},
    {"studio-staged-changes-tr", windowSize, [] { return staged(VornLanguage::tr); }},
    {"studio-staged-sql-preview", previewSize, [] { return previewSheet(VornLanguage::en); }},
    {"studio-staged-sql-preview-tr", previewSize, [] { return previewSheet(VornLanguage::tr); }},
    {"studio-add-row-sheet", addRowSize, [] { return addRowSheet(VornLanguage::en); }},
    {"studio-add-row-sheet-tr", addRowSize, [] { return addRowSheet(VornLanguage::tr); }},
    {"studio-structure", windowSize, [] { return structure(VornLanguage::en); }},
    {"studio-structure-tr", windowSize, [] { return structure(VornLanguage::tr); }},
    {"studio-er-canvas", windowSize, [] { return diagram(VornLanguage::en, false); }},
    {"studio-er-canvas-tr", windowSize, [] { return diagram(VornLanguage::tr, false); }},
    {"studio-er-mermaid", windowSize, [] { return diagram(VornLanguage::en, true); }},
}};

} // namespace
