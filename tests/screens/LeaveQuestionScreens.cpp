// The question on leaving staged edits, drawn over the studio's own window: changes staged in `orders`,
// then another table clicked.
#include "StudioWindowScreen.h"

#include "VornDB/ViewModel/DBStudioViewModel.h"
#include "VornDB/Views/MainDBStudioView.h"
#include "VornDB/Views/TableBrowserGrid.h"
#include "VornDB/Views/TableDataBrowserView.h"

namespace {

using namespace vorndb;
using vorn::VornLanguage;

// Brings the studio window into the state where it asks about staged edits, all within the
// constructor, so a finished object is ready to be drawn. The order is fixed: connect, wait for
// `orders`, stage two edits and a deletion, and only then select `customers`, which raises the
// sheet. Both registered screens run these steps and differ in language alone.
class LeaveQuestionScreen : public vorn::screens::StudioWindowScreen {
public:
    explicit LeaveQuestionScreen(VornLanguage language) : StudioWindowScreen(language, {.withoutDesktopPrograms = true})
    {
        DatabaseConnectionProfile profile;
        profile.id = *UUID::fromString("5E1F0C3A-0000-4000-8000-000000000002");
        profile.name = "shop";
        connectShop(profile);
        bool selected = false;
        model->browser().selectTable("orders", [&selected] { selected = true; });
        // The selection reports back through a callback, and the rows read below are there only
        // after it.
        vorn::screens::waitFor([&] { return selected; });
        model->context().setWorkspaceMode(WorkspaceMode::data);

        const auto &rows = model->browser().tableDataResult()->rows;
        // Rows 0, 2 and 4 are used, so the table needs at least five; at() throws on fewer.
        model->stagedEdits().stageCellEdit(rows.at(0), 3, "cancelled");
        model->stagedEdits().stageCellEdit(rows.at(2), 3, "delivered");
        model->stagedEdits().toggleDeleteRow(rows.at(4));
        auto *browser = qobject_cast<TableDataBrowserView *>(view->centreView());
        TableBrowserGrid &grid = browser->grid();
        // The grid's columns are not numbered like the data's, so data column 3 is translated
        // first.
        grid.setCurrentIndex(grid.model()->index(2, grid.pageModel().gridColumn(3)));
        view->finishAnimations();

        model->browser().selectTable("customers");
        showSheet("leaveQuestionSheet");
    }
};

constexpr QSize windowSize = vorn::screens::studioWindowSize;

const vorn::screens::ScreenRegistrar registrar{{
    {"studio-leave-staged-question", windowSize,
     [] { return std::make_unique<LeaveQuestionScreen>(VornLanguage::en); }},
    {"studio-leave-staged-question-tr", windowSize,
     [] { return std::make_unique<LeaveQuestionScreen>(VornLanguage::tr); }},
}};

} // namespace
