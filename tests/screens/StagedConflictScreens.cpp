// The Data workspace after a commit refused because another client changed a staged row: before Refresh,
// what the row holds now is unknown and its staged edits show; refreshed, the row shows the database's
// values with its staged edit beside it, one change of the row taken back, and the inspector on the cell in
// conflict.
#include "StudioWindowScreen.h"

#include "VornDB/ViewModel/DBStudioViewModel.h"
#include "VornDB/Views/MainDBStudioView.h"
#include "VornDB/Views/TableBrowserGrid.h"
#include "VornDB/Views/TableDataBrowserView.h"

#include <QTest>

#include <sqlite3.h>

namespace {

using namespace vorndb;
using vorn::VornLanguage;

class ConflictScreen : public vorn::screens::StudioWindowScreen {
public:
    ConflictScreen(VornLanguage language, bool refreshed)
        : StudioWindowScreen(language, {.withoutDesktopPrograms = true})
    {
        DatabaseConnectionProfile profile;
        profile.id = *UUID::fromString("5E1F0C3A-0000-4000-8000-000000000003");
        profile.name = "shop";
        connectShop(profile);
        bool selected = false;
        model->browser().selectTable("orders", [&selected] { selected = true; });
        vorn::screens::waitFor([&selected] { return selected; });
        model->context().setWorkspaceMode(WorkspaceMode::data);

        StudioStagedEdits &edits = model->stagedEdits();
        const auto &rows = model->browser().tableDataResult()->rows;
        edits.stageCellEdit(rows.at(0), 3, "cancelled");
        edits.stageCellEdit(rows.at(0), 4, R"({"note":"leave at door"})");
        edits.stageCellEdit(rows.at(2), 3, "delivered");
        // Another client changes the first order after the edits were staged.
        sqlite3 *db = nullptr;
        sqlite3_open((dir / "shop.sqlite").c_str(), &db);
        sqlite3_exec(db, "UPDATE orders SET status = 'refunded' WHERE id = 1", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        bool committed = false;
        edits.executeCommitStagedChanges([&committed] { committed = true; });
        vorn::screens::waitFor([&committed] { return committed; });
        if (refreshed) {
            reload();
        }

        // One change of the row in conflict taken back; the inspector on the other.
        auto key = std::vector<StagedKeyPart>{{"id", model->browser().tableDataResult()->rows.at(0).values[0]}};
        edits.revertCellEdit(key, "details");
        TableBrowserGrid &grid = browser()->grid();
        const QModelIndex picked = grid.model()->index(0, grid.pageModel().gridColumn(3));
        grid.setFocus();
        grid.setCurrentIndex(picked);
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(picked).center());
        view->finishAnimations();
    }

private:
    TableDataBrowserView *browser() const { return qobject_cast<TableDataBrowserView *>(view->centreView()); }
    void reload()
    {
        bool loaded = false;
        model->browser().loadCurrentTablePage([&loaded] { loaded = true; });
        vorn::screens::waitFor([&loaded] { return loaded; });
    }
};

const vorn::screens::ScreenRegistrar registrar{{
    {"studio-staged-conflict", vorn::screens::studioWindowSize,
     [] { return std::make_unique<ConflictScreen>(VornLanguage::en, true); }},
    {"studio-staged-conflict-tr", vorn::screens::studioWindowSize,
     [] { return std::make_unique<ConflictScreen>(VornLanguage::tr, true); }},
    {"studio-staged-conflict-unknown", vorn::screens::studioWindowSize,
     [] { return std::make_unique<ConflictScreen>(VornLanguage::en, false); }},
    {"studio-staged-conflict-unknown-tr", vorn::screens::studioWindowSize,
     [] { return std::make_unique<ConflictScreen>(VornLanguage::tr, false); }},
}};

} // namespace
