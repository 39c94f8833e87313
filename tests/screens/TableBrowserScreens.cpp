// The Data and Structure & ER workspaces in the studio's own window over the shop fixture: the grid, the
// staged changes bar and its discard question, the preview and add-row sheets, a large text, a blob and an
// empty blob in the full-value sheet, the structure cards, the ER canvas and its Mermaid text.
#include "StudioWindowScreen.h"

#include "VornDB/ViewModel/DBStudioViewModel.h"
#include "VornDB/Views/MainDBStudioView.h"
#include "VornDB/Views/TableBrowserGrid.h"
#include "VornDB/Views/TableDataBrowserView.h"
#include "VornDB/Views/TableStructureAndERView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

#include <sqlite3.h>

namespace {

using namespace vorndb;
using vorn::VornLanguage;

// The studio's window connected to a fresh shop file with one table selected in a workspace; no diagram
// program installed. A sheet the state raises is drawn over the window.
class WorkspaceScreen : public vorn::screens::StudioWindowScreen {
public:
    // `change` is SQL run on the shop file before the table is read.
    WorkspaceScreen(VornLanguage language, WorkspaceMode mode, const std::string &table, const char *change = nullptr)
        : StudioWindowScreen(language, {.withoutDesktopPrograms = true})
    {
        DatabaseConnectionProfile profile;
        profile.id = *UUID::fromString("5E1F0C3A-0000-4000-8000-000000000002");
        profile.name = "shop";
        connectShop(profile);
        if (change != nullptr) {
            sqlite3 *db = nullptr;
            sqlite3_open((dir / "shop.sqlite").c_str(), &db);
            sqlite3_exec(db, change, nullptr, nullptr, nullptr);
            sqlite3_close(db);
        }
        bool selected = false;
        model->browser().selectTable(table, [&selected] { selected = true; });
        vorn::screens::waitFor([&] { return selected; });
        model->context().setWorkspaceMode(mode);
    }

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
    // Return on a cell of the grid, and its full-value sheet once the value is laid out in it.
    void openFullValue(int row, int column)
    {
        TableBrowserGrid &grid = browser()->grid();
        grid.setFocus();
        grid.setCurrentIndex(grid.model()->index(row, grid.pageModel().gridColumn(column)));
        QTest::keyClick(&grid, Qt::Key_Return);
        showSheet("fullValueSheet");
        vorn::screens::waitFor([&] {
            auto *text = sheet()->findChild<QPlainTextEdit *>("fullValueText");
            return text != nullptr && text->isVisible();
        });
    }
    void raise(const char *name, void (StudioStagedEdits::*set)(bool))
    {
        (model->stagedEdits().*set)(true);
        showSheet(name);
    }
    void showDiagram(bool mermaid)
    {
        TableStructureAndERView *shown = structure();
        bool looked = false;
        QObject::connect(shown, &TableStructureAndERView::canvasLookupFinished, shown, [&looked] { looked = true; });
        shown->findChild<QAbstractButton *>("erModeButton")->click();
        vorn::screens::waitFor([&] { return looked; });
        if (mermaid) {
            shown->findChild<QAbstractButton *>("erMermaidToggle")->click();
        }
    }
};

constexpr QSize windowSize = vorn::screens::studioWindowSize;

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
    screen->raise("stagedSQLPreviewSheet", &StudioStagedEdits::setShowStagedSQLPreviewSheet);
    return screen;
}

std::unique_ptr<QWidget> addRowSheet(VornLanguage language)
{
    auto screen = std::make_unique<WorkspaceScreen>(language, WorkspaceMode::data, "products");
    screen->raise("addRowSheet", &StudioStagedEdits::setShowAddRowSheet);
    return screen;
}

// The second order's details hold 300 KB of text: its cell shows one line, and Return shows it whole.
constexpr const char *largeDetails =
    "UPDATE orders SET details = replace(hex(zeroblob(6000)), '00', 'Left at the side door, signed by the "
    "neighbour. ' || char(10)) WHERE id = 2";

std::unique_ptr<QWidget> largeValue(VornLanguage language, bool whole)
{
    auto screen = std::make_unique<WorkspaceScreen>(language, WorkspaceMode::data, "orders", largeDetails);
    if (whole) {
        screen->openFullValue(1, 4);
    } else {
        TableBrowserGrid &grid = screen->browser()->grid();
        grid.setFocus();
        grid.setCurrentIndex(grid.model()->index(1, grid.pageModel().gridColumn(4)));
    }
    screen->view->finishAnimations();
    return screen;
}

// The first product's picture: Return on its cell shows its bytes as hexadecimal digits, to be edited.
std::unique_ptr<QWidget> blobViewer(VornLanguage language)
{
    auto screen = std::make_unique<WorkspaceScreen>(language, WorkspaceMode::data, "products");
    screen->openFullValue(0, 4);
    screen->view->finishAnimations();
    return screen;
}

// The second product has no picture: its NULL cell opens in the viewer too, as no digits to enter some.
std::unique_ptr<QWidget> emptyBlobViewer(VornLanguage language)
{
    auto screen = std::make_unique<WorkspaceScreen>(language, WorkspaceMode::data, "products");
    screen->openFullValue(1, 4);
    screen->view->finishAnimations();
    return screen;
}

// The staged bar's Discard pressed: the question before anything is dropped.
std::unique_ptr<QWidget> discardQuestion(VornLanguage language)
{
    auto screen = std::make_unique<WorkspaceScreen>(language, WorkspaceMode::data, "orders");
    screen->stageChanges();
    screen->browser()->findChild<QAbstractButton *>("discardStagedChanges")->click();
    screen->showSheet("discardQuestionSheet");
    return screen;
}

// `orders` grown to 230 rows, more than a page: the Data view's export menu is open and its first line says
// the export holds one page of them.
constexpr const char *manyOrders =
    "WITH RECURSIVE n(i) AS (SELECT 13 UNION ALL SELECT i + 1 FROM n WHERE i < 230) "
    "INSERT INTO orders (id, customer_id, placed_at, status, details) "
    "SELECT i, 1 + i % 8, printf('2026-03-%02dT10:00:00Z', 1 + i % 28), 'pending', NULL FROM n";

class ExportChoiceScreen : public WorkspaceScreen {
public:
    explicit ExportChoiceScreen(VornLanguage language)
        : WorkspaceScreen(language, WorkspaceMode::data, "orders", manyOrders)
    {
        // The sidebar counts the rows the table holds now.
        bool refreshed = false;
        model->browser().refreshSchema([&refreshed] { refreshed = true; });
        vorn::screens::waitFor([&] { return refreshed; });
    }

    // The menu opens once the window stands where the picture draws it, so it drops from the button.
    bool settled() const override
    {
        if (!WorkspaceScreen::settled()) {
            return false;
        }
        auto *button = browser()->findChild<QAbstractButton *>("exportPageButton");
        QWidget *menu = QApplication::activePopupWidget();
        if (menu == nullptr) {
            button->click();
            return false;
        }
        // Under the button, as on a desktop whose screen holds the whole window (the offscreen screen is
        // narrower than the window and would push the menu inside it).
        menu->move(button->mapToGlobal(QPoint(0, button->height())));
        return true;
    }
};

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

const vorn::screens::ScreenRegistrar registrar{{
    {"studio-table-browser", windowSize, [] { return grid(VornLanguage::en); }},
    {"studio-table-browser-tr", windowSize, [] { return grid(VornLanguage::tr); }},
    {"studio-staged-changes", windowSize, [] { return staged(VornLanguage::en); }},
    {"studio-staged-changes-tr", windowSize, [] { return staged(VornLanguage::tr); }},
    {"studio-staged-sql-preview", windowSize, [] { return previewSheet(VornLanguage::en); }},
    {"studio-staged-sql-preview-tr", windowSize, [] { return previewSheet(VornLanguage::tr); }},
    {"studio-add-row-sheet", windowSize, [] { return addRowSheet(VornLanguage::en); }},
    {"studio-add-row-sheet-tr", windowSize, [] { return addRowSheet(VornLanguage::tr); }},
    {"studio-table-browser-large", windowSize, [] { return largeValue(VornLanguage::en, false); }},
    {"studio-table-browser-large-tr", windowSize, [] { return largeValue(VornLanguage::tr, false); }},
    {"studio-full-value", windowSize, [] { return largeValue(VornLanguage::en, true); }},
    {"studio-full-value-tr", windowSize, [] { return largeValue(VornLanguage::tr, true); }},
    {"studio-blob-viewer", windowSize, [] { return blobViewer(VornLanguage::en); }},
    {"studio-blob-viewer-tr", windowSize, [] { return blobViewer(VornLanguage::tr); }},
    {"studio-blob-viewer-empty", windowSize, [] { return emptyBlobViewer(VornLanguage::en); }},
    {"studio-blob-viewer-empty-tr", windowSize, [] { return emptyBlobViewer(VornLanguage::tr); }},
    {"studio-discard-question", windowSize, [] { return discardQuestion(VornLanguage::en); }},
    {"studio-discard-question-tr", windowSize, [] { return discardQuestion(VornLanguage::tr); }},
    {"studio-export-choice", windowSize, [] { return std::make_unique<ExportChoiceScreen>(VornLanguage::en); }},
    {"studio-export-choice-tr", windowSize, [] { return std::make_unique<ExportChoiceScreen>(VornLanguage::tr); }},
    {"studio-structure", windowSize, [] { return structure(VornLanguage::en); }},
    {"studio-structure-tr", windowSize, [] { return structure(VornLanguage::tr); }},
    {"studio-er-canvas", windowSize, [] { return diagram(VornLanguage::en, false); }},
    {"studio-er-canvas-tr", windowSize, [] { return diagram(VornLanguage::tr, false); }},
    {"studio-er-mermaid", windowSize, [] { return diagram(VornLanguage::en, true); }},
}};

} // namespace
