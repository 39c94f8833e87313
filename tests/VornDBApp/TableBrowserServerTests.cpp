// The Data workspace against the test PostgreSQL and MariaDB servers: paging, sorting and filtering, the
// staged changes of the grid and its sheets committed in one transaction, quick paging that ends on the page
// it names, pages that keep their order through a commit, a key of two columns, and a view and a keyless
// table whose rows are read-only. Binary cells also through DuckDB's client.
#include "VornDB/StudioServerSupport.h"
#include "VornDB/Views/DBSidebarView.h"
#include "VornDBApp/TableBrowserFixture.h"

#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeView>

#include "VornKit/Foundation/VornBinaryLocator.h"
#include "VornKit/Foundation/VornProcessRunner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace vorndb::test {
namespace {

using namespace std::chrono_literals;
using vorn::test::findWidget;

// Each test gets five server objects of its own, made by SetUp and dropped by TearDown. The test
// drives the browser through the grid and its sheets, then reads the outcome back with value(),
// which uses a driver of the fixture's own, so a check sees what the server holds rather than what
// the grid shows. The parameter DatabaseEngine::mysql stands for the MariaDB server throughout.
// Tests call connectWithKeyring, then check keyring, then the connection, and only then
// showBrowser, because the browser needs a live connection.
class TableBrowserServer : public ::testing::TestWithParam<DatabaseEngine>, public TableBrowserFixture {
protected:
    void SetUp() override
    {
        // Only the variable's presence is tested, through the pointer getenv returns, so an empty
        // value also counts as a running server.
        const bool running = std::getenv(GetParam() == DatabaseEngine::postgresql ? "PGPORT" : "MYSQL_TCP_PORT");
        VORN_REQUIRE_SERVICE(running, "a database server");
        profile = GetParam() == DatabaseEngine::postgresql ? postgreSQLProfile() : mariaDBProfile();
        profile.id = UUID::random();
        profile.name = "Server";
        password = envOr(GetParam() == DatabaseEngine::mysql ? "MYSQL_PWD" : "PGPASSWORD");
        // The names are kept in members because the tests build their own SQL from them and
        // TearDown drops the objects by them.
        customers = uniqueName("customers");
        orders = uniqueName("orders");
        bigOrders = uniqueName("big_orders");
        auditLog = uniqueName("audit_log");
        lines = uniqueName("order_lines");
        const bool mysql = GetParam() == DatabaseEngine::mysql;
        // This table comes before the orders, whose foreign key names it. Its ids 1 to 3 are
        // exactly the values that 1 + id % 3 can give below.
        direct("CREATE TABLE " + customers + " (id int PRIMARY KEY, name varchar(40) NOT NULL)");
        direct("INSERT INTO " + customers + " VALUES (1, 'Ada'), (2, 'Bora'), (3, 'Cem')");
        // The UNIQUE on reference is what lets a test provoke a commit the server rejects, and the
        // nullable note and receipt are what the NULL checks rely on. Only the binary type's name
        // differs between the engines.
        direct("CREATE TABLE " + orders + " (id int PRIMARY KEY, customer_id int NOT NULL REFERENCES " + customers +
               "(id) ON DELETE CASCADE, reference varchar(20) NOT NULL UNIQUE, status varchar(20) NOT NULL DEFAULT "
               "'new', total_cents int NOT NULL, note varchar(80), receipt " +
               (mysql ? "blob" : "bytea") + ")");
        // One INSERT carries all 230 rows, with a comma before each tuple but the first. Id 1
        // gives (1, 2, 'R-1001', 'new', 100, NULL, NULL); id 2 gives (2, 3, 'R-1002', 'new', 200,
        // NULL, and the bytes 00 FF 10). The totals rise with the id, so sorting by either column
        // gives the same order.
        std::string rows;
        for (int id = 1; id <= 230; ++id) {
            // Even ids hold three bytes and odd ids NULL, which makes 115 receipts in all; a later
            // count depends on that number. The doubled backslash reaches PostgreSQL as \x00ff10,
            // its hexadecimal input form for bytea.
            const std::string receipt = id % 2 == 0 ? (mysql ? "X'00FF10'" : "'\\x00ff10'::bytea") : "NULL";
            rows += (rows.empty() ? "" : ", ") +
                    ("(" + std::to_string(id) + ", " + std::to_string(1 + id % 3) + ", 'R-" +
                     std::to_string(1000 + id) + "', 'new', " + std::to_string(id * 100) + ", NULL, " + receipt + ")");
        }
        direct("INSERT INTO " + orders + " VALUES " + rows);
        // Totals above 20000 are those of ids 201 to 230, so the view holds 30 rows.
        direct("CREATE VIEW " + bigOrders + " AS SELECT id, total_cents FROM " + orders + " WHERE total_cents > 20000");
        // No primary key is declared, so a row cannot be named for an update or a delete; the
        // tests expect this table to be read-only except for new rows.
        direct("CREATE TABLE " + auditLog + " (at varchar(20), message varchar(40))");
        direct("INSERT INTO " + auditLog + " VALUES ('2026-01-01', 'opened'), ('2026-01-02', 'closed')");
        // Keyed by two columns, neither of which picks out one row alone.
        direct("CREATE TABLE " + lines + " (order_id int NOT NULL, line_no int NOT NULL, qty int NOT NULL, " +
               "PRIMARY KEY (order_id, line_no))");
        // Each order_id and each line_no occurs twice, so an edit or a delete that matched on one
        // key column alone would hit two rows and show up in the counts.
        direct("INSERT INTO " + lines + " VALUES (1, 1, 10), (1, 2, 20), (2, 1, 30), (2, 2, 40)");
        // Set after the last statement. A test that skips for want of a server leaves it false,
        // and TearDown then sends nothing.
        created = true;
    }
    void TearDown() override
    {
        // The view goes before the tables it browses are dropped.
        view.reset();
        if (created) {
            // Dependents go first: the view before the orders it selects from, and the orders
            // before the customers they reference. PostgreSQL refuses to drop a table that another
            // object still depends on.
            direct("DROP VIEW IF EXISTS " + bigOrders);
            direct("DROP TABLE IF EXISTS " + auditLog);
            direct("DROP TABLE IF EXISTS " + lines);
            direct("DROP TABLE IF EXISTS " + orders);
            direct("DROP TABLE IF EXISTS " + customers);
        }
    }

    QueryResult direct(const std::string &sql)
    {
        // The statement goes by the fixture's own driver and password, past the model and its
        // connection. That lets it play the part of another client as well as check what a commit
        // wrote.
        const auto endpoint = ServerEndpoint::direct(profile);
        return driver.executeQuery({profile, password, endpoint}, sql);
    }
    std::string value(const std::string &sql)
    {
        // Takes the first column of the first row as display text. Checks for NULL go through
        // coalesce or count in the SQL, so they do not depend on how a NULL is displayed.
        const auto result = direct(sql);
        return result.rows.empty() ? "<no row>" : result.rows[0].values[0].displayString();
    }
    // Connects with the server's password from the keyring; false (the test skips) without a keyring.
    bool connectWithKeyring()
    {
        // Saving reports its failure by an error toast, so the toast is read straight afterwards.
        // The outcome is kept in a member apart from the return value: a test skips when keyring
        // is false but fails when the keyring worked and the connection did not.
        saveWithPassword(model(), profile, password);
        keyring = !model().context().toastIsError();
        // Without a stored password no connection is tried. The completion only says that the
        // attempt has ended, so the active connection's id is compared as well.
        return keyring &&
               runToCompletion([&](auto done) { model().connections().connect(profile, std::move(done)); }, 30s) &&
               model().connections().activeConnectionID() == profile.id;
    }

    // SetUp gives it a random id, which connectWithKeyring later compares with the active
    // connection. A test may change it before connecting, as the sidebar test does with readOnly.
    DatabaseConnectionProfile profile;
    std::optional<std::string> password;
    std::string customers;
    std::string orders;
    std::string bigOrders; // a view of the orders
    std::string auditLog;  // a table without a key
    std::string lines;     // a table with a key of two columns
    CLIProcessDatabaseDriver driver;
    bool created = false;
    bool keyring = false;
};

// The client prints every value as text: numbers still stand at the right edge, as SQLite's do, while a text
// column holding digits stays at the left.
TEST_P(TableBrowserServer, NumbersStandAtTheRightEdgeAndTextsAtTheLeft)
{
    // Written before the browser opens, so the first page already holds digits in a varchar
    // column. A check that went by the value instead of the column's type would take them for a
    // number.
    direct("UPDATE " + orders + " SET note = '123'");
    const bool connected = connectWithKeyring();
    VORN_REQUIRE_SERVICE(keyring, "a Secret Service (scripts/services session)");
    ASSERT_TRUE(connected) << model().context().toastMessage().value_or("");
    ASSERT_TRUE(showBrowser(orders));
    ASSERT_TRUE(waitUntil([&] { return !cellText(0, "id").isEmpty(); }, 30s));
    EXPECT_EQ(cellText(0, "note"), "123");
    // StateRole packs several flags into one unsigned number, so the numeric one is masked out
    // instead of comparing the whole value.
    const auto numeric = [&](const char *column) {
        return (cell(0, column).data(TableBrowserPageModel::StateRole).toUInt() &
                TableBrowserPageModel::numericState) != 0;
    };
    for (const char *column : {"id", "customer_id", "total_cents"}) {
        EXPECT_TRUE(numeric(column)) << column;
    }
    for (const char *column : {"reference", "status", "note"}) {
        EXPECT_FALSE(numeric(column)) << column;
    }
}

// Covers one round from paging to commit, then a commit that fails. Sorted by id, the last page
// starts at id 201, so before the first commit row r holds id 201 + r; the edits, the delete and
// the SQL checks after them are matched up by that rule.
TEST_P(TableBrowserServer, PagesAndCommitsTheGridsEditsInsertAndDeleteInOneTransaction)
{
    const bool connected = connectWithKeyring();
    VORN_REQUIRE_SERVICE(keyring, "a Secret Service (scripts/services session)");
    ASSERT_TRUE(connected) << model().context().toastMessage().value_or("");
    ASSERT_TRUE(showBrowser(orders));
    // columnOf gives the position in the query's result, and gridColumn turns that into the grid's
    // own section. The two can differ, since an editable table has a "#" column that the result
    // does not.
    clickHeader(grid().pageModel().gridColumn(columnOf("id")));
    ASSERT_TRUE(waitUntil([&] { return cellText(0, "id") == "1"; }, 30s));
    EXPECT_EQ(pageLabel(), "1–100 / 230");
    // With 100 rows a page, 230 rows make pages at offsets 0, 100 and 200. The last holds 30 rows,
    // and nothing follows it, so the next button must then be disabled.
    for (const char *expected : {"101–200 / 230", "201–230 / 230"}) {
        vorn::test::click(button("nextPageButton"));
        ASSERT_TRUE(waitForLabel(expected));
    }
    EXPECT_FALSE(button("nextPageButton")->isEnabled());
    EXPECT_EQ(cellText(0, "id"), "201");

    // Rows 0 and 1 are ids 201 and 202. Two different rows and columns are edited, so the commit
    // has to write each change to its own row.
    ASSERT_TRUE(editCell(0, "status", "shipped"));
    ASSERT_TRUE(editCell(1, "note", "gift wrap"));
    EXPECT_TRUE(returnShowsBytes(1, "receipt")); // id 202: a blob
    vorn::test::click(button("addRowButton"));
    QDialog *sheet = shownDialog("addRowSheet");
    ASSERT_NE(sheet, nullptr);
    // The values meet the table's constraints: id 999 and R-NEW are outside the generated rows,
    // and customer 2 exists. The status is left untyped although it is NOT NULL, as it has a
    // default.
    vorn::test::type(findWidget<QLineEdit>(sheet, "addRowField_id"), "999");
    vorn::test::type(findWidget<QLineEdit>(sheet, "addRowField_customer_id"), "2");
    vorn::test::type(findWidget<QLineEdit>(sheet, "addRowField_reference"), "R-NEW");
    vorn::test::type(findWidget<QLineEdit>(sheet, "addRowField_total_cents"), "5");
    vorn::test::click(findWidget(sheet, "stageInsert"));
    // The sheet's flag falls once the insert is staged; the delete below needs the grid free of
    // the sheet.
    ASSERT_TRUE(waitUntil([&] { return !model().stagedEdits().showAddRowSheet(); }));
    // Row 2 is id 203. Space stages the current row's deletion, which brings the total to two
    // edits, one insert and one delete.
    grid().setCurrentIndex(grid().model()->index(2, 0));
    QTest::keyClick(&grid(), Qt::Key_Space);
    EXPECT_EQ(summary(), "4 staged change(s) (2 edit, 1 insert, 1 delete)");

    vorn::test::click(button("previewStagedSQL"));
    QDialog *preview = shownDialog("stagedSQLPreviewSheet");
    ASSERT_NE(preview, nullptr);
    // The text is taken from the sheet before the commit closes it. It is compared below with the
    // model's own script, so a preview that shortened or reformatted the SQL would fail.
    const QString script = findWidget<QPlainTextEdit>(preview, "stagedSQLScript")->toPlainText();
    // The script the commit runs, exactly.
    EXPECT_TRUE(
        script.startsWith(GetParam() == DatabaseEngine::mysql ? "START TRANSACTION;\n" : "BEGIN TRANSACTION;\n"))
        << script.toStdString();
    EXPECT_TRUE(script.endsWith("\nCOMMIT;")) << script.toStdString();
    EXPECT_EQ(script.toStdString(), model().stagedEdits().stagedCommitPreviewSQL());
    vorn::test::click(findWidget(preview, "commitStagedNow"));
    // The commit runs in the background, and the staged changes emptying is the sign that it went
    // through. If they never empty, the toast says why.
    ASSERT_TRUE(waitUntil([&] { return model().stagedEdits().stagedChanges().isEmpty(); }, 30s))
        << model().context().toastMessage().value_or("");
    EXPECT_FALSE(model().stagedEdits().showStagedSQLPreviewSheet());
    EXPECT_EQ(value("SELECT status FROM " + orders + " WHERE id = 201"), "shipped");
    EXPECT_EQ(value("SELECT note FROM " + orders + " WHERE id = 202"), "gift wrap");
    EXPECT_EQ(value("SELECT count(*) FROM " + orders + " WHERE id = 203"), "0");
    EXPECT_EQ(value("SELECT reference FROM " + orders + " WHERE id = 999"), "R-NEW");
    // The staged bar has to be gone before new edits are made, since the second half reads its
    // summary again.
    ASSERT_TRUE(waitUntil([&] { return !find("stagedChangesBar")->isVisible(); }));

    // A commit the server rejects (a duplicate reference) leaves the table as it was and the edits staged.
    ASSERT_TRUE(waitForLabel("201–230 / 230"));
    ASSERT_TRUE(editCell(3, "note", "kept back"));
    // R-1001 already belongs to id 1, so the UNIQUE constraint turns down this update and with it
    // the transaction that carries both edits.
    ASSERT_TRUE(editCell(4, "reference", "R-1001"));
    vorn::test::click(button("commitStagedChanges"));
    // A failed commit leaves the staged changes in place, so the wait is for the error toast and
    // not for them to empty.
    ASSERT_TRUE(waitUntil([&] { return model().context().toastIsError(); }, 30s));
    EXPECT_EQ(value("SELECT coalesce(note, 'NULL') FROM " + orders + " WHERE id = 204"), "NULL");
    // Both edits are still counted, including the one that the server had no objection to, so the
    // user can mend one and commit again.
    EXPECT_EQ(summary(), "2 staged change(s) (2 edit, 0 insert, 0 delete)");
}

// A binary column's cell opens as its bytes, told by the column's type: a text column holding what reads
// as hexadecimal stays text. Edited digits and Set NULL are written byte for byte.
TEST_P(TableBrowserServer, ABlobCellIsEditedAsDigitsOrSetNullAndWrittenByteExact)
{
    const bool mysql = GetParam() == DatabaseEngine::mysql;
    // Stores the four characters \x41 as text. The C++ literal leaves two backslashes in the SQL;
    // MariaDB reads them as one by default, while PostgreSQL does so only in an E'' string.
    direct("UPDATE " + orders + " SET note = " + (mysql ? "'\\\\x41'" : "E'\\\\x41'") + " WHERE id = 1");
    // Checks the stored text before the studio is involved, so a slip in the escaping above is not
    // mistaken for a fault of the grid.
    ASSERT_EQ(value("SELECT note FROM " + orders + " WHERE id = 1"), "\\x41");
    const bool connected = connectWithKeyring();
    VORN_REQUIRE_SERVICE(keyring, "a Secret Service (scripts/services session)");
    ASSERT_TRUE(connected) << model().context().toastMessage().value_or("");
    ASSERT_TRUE(showBrowser(orders));
    ASSERT_TRUE(waitUntil([&] { return cellText(0, "id") == "1"; }, 30s));
    // Getting the text back proves that an inline editor opened, since openEditor gives "<closed>"
    // when the cell opens a sheet instead. Escape then leaves without staging, which the count of
    // two staged changes below relies on.
    EXPECT_EQ(openEditor(0, "note"), "\\x41");
    QTest::keyClick(editor(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !grid().isEditing(); }));

    // Row 1 is id 2, an even id, so its receipt holds the bytes 00 FF 10.
    QDialog *sheet = openBytes(1, "receipt"); // id 2
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(findWidget<QLabel>(sheet, "fullValueSize")->text(),
              "Size: 3 bytes · binary, shown as hexadecimal digits");
    EXPECT_EQ(findWidget<QPlainTextEdit>(sheet, "fullValueText")->toPlainText(), "00 ff 10");
    vorn::test::click(findWidget(sheet, "closeFullValue"));
    ASSERT_TRUE(waitUntil([&] { return sheetGone("fullValueSheet"); }));

    // Ten bytes picked to upset careless quoting: 00 ends a C string, 27 is a single quote, 5c 78
    // spell a backslash and an x, and ff is never valid in UTF-8.
    ASSERT_TRUE(stageBytes(1, "receipt", "00 de ad be ef 27 5c 78 00 ff"));
    // Row 3 is id 4, whose receipt is not NULL beforehand, so the change is a real one.
    ASSERT_TRUE(stageNullBytes(3, "receipt")); // id 4
    ASSERT_EQ(model().stagedEdits().stagedChanges().totalCount(), 2U);
    // Commits through the model instead of the button, which gives a completion to wait for. The
    // completion does not tell success from failure, so the staged changes are checked for
    // emptiness afterwards.
    ASSERT_TRUE(
        runToCompletion([&](auto done) { model().stagedEdits().requestCommitStagedChanges(std::move(done)); }, 30s))
        << model().context().toastMessage().value_or("");
    EXPECT_TRUE(model().stagedEdits().stagedChanges().isEmpty()) << model().context().toastMessage().value_or("");
    // MariaDB's HEX gives capital letters and PostgreSQL's encode small ones, so the first is
    // lowered to let one expected text serve both.
    const std::string hex = mysql ? "LOWER(HEX(receipt))" : "encode(receipt, 'hex')";
    EXPECT_EQ(value("SELECT " + hex + " FROM " + orders + " WHERE id = 2"), "00deadbeef275c7800ff");
    // The length is asked for apart from the digits: it counts bytes, so a value stored as its
    // hexadecimal text would come out longer than 10.
    EXPECT_EQ(value("SELECT octet_length(receipt) FROM " + orders + " WHERE id = 2"), "10");
    EXPECT_EQ(value("SELECT count(*) FROM " + orders + " WHERE id = 4 AND receipt IS NULL"), "1");
    // Of the 115 receipts one became NULL and one was replaced by other bytes, which leaves 114.
    EXPECT_EQ(value("SELECT count(*) FROM " + orders + " WHERE receipt IS NOT NULL"), "114");
    EXPECT_EQ(value("SELECT note FROM " + orders + " WHERE id = 1"), "\\x41");
}

// Another client changes a staged row between staging and commit: Refresh shows the server's value with the
// edit beside it, and with that edit reverted the rest commits.
TEST_P(TableBrowserServer, ARevertedConflictingEditLetsTheRestCommit)
{
    // The conflict is on id 1 and the harmless edit on id 2. The test follows both through a
    // refused commit, a refresh, a revert and a second commit, to show that one stale row does not
    // cost the user the other edit.
    const bool connected = connectWithKeyring();
    VORN_REQUIRE_SERVICE(keyring, "a Secret Service (scripts/services session)");
    ASSERT_TRUE(connected) << model().context().toastMessage().value_or("");
    ASSERT_TRUE(showBrowser(orders));
    clickHeader(grid().pageModel().gridColumn(columnOf("id")));
    // The page may already begin with id 1 before the sort is applied, so the wait also asks for
    // loading to have ended. Otherwise the edits could be made on a page about to be replaced.
    ASSERT_TRUE(waitUntil([&] { return cellText(0, "id") == "1" && !model().browser().isLoadingTableData(); }, 30s));
    ASSERT_TRUE(editCell(0, "status", "shipped"));
    ASSERT_TRUE(editCell(1, "note", "call first"));
    // Goes past the studio, so its page still holds 'new' as the status when the commit compares
    // the row with what was read.
    direct("UPDATE " + orders + " SET status = 'cancelled' WHERE id = 1");

    vorn::test::click(button("commitStagedChanges"));
    ASSERT_TRUE(waitUntil([&] { return model().context().toastIsError(); }, 30s));
    EXPECT_NE(model().context().toastMessage()->find("The row changed or was removed since it was read"),
              std::string::npos)
        << *model().context().toastMessage();
    // Taken before the click. Waiting only for loading to end could succeed at once on the old
    // page, so the wait also wants a generation other than this one.
    const auto generation = model().browser().pageGeneration();
    vorn::test::click(button("reloadTable"));
    ASSERT_TRUE(waitUntil(
        [&] { return model().browser().pageGeneration() != generation && !model().browser().isLoadingTableData(); },
        30s));
    // The two staged edits now show differently. The conflicting cell gives the server's value and
    // keeps "shipped" in its tooltip, while the cell nobody else touched goes on showing its
    // staged text.
    EXPECT_EQ(cellText(0, "status"), "cancelled");
    EXPECT_NE(cell(0, "status").data(Qt::ToolTipRole).toString().indexOf("Staged: shipped"), -1);
    EXPECT_EQ(cellText(1, "note"), "call first");

    grid().setFocus();
    grid().setCurrentIndex(cell(0, "status"));
    // The menu key acts on the current cell of the focused grid, so focus and current cell are set
    // first.
    QTest::keyClick(&grid(), Qt::Key_Menu);
    QMenu *menu = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // Several menus of this name may hang under the view, closed ones among them, so only a
        // visible one is taken.
        for (auto *shown : view->findChildren<QMenu *>("tableCellMenu")) {
            menu = shown->isVisible() ? shown : menu;
        }
        return menu != nullptr;
    }));
    // Found by its label, and null when the menu lacks it, which the assertion below catches
    // before the trigger.
    QAction *revert = nullptr;
    for (QAction *action : menu->actions()) {
        revert = action->text() == "Revert Staged Edit" ? action : revert;
    }
    ASSERT_NE(revert, nullptr);
    revert->trigger();
    // Triggering an action from code does not close the menu that shows it, so it is closed by
    // hand before the next click.
    menu->close();
    EXPECT_EQ(summary(), "1 staged change(s) (1 edit, 0 insert, 0 delete)");
    vorn::test::click(button("commitStagedChanges"));
    ASSERT_TRUE(waitUntil([&] { return model().stagedEdits().stagedChanges().isEmpty(); }, 30s))
        << model().context().toastMessage().value_or("");
    // The other client's value stands: the reverted edit was not written, while the remaining one
    // was.
    EXPECT_EQ(value("SELECT status FROM " + orders + " WHERE id = 1"), "cancelled");
    EXPECT_EQ(value("SELECT note FROM " + orders + " WHERE id = 2"), "call first");
}

TEST_P(TableBrowserServer, QuickPagingEndsOnThePageTheLabelNames)
{
    // Starts from the first page sorted by id, so the first cell of any page tells its offset: 1,
    // 101 or 201.
    const bool connected = connectWithKeyring();
    VORN_REQUIRE_SERVICE(keyring, "a Secret Service (scripts/services session)");
    ASSERT_TRUE(connected) << model().context().toastMessage().value_or("");
    ASSERT_TRUE(showBrowser(orders));
    clickHeader(grid().pageModel().gridColumn(columnOf("id")));
    ASSERT_TRUE(waitUntil([&] { return cellText(0, "id") == "1" && !model().browser().isLoadingTableData(); }, 30s));
    // Clicked before any of the pages lands.
    vorn::test::click(button("nextPageButton"));
    // The three clicks lead through offsets 100 and 200 back to 100, with no wait between them.
    // The label may change before its rows arrive, so waitForLabel also waits for loading to end.
    vorn::test::click(button("nextPageButton"));
    vorn::test::click(button("previousPageButton"));
    ASSERT_TRUE(waitForLabel("101–200 / 230"));
    // The label alone would not show a late answer: had the rows of the third page landed last,
    // this cell would read 201.
    EXPECT_EQ(cellText(0, "id"), "101");
    EXPECT_EQ(model().browser().tablePageOffset(), 100);
}

TEST_P(TableBrowserServer, PagesWithoutASortKeepTheirRowsInKeyOrderThroughACommit)
{
    // No header is clicked in this test, so the order of the rows is the browser's own doing.
    const bool connected = connectWithKeyring();
    VORN_REQUIRE_SERVICE(keyring, "a Secret Service (scripts/services session)");
    ASSERT_TRUE(connected) << model().context().toastMessage().value_or("");
    ASSERT_TRUE(showBrowser(orders));
    // Compares all 100 rows of the page, row 0 with id 1 up to row 99 with id 100, so a single row
    // that moved is noticed wherever it went.
    const auto firstPageIsOneToHundred = [&] {
        for (int row = 0; row < 100; ++row) {
            if (cellText(row, "id") != QString::number(row + 1)) {
                return false;
            }
        }
        return true;
    };
    EXPECT_TRUE(firstPageIsOneToHundred());
    // An update writes a new row version elsewhere in the table; without an order the rows move with it.
    ASSERT_TRUE(editCell(1, "status", "shipped"));
    // Rows 1 and 2 are ids 2 and 3, near the top, where a row that moved to the end of the table
    // would leave the first page altogether.
    ASSERT_TRUE(editCell(2, "status", "shipped"));
    vorn::test::click(button("commitStagedChanges"));
    ASSERT_TRUE(waitUntil([&] { return model().stagedEdits().stagedChanges().isEmpty(); }, 30s))
        << model().context().toastMessage().value_or("");
    // The commit starts the page's reload as it clears the staged edits.
    ASSERT_TRUE(waitUntil([&] { return !model().browser().isLoadingTableData(); }, 30s));
    ASSERT_TRUE(waitForLabel("1–100 / 230"));
    EXPECT_TRUE(firstPageIsOneToHundred());
    EXPECT_EQ(cellText(1, "status"), "shipped");
    EXPECT_EQ(cellText(2, "status"), "shipped");
}

TEST_P(TableBrowserServer, AKeyOfTwoColumnsEditsAndDeletesByBothAndKeylessTablesStillTakeInserts)
{
    const bool connected = connectWithKeyring();
    VORN_REQUIRE_SERVICE(keyring, "a Secret Service (scripts/services session)");
    ASSERT_TRUE(connected) << model().context().toastMessage().value_or("");
    ASSERT_TRUE(showBrowser(lines));
    ASSERT_TRUE(grid().pageModel().canEdit());
    EXPECT_FALSE(find("tableReadOnlyNote")->isVisible());
    // Rows in key order: (1,1) (1,2) (2,1) (2,2).
    ASSERT_TRUE(editCell(1, "qty", "21"));
    // Row 2 is the line (2,1), while the edit above went to (1,2). The two share neither key
    // column.
    grid().setCurrentIndex(grid().model()->index(2, 0));
    QTest::keyClick(&grid(), Qt::Key_Space);
    EXPECT_TRUE(grid().pageModel().isDeleted(2));
    // Row 0 is (1,1), which has the same line_no as the deleted row. It would be marked too if the
    // line_no alone named the row.
    EXPECT_FALSE(grid().pageModel().isDeleted(0));
    EXPECT_EQ(summary(), "2 staged change(s) (1 edit, 0 insert, 1 delete)");
    vorn::test::click(button("commitStagedChanges"));
    ASSERT_TRUE(waitUntil([&] { return model().stagedEdits().stagedChanges().isEmpty(); }, 30s))
        << model().context().toastMessage().value_or("");
    // Three of four rows remain. The checks that follow cover the neighbours: (1,1) shares its
    // order_id with the edited row, and (2,2) shares its line_no with the edited row and its
    // order_id with the deleted one.
    EXPECT_EQ(value("SELECT count(*) FROM " + lines), "3");
    EXPECT_EQ(value("SELECT qty FROM " + lines + " WHERE order_id = 1 AND line_no = 2"), "21");
    EXPECT_EQ(value("SELECT qty FROM " + lines + " WHERE order_id = 1 AND line_no = 1"), "10");
    EXPECT_EQ(value("SELECT qty FROM " + lines + " WHERE order_id = 2 AND line_no = 2"), "40");
    EXPECT_EQ(value("SELECT count(*) FROM " + lines + " WHERE order_id = 2 AND line_no = 1"), "0");

    // A table without a key: its rows stay as they are, a new one is added.
    ASSERT_TRUE(showBrowser(auditLog));
    // Editing and adding are separate permissions: changing a row needs a key to find it by, an
    // insert does not.
    EXPECT_FALSE(grid().pageModel().canEdit());
    ASSERT_TRUE(button("addRowButton")->isVisible());
    vorn::test::click(button("addRowButton"));
    QDialog *sheet = shownDialog("addRowSheet");
    ASSERT_NE(sheet, nullptr);
    vorn::test::type(findWidget<QLineEdit>(sheet, "addRowField_at"), "2026-01-03");
    vorn::test::type(findWidget<QLineEdit>(sheet, "addRowField_message"), "reopened");
    vorn::test::click(findWidget(sheet, "stageInsert"));
    ASSERT_TRUE(waitUntil([&] { return !model().stagedEdits().showAddRowSheet(); }));
    vorn::test::click(button("commitStagedChanges"));
    ASSERT_TRUE(waitUntil([&] { return model().stagedEdits().stagedChanges().isEmpty(); }, 30s))
        << model().context().toastMessage().value_or("");
    EXPECT_EQ(value("SELECT message FROM " + auditLog + " WHERE at = '2026-01-03'"), "reopened");
}

TEST_P(TableBrowserServer, SortsFiltersAndBrowsesAViewAndAKeylessTableReadOnly)
{
    const bool connected = connectWithKeyring();
    VORN_REQUIRE_SERVICE(keyring, "a Secret Service (scripts/services session)");
    ASSERT_TRUE(connected) << model().context().toastMessage().value_or("");
    ASSERT_TRUE(showBrowser(orders));
    // Two clicks on a header: ascending, then descending, from the first page.
    const int totalColumn = grid().pageModel().gridColumn(columnOf("total_cents"));
    // Ascending starts at id 1 with 100, descending at id 230 with 23000. The label shows that
    // each sort begins again on the first page.
    for (const char *first : {"100", "23000"}) {
        clickHeader(totalColumn);
        ASSERT_TRUE(waitUntil(
            [&] { return cellText(0, "total_cents") == first && !model().browser().isLoadingTableData(); }, 30s))
            << first;
        EXPECT_EQ(pageLabel(), "1–100 / 230");
    }
    EXPECT_FALSE(model().browser().tableSortAscending());

    auto *filter = findWidget<QLineEdit>(view.get(), "tableWhereFilter");
    // Totals above 10000 are those of ids 101 to 230, which is 130 rows. The descending sort stays
    // in force under the filter, so the page runs from 23000 down to 23000 - 99 * 100 = 13100.
    vorn::test::type(filter, "total_cents > 10000");
    QTest::keyClick(filter, Qt::Key_Return);
    ASSERT_TRUE(waitForLabel("1–100 / 130"));
    EXPECT_EQ(cellText(0, "total_cents"), "23000");
    EXPECT_EQ(cellText(99, "total_cents"), "13100");
    ASSERT_TRUE(find("clearTableFilter")->isVisible());
    // Clearing brings the full count back and empties the field too, so the text never names a
    // filter that is no longer applied.
    vorn::test::click(find("clearTableFilter"));
    ASSERT_TRUE(waitForLabel("1–100 / 230"));
    EXPECT_EQ(filter->text(), "");

    // The view and the keyless table: no "#" column, a double click opens nothing; only the table takes a new row.
    for (const std::string &table : {bigOrders, auditLog}) {
        SCOPED_TRACE(table);
        ASSERT_TRUE(showBrowser(table));
        const auto &page = *model().browser().tableDataResult();
        ASSERT_FALSE(page.rows.empty());
        EXPECT_FALSE(grid().pageModel().canEdit());
        EXPECT_EQ(grid().model()->columnCount(), static_cast<int>(page.columns.size()));
        EXPECT_NE(grid().model()->headerData(0, Qt::Horizontal).toString(), "#");
        EXPECT_EQ(button("addRowButton")->isVisible(), table == auditLog);
        EXPECT_TRUE(find("tableReadOnlyNote")->isVisible());
        // Tries the last column, which is total_cents in the view and message in the table, so
        // both a number and a text cell are covered.
        EXPECT_TRUE(doubleClickOpensNothing(0, page.columns.back().name));
    }
}

// The sidebar counts the server's tables from its catalogue's statistics, read with the listing, and marks
// them as estimates: "~" before the number and a tooltip in either language. A view has no count, nor has a
// PostgreSQL table never analysed. A read-only profile gets the same counts.
TEST_P(TableBrowserServer, TheSidebarShowsTheCataloguesRowEstimatesMarkedAsEstimates)
{
    const bool postgres = GetParam() == DatabaseEngine::postgresql;
    for (const std::string &table : {customers, orders}) {
        // The estimates come from statistics, so they are gathered here, before the studio
        // connects and reads the listing. The two-column table is left out on purpose, as one
        // expectation below needs a table without statistics.
        direct((postgres ? "ANALYZE " : "ANALYZE TABLE ") + table);
    }
    // Built once and before any connection, so it has to follow the model through every reconnect
    // in the test.
    DBSidebarView sidebar(model(), DBVisualStyle::accent());
    sidebar.resize(DBSidebarView::columnWidth, 800);
    sidebar.show();
    auto *tree = findWidget<QTreeView>(&sidebar, "sidebarSchemaTree");
    ASSERT_NE(tree, nullptr);
    // The tree has two levels, groups and their objects. An entry may show a bare name or one with
    // its schema in front; asking for the dot keeps a longer name with the same ending from
    // matching. An invalid index means not found.
    const auto row = [&](const std::string &name) {
        const QAbstractItemModel &objects = *tree->model();
        for (int group = 0; group < objects.rowCount(); ++group) {
            const QModelIndex parent = objects.index(group, 0);
            for (int at = 0; at < objects.rowCount(parent); ++at) {
                const QModelIndex entry = objects.index(at, 0, parent);
                const QString shown = entry.data().toString();
                if (shown == QString::fromStdString(name) || shown.endsWith("." + QString::fromStdString(name))) {
                    return entry;
                }
            }
        }
        return QModelIndex();
    };
    const auto count = [&](const std::string &name) {
        const QVariant text = row(name).data(SchemaTreeModel::RowCountTextRole);
        return text.isValid() ? text.toString() : QString("<none>");
    };
    // The same profile connects again with only its readOnly flag changed, so a difference in the
    // counts could come from nothing else.
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only" : "read-write");
        profile.readOnly = readOnly;
        const bool connected = connectWithKeyring();
        VORN_REQUIRE_SERVICE(keyring, "a Secret Service (scripts/services session)");
        ASSERT_TRUE(connected) << model().context().toastMessage().value_or("");
        ASSERT_TRUE(waitUntil([&] { return row(customers).isValid() && row(bigOrders).isValid(); }, 30s));
        EXPECT_EQ(count(customers), "~3");
        EXPECT_EQ(count(orders), "~230");
        EXPECT_EQ(count(bigOrders), "<none>");
        if (postgres) {
            EXPECT_EQ(count(lines), "<none>"); // never analysed
        }
        EXPECT_EQ(row(customers).data(Qt::ToolTipRole).toString(), "Estimated row count, from the engine's statistics");
        EXPECT_FALSE(row(bigOrders).data(Qt::ToolTipRole).isValid());
        // The language changes while the tree is up, without reconnecting, so the tooltip must be
        // worded when it is asked for. English is set again because the next pass expects the
        // English text.
        model().context().setLanguage(vorn::VornLanguage::tr);
        EXPECT_EQ(row(customers).data(Qt::ToolTipRole).toString(),
                  QString::fromUtf8("Motorun istatistiklerinden tahmini satır sayısı"));
        model().context().setLanguage(vorn::VornLanguage::en);
    }

    // A write of the studio's own leaves an estimate as it is, rather than counting the table.
    profile.readOnly = false;
    // The loop's last pass left a read-only connection, and the DELETE needs one that may write.
    ASSERT_TRUE(connectWithKeyring());
    ASSERT_TRUE(waitUntil([&] { return count(customers) == "~3"; }, 30s));
    // Run from the workbench and not by direct(), since the point is how the sidebar reacts to a
    // write that the studio itself knows of.
    model().workbench().setQueryTabSQL(model().workbench().activeQueryTabID(),
                                       "DELETE FROM " + customers + " WHERE id = 3");
    ASSERT_TRUE(runToCompletion([&](auto done) { model().workbench().requestRunActiveSQL(std::move(done)); }, 30s));
    EXPECT_EQ(value("SELECT COUNT(*) FROM " + customers), "2");
    // The expected outcome is that nothing happens, so there is no change to wait for. The pause
    // gives a mistaken recount time to reach the sidebar before the estimate is read again.
    QTest::qWait(200);
    EXPECT_EQ(count(customers), "~3");
}

// Needs no server or keyring: the test makes a database file in the fixture's directory and opens
// it through openBrowser.
class TableBrowserDuckDB : public ::testing::Test, public TableBrowserFixture {};

// A BLOB column's cell opens as its bytes, a text that reads as an escape stays text, and edited digits and
// Set NULL are written byte for byte.
TEST_F(TableBrowserDuckDB, ABlobCellIsEditedAsDigitsOrSetNullAndWrittenByteExact)
{
    // Held by the test body so that what reachDuckDB puts there lasts until the end, as later
    // statements start the program again.
    std::optional<vorn::test::ScopedEnv> path;
    VORN_REQUIRE_SERVICE(reachDuckDB(path), "a duckdb program or its test stand-in");
    DatabaseConnectionProfile profile;
    profile.id = UUID::random();
    profile.name = "Files";
    profile.engine = DatabaseEngine::duckdb;
    profile.filePath = (fixture.dir / "files.duckdb").string();
    CLIProcessDatabaseDriver driver;
    // Used to set up as well as to read back. The statements that create the table return no row,
    // and their "<no row>" is ignored.
    const auto value = [&](const std::string &sql) {
        const auto result = driver.executeQuery({profile}, sql);
        return result.rows.empty() ? "<no row>" : result.rows[0].values[0].displayString();
    };
    // DuckDB leaves backslashes alone in a plain string, so the name of row 1 is the four
    // characters \x41, while the cast to BLOB turns the same notation into bytes. Row 3 starts
    // with a NULL body, which counts in the last check on NULLs.
    value("CREATE TABLE files (id INTEGER PRIMARY KEY, name VARCHAR, body BLOB); INSERT INTO files VALUES (1, "
          "'\\x41', '\\x00\\xFF\\x10'::BLOB), (2, 'b', '\\x01'::BLOB), (3, 'c', NULL)");
    ASSERT_TRUE(openBrowser(profile, "files")) << model().context().toastMessage().value_or("");
    ASSERT_TRUE(waitUntil([&] { return cellText(0, "id") == "1"; }, 30s));
    EXPECT_EQ(openEditor(0, "name"), "\\x41");
    QTest::keyClick(editor(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !grid().isEditing(); }));

    QDialog *sheet = openBytes(0, "body");
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(findWidget<QLabel>(sheet, "fullValueSize")->text(),
              "Size: 3 bytes · binary, shown as hexadecimal digits");
    EXPECT_EQ(findWidget<QPlainTextEdit>(sheet, "fullValueText")->toPlainText(), "00 ff 10");
    vorn::test::click(findWidget(sheet, "closeFullValue"));
    ASSERT_TRUE(waitUntil([&] { return sheetGone("fullValueSheet"); }));

    // Rows 0 and 1 are ids 1 and 2. The bytes include a zero, a quote and a backslash, which an
    // unescaped SQL literal would not carry through.
    ASSERT_TRUE(stageBytes(0, "body", "00 de ad be ef 27 5c 78 00 ff"));
    ASSERT_TRUE(stageNullBytes(1, "body"));
    ASSERT_TRUE(
        runToCompletion([&](auto done) { model().stagedEdits().requestCommitStagedChanges(std::move(done)); }, 30s));
    EXPECT_TRUE(model().stagedEdits().stagedChanges().isEmpty()) << model().context().toastMessage().value_or("");
    EXPECT_EQ(value("SELECT lower(hex(body)) FROM files WHERE id = 1"), "00deadbeef275c7800ff");
    EXPECT_EQ(value("SELECT octet_length(body) FROM files WHERE id = 1"), "10");
    // One is id 2, set to NULL here, and the other is id 3, which was NULL from the start.
    EXPECT_EQ(value("SELECT count(*) FROM files WHERE body IS NULL"), "2");
    EXPECT_EQ(value("SELECT name FROM files WHERE id = 1"), "\\x41");
}

// A NULL cell of a binary column opens as no bytes in the viewer, on every engine alike: the digits typed
// there are the bytes written, as the engine's own client reads them back, and the grid shows them the same
// way before the commit.
class EmptyBlobCell : public ::testing::TestWithParam<DatabaseEngine>, public TableBrowserFixture {
protected:
    // What the engine's own client prints for `sql`, trimmed; it fails the test when the client does.
    std::string client(const std::string &sql)
    {
        // Either a bare name to be looked up or an absolute path; the DuckDB case hands over the
        // path the test has already located.
        std::string program;
        std::vector<std::string> arguments;
        vorn::VornProcessRunOptions::Environment environment;
        // Reads profile and password, so the test must fill both before its first call. The
        // default branch is the MariaDB client, reached for DatabaseEngine::mysql.
        switch (GetParam()) {
        case DatabaseEngine::sqlite:
            program = "sqlite3";
            arguments = {profile.filePath.value_or(""), sql};
            break;
        case DatabaseEngine::duckdb:
            program = duckdbProgram;
            // Asks for JSON, so a single value comes back as an array holding one object; the
            // final comparison has its own expected text for this engine.
            arguments = {"-json", profile.filePath.value_or(""), "-c", sql};
            break;
        case DatabaseEngine::postgresql:
            program = "psql";
            // -X skips the user's start-up file and -At prints bare values without headings or
            // padding, so the output can be compared as it is. ON_ERROR_STOP makes a failed
            // statement show in the exit code.
            arguments = {"-X",
                         "-q",
                         "-At",
                         "-v",
                         "ON_ERROR_STOP=1",
                         "-h",
                         profile.host,
                         "-p",
                         std::to_string(profile.port),
                         "-U",
                         profile.username,
                         "-d",
                         profile.database,
                         "-c",
                         sql};
            // psql reads the password from this variable, so it neither stops to ask for it nor
            // has it among the arguments.
            environment["PGPASSWORD"] = password.value_or("");
            break;
        default:
            program = "mariadb";
            // -N leaves out the column names and -B the table borders, which reduces the output to
            // the value itself.
            arguments = {"-N",
                         "-B",
                         "-h",
                         profile.host,
                         "-P",
                         std::to_string(profile.port),
                         "-u",
                         profile.username,
                         profile.database,
                         "-e",
                         sql};
            environment["MYSQL_PWD"] = password.value_or("");
            break;
        }
        const auto found = program.starts_with("/") ? std::optional<std::filesystem::path>(program)
                                                    : vorn::VornBinaryLocator::locate(program, std::nullopt);
        if (!found) {
            // Recorded without a fatal assertion, since GoogleTest allows those only in functions
            // that return void. The caller goes on with an empty text.
            ADD_FAILURE() << "no " << program;
            return {};
        }
        auto result = vorn::VornProcessRunner::run(*found, arguments, {.environment = environment});
        // A DuckDB file takes one process at a time: a client run the studio started before it let go may
        // still be ending.
        for (int tries = 0; tries < 100 && result.exitCode != 0 && GetParam() == DatabaseEngine::duckdb &&
                            result.stderrString().find("Could not set lock") != std::string::npos;
             ++tries) {
            // Up to 100 tries with a tenth of a second between them allow about ten seconds for
            // the lock to clear. Any other error ends the loop at once and is reported by the exit
            // code check.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            result = vorn::VornProcessRunner::run(*found, arguments, {.environment = environment});
        }
        EXPECT_EQ(result.exitCode, 0) << result.stderrString();
        std::string out = result.stdoutString();
        // Clients end their output with a newline, so "ab\n" has to become "ab" before it is
        // compared.
        while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) {
            out.pop_back();
        }
        return out;
    }

    DatabaseConnectionProfile profile;
    std::optional<std::string> password;
    // Filled only when the engine is DuckDB; client() does not look at it for the others.
    std::string duckdbProgram;
    std::optional<vorn::test::ScopedEnv> path;
};

TEST_P(EmptyBlobCell, OpensInTheViewerAndTypedDigitsAreTheBytesWritten)
{
    // The studio stages and commits, while the engine's own command-line client creates the table
    // and reads the result. A value that the studio wrote wrongly and read back wrongly in the
    // same way would therefore still be caught.
    const DatabaseEngine engine = GetParam();
    if (engine == DatabaseEngine::postgresql || engine == DatabaseEngine::mysql) {
        VORN_REQUIRE_SERVICE(std::getenv(engine == DatabaseEngine::postgresql ? "PGPORT" : "MYSQL_TCP_PORT"),
                             "a database server");
    }
    if (engine == DatabaseEngine::duckdb) {
        VORN_REQUIRE_SERVICE(reachDuckDB(path), "a duckdb program or its test stand-in");
        duckdbProgram = CLIProcessDatabaseDriver::locateBinary(DatabaseEngine::duckdb)->string();
    }
    profile = engineProfile(engine, fixture.dir.path(), "blobs");
    profile.id = UUID::random();
    profile.name = "Blobs";
    // File engines have no password, so no variable is named for them.
    password = passwordIn(engine == DatabaseEngine::postgresql ? "PGPASSWORD"
                          : engine == DatabaseEngine::mysql    ? "MYSQL_PWD"
                                                               : nullptr);
    const std::string table = uniqueName("blobs");
    const char *type = engine == DatabaseEngine::postgresql ? "bytea"
                       : engine == DatabaseEngine::mysql    ? "blob"
                                                            : "BLOB";
    // Both statements go in one call. The one row has a NULL body, so the viewer starts without
    // any bytes.
    client("CREATE TABLE " + table + " (id int PRIMARY KEY, body " + type + "); INSERT INTO " + table +
           " VALUES (1, NULL)");
    // A server connection needs its password saved first, and the test skips without a keyring.
    // The file engines connect directly.
    const bool server = engine == DatabaseEngine::postgresql || engine == DatabaseEngine::mysql;
    if (server) {
        saveWithPassword(model(), profile, password);
        VORN_REQUIRE_SERVICE(!model().context().toastIsError(), "a Secret Service (scripts/services session)");
        ASSERT_TRUE(runToCompletion([&](auto done) { model().connections().connect(profile, std::move(done)); },
                                    std::chrono::seconds(30)));
    } else {
        ASSERT_TRUE(fixture.addAndConnect(profile)) << model().context().toastMessage().value_or("");
    }
    ASSERT_TRUE(showBrowser(table)) << model().context().toastMessage().value_or("");
    ASSERT_TRUE(waitUntil([&] { return cellText(0, "id") == "1"; }, std::chrono::seconds(30)));

    grid().setFocus();
    grid().setCurrentIndex(cell(0, "body"));
    QTest::keyClick(&grid(), Qt::Key_Return);
    EXPECT_FALSE(grid().isEditing());
    QDialog *sheet = shownDialog("fullValueSheet");
    ASSERT_NE(sheet, nullptr) << "no viewer";
    // The size line says NULL, not a size of 0 bytes, so the user can tell a missing value from an
    // empty one although the text field is blank for both.
    EXPECT_EQ(findWidget<QLabel>(sheet, "fullValueSize")->text(), "NULL · binary, shown as hexadecimal digits");
    auto *stage = findWidget(sheet, "stageFullValue");
    // The digits are typed only once the sheet is ready to stage them.
    ASSERT_TRUE(waitUntil([&] { return stage->isEnabled(); }));
    auto *digits = findWidget<QPlainTextEdit>(sheet, "fullValueText");
    EXPECT_EQ(digits->toPlainText(), "");
    // Typed key by key, where stageBytes replaces the whole text at once, so this also covers
    // input that starts from an empty field.
    QTest::keyClicks(digits, "ab");
    vorn::test::click(stage);
    ASSERT_TRUE(waitUntil([&] { return sheetGone("fullValueSheet"); }));
    EXPECT_EQ(cellText(0, "body"), "0xab");
    // The display alone could come from a text "0xab", so the staged value's kind is checked too.
    // Two typed digits make one byte.
    EXPECT_EQ(model().stagedEdits().stagedChanges().updates.at(0).newValue.kind(), DBCellValue::Kind::blob);

    vorn::test::click(button("commitStagedChanges"));
    ASSERT_TRUE(waitUntil([&] { return model().stagedEdits().stagedChanges().isEmpty(); }, std::chrono::seconds(30)))
        << model().context().toastMessage().value_or("");
    model().connections().disconnectCurrent(); // a DuckDB file takes one process at a time
    const std::string hex = engine == DatabaseEngine::postgresql ? "encode(body, 'hex')" : "lower(hex(body))";
    const std::string read = client("SELECT " + hex + " AS h FROM " + table + " WHERE id = 1");
    // The column alias h fixes the key in DuckDB's JSON; the other clients print the bare digits.
    EXPECT_EQ(read, engine == DatabaseEngine::duckdb ? R"([{"h":"ab"}])" : "ab");
    if (server) {
        // A server keeps its tables after the test, so this one is dropped. The file engines were
        // given the fixture's directory instead.
        client("DROP TABLE " + table);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, EmptyBlobCell,
                         ::testing::Values(DatabaseEngine::sqlite, DatabaseEngine::duckdb, DatabaseEngine::postgresql,
                                           DatabaseEngine::mysql),
                         [](const auto &engine) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and they must differ within the suite. The default case is
                             // DatabaseEngine::mysql, the one value left of the four listed.
                             switch (engine.param) {
                             case DatabaseEngine::sqlite: return "SQLite";
                             case DatabaseEngine::duckdb: return "DuckDB";
                             case DatabaseEngine::postgresql: return "PostgreSQL";
                             default: return "MariaDB";
                             }
                         });

INSTANTIATE_TEST_SUITE_P(Engines, TableBrowserServer,
                         ::testing::Values(DatabaseEngine::postgresql, DatabaseEngine::mysql), [](const auto &engine) {
                             // Two engines are listed, so whatever is not PostgreSQL is the
                             // MariaDB run.
                             return engine.param == DatabaseEngine::postgresql ? "PostgreSQL" : "MariaDB";
                         });

} // namespace
} // namespace vorndb::test
