// The Data workspace over a real view model and a real SQLite file: paging, sorting, filtering, the cell
// editor, the staged changes bar, the preview and add-row sheets, and the commit.
#include "VornDB/StudioTestSupport.h"
#include "VornDB/Views/DBVisualStyle.h"
#include "VornDB/Views/MainDBStudioView.h"
#include "VornDB/Views/RowInspectorPaneView.h"
#include "VornDB/Views/StudioSheetPresenter.h"
#include "VornDB/Views/TableBrowserGrid.h"
#include "VornDB/Views/TableDataBrowserView.h"
#include "VornDBApp/GuiApplication.h"
#include "VornDBApp/TableBrowserFixture.h"
#include "VornKit/UI/Glass/VornGlassButton.h"
#include "VornKit/UI/Glass/VornPrimaryButton.h"
#include "support/gui/GuiStallProbe.h"
#include "support/gui/GuiTestHelpers.h"
#include "support/gui/PaintCounter.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <functional>

namespace vorndb::test {
namespace {

using vorn::test::findWidget;

// A table whose second row holds a text of 18.6 MB with Turkish letters (a line of 8 million characters,
// then 300,000 short lines), and whose fourth holds what a copy of a long text must keep: a character
// outside the basic plane where the viewer cuts a line, no-break spaces and CR LF.
const char *const largeTextScript = R"(
CREATE TABLE notes(id INTEGER PRIMARY KEY, title TEXT, body TEXT);
INSERT INTO notes VALUES (1, 'short', 'a few words');
INSERT INTO notes VALUES (2, 'large', replace(hex(zeroblob(300000)), '00', 'Teslimat kapıya bırakıldı; ') || char(10) ||
                                      replace(hex(zeroblob(300000)), '00', 'Teslimat kapıya bırakıldı.' || char(10)));
INSERT INTO notes VALUES (3, 'last', 'the end');
INSERT INTO notes VALUES (4, 'edges', replace(hex(zeroblob(4095)), '00', 'a') ||
                                      replace(hex(zeroblob(20000)), '00', '😀' || char(160, 13, 10)) || char(10));
)";

class TableBrowserView : public ::testing::Test, public TableBrowserFixture {
protected:
    void SetUp() override
    {
        ensureGuiApplication();
        file = fixture.dir / "orders.sqlite";
        makeDatabase(file, ordersSQLiteScript);
    }
    void TearDown() override { view.reset(); }

    bool openTable(const std::string &table, EnvironmentTag environment = EnvironmentTag::local, bool readOnly = false)
    {
        return openBrowser(sqliteProfile("Orders", file, environment, readOnly), table);
    }
    std::string sqlite(const std::string &sql) const { return sqliteText(file, sql); }

    // The text of a line the export menu shows (a line to read, not to choose), or "<none>".
    QString exportMenuLine(const char *name)
    {
        vorn::test::click(button("exportPageButton"));
        QMenu *menu = nullptr;
        waitUntil([&] {
            for (auto *candidate : view->findChildren<QMenu *>("exportPageMenu")) {
                menu = candidate->isVisible() ? candidate : menu;
            }
            return menu != nullptr;
        });
        if (menu == nullptr) {
            return "<no menu>";
        }
        const auto *line = menu->findChild<QAction *>(name);
        const QString text = line != nullptr && !line->isEnabled() ? line->text() : QString("<none>");
        menu->close();
        return text;
    }

    // The Menu key on a cell opens its menu; the shown one, as a closed one may linger until its deletion.
    QMenu *openCellMenu(int row, const std::string &column)
    {
        grid().setFocus();
        grid().setCurrentIndex(cell(row, column));
        QTest::keyClick(&grid(), Qt::Key_Menu);
        QMenu *shown = nullptr;
        waitUntil([&] {
            for (auto *menu : view->findChildren<QMenu *>("tableCellMenu")) {
                shown = menu->isVisible() ? menu : shown;
            }
            return shown != nullptr;
        });
        return shown;
    }
    // The keys of the rows staged for deletion, as text.
    std::vector<std::string> deletedKeys()
    {
        std::vector<std::string> keys;
        for (const auto &deletion : model().stagedEdits().stagedChanges().deletes) {
            keys.push_back(deletion.primaryKeyValue.displayString());
        }
        return keys;
    }
    static QAction *menuItem(QMenu *menu, const QString &text)
    {
        for (auto *action : menu->actions()) {
            if (action->text() == text) {
                return action;
            }
        }
        return nullptr;
    }

    // The notes table of largeTextScript, in a file of its own, shown in the browser.
    bool openLargeText()
    {
        file = fixture.dir / "notes.sqlite";
        makeDatabase(file, largeTextScript);
        return openTable("notes");
    }
    // The growth of the process's peak memory allowed for an action over a value of `bytes`.
    static long memoryBoundKiB(std::size_t bytes) { return 3 * static_cast<long>(bytes / 1024) + 200 * 1024; }

    std::filesystem::path file;
};

TEST_F(TableBrowserView, PagesSortsAndFilters)
{
    ASSERT_TRUE(openTable("orders"));
    EXPECT_EQ(pageLabel(), "1–100 / 230");
    EXPECT_FALSE(button("previousPageButton")->isEnabled());
    // The toolbar's buttons stay where they are while the page label's text changes length.
    const auto places = [this] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        std::vector<int> xs;
        for (const char *name : {"reloadTable", "exportPageButton", "previousPageButton", "nextPageButton"}) {
            xs.push_back(button(name)->mapTo(view.get(), QPoint()).x());
        }
        return xs;
    };
    const std::vector<int> firstPage = places();
    for (const char *expected : {"101–200 / 230", "201–230 / 230"}) {
        vorn::test::click(button("nextPageButton"));
        ASSERT_TRUE(waitForLabel(expected));
        EXPECT_EQ(places(), firstPage) << expected;
    }
    EXPECT_FALSE(button("nextPageButton")->isEnabled());
    EXPECT_TRUE(button("previousPageButton")->isEnabled());
    EXPECT_EQ(grid().model()->rowCount(), 30);

    // Two clicks on a header: ascending, then descending, from the first page.
    const int totalColumn = grid().pageModel().gridColumn(columnOf("total_cents"));
    for (const char *first : {"100", "23000"}) {
        clickHeader(totalColumn);
        ASSERT_TRUE(waitUntil([&] { return cellText(0, "total_cents") == first; })) << first;
        EXPECT_EQ(pageLabel(), "1–100 / 230");
    }
    EXPECT_FALSE(model().browser().tableSortAscending());

    auto *filter = findWidget<QLineEdit>(view.get(), "tableWhereFilter");
    vorn::test::type(filter, "total_cents > 10000");
    EXPECT_EQ(model().browser().tableWhereFilter(), "total_cents > 10000");
    QTest::keyClick(filter, Qt::Key_Return);
    ASSERT_TRUE(waitForLabel("1–100 / 130"));
    ASSERT_TRUE(find("clearTableFilter")->isVisible());
    vorn::test::click(find("clearTableFilter"));
    ASSERT_TRUE(waitForLabel("1–100 / 230"));
    EXPECT_EQ(filter->text(), "");
    EXPECT_FALSE(find("clearTableFilter")->isVisible());
}

// The export menu says what an export of the rows shown holds: one page of how many, or all of them.
TEST_F(TableBrowserView, TheExportMenuSaysWhetherItHoldsThePageOrTheWholeTable)
{
    ASSERT_TRUE(openTable("orders"));
    struct Case {
        std::string filter; // typed into the filter field, "" for none
        std::string table;
        vorn::VornLanguage language;
        QString label;
        QString scope;
    };
    const Case cases[] = {
        {"", "orders", vorn::VornLanguage::en, "1–100 / 230", "This page (100 of 230 rows)"},
        {"", "orders", vorn::VornLanguage::tr, "1–100 / 230", "Bu sayfa (230 satırın 100 tanesi)"},
        {"total_cents > 22000", "orders", vorn::VornLanguage::en, "1–10 / 10", "All 10 matching rows"},
        {"", "customers", vorn::VornLanguage::en, "1–3 / 3", "Whole table (3 rows)"},
        {"", "customers", vorn::VornLanguage::tr, "1–3 / 3", "Tüm tablo (3 satır)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.scope.toStdString());
        fixture.model->context().setLanguage(c.language);
        if (model().browser().selectedTableName() != c.table) {
            ASSERT_TRUE(runToCompletion([&](auto done) { model().browser().selectTable(c.table, std::move(done)); }));
        }
        if (!c.filter.empty()) {
            auto *filter = findWidget<QLineEdit>(view.get(), "tableWhereFilter");
            vorn::test::type(filter, QString::fromStdString(c.filter));
            QTest::keyClick(filter, Qt::Key_Return);
        }
        ASSERT_TRUE(waitForLabel(c.label));
        EXPECT_EQ(exportMenuLine("exportScope"), c.scope);
        if (!c.filter.empty()) {
            vorn::test::click(find("clearTableFilter"));
        }
    }
}

// Staged values are not in an export: while anything is staged, the export menu says so.
TEST_F(TableBrowserView, TheExportMenuSaysStagedChangesAreNotIncluded)
{
    ASSERT_TRUE(openTable("orders"));
    EXPECT_EQ(exportMenuLine("exportStagedNote"), "<none>");
    ASSERT_TRUE(editCell(0, "status", "shipped"));
    EXPECT_EQ(exportMenuLine("exportStagedNote"), "Staged changes are not included: rows as read");
    fixture.model->context().setLanguage(vorn::VornLanguage::tr);
    EXPECT_EQ(exportMenuLine("exportStagedNote"),
              QString::fromUtf8("Bekleyen değişiklikler dahil değil: satırlar okunduğu gibi"));
}

// The filter, sort and page are the shown table's: another table of the file, or another file opened,
// starts unfiltered on its first page, and the field says so, whether the filter was applied or only typed.
TEST_F(TableBrowserView, TheFilterSortAndPageBelongToTheTableShown)
{
    ASSERT_TRUE(openTable("orders"));
    auto *filter = findWidget<QLineEdit>(view.get(), "tableWhereFilter");
    const auto unfiltered = [&] {
        const StudioTableBrowser &browser = model().browser();
        return filter->text().isEmpty() && !find("clearTableFilter")->isVisible() &&
               browser.tableWhereFilter().empty() && !browser.tableSortColumn() && browser.tableSortAscending() &&
               browser.tablePageOffset() == 0;
    };
    auto filterSortAndPage = [&] {
        vorn::test::type(filter, "total_cents > 10000");
        QTest::keyClick(filter, Qt::Key_Return);
        ASSERT_TRUE(waitForLabel("1–100 / 130"));
        clickHeader(grid().pageModel().gridColumn(columnOf("total_cents")));
        ASSERT_TRUE(waitUntil([&] { return cellText(0, "total_cents") == "10100"; }));
        vorn::test::click(button("nextPageButton"));
        ASSERT_TRUE(waitForLabel("101–130 / 130"));
    };
    ASSERT_NO_FATAL_FAILURE(filterSortAndPage());

    ASSERT_TRUE(runToCompletion([&](auto done) { model().browser().selectTable("customers", std::move(done)); }));
    EXPECT_TRUE(unfiltered()) << filter->text().toStdString();
    EXPECT_TRUE(waitForLabel("1–3 / 3"));

    // Typed and never applied: still the previous table's.
    vorn::test::type(filter, "name = 'Ada'");
    ASSERT_TRUE(runToCompletion([&](auto done) { model().browser().selectTable("orders", std::move(done)); }));
    EXPECT_TRUE(unfiltered()) << filter->text().toStdString();
    EXPECT_TRUE(waitForLabel("1–100 / 230"));

    // Another file, whose table has no such column.
    ASSERT_NO_FATAL_FAILURE(filterSortAndPage());
    const auto other = fixture.dir / "shop.sqlite";
    makeDatabase(other, "CREATE TABLE items(id INTEGER PRIMARY KEY, title TEXT);"
                        "INSERT INTO items(title) VALUES ('lamp'), ('desk');");
    ASSERT_TRUE(runToCompletion([&](auto done) { model().openFileFromOutside(other, std::move(done)); }));
    ASSERT_TRUE(waitUntil([&] { return model().browser().selectedTableName() == "items"; }));
    EXPECT_TRUE(waitForLabel("1–2 / 2"));
    EXPECT_TRUE(unfiltered()) << filter->text().toStdString();
    vorn::test::click(button("reloadTable"));
    EXPECT_TRUE(waitForLabel("1–2 / 2"));
}

TEST_F(TableBrowserView, EditsAnInsertAndADeleteAreStagedPreviewedAndCommittedTogether)
{
    ASSERT_TRUE(openTable("orders"));
    ASSERT_FALSE(find("stagedChangesBar")->isVisible());
    ASSERT_TRUE(editCell(0, "status", "shipped"));
    ASSERT_TRUE(editCell(1, "note", "gift wrap"));
    EXPECT_EQ(cellText(0, "status"), "shipped");
    EXPECT_TRUE(find("stagedChangesBar")->isVisible());

    // Add Row: the sheet collects the typed values and stages one insert.
    vorn::test::click(button("addRowButton"));
    QDialog *sheet = shownDialog("addRowSheet");
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->size(), QSize(520, 420));
    EXPECT_EQ(findWidget<QLabel>(sheet, "addRowTitle")->text(), "Stage New Row for 'orders'");
    vorn::test::type(findWidget<QLineEdit>(sheet, "addRowField_customer_id"), "2");
    vorn::test::type(findWidget<QLineEdit>(sheet, "addRowField_reference"), "R-NEW");
    vorn::test::type(findWidget<QLineEdit>(sheet, "addRowField_total_cents"), "5");
    EXPECT_EQ(findWidget<QLineEdit>(sheet, "addRowField_status")->placeholderText(), "'new'");
    // Return, in a field or on the sheet, presses no sheet button.
    QTest::keyClick(findWidget(sheet, "addRowField_reference"), Qt::Key_Return);
    QTest::keyClick(sheet, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_TRUE(model().stagedEdits().showAddRowSheet());
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(model().stagedEdits().stagedChanges().inserts.empty());
    vorn::test::click(findWidget(sheet, "stageInsert"));
    ASSERT_TRUE(waitUntil([&] { return !model().stagedEdits().showAddRowSheet() && sheetGone("addRowSheet"); }));

    // Space on the "#" column stages the row's deletion.
    grid().setFocus();
    grid().setCurrentIndex(grid().model()->index(2, 0));
    QTest::keyClick(&grid(), Qt::Key_Space);
    EXPECT_TRUE(grid().pageModel().isDeleted(2));
    EXPECT_EQ(summary(), "4 staged change(s) (2 edit, 1 insert, 1 delete)");

    vorn::test::click(button("previewStagedSQL"));
    QDialog *preview = shownDialog("stagedSQLPreviewSheet");
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->size(), QSize(620, 420));
    const QString script = findWidget<QPlainTextEdit>(preview, "stagedSQLScript")->toPlainText();
    // The script the commit runs, exactly: SQLite takes its write lock as the transaction begins.
    EXPECT_TRUE(script.startsWith("BEGIN IMMEDIATE TRANSACTION;\n")) << script.toStdString();
    EXPECT_TRUE(script.endsWith("COMMIT;")) << script.toStdString();
    EXPECT_EQ(script.toStdString(), model().stagedEdits().stagedCommitPreviewSQL());
    vorn::test::click(findWidget(preview, "copyStagedSQL"));
    ASSERT_FALSE(fixture.platform->clipboard.empty());
    EXPECT_EQ(fixture.platform->clipboard.back(), script.toStdString());
    EXPECT_EQ(model().context().toastMessage(), "Copied SQL script");
    // Return presses no sheet button: once the connection's queue has run everything asked of it before
    // a page reload, nothing is written and the edits, the bar and the sheet are all still there.
    QTest::keyClick(findWidget(preview, "stagedSQLScript"), Qt::Key_Return);
    QTest::keyClick(preview, Qt::Key_Return);
    ASSERT_TRUE(runToCompletion([&](auto done) { model().browser().reloadTableFromFirstPage(std::move(done)); }));
    EXPECT_EQ(sqlite("SELECT status FROM orders WHERE id = 1"), "new");
    EXPECT_EQ(sqlite("SELECT count(*) FROM orders WHERE id = 3"), "1");
    EXPECT_EQ(summary(), "4 staged change(s) (2 edit, 1 insert, 1 delete)");
    EXPECT_TRUE(find("stagedChangesBar")->isVisible());
    EXPECT_TRUE(model().stagedEdits().showStagedSQLPreviewSheet());
    EXPECT_TRUE(preview->isVisible());
    // Escape closes the sheet and nothing else.
    QTest::keyClick(preview, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !model().stagedEdits().showStagedSQLPreviewSheet(); }));
    EXPECT_EQ(sqlite("SELECT status FROM orders WHERE id = 1"), "new");

    vorn::test::click(button("commitStagedChanges"));
    ASSERT_TRUE(waitUntil([&] { return model().stagedEdits().stagedChanges().isEmpty(); }));
    EXPECT_EQ(sqlite("SELECT status FROM orders WHERE id = 1"), "shipped");
    EXPECT_EQ(sqlite("SELECT note FROM orders WHERE id = 2"), "gift wrap");
    EXPECT_EQ(sqlite("SELECT count(*) FROM orders WHERE id = 3"), "0");
    EXPECT_EQ(sqlite("SELECT customer_id || '/' || status || '/' || total_cents FROM orders WHERE reference = 'R-NEW'"),
              "2/new/5");
    ASSERT_TRUE(waitUntil([&] { return !find("stagedChangesBar")->isVisible(); }));
}

TEST_F(TableBrowserView, AStagedEditRepaintsOnlyItsRowAndAConfirmedEditorStagesOnlyAChange)
{
    ASSERT_TRUE(openTable("orders"));
    QSignalSpy changed(grid().model(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(grid().model(), &QAbstractItemModel::modelReset);
    ASSERT_TRUE(editCell(7, "status", "paid"));
    ASSERT_FALSE(changed.isEmpty());
    for (const auto &signal : changed) {
        EXPECT_EQ(signal.at(0).toModelIndex().row(), 7);
        EXPECT_EQ(signal.at(1).toModelIndex().row(), 7);
    }
    EXPECT_TRUE(reset.isEmpty());

    // An editor confirmed with its opening text stages nothing: a NULL cell opens as "NULL".
    EXPECT_EQ(openEditor(0, "note"), "NULL");
    QTest::keyClick(editor(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !grid().isEditing(); }));
    EXPECT_EQ(openEditor(0, "status"), "new");
    QTest::keyClick(editor(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !grid().isEditing(); }));
    // Escape drops what was typed.
    openEditor(1, "status");
    QTest::keyClicks(editor(), "typed");
    QTest::keyClick(editor(), Qt::Key_Escape);
    EXPECT_FALSE(grid().isEditing());
    EXPECT_EQ(model().stagedEdits().stagedChanges().totalCount(), 1U);

    // The window losing its activation keeps the editor and its text; focus moving elsewhere drops them.
    openEditor(1, "status");
    QTest::keyClicks(editor(), "kept");
    const QString typed = editor()->text();
    EXPECT_TRUE(typed.endsWith("kept"));
    QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QCoreApplication::sendEvent(editor(), &away);
    ASSERT_TRUE(grid().isEditing());
    EXPECT_EQ(editor()->text(), typed);
    QFocusEvent moved(QEvent::FocusOut, Qt::MouseFocusReason);
    QCoreApplication::sendEvent(editor(), &moved);
    EXPECT_TRUE(waitUntil([&] { return !grid().isEditing(); }));
    EXPECT_EQ(model().stagedEdits().stagedChanges().totalCount(), 1U);

    // Blob cells open no editor but the full-value sheet; Next closes an open editor.
    EXPECT_TRUE(returnShowsBytes(3, "receipt"));
    openEditor(2, "status");
    vorn::test::click(button("nextPageButton"));
    EXPECT_FALSE(grid().isEditing());
    ASSERT_TRUE(waitForLabel("101–200 / 230"));
    EXPECT_EQ(model().stagedEdits().stagedChanges().totalCount(), 1U);

    // Discard asks first: Cancel keeps every change; Discard Changes drops them all at once.
    for (const char *answer : {"discardQuestionCancel", "discardQuestionDiscard"}) {
        SCOPED_TRACE(answer);
        vorn::test::click(button("discardStagedChanges"));
        QDialog *question = shownDialog("discardQuestionSheet");
        ASSERT_NE(question, nullptr) << "dropped unasked";
        EXPECT_EQ(model().stagedEdits().stagedChanges().totalCount(), 1U);
        EXPECT_EQ(vorn::test::findWidget<QLabel>(question, "discardQuestionSummary")->text(),
                  "1 staged change(s) (1 edit, 0 insert, 0 delete) are dropped; nothing is written to the database.");
        vorn::test::click(vorn::test::findWidget(question, answer));
        ASSERT_TRUE(waitUntil([&] { return sheetGone("discardQuestionSheet"); }));
    }
    EXPECT_TRUE(model().stagedEdits().stagedChanges().isEmpty());
    EXPECT_FALSE(find("stagedChangesBar")->isVisible());
}

// The grid's cells show exactly the staged state of their own row through every change of the staged set
// and of the page, and a paint sets the cell font when a cell's look changes, not for every cell.
TEST_F(TableBrowserView, StagedCellsLookExactThroughEveryChangeAndAPaintSetsFewFonts)
{
    ASSERT_TRUE(openTable("orders"));
    const auto state = [&](int row, const std::string &column) {
        return cell(row, column).data(TableBrowserPageModel::StateRole).toUInt();
    };
    const auto staged = [&](int row, const std::string &column) {
        return (state(row, column) & TableBrowserPageModel::stagedState) != 0;
    };
    const auto deleted = [&](int row) { return (state(row, "status") & TableBrowserPageModel::deletedState) != 0; };
    const QString fetched = cellText(7, "status");

    vorn::test::PaintCounter counter(grid().viewport()->size());
    grid().viewport()->render(&counter);
    const int rowsShown = grid().viewport()->height() / TableBrowserGrid::rowHeight;
    ASSERT_GE(rowsShown, 5);
    EXPECT_GE(counter.counts().texts, 5 * rowsShown);
    // A row's NULLs are italic: its look changes about twice, against a text in each of its cells.
    EXPECT_LT(2 * counter.counts().fontChanges, counter.counts().texts) << "a font set for each cell";

    ASSERT_TRUE(editCell(7, "status", "paid"));
    model().stagedEdits().toggleDeleteRow(*grid().pageModel().rowAt(2));
    for (int row = 0; row < 10; ++row) {
        EXPECT_EQ(staged(row, "status"), row == 7) << row;
        EXPECT_FALSE(staged(row, "reference")) << row;
        EXPECT_EQ(deleted(row), row == 2) << row;
        EXPECT_EQ(grid().pageModel().isDeleted(row), row == 2) << row;
    }
    EXPECT_EQ(cellText(7, "status"), "paid");
    ASSERT_TRUE(editCell(7, "status", "void"));
    EXPECT_TRUE(staged(7, "status"));
    model().stagedEdits().toggleDeleteRow(*grid().pageModel().rowAt(2));
    EXPECT_FALSE(deleted(2));

    // Another page holds other rows: none of them is staged, and the first page's are again on its return.
    vorn::test::click(button("nextPageButton"));
    ASSERT_TRUE(waitForLabel("101–200 / 230"));
    EXPECT_FALSE(staged(7, "status"));
    EXPECT_NE(cellText(7, "status"), "void");
    vorn::test::click(button("previousPageButton"));
    ASSERT_TRUE(waitForLabel("1–100 / 230"));
    EXPECT_TRUE(staged(7, "status"));
    EXPECT_EQ(cellText(7, "status"), "void");

    vorn::test::click(button("discardStagedChanges"));
    QDialog *question = shownDialog("discardQuestionSheet");
    ASSERT_NE(question, nullptr) << "dropped unasked";
    vorn::test::click(vorn::test::findWidget(question, "discardQuestionDiscard"));
    EXPECT_FALSE(staged(7, "status"));
    EXPECT_EQ(cellText(7, "status"), fetched);
}

TEST_F(TableBrowserView, AnOpenCellEditorHidesTheCellsOldText)
{
    ASSERT_TRUE(openTable("orders"));
    // The cell as drawn under its emptied editor, past the editor's cursor and the focus ring. Rows 0 and 2
    // (ids 1 and 3) share their zebra tint; their references differ.
    const auto underEmptyEditor = [&](int row) {
        EXPECT_NE(openEditor(row, "reference"), "<closed>");
        editor()->clear();
        const QRect inside = grid().visualRect(cell(row, "reference")).adjusted(16, 4, -4, -4);
        const QImage image = grid().viewport()->grab(inside).toImage();
        QTest::keyClick(editor(), Qt::Key_Escape);
        return image;
    };
    const QImage first = underEmptyEditor(0);
    const QImage third = underEmptyEditor(2);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first, third) << "the old text shows through the editor";
}

TEST_F(TableBrowserView, TheInspectorFollowsItsRowThroughFilterSortPagingAndCommitsOrLetsItGo)
{
    ASSERT_TRUE(openTable("orders"));
    RowInspectorPaneView pane(model().context(), model().stagedEdits(), DBVisualStyle::accent());
    const auto pick = [&](int row, const std::string &column) {
        QTest::mouseClick(grid().viewport(), Qt::LeftButton, {}, grid().visualRect(cell(row, column)).center());
    };
    // The id of the row the inspector shows, "<none>" when it shows the hint.
    const auto inspectedID = [&]() -> std::string {
        const auto &picked = model().stagedEdits().selectedCell();
        if (!picked || findWidget(&pane, "rowInspectorSelection")->isHidden()) {
            return "<none>";
        }
        return picked->rowValues.at(static_cast<std::size_t>(columnOf("id"))).displayString();
    };
    const auto selectedOnGrid = [&](int row) {
        return (cell(row, "id").data(TableBrowserPageModel::StateRole).toUInt() &
                TableBrowserPageModel::selectedState) != 0;
    };
    pane.show();
    pick(4, "status");
    ASSERT_EQ(inspectedID(), "5");

    // Filtered: the same row, now third.
    auto *filter = findWidget<QLineEdit>(view.get(), "tableWhereFilter");
    vorn::test::type(filter, "id > 2");
    QTest::keyClick(filter, Qt::Key_Return);
    ASSERT_TRUE(waitForLabel("1–100 / 228"));
    EXPECT_EQ(inspectedID(), "5");
    EXPECT_EQ(model().stagedEdits().selectedCell()->rowIndex, model().browser().tableDataResult()->rows[2].id);
    EXPECT_EQ(model().stagedEdits().selectedCell()->columnName, "status");
    EXPECT_TRUE(selectedOnGrid(2));
    EXPECT_FALSE(selectedOnGrid(4));

    // Sorted so that it leaves the page, then paged: let go.
    clickHeader(grid().pageModel().gridColumn(columnOf("total_cents")));
    ASSERT_TRUE(
        waitUntil([&] { return cellText(0, "total_cents") == "300" && !model().browser().isLoadingTableData(); }));
    EXPECT_EQ(inspectedID(), "5");
    clickHeader(grid().pageModel().gridColumn(columnOf("total_cents")));
    ASSERT_TRUE(
        waitUntil([&] { return cellText(0, "total_cents") == "23000" && !model().browser().isLoadingTableData(); }));
    EXPECT_EQ(inspectedID(), "<none>");
    pick(0, "note");
    ASSERT_EQ(inspectedID(), "230");
    vorn::test::click(button("nextPageButton"));
    ASSERT_TRUE(waitForLabel("101–200 / 228"));
    EXPECT_EQ(inspectedID(), "<none>");

    // A commit: an edited row shows its committed value; a deleted one is let go.
    vorn::test::click(find("clearTableFilter"));
    ASSERT_TRUE(waitForLabel("1–100 / 230"));
    ASSERT_EQ(cellText(0, "id"), "230");
    ASSERT_TRUE(editCell(1, "status", "paid"));
    pick(1, "status");
    ASSERT_EQ(inspectedID(), "229");
    vorn::test::click(button("commitStagedChanges"));
    ASSERT_TRUE(waitUntil([&] { return model().stagedEdits().stagedChanges().isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return !model().browser().isLoadingTableData(); }));
    EXPECT_EQ(inspectedID(), "229");
    EXPECT_EQ(model().stagedEdits().selectedCell()->value, DBCellValue::text("paid"));
    model().stagedEdits().toggleDeleteRow(*grid().pageModel().rowAt(1));
    vorn::test::click(button("commitStagedChanges"));
    ASSERT_TRUE(waitUntil([&] { return model().stagedEdits().stagedChanges().isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return cellText(1, "id") == "228" && !model().browser().isLoadingTableData(); }));
    EXPECT_EQ(sqlite("SELECT count(*) FROM orders WHERE id = 229"), "0");
    EXPECT_EQ(inspectedID(), "<none>");
    EXPECT_FALSE(selectedOnGrid(1));
}

TEST_F(TableBrowserView, TheKeyboardMovesEditsSortsAndStagesDeletions)
{
    ASSERT_TRUE(openTable("orders"));
    grid().setFocus();
    grid().setCurrentIndex(cell(0, "status"));
    // Moving the current cell hands it to the inspector, as a click does.
    QTest::keyClick(&grid(), Qt::Key_Down);
    ASSERT_TRUE(model().stagedEdits().selectedCell().has_value());
    EXPECT_EQ(model().stagedEdits().selectedCell()->rowIndex, 1);
    EXPECT_EQ(model().stagedEdits().selectedCell()->columnName, "status");
    // F2 opens the editor as Return does.
    QTest::keyClick(&grid(), Qt::Key_F2);
    ASSERT_TRUE(grid().isEditing());
    QTest::keyClick(editor(), Qt::Key_Escape);
    EXPECT_FALSE(grid().isEditing());

    // The Menu key opens the cell's menu: sort, edit, and stage or undo the deletion.
    QTest::keyClick(&grid(), Qt::Key_Menu);
    QMenu *menu = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        menu = view->findChild<QMenu *>("tableCellMenu");
        return menu != nullptr && menu->isVisible();
    }));
    QStringList items;
    for (const auto *action : menu->actions()) {
        items << action->text();
    }
    EXPECT_EQ(items, (QStringList{"Sort by status", "Edit Cell", "Edit as Text", "Set NULL", "Stage row deletion"}));
    menu->actions().back()->trigger();
    menu->close();
    EXPECT_TRUE(grid().pageModel().isDeleted(1));
    EXPECT_EQ(summary(), "1 staged change(s) (0 edit, 0 insert, 1 delete)");
    // A deleted row opens no editor.
    QTest::keyClick(&grid(), Qt::Key_Return);
    EXPECT_FALSE(grid().isEditing());
}

// A menu speaks for the row it was opened on. The page on screen stays while the next one loads, so a menu
// can be open when that page lands: it closes then, and an item chosen all the same acts on no other row.
TEST_F(TableBrowserView, AContextMenuOutlivedByItsPageActsOnNoOtherRow)
{
    ASSERT_TRUE(openTable("orders"));
    const struct {
        const char *item;
        bool forward;
        const char *landed;
    } cases[] = {{"Stage row deletion", true, "101–200 / 230"},
                 {"Undo delete", true, "201–230 / 230"},
                 {"Edit Cell", false, "101–200 / 230"}};
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.item);
        const QString clicked = cellText(5, "id");
        if (QString(entry.item) == "Undo delete") {
            model().stagedEdits().toggleDeleteRow(*grid().pageModel().rowAt(5));
        }
        QPointer<QMenu> menu = openCellMenu(5, "status");
        ASSERT_NE(menu, nullptr);
        QPointer<QAction> item = menuItem(menu, entry.item);
        ASSERT_NE(item, nullptr);
        const std::vector<std::string> before = deletedKeys();
        if (entry.forward) {
            model().browser().goToNextPage();
        } else {
            model().browser().goToPreviousPage();
        }
        ASSERT_TRUE(waitForLabel(entry.landed));
        ASSERT_NE(cellText(5, "id"), clicked);
        EXPECT_TRUE(menu.isNull() || !menu->isVisible());
        if (item) {
            item->trigger();
        }
        EXPECT_EQ(deletedKeys(), before);
        EXPECT_TRUE(model().stagedEdits().stagedChanges().updates.empty());
        EXPECT_FALSE(grid().isEditing()) << "an editor on id " << cellText(5, "id").toStdString();
        model().stagedEdits().discardStagedChanges();
    }

    // With the page unchanged the items act on the clicked cell.
    QMenu *menu = openCellMenu(5, "status");
    ASSERT_NE(menu, nullptr);
    menuItem(menu, "Edit Cell")->trigger();
    menu->close();
    ASSERT_TRUE(grid().isEditing());
    EXPECT_EQ(grid().currentIndex(), cell(5, "status"));
}

// What the rows are changing (their page, as the tests above show, their sort, the filter, the staged set,
// the table) closes the cell editor and the cell's menu, whose row and text would no longer be the ones shown.
TEST_F(TableBrowserView, TheCellEditorAndMenuCloseWhenWhatTheRowsAreChanges)
{
    ASSERT_TRUE(openTable("orders"));
    int filters = 0;
    const struct {
        const char *change;
        std::function<void()> apply;
    } cases[] = {
        {"sort", [&] { model().browser().toggleSort("total_cents"); }},
        {"filter", [&] { model().browser().setTableWhereFilter("id > " + std::to_string(filters++)); }},
        {"staged set", [&] { model().stagedEdits().toggleDeleteRow(*grid().pageModel().rowAt(5)); }},
        {"table",
         [&] {
             model().browser().selectTable(model().browser().selectedTableName() == "orders" ? "customers" : "orders");
         }},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.change);
        const auto settled = [&] { return waitUntil([&] { return !model().browser().isLoadingTableData(); }); };
        ASSERT_TRUE(settled());
        QPointer<QMenu> menu = openCellMenu(2, "id");
        ASSERT_NE(menu, nullptr);
        entry.apply();
        EXPECT_TRUE(menu.isNull() || !menu->isVisible());
        ASSERT_TRUE(settled());
        ASSERT_NE(openEditor(2, model().browser().selectedTableName() == "orders" ? "status" : "name"), "<closed>");
        entry.apply();
        EXPECT_FALSE(grid().isEditing());
    }
}

TEST_F(TableBrowserView, ACommitTheDatabaseRejectsChangesNothingAndKeepsTheEdits)
{
    ASSERT_TRUE(openTable("orders"));
    ASSERT_TRUE(editCell(0, "note", "kept back"));
    // Another order's reference: the unique index refuses it.
    ASSERT_TRUE(editCell(1, "reference", "R-0003"));
    vorn::test::click(button("commitStagedChanges"));
    ASSERT_TRUE(waitUntil([&] { return model().context().toastIsError(); }));
    EXPECT_NE(model().context().toastMessage()->find("UNIQUE"), std::string::npos) << *model().context().toastMessage();
    EXPECT_EQ(sqlite("SELECT coalesce(note, 'NULL') FROM orders WHERE id = 1"), "NULL");
    EXPECT_EQ(sqlite("SELECT reference FROM orders WHERE id = 2"), "R-0002");
    EXPECT_EQ(summary(), "2 staged change(s) (2 edit, 0 insert, 0 delete)");
    EXPECT_TRUE(find("stagedChangesBar")->isVisible());
}

TEST_F(TableBrowserView, ReadOnlyConnectionsViewsAndKeylessTablesBrowseWithoutEditing)
{
    // A keyless table's rows cannot be told apart, but a new row can still be added to it.
    const struct {
        const char *table;
        bool readOnly;
        bool noteShown;
        bool addRowShown;
    } cases[] = {{"orders", true, false, false}, {"big_orders", false, true, false}, {"audit_log", false, true, true}};
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.table);
        TearDown();
        fixture.model->connections().disconnectCurrent();
        ASSERT_TRUE(openTable(entry.table, EnvironmentTag::local, entry.readOnly));
        const auto &page = *model().browser().tableDataResult();
        EXPECT_FALSE(grid().pageModel().canEdit());
        EXPECT_EQ(grid().model()->columnCount(), static_cast<int>(page.columns.size())); // no "#"
        EXPECT_NE(grid().model()->headerData(0, Qt::Horizontal).toString(), "#");
        EXPECT_EQ(button("addRowButton")->isVisible(), entry.addRowShown);
        EXPECT_EQ(find("tableReadOnlyNote")->isVisible(), entry.noteShown);
        EXPECT_TRUE(doubleClickOpensNothing(0, page.columns.back().name));
        // A single click still hands the cell to the inspector.
        QTest::mouseClick(grid().viewport(), Qt::LeftButton, {},
                          grid().visualRect(grid().model()->index(1, 0)).center());
        ASSERT_TRUE(model().stagedEdits().selectedCell().has_value());
        EXPECT_EQ(model().stagedEdits().selectedCell()->rowIndex, page.rows[1].id);
    }
    EXPECT_EQ(findWidget<QLabel>(view.get(), "tableReadOnlyNote")->text(), "Rows read-only: no primary key");
    fixture.model->context().setLanguage(vorn::VornLanguage::tr);
    EXPECT_EQ(findWidget<QLabel>(view.get(), "tableReadOnlyNote")->text(),
              "Satırlar salt okunur: birincil anahtar yok");
    EXPECT_TRUE(find("tableReadOnlyNote")->isVisible());
}

// Typed in the editor, NULL means SQL NULL; "Edit as Text" keeps what is typed as a text, and "Set NULL"
// says NULL without typing it.
TEST_F(TableBrowserView, TheWordNullIsStoredAsTextFromEditAsTextAndSetNullSetsNull)
{
    ASSERT_TRUE(openTable("orders"));
    const auto stagedValue = [&](int row, const std::string &column) {
        const auto value = model().stagedEdits().stagedChanges().stagedValue(
            "orders", "id", model().browser().tableDataResult()->rows.at(static_cast<std::size_t>(row)).values.at(0),
            column);
        return value ? value->displayString() + (value->isNull() ? "" : "/text") : std::string("<none>");
    };
    // The ordinary editor: the word is NULL.
    ASSERT_TRUE(editCell(0, "status", "NULL"));
    EXPECT_EQ(stagedValue(0, "status"), "NULL");

    QMenu *menu = openCellMenu(1, "status");
    ASSERT_NE(menu, nullptr);
    menuItem(menu, "Edit as Text")->trigger();
    menu->close();
    ASSERT_TRUE(grid().isEditing());
    QLineEdit *field = editor();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), "new");
    field->selectAll();
    QTest::keyClicks(field, "NULL");
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !grid().isEditing(); }));
    EXPECT_EQ(stagedValue(1, "status"), "NULL/text");
    // An editor left without staging leaves no literal mode behind for the next one.
    menu = openCellMenu(2, "status");
    menuItem(menu, "Edit as Text")->trigger();
    menu->close();
    ASSERT_TRUE(grid().isEditing());
    QTest::keyClick(editor(), Qt::Key_Escape);
    ASSERT_TRUE(editCell(2, "status", "NULL"));
    EXPECT_EQ(stagedValue(2, "status"), "NULL");

    menu = openCellMenu(3, "reference");
    menuItem(menu, "Set NULL")->trigger();
    menu->close();
    EXPECT_EQ(stagedValue(3, "reference"), "NULL");

    model().stagedEdits().discardStagedChanges();
    ASSERT_TRUE(editCell(1, "note", "x"));
    menu = openCellMenu(1, "status");
    menuItem(menu, "Edit as Text")->trigger();
    menu->close();
    ASSERT_TRUE(grid().isEditing());
    editor()->selectAll();
    QTest::keyClicks(editor(), "NULL");
    QTest::keyClick(editor(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !grid().isEditing(); }));
    ASSERT_TRUE(runToCompletion([&](auto done) { model().stagedEdits().requestCommitStagedChanges(std::move(done)); }));
    EXPECT_EQ(sqlite("SELECT status || '/' || typeof(status) || '/' || note FROM orders WHERE id = 2"), "NULL/text/x");

    fixture.model->context().setLanguage(vorn::VornLanguage::tr);
    menu = openCellMenu(1, "status");
    EXPECT_NE(menuItem(menu, "Metin Olarak Düzenle"), nullptr);
    EXPECT_NE(menuItem(menu, "NULL Yap"), nullptr);
    menu->close();
}

// A binary cell opens in the full-value sheet as hexadecimal digits with its size; the digits are edited
// (checked: hexadecimal only, two a byte) or the value set NULL, staged and written byte for byte.
TEST_F(TableBrowserView, ABlobCellIsShownAsHexEditedAsDigitsOrSetNullAndWrittenByteExact)
{
    ASSERT_TRUE(openTable("orders"));
    const auto openBytes = [&](int row) -> QDialog * {
        grid().setFocus();
        grid().setCurrentIndex(cell(row, "receipt"));
        QTest::keyClick(&grid(), Qt::Key_Return);
        EXPECT_FALSE(grid().isEditing());
        QDialog *sheet = shownDialog("fullValueSheet");
        if (sheet == nullptr || !waitUntil([&] { return findWidget(sheet, "fullValueText")->isVisible(); })) {
            return nullptr;
        }
        return sheet;
    };
    QDialog *sheet = openBytes(1); // id 2: X'00FF10'
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(findWidget<QLabel>(sheet, "fullValueColumn")->text(), "receipt");
    EXPECT_EQ(findWidget<QLabel>(sheet, "fullValueSize")->text(),
              "Size: 3 bytes · binary, shown as hexadecimal digits");
    auto *text = findWidget<QPlainTextEdit>(sheet, "fullValueText");
    EXPECT_EQ(text->toPlainText(), "00 ff 10");
    ASSERT_TRUE(waitUntil([&] { return findWidget(sheet, "stageFullValue")->isEnabled(); }));
    EXPECT_FALSE(text->isReadOnly());
    vorn::test::click(findWidget(sheet, "copyFullValue"));
    ASSERT_FALSE(fixture.platform->clipboard.empty());
    EXPECT_EQ(fixture.platform->clipboard.back(), "00 ff 10");

    // Refused digits keep the sheet open, say why and stage nothing.
    for (const char *typed : {"0ff", "00 fg", "0x0", "00-ff"}) {
        SCOPED_TRACE(typed);
        text->setPlainText(QString::fromUtf8(typed));
        vorn::test::click(findWidget(sheet, "stageFullValue"));
        EXPECT_TRUE(findWidget(sheet, "fullValueHexError")->isVisible());
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_TRUE(model().stagedEdits().stagedChanges().isEmpty());
    }
    text->setPlainText("00 DE\nad be\tef 27 5c 00");
    vorn::test::click(findWidget(sheet, "stageFullValue"));
    ASSERT_TRUE(waitUntil([&] { return sheetGone("fullValueSheet"); }));
    ASSERT_EQ(model().stagedEdits().stagedChanges().totalCount(), 1U);

    // Set NULL from the sheet, and from the cell's menu, which now offers it for bytes.
    sheet = openBytes(3); // id 4
    ASSERT_NE(sheet, nullptr);
    vorn::test::click(findWidget(sheet, "setNullFullValue"));
    ASSERT_TRUE(waitUntil([&] { return sheetGone("fullValueSheet"); }));
    QMenu *menu = openCellMenu(5, "receipt"); // id 6
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(menuItem(menu, "Set NULL"), nullptr);
    EXPECT_EQ(menuItem(menu, "Edit as Text"), nullptr);
    menuItem(menu, "Set NULL")->trigger();
    menu->close();
    EXPECT_EQ(model().stagedEdits().stagedChanges().totalCount(), 3U);

    ASSERT_TRUE(runToCompletion([&](auto done) { model().stagedEdits().requestCommitStagedChanges(std::move(done)); }));
    EXPECT_EQ(sqlite("SELECT typeof(receipt) || ':' || hex(receipt) FROM orders WHERE id = 2"),
              "blob:00DEADBEEF275C00");
    EXPECT_EQ(sqlite("SELECT typeof(receipt) FROM orders WHERE id = 4"), "null");
    EXPECT_EQ(sqlite("SELECT typeof(receipt) FROM orders WHERE id = 6"), "null");
    EXPECT_EQ(sqlite("SELECT count(*) FROM orders WHERE receipt IS NOT NULL"), "113");
}

// Where bytes cannot change, the sheet still shows them and says why, in the user's language.
TEST_F(TableBrowserView, ABlobThatCannotBeEditedSaysWhyInTheSheet)
{
    struct Case {
        bool readOnly;
        vorn::VornLanguage language;
        QString refusal;
    };
    const Case cases[] = {
        {true, vorn::VornLanguage::en, "This connection is read-only: the value is shown, never changed."},
        {true, vorn::VornLanguage::tr, "Bu bağlantı salt okunur: değer gösterilir, asla değiştirilmez."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.refusal.toStdString());
        fixture.model->context().setLanguage(c.language);
        ASSERT_TRUE(openTable("orders", EnvironmentTag::local, c.readOnly));
        grid().setFocus();
        grid().setCurrentIndex(cell(1, "receipt"));
        QTest::keyClick(&grid(), Qt::Key_Return);
        QDialog *sheet = shownDialog("fullValueSheet");
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(findWidget<QLabel>(sheet, "fullValueEditRefusal")->text(), c.refusal);
        EXPECT_EQ(sheet->findChild<QWidget *>("stageFullValue"), nullptr);
        EXPECT_EQ(sheet->findChild<QWidget *>("setNullFullValue"), nullptr);
        ASSERT_TRUE(waitUntil([&] { return findWidget(sheet, "fullValueText")->isVisible(); }));
        EXPECT_EQ(findWidget<QPlainTextEdit>(sheet, "fullValueText")->toPlainText(), "00 ff 10");
        EXPECT_TRUE(findWidget<QPlainTextEdit>(sheet, "fullValueText")->isReadOnly());
        vorn::test::click(findWidget(sheet, "closeFullValue"));
        ASSERT_TRUE(waitUntil([&] { return sheetGone("fullValueSheet"); }));
    }
}

// A table without a key says why its rows open no editor and stage no deletion.
TEST_F(TableBrowserView, AKeylessTableSaysWhyItsRowsAreNotEdited)
{
    ASSERT_TRUE(openTable("audit_log"));
    const std::string why = "This table has no primary key, so its rows cannot be told apart. Edit or delete them "
                            "with an SQL statement instead.";
    // A double click: its first press picks the cell the double click then asks to edit.
    const QPoint at = grid().visualRect(cell(0, "message")).center();
    QTest::mousePress(grid().viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(grid().viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(grid().viewport(), Qt::LeftButton, {}, at);
    EXPECT_FALSE(grid().isEditing());
    EXPECT_EQ(model().context().toastMessage(), why);
    EXPECT_TRUE(model().context().toastIsError());

    for (const char *item : {"Edit Cell", "Stage row deletion"}) {
        SCOPED_TRACE(item);
        model().context().showToast("", false);
        QMenu *menu = openCellMenu(1, "message");
        ASSERT_NE(menu, nullptr);
        ASSERT_NE(menuItem(menu, item), nullptr);
        menuItem(menu, item)->trigger();
        menu->close();
        EXPECT_EQ(model().context().toastMessage(), why);
        EXPECT_FALSE(grid().isEditing());
    }
    EXPECT_TRUE(model().stagedEdits().stagedChanges().isEmpty());

    fixture.model->context().setLanguage(vorn::VornLanguage::tr);
    grid().setCurrentIndex(cell(0, "at"));
    QTest::keyClick(&grid(), Qt::Key_Return);
    EXPECT_EQ(model().context().toastMessage(),
              "Bu tablonun birincil anahtarı olmadığından satırları birbirinden ayırt edilemez. Düzenlemek veya "
              "silmek için bir SQL ifadesi kullanın.");
}

TEST_F(TableBrowserView, ACommitOnAProductionProfileRaisesTheSafetyGuardFirst)
{
    const auto profile = sqliteProfile("Orders", file, EnvironmentTag::production);
    ASSERT_TRUE(fixture.addAndConnect(profile));
    ASSERT_TRUE(runToCompletion([&](auto done) { model().browser().selectTable("orders", std::move(done)); }));
    model().context().setWorkspaceMode(WorkspaceMode::data);
    MainDBStudioView studio(model(), DBVisualStyle::accent());
    studio.resize(1360, 860);
    studio.show();
    auto *browser = qobject_cast<TableDataBrowserView *>(studio.centreView());
    ASSERT_NE(browser, nullptr);
    auto &shownGrid = browser->grid();
    const int status = shownGrid.pageModel().gridColumn(columnOf("status"));
    shownGrid.setCurrentIndex(shownGrid.model()->index(0, status));
    QTest::keyClick(&shownGrid, Qt::Key_Return);
    auto *field = shownGrid.viewport()->findChild<QLineEdit *>("tableCellEditor");
    ASSERT_NE(field, nullptr);
    field->selectAll();
    QTest::keyClicks(field, "held");
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return model().stagedEdits().stagedChanges().totalCount() == 1; }));

    vorn::test::click(findWidget(browser, "commitStagedChanges"));
    ASSERT_TRUE(model().guard().held().has_value());
    ASSERT_TRUE(waitUntil([&] { return studio.sheets().currentName() == "safetyConfirmationSheet"; }));
    EXPECT_EQ(sqlite("SELECT status FROM orders WHERE id = 1"), "new");
    EXPECT_EQ(model().stagedEdits().stagedChanges().totalCount(), 1U);
}

TEST_F(TableBrowserView, LeavingTheWorkspaceLowersItsSheetAndTakesItAway)
{
    ASSERT_TRUE(openTable("orders"));
    vorn::test::click(button("addRowButton"));
    const QPointer<QDialog> sheet = shownDialog("addRowSheet");
    ASSERT_NE(sheet, nullptr);
    vorn::test::type(findWidget<QLineEdit>(sheet, "addRowField_reference"), "R-GONE");

    view.reset();
    EXPECT_FALSE(model().stagedEdits().showAddRowSheet());
    EXPECT_EQ(sheets.currentSheet(), nullptr);
    EXPECT_TRUE(sheet.isNull() || !sheet->isVisible());
    EXPECT_TRUE(model().stagedEdits().stagedChanges().inserts.empty());
    // Its sheets left with it: a flag raised now shows nothing.
    model().stagedEdits().setShowStagedSQLPreviewSheet(true);
    EXPECT_EQ(sheets.currentSheet(), nullptr);
}

TEST_F(TableBrowserView, EverythingReadsInTurkish)
{
    fixture.model->context().setLanguage(vorn::VornLanguage::tr);
    ASSERT_TRUE(openTable("orders"));
    EXPECT_EQ(button("addRowButton")->text(), "Satır Ekle");
    EXPECT_EQ(button("exportPageButton")->text(), "Dışa Aktar");
    EXPECT_EQ(button("reloadTable")->toolTip(), "Filtreyi Uygula / Yenile");
    ASSERT_TRUE(editCell(0, "status", "kargoda"));
    EXPECT_EQ(summary(), "1 bekleyen değişiklik (1 güncelleme, 0 ekleme, 0 silme)");
    EXPECT_EQ(button("commitStagedChanges")->text(), "Değişiklikleri Uygula");
    vorn::test::click(button("previewStagedSQL"));
    QDialog *preview = shownDialog("stagedSQLPreviewSheet");
    ASSERT_NE(preview, nullptr);
    vorn::test::click(findWidget(preview, "copyStagedSQL"));
    EXPECT_EQ(model().context().toastMessage(), "SQL kopyalandı");
    vorn::test::click(findWidget(preview, "closeStagedSQLPreview"));
    ASSERT_TRUE(waitUntil([&] { return !model().stagedEdits().showStagedSQLPreviewSheet(); }));
    vorn::test::click(button("addRowButton"));
    QDialog *sheet = shownDialog("addRowSheet");
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(findWidget<QLabel>(sheet, "addRowTitle")->text(), "'orders' İçin Yeni Satır Ekle");
    QTest::keyClick(sheet, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !model().stagedEdits().showAddRowSheet(); }));
    // Dropping and staying are told apart: "Vazgeç" stays, "At" drops; Escape stays too.
    EXPECT_EQ(button("discardStagedChanges")->text(), "At");
    vorn::test::click(button("discardStagedChanges"));
    QDialog *question = shownDialog("discardQuestionSheet");
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(findWidget<QLabel>(question, "discardQuestionTitle")->text(), "Bekleyen değişiklikler atılsın mı?");
    EXPECT_EQ(findWidget<QAbstractButton>(question, "discardQuestionCancel")->text(), "Vazgeç");
    EXPECT_EQ(findWidget<QAbstractButton>(question, "discardQuestionDiscard")->text(), "Değişiklikleri At");
    QTest::keyClick(question, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return sheetGone("discardQuestionSheet"); }));
    EXPECT_EQ(model().stagedEdits().stagedChanges().totalCount(), 1U);

    // Back in English, the bar re-labels in place.
    fixture.model->context().setLanguage(vorn::VornLanguage::en);
    EXPECT_EQ(summary(), "1 staged change(s) (1 edit, 0 insert, 0 delete)");
}

TEST_F(TableBrowserView, WithoutATableTheBrowserAsksForOne)
{
    const auto bare = fixture.dir / "bare.sqlite";
    makeDatabase(bare, "PRAGMA user_version = 1;");
    ASSERT_TRUE(fixture.addAndConnect(sqliteProfile("Bare", bare)));
    makeView();
    view->resize(1100, 600);
    host.resize(1100, 600);
    view->show();
    host.show();
    EXPECT_TRUE(find("tableBrowserEmpty")->isVisible());
    EXPECT_EQ(pageLabel(), "0");
    EXPECT_FALSE(button("previousPageButton")->isEnabled());
    EXPECT_FALSE(button("nextPageButton")->isEnabled());
    EXPECT_FALSE(button("exportPageButton")->isVisible());
    EXPECT_NE(vorn::test::findByText(view.get(), "Select a table from the sidebar to browse rows"), nullptr);
}

// Each repaint and scroll of a page holding a text of many megabytes paints one short line of it: no
// stall, and no copy of the value per paint.
TEST_F(TableBrowserView, APageHoldingALargeTextRepaintsAndScrollsWithoutStalling)
{
    ASSERT_TRUE(openLargeText());
    const std::size_t stored = std::stoul(sqlite("SELECT length(CAST(body AS BLOB)) FROM notes WHERE id = 2"));
    ASSERT_GT(stored, 18'000'000U);
    const QString line = cellText(1, "body");
    EXPECT_TRUE(line.startsWith(QString::fromUtf8("Teslimat kapıya bırakıldı; Teslimat"))) << line.toStdString();
    EXPECT_LE(line.size(), 1025);
    EXPECT_FALSE(line.contains(QLatin1Char('\n')));
    EXPECT_EQ(cellText(0, "body"), "a few words");
    // Narrow and short, so the page scrolls both ways.
    view->resize(300, 140);
    QTest::qWait(50);

    QScrollBar *across = grid().horizontalScrollBar();
    QScrollBar *down = grid().verticalScrollBar();
    ASSERT_GT(across->maximum(), 0);
    ASSERT_GT(down->maximum(), 0);
    int step = 0;
    vorn::test::GuiStallProbe probe;
    vorn::test::resetPeakResident();
    const long before = vorn::test::residentKiB();
    const auto stall = probe.measure([&] { grid().viewport()->repaint(); },
                                     [&] {
                                         // One repaint or scroll a turn, the large cell in view throughout.
                                         switch (step++) {
                                         case 0: grid().viewport()->repaint(); break;
                                         case 1: across->setValue(across->maximum()); break;
                                         case 2: across->setValue(0); break;
                                         case 3: down->setValue(down->maximum()); break;
                                         case 4: down->setValue(0); break;
                                         case 5: grid().viewport()->repaint(); break;
                                         default: break;
                                         }
                                         QCoreApplication::processEvents();
                                         return step > 6;
                                     });
    const long grown = vorn::test::peakResidentKiB() - before;
    EXPECT_LT(stall, vorn::test::GuiStallProbe::answeringBound);
    EXPECT_LT(grown, memoryBoundKiB(stored)) << "KiB";
}

// Return on a text above the preview bound opens the full-value sheet rather than a line edit: the text
// is laid out on a worker behind a spinner, the sheet shows its size, and Copy, Save and a selection's
// copy give the bytes as stored. Editing another column of the same row still writes only that row.
TEST_F(TableBrowserView, ReturnOnALargeTextOpensItsFullValueWithCopyAndSave)
{
    ASSERT_TRUE(openLargeText());
    const std::string stored = sqlite("SELECT body FROM notes WHERE id = 2");
    ASSERT_GT(stored.size(), 18'000'000U);
    QTest::qWait(50);

    grid().setFocus();
    grid().setCurrentIndex(cell(1, "body"));
    QDialog *sheet = nullptr;
    bool loadingFirst = false;
    QPlainTextEdit *text = nullptr;
    QElapsedTimer shown;
    vorn::test::GuiStallProbe probe;
    vorn::test::resetPeakResident();
    const long before = vorn::test::residentKiB();
    const auto stall = probe.measure(
        [&] {
            QTest::keyClick(&grid(), Qt::Key_Return);
            sheet = sheets.currentSheet();
            loadingFirst = sheet != nullptr && findWidget(sheet, "fullValueLoading")->isVisible();
        },
        [&] {
            text = sheet != nullptr ? findWidget<QPlainTextEdit>(sheet, "fullValueText") : nullptr;
            if (text == nullptr || !text->isVisible()) {
                return false;
            }
            // Loaded: down to its end and back, a turn for each, then a while for what follows.
            if (!shown.isValid()) {
                shown.start();
                text->verticalScrollBar()->setValue(text->verticalScrollBar()->maximum());
            } else if (shown.elapsed() > 100) {
                text->verticalScrollBar()->setValue(text->verticalScrollBar()->maximum() / 2);
            }
            return shown.elapsed() > 300;
        });
    const long grown = vorn::test::peakResidentKiB() - before;
    EXPECT_LT(stall, vorn::test::GuiStallProbe::answeringBound);
    EXPECT_LT(grown, memoryBoundKiB(stored.size())) << "KiB";
    ASSERT_NE(sheet, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(loadingFirst);
    EXPECT_FALSE(grid().isEditing());
    EXPECT_EQ(sheet->objectName(), "fullValueSheet");
    EXPECT_EQ(findWidget<QLabel>(sheet, "fullValueColumn")->text(), "body");
    EXPECT_EQ(findWidget<QLabel>(sheet, "fullValueSize")->text(), "Size: 18.6 MB");
    EXPECT_TRUE(text->isReadOnly());

    // The document holds the whole value in short paragraphs, however many lines it has.
    const QTextDocument *document = text->document();
    EXPECT_TRUE(stored.starts_with(document->firstBlock().text().toStdString()));
    int longest = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        longest = std::max(longest, static_cast<int>(block.text().size()));
    }
    EXPECT_LE(longest, 4096);
    EXPECT_LT(document->blockCount(), 6000);
    // A selection of all of it copies as stored: no break where a long line was cut into paragraphs.
    text->selectAll();
    text->copy();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().toStdString() == stored);
    QGuiApplication::clipboard()->clear();

    vorn::test::click(findWidget(sheet, "copyFullValue"));
    ASSERT_FALSE(fixture.platform->clipboard.empty());
    EXPECT_EQ(fixture.platform->clipboard.back().size(), stored.size());
    EXPECT_TRUE(fixture.platform->clipboard.back() == stored);
    EXPECT_EQ(model().context().toastMessage(), "Copied cell value");
    fixture.platform->clipboard.clear();

    const auto saved = fixture.dir / "body.txt";
    fixture.platform->saveAnswers = {saved};
    vorn::test::click(findWidget(sheet, "saveFullValue"));
    ASSERT_TRUE(waitUntil([&] { return model().context().toastMessage() == "Saved body.txt"; }));
    EXPECT_TRUE(vorn::test::readFile(saved) == stored);

    // Escape closes the sheet and stages nothing.
    QTest::keyClick(sheet, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return sheetGone("fullValueSheet"); }));
    EXPECT_TRUE(model().stagedEdits().stagedChanges().isEmpty());

    // In Turkish, opened from the cell's menu.
    model().context().setLanguage(vorn::VornLanguage::tr);
    QMenu *menu = openCellMenu(1, "body");
    ASSERT_NE(menu, nullptr);
    QAction *edit = menuItem(menu, QString::fromUtf8("Hücreyi Düzenle"));
    ASSERT_NE(edit, nullptr);
    edit->trigger();
    QDialog *turkish = shownDialog("fullValueSheet");
    ASSERT_NE(turkish, nullptr);
    EXPECT_EQ(findWidget<QLabel>(turkish, "fullValueSize")->text(), "Boyut: 18,6 MB");
    EXPECT_EQ(findWidget<QAbstractButton>(turkish, "copyFullValue")->text(), "Kopyala");
    EXPECT_EQ(findWidget<QAbstractButton>(turkish, "saveFullValue")->text(), QString::fromUtf8("Dosyaya Kaydet…"));
    EXPECT_EQ(findWidget<QAbstractButton>(turkish, "closeFullValue")->text(), "Kapat");
    vorn::test::click(findWidget(turkish, "closeFullValue"));
    ASSERT_TRUE(waitUntil([&] { return sheetGone("fullValueSheet"); }));
    model().context().setLanguage(vorn::VornLanguage::en);

    // A character outside the basic plane where a piece is cut, no-break spaces and a closing line break
    // copy back as stored, CR LF as the line break a text field gives.
    const std::string edges = sqlite("SELECT replace(body, char(13, 10), char(10)) FROM notes WHERE id = 4");
    grid().setCurrentIndex(cell(3, "body"));
    QTest::keyClick(&grid(), Qt::Key_Return);
    QDialog *edgesSheet = shownDialog("fullValueSheet");
    ASSERT_NE(edgesSheet, nullptr);
    auto *edgesText = findWidget<QPlainTextEdit>(edgesSheet, "fullValueText");
    ASSERT_TRUE(waitUntil([&] { return edgesText->isVisible(); }));
    edgesText->selectAll();
    edgesText->copy();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().toStdString() == edges);
    // Copy keeps every byte, CR included.
    vorn::test::click(findWidget(edgesSheet, "copyFullValue"));
    ASSERT_FALSE(fixture.platform->clipboard.empty());
    EXPECT_TRUE(fixture.platform->clipboard.back() == sqlite("SELECT body FROM notes WHERE id = 4"));
    QTest::keyClick(edgesSheet, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return sheetGone("fullValueSheet"); }));

    // A short text still opens its line edit; an edit of the large row's title writes that row only and
    // leaves its large text as it was.
    EXPECT_EQ(openEditor(0, "body"), "a few words");
    QTest::keyClick(editor(), Qt::Key_Escape);
    ASSERT_TRUE(editCell(1, "title", "renamed"));
    vorn::test::click(button("commitStagedChanges"));
    ASSERT_TRUE(waitUntil([&] { return model().stagedEdits().stagedChanges().isEmpty(); }));
    EXPECT_EQ(sqlite("SELECT group_concat(id || '=' || title, ',') FROM notes"), "1=short,2=renamed,3=last,4=edges");
    EXPECT_TRUE(sqlite("SELECT body FROM notes WHERE id = 2") == stored);
}

} // namespace
} // namespace vorndb::test
