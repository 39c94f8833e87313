// Staged changes in the studio window are never cleared unasked: another table, another connection,
// Ctrl+Q and closing the window ask first, and Cancel leaves everything as it was.
#include "VornDB/App/DBStudioWindowController.h"
#include "VornDB/App/VornDBAppDelegate.h"
#include "VornDB/StudioTestSupport.h"
#include "VornDB/ViewModel/DBStudioViewModel.h"
#include "VornDB/Views/TableBrowserGrid.h"
#include "VornDBApp/GuiApplication.h"
#include "VornDBApp/LaunchedStudioWindow.h"
#include "VornDBApp/TableBrowserFixture.h"
#include "VornKit/Platform/UserDefaults.h"
#include "VornKit/Qt/VornQtExecutor.h"
#include "support/gui/GuiTestHelpers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace vorndb::test {
namespace {

namespace fs = std::filesystem;
using vorn::test::findWidget;

// Drives the program's window over SQLite files in a temporary folder and checks what happens to a
// staged change when something would move away from it. The fixture leaves each test connected to
// Shop with `customers` loaded; its helpers stage a change through the grid, wait for the
// question's sheet and press one of its buttons. One parameterized test answers Cancel for each
// kind of change, and two further tests follow Discard and Apply to their end. Results are read
// both from the model and from the file on disk, so a change that is merely staged can be told
// from a written one.
const char *const shopScript = R"(
CREATE TABLE customers(id INTEGER PRIMARY KEY, name TEXT NOT NULL);
INSERT INTO customers VALUES (1, 'Ada'), (2, 'Bora');
CREATE TABLE orders(id INTEGER PRIMARY KEY, total INTEGER);
INSERT INTO orders VALUES (10, 250);
)";

// The program's window over a shop file with `customers` shown and one edit staged in its grid.
class LeaveQuestionWindow : public LaunchedStudioWindow {
protected:
    void SetUp() override
    {
        // The base redirects the data and configuration folders first; launch() then builds the
        // delegate, which has to find them in place.
        LaunchedStudioWindow::SetUp();
        launch();
        // A fatal assertion inside launch() returns from launch() alone, so without this check the
        // setup would go on with a null window.
        ASSERT_FALSE(HasFatalFailure());

        file = dir / "shop.sqlite";
        makeDatabase(file, shopScript);
        makeDatabase(dir / "other.sqlite", "CREATE TABLE other(id INTEGER PRIMARY KEY);");
        // This profile is saved but not connected; the tests use it as the connection to leave
        // for.
        other = sqliteProfile("Other", dir / "other.sqlite");
        model().connections().addConnection(other);
        const auto shop = sqliteProfile("Shop", file);
        model().connections().addConnection(shop);
        // Connecting ends through a callback, so the setup waits for it and requires success
        // before it looks for tables in the sidebar.
        ASSERT_TRUE(runToCompletion([&](auto done) { model().connections().connect(shop, std::move(done)); }));
        clickTable("customers");
        // The selected name alone does not prove that rows have arrived. Staging needs cells to
        // edit, so the wait also requires a result and the end of loading.
        ASSERT_TRUE(waitUntil([&] {
            return model().browser().selectedTableName() == "customers" &&
                   model().browser().tableDataResult().has_value() && !model().browser().isLoadingTableData();
        }));
    }
    // Walks a tree of two levels, groups and the tables under them, and clicks the first row whose
    // text equals the name. A real mouse click takes the same path as a user's, including any
    // question it raises.
    void clickTable(const QString &name) const
    {
        auto *tree = findWidget<QTreeView>(window, "sidebarSchemaTree");
        ASSERT_NE(tree, nullptr);
        const auto *items = tree->model();
        for (int group = 0; group < items->rowCount(); ++group) {
            const QModelIndex title = items->index(group, 0);
            for (int row = 0; row < items->rowCount(title); ++row) {
                const QModelIndex index = items->index(row, 0, title);
                if (index.data().toString() == name) {
                    // visualRect is in viewport coordinates, so a row scrolled out of view has to
                    // be brought in before its centre can be clicked.
                    tree->scrollTo(index);
                    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(index).center());
                    return;
                }
            }
        }
        // Reached when no row matched. This failure is not fatal, so the calling test carries on
        // and usually fails at its next wait.
        ADD_FAILURE() << "no row " << name.toStdString();
    }
    // Types a new name into the first customer's cell and stages it with Return.
    void stageName(const QString &text) const
    {
        auto *grid = findWidget<TableBrowserGrid>(window, "tableBrowserGrid");
        ASSERT_NE(grid, nullptr);
        // Page column 1 is `name`, since `id` is column 0. gridColumn turns it into the grid's own
        // column, which differs because the grid puts a delete toggle at column 0.
        grid->setCurrentIndex(grid->model()->index(0, grid->pageModel().gridColumn(1)));
        QTest::keyClick(grid, Qt::Key_Return);
        // Return opened an editor in the current cell; the cast gives null if there is no editor
        // or it is not a line edit.
        auto *editor = qobject_cast<QLineEdit *>(grid->indexWidget(grid->currentIndex()));
        ASSERT_NE(editor, nullptr);
        // With the old text selected, typing replaces "Ada" instead of adding to it.
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return stagedBarShown(); }));
    }
    // Stages one change of `kind` ("edit", "insert" or "delete") through the grid and its sheets.
    void stageOne(const std::string &kind) const
    {
        auto *grid = findWidget<TableBrowserGrid>(window, "tableBrowserGrid");
        ASSERT_NE(grid, nullptr);
        // stageName waits for the staged bar itself, so this branch can skip the wait at the end.
        if (kind == "edit") {
            return stageName("Ada Lovelace");
        }
        if (kind == "delete") {
            grid->setFocus();
            grid->setCurrentIndex(grid->model()->index(0, 0)); // the row's delete toggle
            QTest::keyClick(grid, Qt::Key_Space);
        } else {
            QTest::mouseClick(findWidget<QAbstractButton>(window, "addRowButton"), Qt::LeftButton);
            QDialog *sheet = nullptr;
            // The window may hold a sheet that is not visible, so the wait looks for a visible one
            // and not just for a child with this name.
            ASSERT_TRUE(waitUntil([&] {
                for (auto *dialog : window->findChildren<QDialog *>("addRowSheet")) {
                    sheet = dialog->isVisible() ? dialog : sheet;
                }
                return sheet != nullptr;
            }));
            // `name` is filled in because the table declares it NOT NULL; `id` is left for the
            // database to assign.
            QTest::keyClicks(findWidget<QLineEdit>(sheet, "addRowField_name"), "Grace");
            QTest::mouseClick(findWidget<QAbstractButton>(sheet, "stageInsert"), Qt::LeftButton);
        }
        ASSERT_TRUE(waitUntil([&] { return stagedBarShown(); }));
    }
    // A missing label counts as not shown, so this can be polled before the bar exists.
    bool stagedBarShown() const
    {
        auto *summary = findWidget<QLabel>(window, "stagedChangesSummary");
        return summary != nullptr && summary->isVisible();
    }
    // The question's sheet once it shows; null when it does not.
    QDialog *question() const
    {
        // The result of the wait is ignored on purpose: after three seconds without a visible
        // sheet the pointer is still null, which callers assert on.
        QDialog *shown = nullptr;
        waitUntil(
            [&] {
                for (auto *dialog : window->findChildren<QDialog *>("leaveQuestionSheet")) {
                    shown = dialog->isVisible() ? dialog : shown;
                }
                return shown != nullptr;
            },
            std::chrono::seconds(3));
        return shown;
    }
    // A sheet that is hidden but not yet deleted counts as gone. With no sheet visible at all this
    // returns true without waiting.
    bool questionGone() const
    {
        return waitUntil([&] {
            for (auto *dialog : window->findChildren<QDialog *>("leaveQuestionSheet")) {
                if (dialog->isVisible()) {
                    return false;
                }
            }
            return true;
        });
    }
    void answer(QDialog *sheet, const char *button) const
    {
        auto *pressed = findWidget<QAbstractButton>(sheet, button);
        ASSERT_NE(pressed, nullptr) << button;
        QTest::mouseClick(pressed, Qt::LeftButton);
    }
    // Reads the file and not the model, so it shows what has really been written.
    std::string storedName() const { return sqliteText(file, "SELECT name FROM customers WHERE id = 1"); }

    fs::path file;
    DatabaseConnectionProfile other;
};

// Each kind of staged change alone, through every way of leaving: the question comes up and counts it, and
// Cancel keeps the change, its staged bar, the table and the connection; each way is asked again after.
class LeaveQuestionForEachKind : public LeaveQuestionWindow, public ::testing::WithParamInterface<const char *> {};

// One window and one staged change serve all five ways, so each pass also proves that the Cancel
// before it left the change in place.
TEST_P(LeaveQuestionForEachKind, IsAskedThroughEveryWayOfLeaving)
{
    const std::string kind = GetParam();
    stageOne(kind);
    // For "insert" this gives "1 staged change(s) (0 edit, 1 insert, 0 delete)".
    const std::string counts = std::string("1 staged change(s) (") + (kind == "edit" ? "1" : "0") + " edit, " +
                               (kind == "insert" ? "1" : "0") + " insert, " + (kind == "delete" ? "1" : "0") +
                               " delete)";
    // Clicking the table already shown is a way of leaving too, as it would load the rows again.
    // The other connection is asked for through the model, the rest through the window.
    const std::vector<std::pair<const char *, std::function<void()>>> ways = {
        {"Ctrl+Q", [this] { QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier); }},
        {"another table", [this] { clickTable("orders"); }},
        {"the same table", [this] { clickTable("customers"); }},
        {"another connection", [this] { model().connections().connect(other); }},
        {"closing the window", [this] { window->close(); }},
    };
    for (const auto &[name, leave] : ways) {
        SCOPED_TRACE(name);
        leave();
        QDialog *sheet = question();
        ASSERT_NE(sheet, nullptr) << "left unasked";
        EXPECT_EQ(findWidget<QLabel>(sheet, "leaveQuestionSummary")->text().toStdString(), counts);
        answer(sheet, "leaveQuestionCancel");
        ASSERT_TRUE(questionGone());
        // Lets anything the cancelled leave had queued run now, so that a late table change or
        // close would show in the checks below.
        QCoreApplication::processEvents();
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(model().browser().selectedTableName(), "customers");
        EXPECT_EQ(model().connections().activeConnection()->name, "Shop");
        EXPECT_EQ(model().stagedEdits().stagedChanges().totalCount(), 1U);
        EXPECT_TRUE(stagedBarShown());
    }
    // The file still has both names: the edit was not written, no "Grace" was added and Ada was
    // not deleted.
    EXPECT_EQ(sqliteText(file, "SELECT group_concat(name) FROM customers"), "Ada,Bora");
}

INSTANTIATE_TEST_SUITE_P(Kinds, LeaveQuestionForEachKind, ::testing::Values("edit", "insert", "delete"),
                         [](const auto &kind) { return std::string(kind.param); });

TEST_F(LeaveQuestionWindow, DiscardShowsTheOtherTableWithNothingStaged)
{
    stageName("Ada Lovelace");
    clickTable("orders");
    QDialog *sheet = question();
    ASSERT_NE(sheet, nullptr);
    answer(sheet, "leaveQuestionDiscard");
    // The table changes some time after the button is pressed, so the test waits before it checks
    // the bar.
    ASSERT_TRUE(waitUntil([&] { return model().browser().selectedTableName() == "orders"; }));
    EXPECT_FALSE(stagedBarShown());
    EXPECT_EQ(storedName(), "Ada");

    // Back to customers: nothing staged, nothing asked.
    clickTable("customers");
    ASSERT_TRUE(waitUntil([&] { return model().browser().selectedTableName() == "customers"; }));
    EXPECT_TRUE(questionGone());
}

TEST_F(LeaveQuestionWindow, CtrlQInTurkishAsksAndApplyWritesBeforeQuitting)
{
    // The language is set before the sheet exists; the base fixture's TearDown puts the earlier
    // one back.
    model().context().setLanguage(vorn::VornLanguage::tr);
    stageName("Ada Lovelace");
    QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
    QDialog *sheet = question();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(findWidget<QLabel>(sheet, "leaveQuestionTitle")->text(), "Bekleyen değişiklikler uygulansın mı?");
    EXPECT_EQ(findWidget<QLabel>(sheet, "leaveQuestionSummary")->text(),
              "1 bekleyen değişiklik (1 güncelleme, 0 ekleme, 0 silme)");
    EXPECT_EQ(findWidget<QAbstractButton>(sheet, "leaveQuestionApply")->text(), "Değişiklikleri Uygula");
    EXPECT_EQ(findWidget<QAbstractButton>(sheet, "leaveQuestionDiscard")->text(), "Değişiklikleri At");
    EXPECT_EQ(findWidget<QAbstractButton>(sheet, "leaveQuestionCancel")->text(), "Vazgeç");

    // A quit asked for before exec() runs would not end it, so Apply is pressed from a timer that
    // fires once the loop is running. Passing the sheet as context drops the timer if the sheet
    // goes first.
    QTimer::singleShot(0, sheet, [&] { answer(sheet, "leaveQuestionApply"); });
    // Ends the loop with code 1 after ten seconds, so a quit that does not come fails the test
    // instead of hanging it.
    QTimer::singleShot(10000, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QCoreApplication::exec(), 0) << "the quit never came";
    // Read after the loop has ended with 0, which shows that the write was finished by the time of
    // the quit.
    EXPECT_EQ(storedName(), "Ada Lovelace");
    EXPECT_FALSE(window->isVisible());
}

} // namespace
} // namespace vorndb::test
