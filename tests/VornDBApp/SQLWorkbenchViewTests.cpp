// The SQL workbench and the row inspector in the studio's root view, over a real view model and SQLite files.
#include "VornDB/App/DBStudioWindowController.h"
#include "VornDB/App/VornDBAppDelegate.h"
#include "VornDB/StudioTestSupport.h"
#include "VornDB/ViewModel/DBStudioViewModel.h"
#include "VornDB/Views/DBVisualStyle.h"
#include "VornDB/Views/MainDBStudioView.h"
#include "VornDB/Views/QueryResultGrid.h"
#include "VornDB/Views/SQLQueryWorkbenchView.h"
#include "VornDB/Views/TableBrowserGrid.h"
#include "VornDB/Views/WorkbenchLists.h"
#include "VornDB/Views/WrappedPlainText.h"
#include "VornDBApp/GuiApplication.h"
#include "VornDBApp/LaunchedStudioWindow.h"
#include "VornDBCore/DataExport/DataExportEngine.h"
#include "VornDBCore/Models/Base64.h"
#include "VornDBCore/Session/ResultMemoryBudget.h"
#include "VornKit/Platform/UserDefaults.h"
#include "VornKit/Qt/VornQtExecutor.h"
#include "VornKit/UI/Glass/VornActivitySpinner.h"
#include "VornKit/UI/Glass/VornCapsuleLabel.h"
#include "VornKit/UI/Glass/VornGlassButton.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "support/FakeHttpServer.h"
#include "support/gui/GuiStallProbe.h"
#include "support/gui/GuiTestHelpers.h"
#include "support/gui/PaintCounter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <array>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>

namespace vorndb::test {
namespace {

using vorn::test::findWidget;
using Button = WorkbenchListDelegate::Button;

// Neither INSERT names an id, so SQLite numbers the rows 1 and 2. The first row therefore reads 1,
// 1, 'one', which the staged-value test relies on when it lists the row's entries, and the two
// rows of t also decide the row counts of the queries that read from it.
const char *const tableScript = R"(
CREATE TABLE t (id INTEGER PRIMARY KEY, x INTEGER, name TEXT);
INSERT INTO t (x, name) VALUES (1, 'one'), (2, 'two');
)";

// Each test starts with a visible root view, the database bench.sqlite connected and the SQL
// workspace on screen. The helpers drive the widgets by key and mouse and then read the result
// from the view or from the view model, so a check covers the path between the two. The widget
// finders search the view at every call; nothing is cached, because widgets come and go with
// workspaces, picks and results.
class Workbench : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureGuiApplication(); // before the fixture, which would make a core application
        studio = std::make_unique<StudioFixture>();
        view = std::make_unique<MainDBStudioView>(model(), DBVisualStyle::accent());
        view->resize(1360, 860);
        // The view has to be shown before the tests ask anything: Qt reports a child as not
        // visible while its window is hidden, so the isVisible checks would all read false.
        view->show();
        const auto file = studio->dir / "bench.sqlite";
        makeDatabase(file, tableScript);
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs against a
        // studio without its connection. The workbench check below guards the helpers in the same
        // way, as they dereference it unchecked.
        ASSERT_TRUE(studio->addAndConnect(sqliteProfile("bench", file)));
        model().context().setWorkspaceMode(WorkspaceMode::sql);
        ASSERT_NE(workbench(), nullptr);
    }
    void TearDown() override
    {
        // The view was built on a reference to the model that the studio owns, so it must go
        // first; the other order would leave its widgets with a dangling reference while they are
        // destroyed.
        view.reset();
        studio.reset();
    }
    DBStudioViewModel &model() { return *studio->model; }
    // Looked up anew at each call: a switch of workspace can delete the workbench and build
    // another, and a pointer kept from before would then dangle. It is null while no workbench
    // exists, so tests assert it after a switch.
    SQLQueryWorkbenchView *workbench() const { return findWidget<SQLQueryWorkbenchView>(view.get(), "sqlWorkbench"); }
    template <typename Widget = QWidget> Widget *find(const char *name) const
    {
        return findWidget<Widget>(view.get(), name);
    }
    // The text of a label, or of the inspector's wrapped value.
    QString label(const char *name) const
    {
        // The wrapped type is tried first because the same helper serves both kinds of widget. A
        // name found as neither is dereferenced as null below, so callers ask only for widgets
        // they know to be present.
        if (auto *wrapped = find<WrappedPlainText>(name)) {
            return wrapped->text();
        }
        return find<QLabel>(name)->text();
    }
    QString badge() const { return find<vorn::VornCapsuleLabel>("safetyBadge")->text(); }
    QPlainTextEdit *editor() const { return workbench()->editor(); }
    // Requires a current tab. Calls follow the tab and the connection that are active at that
    // moment, so a wait that calls this in its condition sees the tab switched to meanwhile; a
    // test that needs one certain tab keeps its id instead.
    const SQLQueryTab &active() { return *model().workbench().currentQueryTab(); }
    // The full-value sheet on screen, if one is.
    QDialog *fullValueSheet() const
    {
        // A closed sheet may still exist as a hidden child until Qt deletes it, so existence alone
        // does not count. Waiting for this to return null therefore means that no sheet is on
        // screen, not that none is left in memory.
        for (auto *dialog : view->findChildren<QDialog *>("fullValueSheet")) {
            if (dialog->isVisible()) {
                return dialog;
            }
        }
        return nullptr;
    }
    // The inspector's hint on opening the full value, or "<none>" when it is hidden.
    QString openHint() const
    {
        // A missing label and a hidden one give the same answer, since the inspector may leave the
        // hint out or only hide it and the user sees no difference.
        auto *found = find<QLabel>("inspectedValueOpenHint");
        return found != nullptr && found->isVisible() ? found->text() : QString("<none>");
    }
    // Replaces the editor's text by typing, as the user does.
    void typeSQL(const QString &sql)
    {
        // Selecting all and deleting leaves an empty document before the first key, so nothing of
        // the former text mixes with the new. The keys pass through the editor's own handling,
        // which is what feeds the tab's text, the badge and the undo steps that tests look at.
        editor()->selectAll();
        QTest::keyClick(editor(), Qt::Key_Delete);
        vorn::test::type(editor(), sql);
    }
    // Types and runs the text with the Run button, waiting until the tab has run.
    bool run(const QString &sql)
    {
        typeSQL(sql);
        // The count is taken before the click, as a quick statement might otherwise be in it
        // already and the wait would time out. A failed statement also adds a history entry, so
        // true means that the run has ended, not that it succeeded; callers check the result or
        // the error page for that.
        const auto before = model().workbench().history().size();
        vorn::test::click(find("runButton"));
        // Both conditions are needed: a larger history shows that this run was recorded, and the
        // cleared flag that the tab is free again. The flag alone would be satisfied before the
        // run had started.
        return waitUntil([&] { return model().workbench().history().size() > before && !active().isExecuting; });
    }
    QString resultsPage() const
    {
        auto *results = find<QStackedWidget>("resultsArea");
        QWidget *page = results->currentWidget();
        // A page is told by a known widget inside it, because the stacked page may be only a
        // container without a telling name of its own. The result grid counts as one of these
        // pages.
        for (const char *name : {"resultsHint", "resultsExecuting", "resultsError", "resultGrid", "statementSummary"}) {
            if (findWidget(page, name) != nullptr) {
                return name;
            }
        }
        // Reached when none of the names is inside the page: its own object name is returned, so a
        // failed comparison prints what was on screen instead of an empty text.
        return page->objectName();
    }

    // Declared before the view, so that the implicit destruction, which runs in reverse order,
    // also removes the view before the model it refers to.
    std::unique_ptr<StudioFixture> studio;
    std::unique_ptr<MainDBStudioView> view;
};

TEST_F(Workbench, RunShowsTheGridAndItsTimingAndTheBadgeRatesWhileTyping)
{
    // Anchored at both ends, so an added word or a second decimal fails. A label such as "0.3 ms ·
    // 1 row" matches; "0,3 ms · 1 row" and "0.3 ms · 1 rows" do not.
    const QRegularExpression timing(QStringLiteral("^[0-9]+\\.[0-9] ms · 1 row$"));
    EXPECT_EQ(badge(), "SAFE");
    EXPECT_EQ(resultsPage(), "resultsHint");
    EXPECT_EQ(label("resultsHint"), "Press Ctrl+Return or click Run to execute SQL.");
    EXPECT_EQ(find<QAbstractButton>("runButton")->text(), "Run (Ctrl+Return)");
    EXPECT_FALSE(find("resultTiming")->isVisible());

    ASSERT_TRUE(run("SELECT 1 AS a"));
    EXPECT_EQ(active().sql, "SELECT 1 AS a");
    EXPECT_EQ(resultsPage(), "resultGrid");
    EXPECT_TRUE(workbench()->grid()->isVisible());
    EXPECT_EQ(workbench()->grid()->model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "a");
    EXPECT_TRUE(timing.match(label("resultTiming")).hasMatch()) << label("resultTiming").toStdString();
    EXPECT_EQ(badge(), "SAFE");
    // Turkish keeps the noun singular after a number; the placeholders take the texts given for them.
    model().context().setLanguage(vorn::VornLanguage::tr);
    // No wait stands between the switch of language and this check, so the labels on screen must
    // be retranslated within the call. The number keeps its decimal point in Turkish here, unlike
    // the sizes in the inspector, which take a comma.
    EXPECT_TRUE(
        QRegularExpression(QString::fromUtf8("^[0-9]+\\.[0-9] ms · 1 satır$")).match(label("resultTiming")).hasMatch())
        << label("resultTiming").toStdString();
    EXPECT_EQ(find<QLineEdit>("aiPromptField")->placeholderText(),
              QString::fromUtf8("VornMind AI'a sor: örn. 'Tamamlanan sipariş gelirine göre ilk 5 müşteri'"));
    EXPECT_EQ(find<QLineEdit>("snippetTitleField")->placeholderText(), QString::fromUtf8("Şablon adı"));
    EXPECT_EQ(find<QLineEdit>("sidebarSchemaFilter")->placeholderText(),
              QString::fromUtf8("Tablo & görünüm filtrele…"));
    model().context().setLanguage(vorn::VornLanguage::en);
    EXPECT_EQ(find<QLineEdit>("snippetTitleField")->placeholderText(), "Snippet name");
    {
        // The block limits the comma locale to these two runs. The same pattern with a point is
        // matched inside it, which fails if the time is ever formatted through the process's
        // locale.
        vorn::test::ScopedCommaDecimalLocale comma;
        ASSERT_TRUE(run("SELECT 2 AS a"));
        EXPECT_TRUE(timing.match(label("resultTiming")).hasMatch()) << label("resultTiming").toStdString();
        // WHERE 0 matches no row, so the count is 0 and the table stays as it was. An UPDATE
        // returns no columns, which leads to the summary page instead of an empty grid.
        ASSERT_TRUE(run("UPDATE t SET x = 1 WHERE 0"));
        EXPECT_EQ(resultsPage(), "statementSummary");
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^Statement executed in [0-9]+\\.[0-9] ms · 0 affected rows\\.$"))
                        .match(label("statementSummary"))
                        .hasMatch())
            << label("statementSummary").toStdString();
    }

    // Kept to show that typing alone adds no run: the DELETE below changes the badge, and the
    // history must still have this size afterwards.
    const auto runs = model().workbench().history().size();
    typeSQL("DELETE FROM t");
    EXPECT_EQ(badge(), "DESTRUCTIVE");
    EXPECT_EQ(find<vorn::VornCapsuleLabel>("safetyBadge")->look().textColor, vorn::VornGlassTokens::danger());
    EXPECT_EQ(model().workbench().history().size(), runs); // rated, not run
}

TEST_F(Workbench, TabsKeepTheirTextCursorAndUndo)
{
    EXPECT_EQ(find("queryTabClose"), nullptr); // one tab: no close button
    typeSQL("select 'first'");
    // The cursor is put inside the text, neither at its start nor at its end. A cursor reset to
    // either place by the switch of tabs would then differ from the position remembered here.
    editor()->moveCursor(QTextCursor::Start);
    editor()->moveCursor(QTextCursor::NextWord);
    const int firstCursor = editor()->textCursor().position();

    vorn::test::click(find("newQueryTabButton"));
    ASSERT_EQ(model().workbench().queryTabs().size(), 2U);
    EXPECT_EQ(active().title, "Query 2");
    EXPECT_EQ(editor()->toPlainText(), "");
    // With a second tab both chips carry a close button, the first one's included, although it had
    // none while it was alone.
    EXPECT_EQ(view->findChildren<QWidget *>("queryTabClose").size(), 2);
    vorn::test::type(editor(), "select 2");
    EXPECT_EQ(active().sql, "select 2");

    // Tabs are compared by id from here on, since an index would point to another tab once one is
    // closed.
    const UUID first = model().workbench().queryTabs()[0].id;
    auto chips = view->findChildren<QWidget *>("queryTabChip");
    ASSERT_EQ(chips.size(), 2);
    // The chip holds its close button as a child, so the click is given a point of its own: 12
    // pixels from the left edge, at half the chip's height.
    vorn::test::click(chips[0], QPoint(12, chips[0]->height() / 2));
    EXPECT_EQ(model().workbench().activeQueryTabID(), first);
    EXPECT_EQ(editor()->toPlainText(), "select 'first'");
    EXPECT_EQ(editor()->textCursor().position(), firstCursor);
    // Typing in the second tab must not have used up or cleared the first one's undo steps. After
    // the undo the tab's text has to follow the editor, so the model never keeps SQL that is no
    // longer shown.
    ASSERT_TRUE(editor()->document()->isUndoAvailable());
    editor()->undo();
    EXPECT_NE(editor()->toPlainText(), "select 'first'");
    EXPECT_EQ(active().sql, editor()->toPlainText().toStdString());
    // Puts the typed text back, so that the formatting below starts from "select 'first'" and a
    // single undo can be compared with it.
    editor()->redo();

    // A replacement from the view model is one undoable edit; its echo changes nothing.
    model().workbench().formatActiveSQL();
    EXPECT_EQ(editor()->toPlainText().toStdString(), active().sql);
    editor()->undo();
    EXPECT_EQ(editor()->toPlainText(), "select 'first'");

    vorn::test::click(find("newQueryTabButton"));
    ASSERT_EQ(model().workbench().queryTabs().size(), 3U);
    // The tabs are now "select 'first'", "select 2" and an empty one, with the first active again.
    // Closing the active tab selects the last of the list, not its neighbour: the editor must come
    // up empty, where the neighbour would show "select 2".
    model().workbench().setActiveQueryTabID(first);
    const UUID last = model().workbench().queryTabs().back().id;
    // The chips are collected again because the list taken earlier dates from two tabs.
    chips = view->findChildren<QWidget *>("queryTabChip");
    vorn::test::click(findWidget(chips[0], "queryTabClose"));
    EXPECT_EQ(model().workbench().activeQueryTabID(), last);
    EXPECT_EQ(editor()->toPlainText(), "");
}

// A client program's values are all text: plain numbers in an untyped or a number column stand at the right
// edge, as the engine's own numbers do; a text column's digits and anything else that is not a plain number
// stay at the left.
TEST(QueryResultAlignment, AClientsNumbersStandRightAndItsTextsLeft)
{
    ensureGuiApplication();
    auto result = std::make_shared<QueryResult>();
    // This flag makes the alignment depend on the text and on the column's type. Without it a text
    // value counts as text whatever its characters are, as the last part of the test shows.
    result->valuesAreText = true;
    // The three kinds of column that matter: no declared type, a number type with arguments in
    // parentheses, and a text type. The last must keep "007" at the left although it consists only
    // of digits.
    result->columns = {{0, "untyped", ""}, {1, "amount", "numeric(10,2)"}, {2, "code", "character varying"}};
    // The first two rows hold numbers in plain, signed, decimal and exponent form, with "1e-7" and
    // "6.02E+23" covering both cases of the letter. The other two hold near misses: a number
    // followed by a word, the empty text, a sign alone, two decimal points and a doubled sign.
    const std::vector<std::array<const char *, 3>> rows{
        {"42", "-3.50", "007"}, {"1e-7", "6.02E+23", "12"}, {"12 apples", "", "x"}, {"-", "1.2.3", "--1"}};
    std::int64_t id = 0;
    for (const auto &texts : rows) {
        result->rows.push_back(QueryRow{
            .id = id++,
            .values = {DBCellValue::text(texts[0]), DBCellValue::text(texts[1]), DBCellValue::text(texts[2])}});
    }
    QueryResultModel data;
    data.setResult(result);
    // The role returns horizontal and vertical flags in one number. The mask drops the vertical
    // ones, so right with vertical centring still compares equal to right.
    const auto right = [&](int row, int column) {
        return (data.index(row, column).data(Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask) ==
               Qt::AlignRight;
    };
    // One entry for each text above. The third column is false in all rows, also for "007" and
    // "12", because its declared type decides before the characters do.
    const bool expected[4][3] = {
        {true, true, false}, {true, true, false}, {false, false, false}, {false, false, false}};
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 3; ++column) {
            EXPECT_EQ(right(row, column), expected[row][column]) << rows[row][column];
        }
    }
    // The same texts from an engine that types its values are texts.
    auto typed = std::make_shared<QueryResult>(*result);
    // The change is made on a copy, so the result set first stays as it was, and the two results
    // differ in nothing but this flag. "42" and "-3.50", at the right before, now have to stand at
    // the left.
    typed->valuesAreText = false;
    data.setResult(typed);
    EXPECT_FALSE(right(0, 0));
    EXPECT_FALSE(right(0, 1));
}

TEST_F(Workbench, ResultStatesCellsAndThePick)
{
    // run() gives true here although the statement fails, since a failure ends the run and is
    // recorded too. The error page is what tells the two apart.
    ASSERT_TRUE(run("select nope from t"));
    EXPECT_EQ(resultsPage(), "resultsError");
    EXPECT_TRUE(label("resultsError").contains("no such column: nope")) << label("resultsError").toStdString();
    EXPECT_TRUE(find<QLabel>("resultsError")->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));

    // The first SELECT reads t and gives a row for each of its two rows, the other two give one
    // each: four in all. Rows 0 and 1 are equal, row 2 holds the 16-byte blob, and row 3 is NULL
    // in all but its first column.
    ASSERT_TRUE(run("SELECT NULL AS n, zeroblob(20) AS b, 42.0 AS d, '42' AS s FROM t UNION ALL "
                    "SELECT 1, zeroblob(16), 0.5, 'x' UNION ALL SELECT 2, NULL, NULL, NULL"));
    QueryResultView *grid = workbench()->grid();
    auto &data = grid->resultModel();
    ASSERT_EQ(data.rowCount(), 4);
    EXPECT_TRUE(data.index(0, 0).data(QueryResultModel::nullRole).toBool());
    EXPECT_EQ(data.index(0, 0).data().toString(), "NULL");
    // The 20-byte blob is cut and followed by its size; the 16-byte one in row 2 is shown without
    // a size, which the next check tells by the missing "B)".
    EXPECT_TRUE(data.index(0, 1).data().toString().endsWith(QString::fromUtf8("… (20 B)")));
    EXPECT_FALSE(data.index(2, 1).data().toString().contains("B)"));
    // The real 42.0 keeps its decimal, so it can be told from an integer. Beside it the text '42'
    // stays at the left: the engine types its values, and digits in a text do not make it a
    // number.
    EXPECT_EQ(data.index(0, 2).data().toString(), "42.0");
    EXPECT_EQ(data.index(0, 2).data(Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(data.index(0, 3).data(Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    for (int row = 0; row < 4; ++row) {
        // Stripes fall on the odd rows counted from zero, so rows 1 and 3 carry one.
        EXPECT_EQ(data.index(row, 0).data(QueryResultModel::stripeRole).toBool(), row % 2 == 1) << row;
    }
    EXPECT_EQ(grid->horizontalHeader()->sectionSize(0), 155);
    EXPECT_EQ(grid->visualRect(data.index(1, 0)).height(), 28);

    // The model keeps the same result through keystrokes: no reset.
    int resets = 0;
    // A reset would drop the view's current cell and selection. Typing changes the tab's text and
    // refreshes the workbench around the same result, so the blank typed next must reach the
    // grid's model without any reset.
    QObject::connect(&data, &QAbstractItemModel::modelReset, [&] { ++resets; });
    vorn::test::type(editor(), " ");
    EXPECT_EQ(resets, 0);

    // Row 1 and column 2, both counted from zero: the second row's "d". The pick carries all four
    // columns of the row for the inspector, and no table name, as a query's result belongs to no
    // single table.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->cellCentre(1, 2));
    const auto &picked = model().stagedEdits().selectedCell();
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(picked->rowIndex, 1);
    EXPECT_EQ(picked->columnIndex, 2);
    EXPECT_EQ(picked->columnName, "d");
    EXPECT_EQ(picked->value, DBCellValue::real(42.0));
    EXPECT_EQ(picked->rowColumns.size(), 4U);
    EXPECT_FALSE(picked->tableName.has_value());

    // Return on the current cell picks it too.
    grid->setFocus();
    // The last row's last column is NULL, so this also shows that a NULL cell can be picked and
    // arrives as a NULL value, not as an absent pick.
    grid->setCurrentIndex(data.index(3, 3));
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(model().stagedEdits().selectedCell()->value, DBCellValue::null());
    EXPECT_EQ(model().stagedEdits().selectedCell()->rowIndex, 3);

    // JSON export through the save panel writes the export engine's text.
    const auto target = studio->dir / "out.json";
    // The answer is queued before the action is triggered, because the test platform takes the
    // path from this list when the panel is asked for.
    studio->platform->saveAnswers.push_back(target);
    ASSERT_TRUE(find("exportButton")->isVisible());
    auto *menu = find<QMenu>("exportMenu");
    ASSERT_NE(menu, nullptr);
    QAction *json = menu->findChild<QAction *>("export-json");
    ASSERT_NE(json, nullptr);
    json->trigger();
    const std::string expected = DataExportEngine::exportJSON(*active().result);
    // The file is read again at each poll until it equals the expected text. A file missing or
    // only partly written gives a mismatch and another try, so no separate signal of the export's
    // end is needed.
    ASSERT_TRUE(waitUntil([&] {
        std::ifstream in(target);
        return in && std::string(std::istreambuf_iterator<char>(in), {}) == expected;
    }));
}

// A million rows set on the grid build nothing per row, yet the grid scrolls to, draws, moves through and
// picks its last row as it does a short result's.
TEST(ResultGrid, AMillionRowsBuildNothingPerRowAndAreScrolledMovedAndPicked)
{
    ensureGuiApplication();
    constexpr int rows = 1000000;
    auto result = std::make_shared<QueryResult>();
    result->columns = {QueryColumn{0, "n", "", false}, QueryColumn{1, "m", "", false}};
    // The loop stops one short of the end. These 999,999 rows have an id but no values, which
    // keeps the test's own memory small and also makes the grid cope with rows shorter than its
    // columns; only the last row is filled.
    for (int row = 0; row + 1 < rows; ++row) {
        result->rows.push_back(QueryRow{.id = row});
    }
    result->rows.push_back(QueryRow{.id = rows - 1, .values = {DBCellValue::integer(rows), DBCellValue::text("last")}});
    QueryResultView grid;
    grid.resize(500, 400);
    grid.resultModel().setResult(result);
    grid.show();
    // Lets the show and the layout happen, since the viewport's height is used in the checks that
    // follow.
    QCoreApplication::processEvents();
    EXPECT_LT(grid.verticalHeader()->count(), 100) << "a section per row";
    // The bar counts pixels. With the cell height of 28 that the fixture test above finds, a
    // million rows come to 28,000,000, less the viewport's height, which still fits well in an
    // int.
    EXPECT_EQ(grid.verticalScrollBar()->maximum(), rows * QueryResultView::rowHeight - grid.viewport()->height());

    auto &data = grid.resultModel();
    grid.setFocus();
    grid.setCurrentIndex(data.index(0, 0));
    // The number of rows that fit whole. Page Down from row 0 lands on row perPage; Right and Up
    // then lead to column 1 of row perPage - 1, so both directions of movement are checked on the
    // way.
    const int perPage = grid.viewport()->height() / QueryResultView::rowHeight;
    QTest::keyClick(&grid, Qt::Key_PageDown);
    EXPECT_EQ(grid.currentIndex(), data.index(perPage, 0));
    QTest::keyClick(&grid, Qt::Key_Right);
    QTest::keyClick(&grid, Qt::Key_Up);
    EXPECT_EQ(grid.currentIndex(), data.index(perPage - 1, 1));
    // The current column is already the last one, so the expected index is the last row's column
    // 1. The assertion is fatal because the points computed below only make sense once the view
    // has scrolled there.
    QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
    ASSERT_EQ(grid.currentIndex(), data.index(rows - 1, 1));
    QCoreApplication::processEvents();
    const QPoint last = grid.cellCentre(rows - 1, 1);
    EXPECT_TRUE(grid.viewport()->rect().contains(last));
    EXPECT_EQ(grid.indexAt(last), data.index(rows - 1, 1));
    // One row height below the last row's centre lies past the end of the data. The index must be
    // invalid there instead of wrapping or naming a row that does not exist.
    EXPECT_FALSE(grid.indexAt(last + QPoint(0, QueryResultView::rowHeight)).isValid());

    vorn::test::PaintCounter counter(grid.viewport()->size());
    grid.viewport()->render(&counter);
    // Two texts for each row that fits. The rows above the last one have no values, so the count
    // is reached only if their empty cells are drawn with a text as well.
    EXPECT_GE(counter.counts().texts, 2 * perPage) << "the rows at the end are drawn";

    // The signal has to come once for one click, and its first argument has to be the index
    // clicked. The spy is set up after the key presses, so only the click is counted.
    QSignalSpy picked(&grid, &QueryResultView::picked);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, last);
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked.front().front().toModelIndex(), data.index(rows - 1, 1));
}

// A paint of the grid sets the cell font when the look changes (a NULL among values), not for every cell,
// and still draws every cell's text.
TEST(ResultGrid, APaintSetsTheCellFontOnlyWhenItsLookChanges)
{
    ensureGuiApplication();
    auto result = std::make_shared<QueryResult>();
    result->columns = {QueryColumn{0, "id", "", false}, QueryColumn{1, "name", "", false}};
    for (std::int64_t row = 0; row < 200; ++row) {
        // A single NULL stands among 200 rows, at row 5. It lies within the part first shown, so
        // the paint has to change the font for it and back again.
        result->rows.push_back(QueryRow{
            .id = row,
            .values = {DBCellValue::integer(row),
                       row == 5 ? DBCellValue::null() : DBCellValue::text("name " + std::to_string(row))}});
    }
    QueryResultView grid;
    grid.resize(400, 600);
    grid.resultModel().setResult(result);
    grid.show();
    vorn::test::PaintCounter counter(grid.viewport()->size());
    grid.viewport()->render(&counter);
    const int rowsShown = grid.viewport()->height() / QueryResultView::rowHeight;
    // Gives the limit on font changes its meaning: with 15 rows of two columns, a font set for
    // each cell would come to 30 or more, far above the 8 allowed.
    ASSERT_GE(rowsShown, 15);
    EXPECT_GE(counter.counts().texts, 2 * rowsShown);
    // The painters' own starts, the first cell's font, the NULL's italic and back: a few, not one a cell.
    EXPECT_LE(counter.counts().fontChanges, 8);
}

// Export of a large result: the save panel asks at once, the rows are shared with the export rather than
// copied, and the file is the export engine's text byte for byte.
TEST_F(Workbench, ExportingALargeResultShowsThePanelAtOnceAndCopiesNoRow)
{
    // Every seventh row has NULL in note, and the others a text with both quotes and a comma. The
    // CSV therefore contains fields that must be quoted, quotes that must be doubled, and empty
    // values, throughout the file.
    ASSERT_TRUE(run("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 200000) "
                    "SELECT x, 'name ' || x AS name, x * 0.25 AS score, CASE WHEN x % 7 = 0 THEN NULL "
                    "ELSE 'says \"hi\", then leaves' END AS note FROM c"));
    ASSERT_EQ(active().result->rows.size(), 200000U);
    const auto target = studio->dir / "big.csv";
    studio->platform->saveAnswers.push_back(target);
    QAction *csv = find<QMenu>("exportMenu")->findChild<QAction *>("export-csv");
    ASSERT_NE(csv, nullptr);
    const std::size_t panels = studio->platform->savePanels.size();
    // The present use is read first and the peak reset next, right before the action. The
    // difference taken at the end is then what the export added, without the memory spent on
    // running the query.
    const long before = vorn::test::residentKiB();
    vorn::test::resetPeakResident();
    csv->trigger();
    // Asked for at once: only the folder it opens in is looked at first, on a worker.
    EXPECT_TRUE(waitUntil([&] { return studio->platform->savePanels.size() == panels + 1; }))
        << "the panel is asked for at once";
    // The toast comes when the export is done. Waiting only for the file to exist could end the
    // test on a file still being written; the limit is a minute because 200,000 rows have to be
    // formatted first.
    ASSERT_TRUE(waitUntil([&] { return model().context().toastMessage() == "Exported big.csv"; }, std::chrono::seconds(60)));
    // The result has 800,000 values, so 32 MiB leave some 42 bytes for each. Streaming the text
    // stays below that, while a second set of rows with their strings would not.
    EXPECT_LT(vorn::test::peakResidentKiB() - before, 32 * 1024) << "KiB more at the peak: the rows were copied";
    std::ifstream in(target, std::ios::binary);
    // The expected text is built after the peak was read, because it holds the whole CSV in
    // memory. The two are compared inside EXPECT_TRUE so that a mismatch does not print megabytes.
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == DataExportEngine::exportCSV(*active().result));
}

// Every format written through the menu is byte for byte the text the exporter wrote before it streamed:
// quotes, line breaks, formula-like texts, extreme numbers, blobs, NUL and non-ASCII text.
TEST_F(Workbench, EveryExportFormatWritesTheSameBytesAsBefore)
{
    const std::filesystem::path fixtures = std::filesystem::path(VORN_TEST_FIXTURES) / "export";
    // Opened in binary mode, so line ends and NUL bytes arrive as they are stored; a comparison
    // byte by byte would mean little otherwise.
    const auto read = [](const std::filesystem::path &path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // Set as a whole instead of typed, so line breaks and unusual characters enter as one text and
    // no key handling can alter them. That is also why the waiting that run() does is repeated
    // here.
    editor()->setPlainText(QString::fromStdString(read(fixtures / "tricky-query.sql")));
    const auto ran = model().workbench().history().size();
    vorn::test::click(find("runButton"));
    ASSERT_TRUE(waitUntil([&] { return model().workbench().history().size() > ran && !active().isExecuting; }));
    ASSERT_NE(active().result, nullptr);
    ASSERT_EQ(active().result->rows.size(), 8U);

    // The menu action's object name and the file that holds the bytes expected of it. Both are
    // used in the loop: the second also names the file written, so each format gets a target of
    // its own.
    const std::pair<const char *, const char *> formats[] = {
        {"export-csv", "tricky.csv"},
        {"export-json", "tricky.json"},
        {"export-markdown", "tricky.md"},
        {"export-sqlInserts", "tricky-inserts.sql"},
    };
    for (const auto &[action, expected] : formats) {
        const auto target = studio->dir / (std::string("out-") + expected);
        studio->platform->saveAnswers.push_back(target);
        QAction *item = find<QMenu>("exportMenu")->findChild<QAction *>(action);
        ASSERT_NE(item, nullptr) << action;
        item->trigger();
        const std::string want = read(fixtures / expected);
        // A wrong output never becomes equal, so a difference shows as a wait that times out, and
        // the message then prints what was written.
        EXPECT_TRUE(waitUntil([&] { return std::filesystem::exists(target) && read(target) == want; }))
            << action << " wrote:\n"
            << read(target);
    }
}

// An export's panel opens in the home folder, later in the folder of the last file saved, never where the
// program was started; a result is named after its tab, not after the table the sidebar shows.
TEST_F(Workbench, AnExportOpensInTheLastExportFolderAndIsNamedAfterItsTab)
{
    ASSERT_TRUE(run("SELECT a.id, b.name FROM t AS a JOIN t AS b ON a.x = b.x"));
    ASSERT_EQ(model().browser().selectedTableName(), std::optional<std::string>("t")); // the sidebar's
    // Queues the target, triggers the CSV export and waits until a further panel was recorded and
    // the toast names this very file. Each call should use a file name of its own, since the toast
    // of an earlier export would otherwise match.
    const auto exportAs = [&](const std::filesystem::path &target) {
        studio->platform->saveAnswers.push_back(target);
        const auto panels = studio->platform->savePanels.size();
        find<QMenu>("exportMenu")->findChild<QAction *>("export-csv")->trigger();
        const std::string written = "Exported " + target.filename().string();
        return waitUntil([&] {
            return studio->platform->savePanels.size() > panels && model().context().toastMessage() == written;
        });
    };
    // The folder is neither the home folder nor the one the database lies in, so when a later
    // panel opens in it, that can only come from the file saved before.
    const auto folder = studio->dir / "reports";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(exportAs(folder / "joined.csv"));
    const auto &first = studio->platform->savePanels.back();
    // The tab's title "Query 1" becomes "Query_1": the space is replaced in the file name. The
    // table t, still selected in the sidebar, has no part in it.
    EXPECT_EQ(first.suggestedFileName, "Query_1.csv");
    EXPECT_EQ(first.folder, std::filesystem::path(QDir::homePath().toStdString()));

    ASSERT_TRUE(exportAs(folder / "again.csv"));
    EXPECT_EQ(studio->platform->savePanels.back().folder, folder);

    // The Data workspace's page is named after its table, and opens where the last export went too.
    model().context().setWorkspaceMode(WorkspaceMode::data);
    // The page must show the selected table before it is exported; right after the switch of
    // workspace it may still be loading.
    ASSERT_TRUE(waitUntil([&] { return model().browser().pageShowsSelectedTable(); }));
    const auto panels = studio->platform->savePanels.size();
    vorn::test::click(find("exportPageButton"));
    // The menu is looked up inside the wait because it may come into being only with the click,
    // and it is used only once it is visible.
    QMenu *menu = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        menu = find<QMenu>("exportPageMenu");
        return menu != nullptr && menu->isVisible();
    }));
    const auto formats = menu->actions();
    // The CSV entry is found by the start of its text, and the check below stops the test before
    // an end iterator could be dereferenced.
    const auto csv =
        std::find_if(formats.begin(), formats.end(), [](QAction *a) { return a->text().startsWith("CSV"); });
    ASSERT_NE(csv, formats.end());
    (*csv)->trigger();
    // No answer was queued for this panel. The test looks only at the name and the folder it was
    // asked with: the table's name here, and the folder shared with the workbench's exports.
    ASSERT_TRUE(waitUntil([&] { return studio->platform->savePanels.size() > panels; }));
    EXPECT_EQ(studio->platform->savePanels.back().suggestedFileName, "t.csv");
    EXPECT_EQ(studio->platform->savePanels.back().folder, folder);
}

TEST_F(Workbench, ALongQueryShowsItsProgressUntilCancelled)
{
    // The recursion has no limit, so the statement cannot finish by itself. The executing page is
    // sure to last through the checks, and only the cancel below ends it.
    typeSQL("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c");
    vorn::test::click(find("runButton"));
    ASSERT_TRUE(waitUntil([&] { return active().isExecuting; }));
    EXPECT_EQ(resultsPage(), "resultsExecuting");
    EXPECT_EQ(label("resultsExecuting"), QString::fromUtf8("Executing query…"));
    EXPECT_TRUE(find("resultsSpinner")->isVisible());
    EXPECT_FALSE(find("runButton")->isEnabled());
    // Cancelling is asked by tab id and does not take effect at once, hence the wait. Afterwards
    // the tab is on the error page, and Run is enabled again so that the user can go on.
    model().workbench().cancelRunningSQL(active().id);
    ASSERT_TRUE(waitUntil([&] { return !active().isExecuting; }));
    EXPECT_TRUE(find("runButton")->isEnabled());
    EXPECT_EQ(resultsPage(), "resultsError");
}

// A result larger than the memory budget keeps the rows read until then and says so.
TEST_F(Workbench, AResultLargerThanTheMemoryBudgetKeepsItsFirstRows)
{
    // The budget is set for the whole process. The destructor restores the default also when a
    // failed assertion leaves the test early; otherwise the tests that run later would have their
    // results cut too.
    struct Budget {
        Budget() { setResultMemoryBudget(64 * 1024); }
        ~Budget() { setResultMemoryBudget(std::nullopt); }
    } small;
    // The text has 44 characters, so 100,000 rows hold about 4.4 MB of it against a budget of
    // 65,536 bytes. The limit is certain to be reached long before the last row.
    ASSERT_TRUE(run("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 100000) "
                    "SELECT x, 'a text of some length, repeated in every row' AS t FROM c"));
    ASSERT_NE(active().result, nullptr);
    // Where exactly the reading stops depends on how memory is counted, so the test asks only that
    // some rows, but not all, were kept. The same count must then appear in the grid and in the
    // note.
    const auto kept = active().result->rows.size();
    EXPECT_GT(kept, 0U);
    EXPECT_LT(kept, 100000U);
    EXPECT_EQ(workbench()->grid()->resultModel().rowCount(), static_cast<int>(kept));
    ASSERT_TRUE(find("resultsBudgetNote")->isVisible());
    // The number is inserted as plain digits: arg() adds no group separators for a %1 placeholder,
    // so the label must not have them either, in both languages.
    EXPECT_EQ(label("resultsBudgetNote"),
              QString("Showing the first %1 rows: the result is larger than VornDB keeps in memory.").arg(kept));
    model().context().setLanguage(vorn::VornLanguage::tr);
    EXPECT_EQ(label("resultsBudgetNote"),
              QString::fromUtf8("İlk %1 satır gösteriliyor: sonuç VornDB'nin bellekte tuttuğundan büyük.").arg(kept));

    // A result within the budget must take the note away again, or it would describe rows of a run
    // that is no longer shown.
    ASSERT_TRUE(run("SELECT 1 AS a"));
    EXPECT_FALSE(find("resultsBudgetNote")->isVisible());
}

TEST_F(Workbench, HistoryLoadsAndSnippetsAreSavedUsedAndDeleted)
{
    ASSERT_TRUE(run("select 1"));
    ASSERT_TRUE(run("select x from t"));
    auto *historyTab = find<vorn::VornGlassButton>("historyTabButton");
    EXPECT_EQ(historyTab->text(), "History (2)");
    EXPECT_EQ(find<vorn::VornGlassButton>("snippetsTabButton")->text(), "Snippets (0)");
    vorn::test::click(historyTab);
    EXPECT_TRUE(historyTab->isActive());
    EXPECT_FALSE(find("exportButton")->isVisible());
    WorkbenchListView *history = workbench()->historyList();
    ASSERT_TRUE(history->isVisible());
    // The newest run comes first, so row 0 is "select x from t" and row 1 the older "select 1".
    // The buttons are points in the list's viewport rather than widgets, which is why the click
    // goes there.
    QTest::mouseClick(history->viewport(), Qt::LeftButton, Qt::NoModifier, history->buttonCentre(1, Button::use));
    EXPECT_EQ(editor()->toPlainText(), "select 1");
    EXPECT_EQ(active().sql, "select 1");
    EXPECT_EQ(workbench()->drawerTab(), SQLQueryWorkbenchView::DrawerTab::results);
    EXPECT_EQ(model().workbench().history().size(), 2U);                          // loaded, not run
    EXPECT_EQ(active().result->rows.at(0).values.at(0), DBCellValue::integer(1)); // the last result stays

    vorn::test::click(find("saveSnippetButton"));
    auto *field = find<QLineEdit>("snippetTitleField");
    ASSERT_TRUE(find("saveSnippetPopover")->isVisible());
    EXPECT_EQ(field->text(), "Query 1");
    // Return in the title field neither saves nor closes, so a hasty key leaves no snippet under
    // the suggested title. Only the Save button stores one, and Escape closes the popover with
    // nothing stored.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(model().workbench().snippets().empty());
    EXPECT_TRUE(find("saveSnippetPopover")->isVisible());
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(find("saveSnippetPopover")->isVisible());
    vorn::test::click(find("saveSnippetButton"));
    ASSERT_TRUE(find("saveSnippetPopover")->isVisible());
    // The field holds the tab's title again; selecting it first makes the typed name replace it
    // instead of being added to it.
    field->selectAll();
    vorn::test::type(field, "ones");
    vorn::test::click(find("snippetSaveButton"));
    EXPECT_FALSE(find("saveSnippetPopover")->isVisible());
    ASSERT_EQ(model().workbench().snippets().size(), 1U);
    EXPECT_EQ(model().workbench().snippets()[0].title, "ones");
    EXPECT_EQ(model().context().toastMessage(), "Snippet 'ones' saved");
    EXPECT_EQ(find<vorn::VornGlassButton>("snippetsTabButton")->text(), "Snippets (1)");
    auto *emptyState = find<QLabel>("snippetsEmptyState");
    // The drawer is not on the snippets at this moment, so isVisible would be false in any case.
    // isVisibleTo asks whether the label would show if its list did, which is the state in
    // question.
    EXPECT_FALSE(emptyState->isVisibleTo(workbench()->snippetsList()));

    // Different text is put in the editor first, so finding "select 1" there afterwards proves
    // that the snippet was loaded. The snippet's text comes from the history entry loaded earlier.
    typeSQL("select 'other'");
    vorn::test::click(find("snippetsTabButton"));
    WorkbenchListView *snippets = workbench()->snippetsList();
    QTest::mouseClick(snippets->viewport(), Qt::LeftButton, Qt::NoModifier, snippets->buttonCentre(0, Button::use));
    EXPECT_EQ(editor()->toPlainText(), "select 1");
    EXPECT_EQ(workbench()->drawerTab(), SQLQueryWorkbenchView::DrawerTab::results);
    // Using a snippet went back to the results, so the list has to be opened again before its
    // remove button can be clicked.
    vorn::test::click(find("snippetsTabButton"));
    QTest::mouseClick(snippets->viewport(), Qt::LeftButton, Qt::NoModifier, snippets->buttonCentre(0, Button::remove));
    EXPECT_TRUE(model().workbench().snippets().empty());
    EXPECT_EQ(find<vorn::VornGlassButton>("snippetsTabButton")->text(), "Snippets (0)");
    // The empty list says how to fill it.
    ASSERT_TRUE(emptyState->isVisibleTo(workbench()->snippetsList()));
    EXPECT_EQ(emptyState->text(), "No saved snippets yet. Save an editor's SQL with Save Snippet.");

    model().context().setLanguage(vorn::VornLanguage::tr);
    EXPECT_EQ(emptyState->text(),
              QString::fromUtf8("Henüz kayıtlı şablon yok. Düzenleyicideki SQL'i Şablon Kaydet ile saklayın."));
    EXPECT_EQ(historyTab->text(), QString::fromUtf8("Geçmiş (2)"));
    EXPECT_EQ(find<vorn::VornGlassButton>("resultsTabButton")->text(), QString::fromUtf8("Sonuçlar"));
    EXPECT_EQ(find<QAbstractButton>("runButton")->text(), QString::fromUtf8("Çalıştır (Ctrl+Return)"));
}

// A fake chat-completions server whose answers wait while its gate is closed.
struct FakeAIServer {
    FakeAIServer()
    {
        // Runs on a thread of the server, not on the test's. Each request waits here until the
        // gate is open, so the test decides how long the client remains in its running state; the
        // status and the answer are read after the wait.
        server.post("/v1/chat/completions", [this](const httplib::Request &, httplib::Response &response) {
            std::unique_lock lock(mutex);
            opened.wait(lock, [this] { return gateOpen; });
            if (status != 200) {
                // Any status but 200 is sent with an error object holding a message, in place of
                // the choices that a successful answer carries.
                response.status = status;
                response.set_content(R"({"error":{"message":"model is asleep"}})", "application/json");
                return;
            }
            response.set_content(
                nlohmann::json{{"choices", nlohmann::json::array({{{"message", {{"content", answer}}}}})}}.dump(),
                "application/json");
        });
    }
    // A request still waiting at the gate would keep the handler from returning while the server
    // is being destroyed. The destructor body runs before any member goes, so opening the gate
    // here lets it finish.
    ~FakeAIServer() { setGate(true); }
    void setGate(bool open)
    {
        {
            // The flag is changed under the mutex that the waiting handler holds while it tests
            // it, so the change cannot fall between its test and its sleep and be missed. The
            // notification follows once the lock is released.
            std::lock_guard lock(mutex);
            gateOpen = open;
        }
        opened.notify_all();
    }
    std::mutex mutex;
    std::condition_variable opened;
    bool gateOpen = true;
    std::string answer = "SELECT name FROM t";
    int status = 200;
    // Declared last, so it is destroyed first: the handler uses the mutex, the condition and the
    // texts above, and these have to outlive the server's threads.
    vorn::test::FakeHttpServer server;
};

TEST_F(Workbench, TheAIBarFillsTheAskingTabAndTheBannerShowsAnswersAndFailures)
{
    FakeAIServer ai;
    // The settings are taken as a copy, changed and handed back as a whole, so all fields but
    // these three keep their values. The endpoint is the local fake server, so the test needs no
    // outside service.
    auto settings = model().context().settings();
    settings.aiProvider = vorn::VornAIProvider::ollamaLocal;
    settings.aiEndpoint = ai.server.url("/v1/chat/completions");
    settings.aiModel = "fake-model";
    model().context().setSettings(settings);

    auto *generate = find("aiGenerateButton");
    EXPECT_FALSE(generate->isEnabled()); // a blank prompt
    vorn::test::type(find("aiPromptField"), "names");
    EXPECT_EQ(model().ai().aiPromptText(), "names");
    EXPECT_TRUE(generate->isEnabled());

    // The gate is closed before the click. With it open the answer might arrive before the spinner
    // and the disabled buttons could be looked at.
    ai.setGate(false);
    vorn::test::click(generate);
    ASSERT_TRUE(waitUntil([&] { return model().ai().isRunningAI(); }));
    EXPECT_TRUE(find("aiSpinner")->isVisible());
    // One request blocks all three actions, not only the one that was clicked, so no second
    // request can be started while the first is waiting.
    for (const char *name : {"aiGenerateButton", "aiExplainButton", "aiIndexesButton"}) {
        EXPECT_FALSE(find(name)->isEnabled()) << name;
    }
    // The id of the asking tab is kept while the answer is still held back, so the text can be
    // looked for in that tab by id and not merely in whichever is current.
    const UUID asking = active().id;
    ai.setGate(true);
    ASSERT_TRUE(waitUntil([&] { return !model().ai().isRunningAI(); }));
    EXPECT_FALSE(find("aiSpinner")->isVisible());
    EXPECT_EQ(model().workbench().tab(asking)->sql, "SELECT name FROM t");
    EXPECT_EQ(editor()->toPlainText(), "SELECT name FROM t");
    EXPECT_EQ(model().context().toastMessage(), "AI generated SQL into active tab");
    EXPECT_TRUE(find("aiExplainButton")->isEnabled());

    // An explanation goes to the banner, where generated SQL went to the tab. Closing the banner
    // also clears the text in the model, so the view is not left hiding something the model still
    // holds.
    ai.answer = "It lists the names.";
    vorn::test::click(find("aiExplainButton"));
    ASSERT_TRUE(waitUntil([&] { return find("aiResponseBanner")->isVisible(); }));
    EXPECT_EQ(label("aiResponseText"), "It lists the names.");
    vorn::test::click(find("aiResponseClose"));
    EXPECT_FALSE(model().ai().aiResponseText().has_value());
    EXPECT_FALSE(find("aiResponseBanner")->isVisible());

    // From here the server refuses. The failure has to appear in the banner and in the toast with
    // the same words, and the prompt has to stay, so that the user can try again without typing it
    // anew.
    ai.status = 500;
    vorn::test::click(generate);
    ASSERT_TRUE(waitUntil([&] { return find("aiResponseBanner")->isVisible() && !model().ai().isRunningAI(); }));
    EXPECT_FALSE(label("aiResponseText").isEmpty());
    EXPECT_TRUE(model().context().toastIsError());
    EXPECT_EQ(model().context().toastMessage(), label("aiResponseText").toStdString());
    EXPECT_EQ(model().ai().aiPromptText(), "names");
}

TEST_F(Workbench, TheInspectorShowsThePickAndCopiesTheCellAndTheRow)
{
    EXPECT_TRUE(find("rowInspectorHint")->isVisible());
    EXPECT_FALSE(find("copyRowJSONButton")->isVisible());
    // The text has blanks around it and its keys in the order b, a. It thereby shows which outputs
    // use the laid-out form, with sorted keys and no outer blanks, and which keep the stored text.
    ASSERT_TRUE(run(R"(SELECT '  {"b": 1, "a": [1, 2]}  ' AS j, 7 AS n)"));
    QueryResultView *grid = workbench()->grid();
    // The grid marks the cell the inspector shows with the focus ring's colour, and only that cell.
    const auto ringed = [&](int column) {
        const QRect cell = grid->visualRect(grid->resultModel().index(0, column));
        const QImage image = grid->viewport()->grab(cell).toImage();
        // Looks at the middle of the cell's topmost pixel row, where a ring along the border
        // passes and the cell's text does not. The width is the image's own, as the grabbed image
        // may have more pixels than the cell has units.
        return image.pixelColor(image.width() / 2, 0) == vorn::VornGlassMetrics::focusRing();
    };
    EXPECT_FALSE(ringed(0));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->cellCentre(0, 0));
    ASSERT_TRUE(find("copyRowJSONButton")->isVisible());
    EXPECT_TRUE(find("inspectedJSONTag")->isVisible());
    EXPECT_TRUE(ringed(0));
    EXPECT_FALSE(ringed(1));
    EXPECT_EQ(label("inspectedColumnName"), "j");
    EXPECT_EQ(label("inspectedValue"), "{\n  \"a\": [\n    1,\n    2\n  ],\n  \"b\": 1\n}");
    EXPECT_EQ(label("inspectedRowTitle"), "ALL COLUMNS (ROW #1)");

    vorn::test::click(find("copyCellButton"));
    ASSERT_EQ(studio->platform->clipboard.size(), 1U);
    // Copy cell gives the value as the card shows it, here the laid-out JSON. Copy row, below,
    // gives the stored text with its blanks and its key order, because the value is a string
    // inside the row's JSON.
    EXPECT_EQ(studio->platform->clipboard.back(), label("inspectedValue").toStdString());
    EXPECT_EQ(model().context().toastMessage(), "Copied cell value");
    vorn::test::click(find("copyRowJSONButton"));
    ASSERT_TRUE(waitUntil([&] { return studio->platform->clipboard.size() == 2; })); // written on a worker
    // Both sides are parsed before they are compared, so the order of keys and the spacing that
    // the export chooses do not matter.
    EXPECT_EQ(nlohmann::json::parse(studio->platform->clipboard.back()),
              nlohmann::json::parse(R"([{"j": "  {\"b\": 1, \"a\": [1, 2]}  ", "n": 7}])"));
    EXPECT_EQ(model().context().toastMessage(), "Row copied as JSON");

    // A row shorter than its columns lists the missing one as muted NULL.
    SelectedCellContext shortRow;
    shortRow.rowIndex = 4;
    shortRow.columnIndex = 0;
    shortRow.columnName = "a";
    // An array that is never closed: it begins like JSON but does not parse, so the inspector
    // shows the raw text and no JSON tag.
    shortRow.value = DBCellValue::text("[1");
    for (const char *name : {"a", "b"}) {
        QueryColumn column;
        // The size before the push is the column's own position, so "a" gets 0 and "b" gets 1.
        column.index = static_cast<int>(shortRow.rowColumns.size());
        column.name = name;
        shortRow.rowColumns.push_back(column);
    }
    shortRow.rowValues = {DBCellValue::text("[1")};
    // The pick is handed to the model directly, since a query's rows always have as many values as
    // columns and no click could produce a short row.
    model().stagedEdits().setSelectedCell(shortRow);
    EXPECT_EQ(find("inspectedJSONTag"), nullptr);
    EXPECT_EQ(label("inspectedValue"), "[1");
    const auto values = view->findChildren<QLabel *>("inspectedColumnValue");
    ASSERT_EQ(values.size(), 2);
    EXPECT_EQ(values[1]->text(), "NULL");
    EXPECT_EQ(values[1]->palette().color(QPalette::WindowText), vorn::VornGlassTokens::textMuted());
    EXPECT_FALSE(values[1]->font().italic());

    model().context().setLanguage(vorn::VornLanguage::tr);
    EXPECT_EQ(label("inspectedRowTitle"), QString::fromUtf8("TÜM SÜTUNLAR (SATIR #5)"));
    EXPECT_EQ(vorn::test::accentRowsCutOff(find<QLabel>("inspectedRowTitle"),
                                           QString::fromUtf8("TÜM SÜTUNLAR (SATIR #5)"), "TUM SUTUNLAR (SATIR #5)"),
              0); // the dots over the capitals are drawn whole
    // One long line is cut after three lines as shown, as several short lines are.
    for (const std::string &long_ : {std::string(600, 'x'), std::string("one\ntwo\nthree\nfour")}) {
        // Both texts exceed three lines in their own way: 600 characters without a break only
        // after wrapping, and the other by its four lines. Each must end in an ellipsis and stay
        // within three lines.
        shortRow.rowValues = {DBCellValue::text(long_), DBCellValue::text("b")};
        model().stagedEdits().setSelectedCell(shortRow);
        QLabel *cut = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            // Fetched again at every poll and through the widget the scroll area holds now,
            // because a new pick may replace the entries and a label kept from before could belong
            // to the former card.
            cut = find<QScrollArea>("rowInspectorSelection")
                      ->widget()
                      ->findChildren<QLabel *>("inspectedColumnValue")
                      .value(0);
            return cut != nullptr && cut->text().endsWith(QString::fromUtf8("…"));
        })) << long_;
        ASSERT_NE(cut, nullptr);
        // Three lines of the label's font, with two pixels for rounding and margins. The check on
        // line breaks below allows two, which also makes three lines.
        EXPECT_LE(cut->height(), 3 * cut->fontMetrics().lineSpacing() + 2) << long_;
        EXPECT_TRUE(cut->text().endsWith(QString::fromUtf8("…"))) << cut->text().toStdString();
        EXPECT_LE(cut->text().count(QLatin1Char('\n')), 2);
    }
    model().stagedEdits().setSelectedCell(std::nullopt);
    EXPECT_TRUE(find("rowInspectorHint")->isVisible());
    EXPECT_EQ(label("rowInspectorHint"),
              QString::fromUtf8("JSON, blob ve tam satır değerlerini görmek için herhangi bir hücreye tıklayın."));
}

// A value of one long word (Base64, a token, minified text) wraps within the column: the card stays as
// wide as the pane, its Copy button in view.
TEST_F(Workbench, TheInspectorWrapsALongWordWithinItsColumn)
{
    SelectedCellContext pick;
    pick.columnIndex = 0;
    pick.columnName = "token";
    QueryColumn column;
    column.index = 0;
    column.name = "token";
    pick.rowColumns = {column};
    // Three thousand equal letters offer no place to break between words. A layout that wraps only
    // at word ends would make one line and push the card far beyond the pane.
    pick.value = DBCellValue::text(std::string(3000, 'Q'));
    pick.rowValues = {pick.value};
    model().stagedEdits().setSelectedCell(pick);
    auto *selection = find<QScrollArea>("rowInspectorSelection");
    QWidget *value = find("inspectedValue");
    ASSERT_NE(value, nullptr);
    ASSERT_TRUE(waitUntil([&] { return value->isVisible(); }));
    QTest::qWait(50); // laid out
    // More than ten lines high: the word was really wrapped, and not merely cut to the width of
    // the column.
    EXPECT_GT(value->height(), 10 * value->fontMetrics().height());
    EXPECT_LE(selection->widget()->width(), selection->viewport()->width());
    QWidget *copy = find("copyCellButton");
    // The button's right edge is mapped into the viewport's coordinates. It may not lie beyond the
    // viewport's width, or the user would have to scroll sideways to reach Copy.
    EXPECT_LE(copy->mapTo(selection->viewport(), QPoint(copy->width(), 0)).x(), selection->viewport()->width());
    // The height in use must be the one the text needs at its present width; less would hide
    // lines, more would leave a gap below.
    EXPECT_EQ(value->height(), value->heightForWidth(value->width()));
}

// The inspector shows the pick of the workspace it sits in: a table cell in Data, a result cell in SQL. A
// table cell with a staged edit shows the staged value, marked as staged, until the edit is dropped.
TEST_F(Workbench, TheInspectorShowsAStagedValueAsStagedAndOnlyThePickOfItsWorkspace)
{
    model().context().setWorkspaceMode(WorkspaceMode::data);
    ASSERT_TRUE(waitUntil(
        [&] { return model().browser().pageShowsSelectedTable() && !model().browser().isLoadingTableData(); }));
    auto *table = find<TableBrowserGrid>("tableBrowserGrid");
    ASSERT_NE(table, nullptr);
    // The first row's cells, by their column in t (id, x, name).
    const auto columnOf = [&](const char *name) {
        // Gives the cell in the first row: column 1 of t for "x", column 2 for any other name.
        // gridColumn turns the table's column into the one the grid shows it in. The name is
        // compared through a std::string, as two char pointers would compare addresses.
        return table->model()->index(0, table->pageModel().gridColumn(name == std::string("x") ? 1 : 2));
    };
    const auto entries = [&] {
        QStringList texts;
        for (auto *entry :
             find<QScrollArea>("rowInspectorSelection")->widget()->findChildren<QLabel *>("inspectedColumnValue")) {
            texts << entry->text();
        }
        return texts;
    };
    const auto stagedTags = [&] {
        return find<QScrollArea>("rowInspectorSelection")->widget()->findChildren<QLabel *>("inspectedColumnStagedTag");
    };
    table->setFocus();
    // In this grid moving the current cell is enough to pick it: the inspector is checked at once,
    // with no click in between.
    table->setCurrentIndex(columnOf("name"));
    ASSERT_EQ(label("inspectedValue"), "one");
    EXPECT_EQ(find("inspectedStagedTag"), nullptr);

    // Edited while picked: the staged text, marked, in the card and in the row's entries; Copy gives it.
    QTest::keyClick(table, Qt::Key_Return);
    // The editor opened by Return is the index widget of the current cell; a null here would mean
    // that the cell did not go into editing.
    auto *editor = qobject_cast<QLineEdit *>(table->indexWidget(table->currentIndex()));
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "uno");
    QTest::keyClick(editor, Qt::Key_Return);
    // The edit is only staged: the model lists one update, and no statement to save it was given.
    // That is why discarding further down can bring "one" back without a new query.
    ASSERT_TRUE(waitUntil([&] { return model().stagedEdits().stagedChanges().updates.size() == 1; }));
    EXPECT_EQ(label("inspectedValue"), "uno");
    ASSERT_NE(find("inspectedStagedTag"), nullptr);
    EXPECT_EQ(label("inspectedStagedTag"), "STAGED");
    // The first row as id, x and name, with the staged text in place of "one". Only this one entry
    // carries the tag, so the values that were not touched are not marked as changed.
    EXPECT_EQ(entries(), (QStringList{"1", "1", "uno"}));
    EXPECT_EQ(stagedTags().size(), 1);
    vorn::test::click(find("copyCellButton"));
    ASSERT_FALSE(studio->platform->clipboard.empty());
    EXPECT_EQ(studio->platform->clipboard.back(), "uno");

    // Another cell of the row, picked: its own value, the row's entry still staged.
    table->setCurrentIndex(columnOf("x"));
    EXPECT_EQ(label("inspectedValue"), "1");
    EXPECT_EQ(find("inspectedStagedTag"), nullptr);
    EXPECT_EQ(entries(), (QStringList{"1", "1", "uno"}));
    // Back on the edited cell, as the tag whose translation is checked next exists only while a
    // staged cell is picked.
    table->setCurrentIndex(columnOf("name"));
    model().context().setLanguage(vorn::VornLanguage::tr);
    EXPECT_EQ(label("inspectedStagedTag"), "BEKLEMEDE");
    model().context().setLanguage(vorn::VornLanguage::en);

    // Discarded: the value as read, unmarked.
    model().stagedEdits().discardStagedChanges();
    EXPECT_EQ(label("inspectedValue"), "one");
    EXPECT_EQ(find("inspectedStagedTag"), nullptr);
    EXPECT_TRUE(stagedTags().isEmpty());

    // The SQL workspace shows none of the Data pick, and its own pick only there.
    model().context().setWorkspaceMode(WorkspaceMode::sql);
    ASSERT_NE(workbench(), nullptr);
    EXPECT_TRUE(find("rowInspectorHint")->isVisible());
    EXPECT_FALSE(find("copyRowJSONButton")->isVisible());
    ASSERT_TRUE(run("SELECT 42 AS answer"));
    QueryResultView *grid = workbench()->grid();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->cellCentre(0, 0));
    EXPECT_EQ(label("inspectedValue"), "42");
    // The result pick must not appear in Data, where the hint is shown again, but it is kept
    // meanwhile: on the return to SQL the inspector has 42 once more without a new click.
    model().context().setWorkspaceMode(WorkspaceMode::data);
    EXPECT_TRUE(find("rowInspectorHint")->isVisible());
    model().context().setWorkspaceMode(WorkspaceMode::sql);
    EXPECT_EQ(label("inspectedValue"), "42");
}

// A table cell too large for its line opens in the full-value viewer on a double-click or on Return, and
// the inspector's preview of it says how; a short cell's preview says nothing of it.
TEST_F(Workbench, ALargeTableCellOpensOnADoubleClickOrReturnAndItsPreviewSaysHow)
{
    const auto file = studio->dir / "notes.sqlite";
    // hex() turns each zero byte into two digits, so 100,000 bytes give 100,000 pairs "00", each
    // replaced by "ab": a text of 200,000 characters from a short statement. The second row is the
    // counterpart that fits on its line.
    makeDatabase(file, "CREATE TABLE notes(id INTEGER PRIMARY KEY, body TEXT);"
                       "INSERT INTO notes VALUES (1, replace(hex(zeroblob(100000)), '00', 'ab')), (2, 'short');");
    ASSERT_TRUE(studio->addAndConnect(sqliteProfile("notes", file)));
    model().context().setWorkspaceMode(WorkspaceMode::data);
    ASSERT_TRUE(waitUntil([&] {
        // The table's name is part of the condition because the page of the former file may still
        // be shown right after connecting; its t would satisfy the other two conditions.
        return model().browser().selectedTableName() == "notes" && model().browser().pageShowsSelectedTable() &&
               !model().browser().isLoadingTableData();
    }));
    auto *table = find<TableBrowserGrid>("tableBrowserGrid");
    ASSERT_NE(table, nullptr);
    const auto body = [&](int row) { return table->model()->index(row, table->pageModel().gridColumn(1)); };
    const auto sheet = [&] { return fullValueSheet(); };
    const auto hint = [&] { return openHint(); };
    table->setFocus();
    table->setCurrentIndex(body(0));
    EXPECT_EQ(hint(), "Double-click the cell or press Return to see the whole value.");
    // Caption and hint stand above the preview, which runs far below the pane's fold.
    const auto top = [&](const char *name) { return find(name)->mapTo(view.get(), QPoint()).y(); };
    EXPECT_LT(top("inspectedValueCaption"), top("inspectedValue"));
    EXPECT_LT(top("inspectedValueOpenHint"), top("inspectedValue"));
    model().context().setLanguage(vorn::VornLanguage::tr);
    EXPECT_EQ(hint(), QString::fromUtf8("Değerin tamamını görmek için hücreye çift tıklayın ya da Return'e basın."));
    model().context().setLanguage(vorn::VornLanguage::en);

    // The cell is scrolled into view before its rectangle is used, as a click at a point outside
    // the viewport would miss it.
    table->scrollTo(body(0));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(body(0)).center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(body(0)).center());
    ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; }));
    // A double-click on a cell must not start editing in the line as well: a text of this size
    // belongs in the viewer.
    EXPECT_FALSE(table->isEditing());
    QTest::keyClick(sheet(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return sheet() == nullptr; }));
    // Closing the sheet may leave the focus elsewhere, so it is given back to the table before the
    // key is sent. The current cell is still the large one.
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; }));
    QTest::keyClick(sheet(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return sheet() == nullptr; }));

    table->setCurrentIndex(body(1));
    EXPECT_EQ(label("inspectedValue"), "short");
    EXPECT_EQ(hint(), "<none>");
}

// A result cell too large for the inspector opens in the full-value viewer on a double-click or on Return,
// whose Copy and Save give its bytes exactly, and the inspector's preview says how; a click still only
// picks, and a short cell opens nothing.
TEST_F(Workbench, ALargeResultCellOpensInTheFullValueViewerOnADoubleClickOrReturn)
{
    std::string stored;
    for (int at = 0; at < 50000; ++at) {
        stored += "ab";
    }
    // CR LF, NUL, a no-break space and a character outside the basic plane.
    stored += std::string("\r\n\0\xC2\xA0\xF0\x9F\x98\x80"
                          "end",
                          12);
    // The same text is built by SQL: char() takes the code points 13, 10, 0, 160 and 128512, so
    // neither the NUL nor the line end has to pass through the editor.
    ASSERT_TRUE(run("SELECT 1 AS id, replace(hex(zeroblob(50000)), '00', 'ab') || char(13, 10, 0, 160, 128512) || "
                    "'end' AS body UNION ALL SELECT 2, 'short'"));
    ASSERT_NE(active().result, nullptr);
    // Compared inside EXPECT_TRUE style, as in the other checks on large values here, so that a
    // failure does not print 100,000 characters.
    ASSERT_TRUE(active().result->rows[0].values[1] == DBCellValue::text(stored));
    QueryResultView *grid = workbench()->grid();
    ASSERT_TRUE(waitUntil([&] { return grid->isVisible(); }));
    const auto sheet = [&] { return fullValueSheet(); };
    const auto hint = [&] { return openHint(); };
    const QModelIndex large = grid->resultModel().index(0, 1);
    const QModelIndex small = grid->resultModel().index(1, 1);

    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cellCentre(0, 1));
    ASSERT_TRUE(waitUntil([&] { return find("inspectedValue") != nullptr && find("inspectedValue")->isVisible(); }));
    EXPECT_TRUE(model().stagedEdits().selectedCell()->value == DBCellValue::text(stored));
    // Time for a sheet to appear if the single click had opened one; without the pause the check
    // would pass merely for being early.
    QTest::qWait(100);
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_EQ(hint(), "Double-click the cell or press Return to see the whole value.");
    model().context().setLanguage(vorn::VornLanguage::tr);
    EXPECT_EQ(hint(), QString::fromUtf8("Değerin tamamını görmek için hücreye çift tıklayın ya da Return'e basın."));
    model().context().setLanguage(vorn::VornLanguage::en);

    struct Case {
        const char *name;
        std::function<void()> open;
    };
    // Both ways of opening run through the same checks, so the viewer must hold the same value
    // whichever was used.
    const std::vector<Case> cases = {
        {"double-click", [&] { QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->cellCentre(0, 1)); }},
        {"Return",
         [&] {
             grid->setFocus();
             grid->setCurrentIndex(large);
             QTest::keyClick(grid, Qt::Key_Return);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; }));
        QDialog *shown = sheet();
        auto *text = findWidget<QPlainTextEdit>(shown, "fullValueText");
        ASSERT_TRUE(waitUntil([&] { return text->isVisible(); }));
        EXPECT_EQ(findWidget<QLabel>(shown, "fullValueColumn")->text(), "body");
        // The text has 100,012 bytes. Sizes count 1,000 bytes to the KB, which gives 100.0; with
        // 1,024 it would read 97.7.
        EXPECT_EQ(findWidget<QLabel>(shown, "fullValueSize")->text(), "Size: 100.0 KB");
        EXPECT_TRUE(text->document()->toPlainText().startsWith("abab"));

        // Emptied for each way of opening, so the last entry can only come from the click that
        // follows and not from the case before.
        studio->platform->clipboard.clear();
        vorn::test::click(findWidget(shown, "copyFullValue"));
        ASSERT_FALSE(studio->platform->clipboard.empty());
        EXPECT_TRUE(studio->platform->clipboard.back() == stored);
        // The file is named after the case, "double-click.txt" or "Return.txt". The toast and the
        // file then belong to this turn of the loop, and a leftover of the first cannot satisfy
        // the second.
        const std::string name = std::string(c.name) + ".txt";
        studio->platform->saveAnswers = {studio->dir / name};
        vorn::test::click(findWidget(shown, "saveFullValue"));
        ASSERT_TRUE(waitUntil([&] { return model().context().toastMessage() == "Saved " + name; }));
        EXPECT_TRUE(vorn::test::readFile(studio->dir / name) == stored);

        QTest::keyClick(shown, Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return sheet() == nullptr; }));
    }

    // A short cell: Return and a double-click pick it and open nothing; its preview tells of no viewer.
    grid->setFocus();
    grid->setCurrentIndex(small);
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_TRUE(model().stagedEdits().selectedCell()->value == DBCellValue::text("short"));
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->cellCentre(1, 1));
    // A sheet opened by either gesture would have appeared by now, so finding none is a result and
    // not a matter of timing.
    QTest::qWait(100);
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_EQ(label("inspectedValue"), "short");
    EXPECT_EQ(hint(), "<none>");
}

// Bytes of a result open in the same viewer as hexadecimal digits with their size, read-only, and the sheet
// says why they are not edited there, in the user's language.
TEST_F(Workbench, AResultsBlobOpensReadOnlyInTheViewerAndSaysWhy)
{
    // Five bytes, among them 00 and FF, so the value is neither valid text nor printable; the
    // statement is short enough to be typed.
    ASSERT_TRUE(run("SELECT 1 AS id, X'00FF10275C' AS body"));
    QueryResultView *grid = workbench()->grid();
    ASSERT_TRUE(waitUntil([&] { return grid->isVisible(); }));
    struct Case {
        const char *name;
        vorn::VornLanguage language;
        std::function<void()> open;
        QString size;
        QString refusal;
    };
    // Each case pairs a way of opening with a language. The size line and the reason for refusing
    // edits are thereby checked in English and in Turkish without running every combination.
    const std::vector<Case> cases = {
        {"double-click", vorn::VornLanguage::en,
         [&] { QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->cellCentre(0, 1)); },
         "Size: 5 bytes · binary, shown as hexadecimal digits",
         "A query's result is shown here, never edited: open the table in the Data view to change its rows."},
        {"Return", vorn::VornLanguage::tr,
         [&] {
             grid->setFocus();
             grid->setCurrentIndex(grid->resultModel().index(0, 1));
             QTest::keyClick(grid, Qt::Key_Return);
         },
         QString::fromUtf8("Boyut: 5 bayt · ikili, onaltılık rakamlarla gösteriliyor"),
         QString::fromUtf8("Bir sorgunun sonucu burada yalnızca gösterilir, düzenlenmez: satırlarını değiştirmek "
                           "için tabloyu Veri görünümünde açın.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the sheet is opened, so its texts are built in this language from the start.
        model().context().setLanguage(c.language);
        c.open();
        ASSERT_TRUE(waitUntil([&] { return fullValueSheet() != nullptr; }));
        QDialog *shown = fullValueSheet();
        auto *text = findWidget<QPlainTextEdit>(shown, "fullValueText");
        ASSERT_TRUE(waitUntil([&] { return text->isVisible(); }));
        EXPECT_EQ(findWidget<QLabel>(shown, "fullValueColumn")->text(), "body");
        EXPECT_EQ(findWidget<QLabel>(shown, "fullValueSize")->text(), c.size);
        EXPECT_EQ(text->toPlainText(), "00 ff 10 27 5c");
        EXPECT_TRUE(text->isReadOnly());
        EXPECT_EQ(findWidget<QLabel>(shown, "fullValueEditRefusal")->text(), c.refusal);
        // The buttons for staging a value and for setting NULL must not exist at all in a result's
        // sheet; searching the children finds hidden and disabled ones too.
        EXPECT_EQ(shown->findChild<QWidget *>("stageFullValue"), nullptr);
        EXPECT_EQ(shown->findChild<QWidget *>("setNullFullValue"), nullptr);
        studio->platform->clipboard.clear();
        vorn::test::click(findWidget(shown, "copyFullValue"));
        ASSERT_FALSE(studio->platform->clipboard.empty());
        // Copy gives the digits as they are shown, in pairs with blanks between them, and not the
        // five raw bytes, which a text clipboard could not hold.
        EXPECT_EQ(studio->platform->clipboard.back(), "00 ff 10 27 5c");
        QTest::keyClick(shown, Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return fullValueSheet() == nullptr; }));
    }
    model().context().setLanguage(vorn::VornLanguage::en);
}

// A row holding a large value: clicking its cell lays out bounded previews with the true size, JSON is
// laid out on a worker (and above its bound not at all), and Copy still gives the whole stored value.
TEST_F(Workbench, TheInspectorPreviewsALargeValueWithoutStallingAndCopiesItWhole)
{
    auto repeated = [](const std::string &unit, int times) {
        std::string out;
        // The whole size is reserved at once, because the longest text is two million bytes and
        // growing it step by step would copy it again and again.
        out.reserve(unit.size() * static_cast<std::size_t>(times));
        for (int at = 0; at < times; ++at) {
            out += unit;
        }
        return out;
    };
    struct Case {
        const char *name;
        std::string sql;
        std::string stored;
        std::string copied; // what Copy gives
        bool prettyJSON;
        const char *shownSize;  // of the card's value
        const char *totalSize;  // of what the card lays out
        const char *storedSize; // of the row's entry
    };
    // Sixty thousand times "12," with the brackets and the closing 3 makes 180,003 bytes, shown as
    // 180.0 KB. Laid out below, each number takes a line of 6 bytes, so the whole comes to 360,007
    // bytes, which is the 360.0 KB the caption names.
    const std::string json = "[" + repeated("12,", 60000) + "3]";
    std::string pretty = "[\n";
    for (int at = 0; at < 60000; ++at) {
        pretty += "  12,\n";
    }
    pretty += "  3\n]";
    const std::vector<Case> cases = {
        // Two megabytes on one line.
        {"text", "SELECT 1 AS id, replace(hex(zeroblob(1000000)), '00', 'ab') AS body", repeated("ab", 1000000),
         repeated("ab", 1000000), false, "4.1 KB", "2.0 MB", "2.0 MB"},
        // JSON above the layout bound: its raw text, copied as stored.
        {"large JSON", "SELECT 1 AS id, '[' || replace(hex(zeroblob(500000)), '00', '12,') || '3]' AS body",
         "[" + repeated("12,", 500000) + "3]", "[" + repeated("12,", 500000) + "3]", false, "4.1 KB", "1.5 MB",
         "1.5 MB"},
        // JSON within it: pretty once the worker is done, and copied pretty.
        {"JSON", "SELECT 1 AS id, '[' || replace(hex(zeroblob(60000)), '00', '12,') || '3]' AS body", json, pretty,
         true, "8.2 KB", "360.0 KB", "180.0 KB"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        model().context().setLanguage(vorn::VornLanguage::en);
        // Without a pick the card of the former case is gone, so the wait below cannot be
        // satisfied by it. The language is reset above for a like reason: each turn of the loop
        // ends in Turkish.
        model().stagedEdits().setSelectedCell(std::nullopt);
        ASSERT_TRUE(run(QString::fromStdString(c.sql)));
        ASSERT_NE(active().result, nullptr);
        ASSERT_EQ(active().result->rows.size(), 1U);
        ASSERT_TRUE(active().result->rows[0].values[1] == DBCellValue::text(c.stored));
        QueryResultView *grid = workbench()->grid();
        ASSERT_TRUE(waitUntil([&] { return grid->isVisible(); }));
        // Lets the painting of the new result come to rest, so that its cost is not counted as
        // part of the click.
        QTest::qWait(50);

        vorn::test::GuiStallProbe probe;
        vorn::test::resetPeakResident();
        const long before = vorn::test::residentKiB();
        QElapsedTimer shown;
        // Computed before the measurement starts, so finding the cell does not count towards the
        // stall.
        const QPoint cell = grid->visualRect(grid->resultModel().index(0, 1)).center();
        const auto stall = probe.measure([&] { vorn::test::click(grid->viewport(), cell); },
            [&] {
                // Shown, and then a while for the layout and painting that follow.
                const bool done = find("inspectedValue") != nullptr && find("inspectedValue")->isVisible() &&
                                  (!c.prettyJSON || find("inspectedJSONTag") != nullptr);
                // The timer starts at the first poll that finds the card complete, and only then.
                // The measurement goes on for 300 ms after that, so work that follows the first
                // appearance is counted too.
                if (done && !shown.isValid()) {
                    shown.start();
                }
                return shown.isValid() && shown.elapsed() > 300;
            });
        const long grown = vorn::test::peakResidentKiB() - before;
        EXPECT_LT(stall, vorn::test::GuiStallProbe::answeringBound);
        // In KiB: three times the stored value and 200 MiB on top. For the text of two million
        // bytes that makes 3 * 1953 + 204,800, or 210,659.
        EXPECT_LT(grown, 3 * static_cast<long>(c.stored.size() / 1024) + 200 * 1024);
        EXPECT_EQ(label("inspectedColumnName"), "body");
        EXPECT_EQ(find("inspectedJSONTag") != nullptr, c.prettyJSON);
        // The card lays out at most 8 KiB; the 64 characters are room for what is added at the
        // cut, such as the ellipsis.
        EXPECT_LE(label("inspectedValue").size(), 8 * 1024 + 64);
        // A single line is cut at its bound, within the 8 KiB the card lays out.
        auto text = [&](const char *name) {
            const auto *found = find<QLabel>(name);
            return found != nullptr ? found->text() : QString("<none>");
        };
        // The shown part depends on the lines: 4,096 bytes read as 4.1 KB for the texts on a
        // single line, and 8,192 as 8.2 KB for the laid-out JSON with its many short lines. The
        // total is that of the text laid out, so pretty JSON counts 360.0 KB here while its row
        // entry counts the 180.0 KB stored.
        EXPECT_EQ(text("inspectedValueCaption"),
                  QString("Showing %1 of %2").arg(QString(c.shownSize), QString(c.totalSize)));
        EXPECT_EQ(text("inspectedColumnSize"), QString("Size: ") + c.storedSize);
        const auto entries = view->findChildren<QLabel *>("inspectedColumnValue");
        ASSERT_EQ(entries.size(), 2); // the row's two columns
        EXPECT_LE(entries[1]->text().count(QLatin1Char('\n')), 2);
        EXPECT_TRUE(entries[1]->text().endsWith(QString::fromUtf8("…"))) << entries[1]->text().toStdString();

        vorn::test::click(find("copyCellButton"));
        ASSERT_FALSE(studio->platform->clipboard.empty());
        // The sizes are compared first because a failure there prints two short numbers; the
        // contents follow as a plain true or false.
        EXPECT_EQ(studio->platform->clipboard.back().size(), c.copied.size());
        EXPECT_TRUE(studio->platform->clipboard.back() == c.copied);
        const auto copies = studio->platform->clipboard.size();
        vorn::test::click(find("copyRowJSONButton"));
        ASSERT_TRUE(waitUntil([&] { return studio->platform->clipboard.size() > copies; }));
        // The row's JSON holds the stored text in all three cases, also where the cell's Copy gave
        // the pretty form.
        EXPECT_EQ(nlohmann::json::parse(studio->platform->clipboard.back()),
                  nlohmann::json::parse(R"([{"id": 1, "body": )" + nlohmann::json(c.stored).dump() + "}]"));

        model().context().setLanguage(vorn::VornLanguage::tr);
        auto turkish = [](const char *size) { return QString(size).replace(QLatin1Char('.'), QLatin1Char(',')); };
        // The Turkish sentence names the total before the part shown, the reverse of the English
        // order, and writes sizes with a decimal comma: "2.0 MB" becomes "2,0 MB".
        const QString trCaption =
            turkish(c.totalSize) + QString::fromUtf8("'ın %1'ı gösteriliyor").arg(turkish(c.shownSize));
        EXPECT_TRUE(waitUntil([&] { return text("inspectedValueCaption") == trCaption; }))
            << text("inspectedValueCaption").toStdString();
        EXPECT_EQ(text("inspectedColumnSize"), "Boyut: " + turkish(c.storedSize));
    }
}

// A result row holding a large text: it appears in the grid and a click on its cell picks it, each without
// holding the window; the cell shows one bounded line of the value, and the pick the whole value.
TEST_F(Workbench, AResultRowWithALargeTextAppearsAndIsPickedWithoutStalling)
{
    // 8 MB on one line, then a short second one.
    const std::size_t size = 8'000'000;
    const std::string stored = std::string(size, '0') + "\nend";
    // hex() writes two digits for each byte, so a blob of half the size, 4,000,000 bytes, gives
    // the 8,000,000 zeros on the first line. The statement itself stays short enough to be typed.
    typeSQL(QString("SELECT 1 AS id, hex(zeroblob(%1)) || char(10) || 'end' AS body").arg(size / 2));
    QueryResultView *grid = workbench()->grid();
    QTest::qWait(50);

    vorn::test::GuiStallProbe probe;
    vorn::test::resetPeakResident();
    const long before = vorn::test::residentKiB();
    const auto runs = model().workbench().history().size();
    QElapsedTimer shown;
    // Shown, and then a while for the painting that follows.
    auto settled = [&shown](bool done) {
        if (done && !shown.isValid()) {
            shown.start();
        }
        return shown.isValid() && shown.elapsed() > 300;
    };
    const auto appear = probe.measure([&] { vorn::test::click(find("runButton")); }, [&] {
        // The history and the flag say that the run is over, the other two that its row has
        // reached the grid. Only all four together mean that the user sees the new result.
        return settled(model().workbench().history().size() > runs && !active().isExecuting && grid->isVisible() &&
                       grid->resultModel().rowCount() == 1);
    });
    EXPECT_LT(appear, vorn::test::GuiStallProbe::answeringBound);
    ASSERT_NE(active().result, nullptr);
    ASSERT_TRUE(active().result->rows[0].values[1] == DBCellValue::text(stored));
    const QString cell = grid->resultModel().index(0, 1).data().toString();
    // The cell takes 256 characters of the first line and an ellipsis. Had the whole value been
    // handed to the painter, each repaint would measure eight million characters.
    EXPECT_EQ(cell, QString(256, QLatin1Char('0')) + QString::fromUtf8("…"));

    // The timer still runs from the first measurement; left valid, it would end the second one at
    // its first poll, before the pick had been shown.
    shown.invalidate();
    const auto click = probe.measure(
        [&] { vorn::test::click(grid->viewport(), grid->visualRect(grid->resultModel().index(0, 1)).center()); },
        [&] { return settled(find("inspectedValue") != nullptr && find("inspectedValue")->isVisible()); });
    // Covers the query as well as the click, as the starting value was read before the run. The
    // limit comes to 3 * 7812 + 204,800 = 228,236 KiB for the 8,000,004 bytes stored.
    const long grown = vorn::test::peakResidentKiB() - before;
    EXPECT_LT(click, vorn::test::GuiStallProbe::answeringBound);
    EXPECT_LT(grown, 3 * static_cast<long>(stored.size() / 1024) + 200 * 1024);
    const auto &picked = model().stagedEdits().selectedCell();
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(picked->columnName, "body");
    EXPECT_TRUE(picked->value == DBCellValue::text(stored));
}

// "Copy entire row as JSON" of a row holding a large blob writes the JSON off the window's thread, and the
// copy holds the blob as sqlite3 reads it.
TEST_F(Workbench, CopyingARowWithALargeBlobAsJSONKeepsTheWindowAnswering)
{
    const auto file = studio->dir / "bench.sqlite";
    {
        sqlite3 *raw = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
        // Closes the second connection at the end of the block, before the studio queries the
        // table, and also when the assertion below leaves the test early.
        const std::unique_ptr<sqlite3, int (*)(sqlite3 *)> db(raw, sqlite3_close);
        // Sixteen million random bytes, written by SQLite itself. Random content has no pattern,
        // so a part lost, repeated or moved on the way to the clipboard would show in the
        // comparison.
        ASSERT_EQ(sqlite3_exec(raw, "CREATE TABLE big (id INTEGER PRIMARY KEY, data BLOB);"
                                    "INSERT INTO big VALUES (1, randomblob(16000000))",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK)
            << sqlite3_errmsg(raw);
    }
    ASSERT_TRUE(run("SELECT id, data FROM big"));
    QueryResultView *grid = workbench()->grid();
    ASSERT_TRUE(waitUntil([&] { return grid->isVisible() && grid->resultModel().rowCount() == 1; }));
    // The id cell is clicked, not the blob: any cell of the row makes the whole row available for
    // copying, and the card then has only a 1 to show.
    vorn::test::click(grid->viewport(), grid->visualRect(grid->resultModel().index(0, 0)).center());
    ASSERT_TRUE(waitUntil([&] { return find("copyRowJSONButton")->isVisible(); }));
    QTest::qWait(50);

    vorn::test::GuiStallProbe probe;
    vorn::test::resetPeakResident();
    const long before = vorn::test::residentKiB();
    const auto copies = studio->platform->clipboard.size();
    // The copy is done when the clipboard has grown. Until then the probe watches how long the
    // window fails to answer, which would be the whole conversion if it ran on the window's
    // thread.
    const auto stall = probe.measure([&] { vorn::test::click(find("copyRowJSONButton")); },
                                     [&] { return studio->platform->clipboard.size() > copies; });
    const long grown = vorn::test::peakResidentKiB() - before;
    EXPECT_LT(stall, vorn::test::GuiStallProbe::answeringBound);
    // The limit is 46,875 + 204,800 = 251,675 KiB. The JSON alone takes some 21.3 million
    // characters, as Base64 writes four for every three bytes.
    EXPECT_LT(grown, 3 * 16'000'000L / 1024 + 200 * 1024);
    ASSERT_EQ(studio->platform->clipboard.size(), copies + 1);
    EXPECT_EQ(model().context().toastMessage(), "Row copied as JSON");

    QProcess sqlite;
    // The command-line program reads the same file as an independent witness, so it must be found
    // on the machine that runs the tests. It prints hexadecimal digits, which keep raw bytes out
    // of its output.
    sqlite.start("sqlite3", {QString::fromStdString(file.string()), "SELECT hex(data) FROM big WHERE id = 1"});
    ASSERT_TRUE(sqlite.waitForFinished(30000));
    // The line end after the digits is trimmed before they are turned back into bytes; the size
    // check below then catches output that was cut off.
    const QByteArray stored = QByteArray::fromHex(sqlite.readAllStandardOutput().trimmed());
    ASSERT_EQ(stored.size(), 16'000'000);
    const auto copied = nlohmann::json::parse(studio->platform->clipboard.back());
    // Only the first 200 characters are put in the message, as the whole copy is far too long to
    // print.
    ASSERT_TRUE(copied.is_array() && copied.size() == 1U) << copied.dump().substr(0, 200);
    EXPECT_EQ(copied[0]["id"], 1);
    const auto bytes = base64Decode(copied[0]["data"].get<std::string>());
    ASSERT_TRUE(bytes.has_value());
    EXPECT_TRUE(QByteArray(reinterpret_cast<const char *>(bytes->data()), static_cast<qsizetype>(bytes->size())) ==
                stored);
}

// What the user did not type keeps its bytes: a no-break space inside a literal and CR LF line ends; and a
// run leaves the editor's cursor and undo as they were.
TEST_F(Workbench, TypingChangesOnlyWhatWasTypedAndARunKeepsCursorAndUndo)
{
    const std::string loaded = "-- kept\r\nSELECT 'a\u00a0b' AS v";
    model().workbench().setQueryTabSQL(active().id, loaded); // as an opened file puts it
    editor()->moveCursor(QTextCursor::Start);
    // Typed in front of the loaded text, so the cursor and the edits lie at the start and the
    // loaded part has to be carried along unchanged behind them.
    vorn::test::type(editor(), "-- mine");
    QTest::keyClick(editor(), Qt::Key_Return);
    vorn::test::type(editor(), "-- too");
    QTest::keyClick(editor(), Qt::Key_Return, Qt::ShiftModifier); // a line end too, not the editor's soft break
    // The two typed line ends are CR LF as well: the editor holds a line break without its kind,
    // and the tab's text takes the kind the loaded text uses.
    const std::string typed = "-- mine\r\n-- too\r\n" + loaded;
    EXPECT_EQ(active().sql, typed);
    // Position and undo steps are read just before the run. A run that laid the text into the
    // editor again would move the first and add to or clear the second.
    const int cursor = editor()->textCursor().position();
    const int undoSteps = editor()->document()->availableUndoSteps();
    ASSERT_GT(undoSteps, 0);

    const auto before = model().workbench().history().size();
    vorn::test::click(find("runButton"));
    ASSERT_TRUE(waitUntil([&] { return model().workbench().history().size() > before && !active().isExecuting; }));
    EXPECT_EQ(model().workbench().history().front().sql, typed);
    ASSERT_NE(active().result, nullptr);
    ASSERT_EQ(active().result->rows.size(), 1U);
    // Qt's plain-text reading of a document turns a no-break space into an ordinary one. The value
    // returned by SQLite still has it, so the statement did not come from that reading.
    EXPECT_EQ(active().result->rows[0].values[0], DBCellValue::text("a\u00a0b")); // the run was the text loaded
    EXPECT_EQ(active().sql, typed);
    EXPECT_EQ(editor()->textCursor().position(), cursor);
    EXPECT_EQ(editor()->document()->availableUndoSteps(), undoSteps);
    // One undo takes back only the Shift+Return, so "-- too" is directly followed by the loaded
    // "-- kept". The line end typed before it stays CR LF.
    editor()->undo(); // the last line end
    EXPECT_EQ(active().sql, "-- mine\r\n-- too" + loaded);
}

// A script of some megabytes: opening it and typing into it keep the window responsive, the badge follows
// once typing pauses, and a run at once is gated by a rating of exactly the text it runs.
TEST_F(Workbench, ALongScriptOpensAndTakesKeystrokesWithoutStalling)
{
    const std::string line = "SELECT 'a line of a long script' AS v;\r\n";
    std::string script;
    // A line has 40 bytes, so the loop ends after 157,287 lines with 6,291,480 bytes, just above 6
    // MiB.
    while (script.size() < 6 * 1024 * 1024) {
        script += line;
    }
    const auto file = studio->dir / "long.sql";
    vorn::test::writeFile(file, script);

    vorn::test::GuiStallProbe probe;
    vorn::test::resetPeakResident();
    const long before = vorn::test::residentKiB();
    bool opened = false;
    // The editor is fetched once, outside the condition, so the polling does not search the widget
    // tree each time and add to what is measured.
    QPlainTextEdit *shown = editor();
    const auto opening = probe.measure([&] { model().openFileFromOutside(file, [&] { opened = true; }); },
                                       [&] {
                                           // Opening counts as done when the callback came, the
                                           // second tab exists, its text is in, the editor can be
                                           // typed into and the rating matches the text. An empty
                                           // document already counts one character, so more than
                                           // one means that text has arrived.
                                           return opened && model().workbench().queryTabs().size() == 2 &&
                                                  shown->document()->characterCount() > 1 && !shown->isReadOnly() &&
                                                  model().workbench().liveSafetyIsCurrent();
                                       });
    EXPECT_LT(opening, vorn::test::GuiStallProbe::answeringBound);
    EXPECT_LT(vorn::test::peakResidentKiB() - before, 3 * static_cast<long>(script.size() / 1024) + 200 * 1024)
        << "KiB more at the peak";
    ASSERT_TRUE(active().sql == script);
    EXPECT_EQ(badge(), "SAFE");

    editor()->moveCursor(QTextCursor::End);
    const std::string typed = "DELETE FROM t";
    std::chrono::milliseconds slowest{0};
    for (const char key : typed) {
        // Each key is measured on its own, and the condition is true from the start, so the figure
        // is the cost of handling that key. The slowest one is kept, since an average would hide a
        // single long pause.
        slowest = std::max(slowest, probe.measure([&] { QTest::keyClick(editor(), key); }, [] { return true; }));
    }
    EXPECT_LT(slowest, vorn::test::GuiStallProbe::answeringBound);
    ASSERT_TRUE(active().sql == script + typed); // the CR LF line ends kept

    // Run before the pause has rated the new text: the run rates exactly what it runs.
    model().workbench().requestRunActiveSQL();
    // The DELETE is held for a confirmation instead of being run, although the badge may still
    // show the rating from before the typing. The level held must therefore come from a rating
    // made for this very request.
    ASSERT_TRUE(model().guard().held().has_value());
    EXPECT_EQ(model().guard().held()->assessment.level, SQLSafetyLevel::destructive);
    // Drops the held statement without running it, so the table is untouched and no confirmation
    // remains open for the checks below.
    model().guard().cancel();
    EXPECT_TRUE(waitUntil([&] { return badge() == "DESTRUCTIVE"; })) << badge().toStdString();

    // Back to reading only: the rating of the destructive text, made earlier, does not stand for it.
    for (std::size_t key = 0; key < typed.size(); ++key) {
        // One Backspace for each of the 13 characters typed, which brings back exactly the script
        // as it was loaded.
        QTest::keyClick(editor(), Qt::Key_Backspace);
    }
    ASSERT_TRUE(active().sql == script);
    EXPECT_TRUE(waitUntil([&] { return badge() == "SAFE"; })) << badge().toStdString();
}

TEST_F(Workbench, TheResultsStatusAndInspectorBelongToTheActiveConnectionAndTheLastRun)
{
    // A new result clears the pick made in the former one.
    ASSERT_TRUE(run("SELECT 1 AS a"));
    QueryResultView *grid = workbench()->grid();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->cellCentre(0, 0));
    ASSERT_TRUE(model().stagedEdits().selectedCell().has_value());
    // The second run has to clear the pick by itself, as nothing is clicked in between; the
    // inspector would otherwise show a cell that is no longer in the grid.
    ASSERT_TRUE(run("SELECT 2 AS b"));
    EXPECT_FALSE(model().stagedEdits().selectedCell().has_value());
    EXPECT_TRUE(find("rowInspectorHint")->isVisible());

    // A failed run leaves no time and row count of the one before.
    EXPECT_TRUE(find("resultTiming")->isVisible());
    ASSERT_TRUE(run("select nope from t"));
    EXPECT_EQ(resultsPage(), "resultsError");
    EXPECT_FALSE(find("resultTiming")->isVisible());

    // Another connection shows nothing of this one's runs.
    ASSERT_TRUE(run("UPDATE t SET x = x WHERE 0"));
    // A state other than the hint is put on screen first, so that finding the hint on the next
    // connection shows that nothing was carried over.
    EXPECT_EQ(resultsPage(), "statementSummary");
    const auto other = studio->dir / "other.sqlite";
    // Built from the same script, so the two databases have equal tables and only the connection
    // differs.
    makeDatabase(other, tableScript);
    ASSERT_TRUE(studio->addAndConnect(sqliteProfile("other", other)));
    model().context().setWorkspaceMode(WorkspaceMode::sql);
    ASSERT_NE(workbench(), nullptr);
    EXPECT_EQ(resultsPage(), "resultsHint");
    EXPECT_FALSE(find("resultTiming")->isVisible());
    EXPECT_FALSE(find("exportButton")->isVisible());
}

TEST_F(Workbench, AResultNeverDrawsOverHistoryOrSnippets)
{
    ASSERT_TRUE(run("SELECT 1 AS a"));
    for (const char *tab : {"historyTabButton", "snippetsTabButton"}) {
        vorn::test::click(find(tab));
        // Compared through a std::string because two char pointers would compare addresses and not
        // letters. The name chosen is that of the list the clicked tab opens.
        const char *list = std::string(tab) == "historyTabButton" ? "historyList" : "snippetsList";
        typeSQL("SELECT 2 AS a");
        const auto before = model().workbench().history().size();
        // Asked of the model and not by the Run button, with the drawer left on its list. The
        // result arrives while that list is open and must not bring up the results area or the
        // grid over it.
        model().workbench().requestRunActiveSQL();
        ASSERT_TRUE(waitUntil([&] { return model().workbench().history().size() > before && !active().isExecuting; }));
        EXPECT_TRUE(find(list)->isVisible()) << tab;
        EXPECT_FALSE(find("resultsArea")->isVisible()) << tab;
        EXPECT_FALSE(workbench()->grid()->isVisible()) << tab;
    }
}

// Opening another file cancels the statement of the file left, which no longer holds its lock.
TEST_F(Workbench, LeavingAConnectionCancelsItsEndlessStatement)
{
    const auto first = studio->dir / "bench.sqlite";
    const UUID firstID = *model().connections().activeConnectionID();
    // The join with t matters: counting c alone would not read the file, and so would hold no lock
    // on it. With t in the statement the endless recursion keeps the read open until it is
    // cancelled.
    typeSQL("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c, t");
    vorn::test::click(find("runButton"));
    ASSERT_TRUE(waitUntil([&] { return active().isExecuting; }));
    const auto other = studio->dir / "other.sqlite";
    makeDatabase(other, tableScript);
    bool opened = false;
    model().openFileFromOutside(other, [&] { opened = true; });
    ASSERT_TRUE(waitUntil([&] { return opened; }));
    // The former connection's id was read before the switch, so this shows that the new file is
    // the active one; active() below then speaks of the new connection's tab.
    ASSERT_NE(model().connections().activeConnectionID(), firstID);
    EXPECT_FALSE(active().isExecuting);

    // Another program writes the first file once the statement has stopped.
    sqlite3 *raw = nullptr;
    ASSERT_EQ(sqlite3_open(first.c_str(), &raw), SQLITE_OK);
    const std::unique_ptr<sqlite3, int (*)(sqlite3 *)> db(raw, sqlite3_close);
    // The stopped statement may take a moment to let go of the file, so the write waits up to five
    // seconds for it. A lock held longer makes the INSERT fail, and the message then says why.
    sqlite3_busy_timeout(raw, 5000);
    const int written = sqlite3_exec(raw, "INSERT INTO t (x, name) VALUES (3, 'three')", nullptr, nullptr, nullptr);
    EXPECT_EQ(written, SQLITE_OK) << sqlite3_errmsg(raw);
    model().workbench().cancelAllRunningSQL(); // so a failure here does not leave it running
    // Waits until the cancelled statement has ended and been recorded, so it is not still at work
    // while the fixture is taken down.
    EXPECT_TRUE(waitUntil([&] { return model().workbench().history().size() > 0; }));
}

// The program's own window: its menu's Ctrl+Return, its drop handler and its clipboard.
class WorkbenchWindow : public LaunchedStudioWindow {
protected:
    // The base class prepares the surroundings first and only then is the program launched; the
    // tests can use its window and model from their first line.
    void SetUp() override
    {
        LaunchedStudioWindow::SetUp();
        launch();
    }
};

TEST_F(WorkbenchWindow, CtrlReturnRunsADroppedSQLFileOpensATabAndCopiesReachTheClipboard)
{
    const auto file = dir / "bench.sqlite";
    makeDatabase(file, tableScript);
    const auto profile = sqliteProfile("bench", file);
    model().connections().saveConnection(profile, std::nullopt, false);
    model().connections().connect(profile);
    // Connecting goes on in the background, so the SQL workspace is entered only once there is an
    // active connection for it to show.
    ASSERT_TRUE(waitUntil([&] { return model().connections().activeConnection().has_value(); }));
    model().context().setWorkspaceMode(WorkspaceMode::sql);
    // One editor widget serves all tabs: this pointer is used to the end of the test and shows the
    // dropped file's text after its tab was opened.
    auto *editor = findWidget<QPlainTextEdit>(window, "sqlEditor");
    ASSERT_NE(editor, nullptr);
    vorn::test::type(editor, "SELECT 1 AS a");
    QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] {
        // The result is asked for besides the flag, because the tab is also not executing before
        // the run has begun.
        const SQLQueryTab *tab = model().workbench().currentQueryTab();
        return tab->result != nullptr && !tab->isExecuting;
    }));
    EXPECT_EQ(editor->toPlainText(), "SELECT 1 AS a"); // no line break

    auto *grid = findWidget<QueryResultView>(window, "resultGrid");
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->cellCentre(0, 0));
    vorn::test::click(findWidget(window, "copyCellButton"));
    // Read from the system's clipboard through Qt, where the other tests look at the list a test
    // platform keeps. This covers the last step of a copy in the running program.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "1");

    const auto script = dir / "query.sql";
    vorn::test::writeFile(script, "select 99");
    // The drop lands on the editor itself, which would by default insert the path as text. It has
    // to reach the window's handler instead: the first tab keeps its SQL and a second one opens.
    ASSERT_TRUE(vorn::test::dropFiles(editor->viewport(), {QString::fromStdString(script.string())}));
    ASSERT_TRUE(waitUntil([&] { return model().workbench().queryTabs().size() == 2; }));
    EXPECT_EQ(model().workbench().queryTabs()[0].sql, "SELECT 1 AS a");
    ASSERT_TRUE(waitUntil([&] { return editor->toPlainText() == "select 99"; }));

    // A file the studio does not open is not typed into the editor either.
    const auto notes = dir / "notes.txt";
    vorn::test::writeFile(notes, "text");
    // Whether the drop was accepted is left open here; what counts is that neither the path nor
    // the content of the file appears in the editor.
    vorn::test::dropFiles(editor->viewport(), {QString::fromStdString(notes.string())});
    EXPECT_EQ(editor->toPlainText(), "select 99");
}

// Leaving the SQL workspace and coming back, to another workspace or another connection, finds each tab's
// editor as it was: the same document with its undo, cursor and scroll, and nothing laid into it again.
TEST_F(Workbench, AWorkspaceOrConnectionSwitchKeepsTheTabsDocument)
{
    const auto other = studio->dir / "other.sqlite";
    makeDatabase(other, tableScript);
    // Copies of the profiles, not references into the model, because the active connection changes
    // while they are still needed to connect again.
    const DatabaseConnectionProfile first = *model().connections().activeConnection();
    const DatabaseConnectionProfile second = sqliteProfile("other", other);
    std::string loaded;
    // Two hundred lines are more than the editor shows at once, which gives the scroll bar a range
    // and makes a remembered position meaningful.
    for (int line = 0; line < 200; ++line) {
        loaded += "SELECT " + std::to_string(line) + ";\r\n";
    }
    model().workbench().setQueryTabSQL(active().id, loaded);
    editor()->moveCursor(QTextCursor::End);
    vorn::test::type(editor(), " -- typed");
    // Set after the typing, as a key press scrolls the cursor into view. The cursor stays at the
    // end while the view stands halfway, so each must be kept on its own and neither can be
    // derived from the other.
    editor()->verticalScrollBar()->setValue(editor()->verticalScrollBar()->maximum() / 2);
    const int scroll = editor()->verticalScrollBar()->value();
    ASSERT_GT(scroll, 0);
    // A QPointer turns null when its object is deleted, so the loop can tell a document that
    // survived from one made anew. The revision rises with each change to the text, which would
    // betray the same text being set again.
    const QPointer<QTextDocument> document = editor()->document();
    const int revision = document->revision();
    const int cursor = editor()->textCursor().position();
    const std::string sql = active().sql;

    const std::function<void()> switches[] = {
        [&] {
            model().context().setWorkspaceMode(WorkspaceMode::data);
            // Widgets marked for later deletion go only when such events are handled. Sending them
            // here destroys the old workbench before the new one is built, so a document that
            // belonged to it would be gone.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the workbench goes
            model().context().setWorkspaceMode(WorkspaceMode::sql);
        },
        [&] {
            // A fatal assertion in a lambda leaves only the lambda. The loop below therefore calls
            // it through ASSERT_NO_FATAL_FAILURE, which stops the test itself.
            ASSERT_TRUE(studio->addAndConnect(second));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // Connecting again reports its end through the callback; the workspace is switched
            // only after that, so it shows the first connection's tabs.
            ASSERT_TRUE(runToCompletion(
                [&](DBStudioViewModel::Done done) { model().connections().connect(first, std::move(done)); }));
            model().context().setWorkspaceMode(WorkspaceMode::sql);
        },
    };
    for (const auto &leaveAndReturn : switches) {
        ASSERT_NO_FATAL_FAILURE(leaveAndReturn());
        ASSERT_NE(workbench(), nullptr);
        ASSERT_FALSE(document.isNull());
        // The workbench and its editor widget may be new, but the document in it has to be the
        // very same object, and with it come the text and the undo steps.
        EXPECT_EQ(editor()->document(), document.data());
        EXPECT_EQ(document->revision(), revision); // nothing laid in again
        EXPECT_TRUE(document->isUndoAvailable());
        EXPECT_EQ(editor()->textCursor().position(), cursor);
        // The scroll position may be restored only after the new editor has been laid out, as its
        // bar has no range before that; hence the wait, unlike for the cursor.
        EXPECT_TRUE(waitUntil([&] { return editor()->verticalScrollBar()->value() == scroll; }))
            << editor()->verticalScrollBar()->value() << " for " << scroll;
        EXPECT_EQ(active().sql, sql);
    }
    // The words typed before both switches are one undo step, and it still works afterwards: a
    // single undo leads back to the loaded text with its CR LF line ends.
    editor()->undo();
    EXPECT_EQ(active().sql, loaded);
}

} // namespace
} // namespace vorndb::test
