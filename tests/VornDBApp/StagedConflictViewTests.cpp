// A commit refused because another client changed a staged row: Refresh shows the database's values with
// the staged changes beside them, and each staged change (a cell's edit, a deletion, an insert) is taken
// back alone from the cell's menu or the row inspector, after which the rest commits. A real SQLite file,
// changed between staging and commit through a second handle of its own.
#include "VornDB/Views/DBVisualStyle.h"
#include "VornDB/Views/RowInspectorPaneView.h"
#include "VornDBApp/TableBrowserFixture.h"

#include <QMenu>

#include <gtest/gtest.h>

namespace vorndb::test {
namespace {

using vorn::test::findWidget;

// Runs `sql` on the file through a connection of its own, as another client would.
void otherClient(const std::filesystem::path &file, const std::string &sql)
{
    // The ASSERT macros return from this helper alone, so a failure here marks the test as failed
    // while the calling test runs on.
    sqlite3 *raw = nullptr;
    // Without SQLITE_OPEN_CREATE, a wrong path fails here instead of quietly making a new empty
    // database.
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // From here on the handle is closed on each way out, including the early return of the ASSERT
    // below.
    const std::unique_ptr<sqlite3, int (*)(sqlite3 *)> db(raw, sqlite3_close);
    // Waits up to ten seconds for a lock the studio may still hold on the file, where SQLite would
    // otherwise return busy at once.
    sqlite3_busy_timeout(raw, 10000);
    char *error = nullptr;
    const int code = sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, &error);
    // The text belongs to SQLite and must be copied before sqlite3_free. It stays null on success,
    // and a std::string cannot be built from null.
    const std::string message = error != nullptr ? error : "";
    sqlite3_free(error);
    // Checked after the free, since a failing ASSERT returns at once and would leak the message.
    ASSERT_EQ(code, SQLITE_OK) << message;
}

// Holds one orders file that the browser opens and otherClient changes behind its back. The
// helpers drive the real grid, menus and buttons, and sqlite() reads the file itself, so a test
// can compare what is shown with what is stored.
class StagedConflictView : public ::testing::Test, public TableBrowserFixture {
public:
    void SetUp() override
    {
        // The file has to exist before openOrders connects to it.
        file = fixture.dir / "orders.sqlite";
        makeDatabase(file, ordersSQLiteScript);
    }
    // Destroys the view here, ahead of the destruction of the fixture's members, whatever order
    // those are declared in.
    void TearDown() override { view.reset(); }

    // The last argument leaves the connection writable; the tests need commits that can go
    // through.
    bool openOrders() { return openBrowser(sqliteProfile("Orders", file, EnvironmentTag::local, false), "orders"); }
    std::string sqlite(const std::string &sql) const { return sqliteText(file, sql); }

    // Opens the menu by keyboard, which acts on the current cell, so focus and current index are
    // set first. Returns null when no menu becomes visible before waitUntil gives up.
    QMenu *openCellMenu(int row, const std::string &column)
    {
        grid().setFocus();
        grid().setCurrentIndex(cell(row, column));
        QTest::keyClick(&grid(), Qt::Key_Menu);
        QMenu *shown = nullptr;
        waitUntil([&] {
            // Menus from earlier calls may still be children of the view, so a hidden one is
            // passed over. Among visible ones the last found wins.
            for (auto *menu : view->findChildren<QMenu *>("tableCellMenu")) {
                shown = menu->isVisible() ? menu : shown;
            }
            return shown != nullptr;
        });
        return shown;
    }
    // Triggers the item of the cell's menu that reads `text`, in the menu or one level down; false without it.
    bool chooseFromCellMenu(int row, const std::string &column, const QString &text, const QString &submenu = {})
    {
        QMenu *menu = openCellMenu(row, column);
        if (menu == nullptr) {
            return false;
        }
        // Without a submenu name the items are looked for in the menu itself. With one, the holder
        // goes back to null until that submenu is found, so a missing submenu ends in an empty
        // list and false, not in a match from the top level.
        QMenu *holder = menu;
        if (!submenu.isEmpty()) {
            holder = nullptr;
            for (QAction *action : menu->actions()) {
                if (action->text() == submenu && action->menu() != nullptr) {
                    holder = action->menu();
                }
            }
        }
        for (QAction *action : holder != nullptr ? holder->actions() : QList<QAction *>()) {
            // A prefix is enough, because an item may go on after the part a test cares about: the
            // insert case below names customer_id and reference, though the staged row has
            // total_cents as well.
            if (action->text().startsWith(text)) {
                action->trigger();
                // Triggering an action from code does not close its menu, so it is closed by hand.
                menu->close();
                return true;
            }
        }
        // Closed on failure too; a menu left open would be taken for the next one by openCellMenu
        // and would hold the keyboard.
        menu->close();
        return false;
    }
    // Commits from the bar; false when no toast came of it.
    bool commitAndWait()
    {
        // Counts the toasts raised from now on, so a message still standing from an earlier commit
        // is not taken for this one's result. A change that leaves no message adds 0.
        int toasts = 0;
        StudioContext &context = model().context();
        // Connected before the click, so a toast raised during the click itself is counted too.
        const auto counting =
            QObject::connect(&context, &StudioContext::toastChanged, [&] { toasts += context.toastMessage() ? 1 : 0; });
        vorn::test::click(button("commitStagedChanges"));
        // A toast alone is not enough: the table must also have finished loading, or the checks
        // that follow could read a page about to be replaced.
        const bool shown =
            waitUntil([&] { return toasts > 0 && !model().browser().isLoadingTableData(); }, std::chrono::seconds(30));
        // The lambda holds references to locals of this function, so it must be disconnected
        // before they go.
        QObject::disconnect(counting);
        return shown;
    }
    // The grid row showing the order `id`; -1 when none does.
    int rowOf(int id)
    {
        // Looks through the rows the grid's model has now. The result holds until the next load,
        // as committed inserts and deletions can move rows.
        for (int row = 0; row < grid().model()->rowCount(); ++row) {
            if (cellText(row, "id") == QString::number(id)) {
                return row;
            }
        }
        return -1;
    }
    bool refresh()
    {
        // Taken before the click. Not loading is also true before the reload has begun, so it
        // takes a changed generation to show that a new page arrived.
        const auto before = model().browser().pageGeneration();
        vorn::test::click(button("reloadTable"));
        return waitUntil(
            [&] { return model().browser().pageGeneration() != before && !model().browser().isLoadingTableData(); });
    }
    // Asks the model for the tooltip directly, so no hovering or popup timing is involved.
    QString tip(int row, const std::string &column) { return cell(row, column).data(Qt::ToolTipRole).toString(); }
    void pick(int row, const std::string &column)
    {
        const QModelIndex index = cell(row, column);
        // A cell scrolled out of view has a rectangle outside the viewport, and the click would
        // miss it.
        grid().scrollTo(index);
        // Item views take their mouse events on the viewport, and visualRect is in the viewport's
        // coordinates.
        QTest::mouseClick(grid().viewport(), Qt::LeftButton, {}, grid().visualRect(index).center());
    }

    std::filesystem::path file;
};

// Stages edits on two rows and lets the other client change one of them. The refusal has to hold
// back both edits, and taking back the conflicting one has to be enough for the other to commit.
TEST_F(StagedConflictView, RefreshShowsTheDatabasesValueBesideTheStagedEditAndRevertingItLetsTheRestCommit)
{
    ASSERT_TRUE(openOrders());
    RowInspectorPaneView inspector(model().context(), model().stagedEdits(), DBVisualStyle::accent());
    model().context().setWorkspaceMode(WorkspaceMode::data);
    ASSERT_TRUE(editCell(0, "status", "shipped"));
    ASSERT_TRUE(editCell(1, "note", "call first"));
    // Hits the same cell as the first staged edit: read as the old status, staged as shipped, now
    // cancelled in the file.
    otherClient(file, "UPDATE orders SET status = 'cancelled' WHERE id = 1");

    ASSERT_TRUE(commitAndWait());
    EXPECT_TRUE(model().context().toastIsError());
    EXPECT_EQ(*model().context().toastMessage(),
              "The row changed or was removed since it was read: orders where id = 1. Nothing was committed; refresh "
              "to see it as it is now. After Refresh, Commit writes the staged values over the rows as they are "
              "then, or revert them from the cell's menu.");
    // Order 2 had no conflict, yet its edit was not written either: the commit is all or nothing.
    // The coalesce gives a missing note a text of its own, apart from an empty one.
    EXPECT_EQ(sqlite("SELECT coalesce(note, 'NULL') FROM orders WHERE id = 2"), "NULL");

    // Refresh: the database's value, the edit beside it; the other row still shows its own edit.
    ASSERT_TRUE(refresh());
    EXPECT_EQ(cellText(0, "status"), "cancelled");
    EXPECT_EQ(tip(0, "status"), "Changed in the database since it was read; shown as it is now. Staged: shipped. "
                                "Commit writes it over this value; revert the staged edit from the cell's menu to "
                                "keep it.");
    EXPECT_EQ(cellText(1, "note"), "call first");
    // No tip on this row, since the other client did not touch it; a staged edit alone is no
    // conflict.
    EXPECT_EQ(tip(1, "note"), "");
    pick(0, "status");
    ASSERT_TRUE(model().stagedEdits().selectedCell());
    // The selected cell carries the database's value after Refresh, and the staged one appears in
    // the label beside it.
    EXPECT_EQ(model().stagedEdits().selectedCell()->value.displayString(), "cancelled");
    auto *beside = findWidget<QLabel>(&inspector, "inspectedStagedBeside");
    ASSERT_NE(beside, nullptr);
    EXPECT_EQ(beside->text(), "Staged: shipped");
    ASSERT_NE(findWidget<QLabel>(&inspector, "inspectedConflictTag"), nullptr);

    ASSERT_TRUE(chooseFromCellMenu(0, "status", "Revert Staged Edit"));
    // Two edits were staged; the one left is the note of order 2.
    EXPECT_EQ(summary(), "1 staged change(s) (1 edit, 0 insert, 0 delete)");
    EXPECT_EQ(tip(0, "status"), "");
    // The inspector follows the revert by itself, without the cell being picked again.
    EXPECT_EQ(findWidget<QLabel>(&inspector, "inspectedConflictTag"), nullptr);
    ASSERT_TRUE(commitAndWait());
    EXPECT_FALSE(model().context().toastIsError()) << *model().context().toastMessage();
    // Still the other client's value, which shows that the reverted edit was dropped and not just
    // hidden.
    EXPECT_EQ(sqlite("SELECT status FROM orders WHERE id = 1"), "cancelled");
    EXPECT_EQ(sqlite("SELECT note FROM orders WHERE id = 2"), "call first");
}

// Right after the refusal the row's value now is not known, and the grid and inspector say so rather than
// show the value first read as the database's. After Refresh the staged edit applies to the row as it is
// then: the next commit writes it, and is refused again only when the row changed again since.
TEST_F(StagedConflictView, AfterRefreshTheStagedEditCommitsOverTheRowAsItIsThen)
{
    ASSERT_TRUE(openOrders());
    RowInspectorPaneView inspector(model().context(), model().stagedEdits(), DBVisualStyle::accent());
    model().context().setWorkspaceMode(WorkspaceMode::data);
    ASSERT_TRUE(editCell(0, "status", "shipped"));
    otherClient(file, "UPDATE orders SET status = 'cancelled' WHERE id = 1");
    ASSERT_TRUE(commitAndWait());
    ASSERT_TRUE(model().context().toastIsError());
    EXPECT_NE(model().context().toastMessage()->find("After Refresh, Commit writes"), std::string::npos);

    // Before Refresh the grid can show no newer value than the one staged here, so it keeps
    // showing the edit, and the tip tells that the stored value is unknown.
    EXPECT_EQ(cellText(0, "status"), "shipped");
    EXPECT_EQ(tip(0, "status"),
              "Changed in the database since it was read; what it holds now is unknown until "
              "Refresh. Staged: shipped. After Refresh, Commit writes it over the row as it is then.");
    // The conflict belongs to the whole row. A cell without an edit of its own is marked too, with
    // a text that names no staged value.
    EXPECT_EQ(tip(0, "total_cents"),
              "This row changed in the database since it was read; what it holds now is unknown until Refresh.");
    pick(0, "status");
    ASSERT_TRUE(model().stagedEdits().selectedCell());
    EXPECT_EQ(model().stagedEdits().selectedCell()->value.displayString(), "shipped");
    EXPECT_NE(findWidget<QLabel>(&inspector, "inspectedConflictTag"), nullptr);
    EXPECT_NE(findWidget<QLabel>(&inspector, "inspectedConflictUnknown"), nullptr);

    ASSERT_TRUE(refresh());
    EXPECT_EQ(cellText(0, "status"), "cancelled");
    // The unknown mark gives way to the staged value shown beside the database's, for the cell
    // picked before the Refresh.
    EXPECT_EQ(findWidget<QLabel>(&inspector, "inspectedConflictUnknown"), nullptr);
    EXPECT_NE(findWidget<QLabel>(&inspector, "inspectedStagedBeside"), nullptr);

    // Changed again after the Refresh: the check is against the row as refreshed, so this is refused too.
    otherClient(file, "UPDATE orders SET status = 'returned' WHERE id = 1");
    // The Refresh read cancelled, and the file now holds returned, so the row no longer matches
    // what was read and nothing is written.
    ASSERT_TRUE(commitAndWait());
    EXPECT_TRUE(model().context().toastIsError());
    EXPECT_EQ(sqlite("SELECT status FROM orders WHERE id = 1"), "returned");

    // This Refresh makes returned the value the next commit is checked against. No one changes the
    // row after it, so shipped is written over it.
    ASSERT_TRUE(refresh());
    EXPECT_EQ(cellText(0, "status"), "returned");
    ASSERT_TRUE(commitAndWait());
    EXPECT_FALSE(model().context().toastIsError()) << *model().context().toastMessage();
    EXPECT_EQ(sqlite("SELECT status FROM orders WHERE id = 1"), "shipped");
    // A commit that succeeds empties the staged set, so the same edit cannot be written a second
    // time.
    EXPECT_TRUE(model().stagedEdits().stagedChanges().isEmpty());
}

// Each kind of staged change is taken back alone, the others staying and committing. Each case works on
// orders of its own: edits order 3n+1, deletes order 3n+3 and inserts reference R-NEW-n.
TEST_F(StagedConflictView, EachStagedChangeIsRevertedAlone)
{
    // One way of taking a change back. revert gets the ids of the orders edited and deleted in its
    // round and returns false if it finds nothing to press; the flags tell which of the three
    // changes must reach the file afterwards.
    struct Case {
        const char *name;
        std::function<bool(StagedConflictView &, int edited, int deleted)> revert;
        const char *summaryAfter;
        bool editWritten;
        bool deleteWritten;
        bool insertWritten;
    };
    const std::vector<Case> cases = {
        {"the edit from the cell's menu",
         [](StagedConflictView &t, int edited, int) {
             // The row is looked up when the case runs, because commits of earlier rounds remove
             // and add rows.
             return t.chooseFromCellMenu(t.rowOf(edited), "status", "Revert Staged Edit");
         },
         "2 staged change(s) (0 edit, 1 insert, 1 delete)", false, true, true},
        {"the edit from the inspector",
         [](StagedConflictView &t, int edited, int) {
             // This inspector lives for the length of the lambda. It is made after the edit was
             // staged, so it has to pick up a change that was there before it.
             RowInspectorPaneView inspector(t.model().context(), t.model().stagedEdits(), DBVisualStyle::accent());
             t.model().context().setWorkspaceMode(WorkspaceMode::data);
             t.pick(t.rowOf(edited), "status");
             auto *revert = findWidget<QAbstractButton>(&inspector, "revertCellEditButton");
             if (revert == nullptr) {
                 return false;
             }
             vorn::test::click(revert);
             return true;
         },
         "2 staged change(s) (0 edit, 1 insert, 1 delete)", false, true, true},
        {"the deletion",
         [](StagedConflictView &t, int, int deleted) {
             return t.chooseFromCellMenu(t.rowOf(deleted), "status", "Undo delete");
         },
         "2 staged change(s) (1 edit, 1 insert, 0 delete)", true, false, true},
        {"the insert",
         [](StagedConflictView &t, int edited, int) {
             // Inserts are listed in a submenu by their values, so a cell of another row can open
             // it. R-NEW-3 is spelled out because this case runs fourth, with n = 3; moving it in
             // the list means changing the number.
             return t.chooseFromCellMenu(t.rowOf(edited), "note", "customer_id = 2, reference = R-NEW-3",
                                         "Revert Staged Insert");
         },
         "2 staged change(s) (1 edit, 0 insert, 1 delete)", true, true, false},
    };
    // Opened once for all cases, so each round starts from what the round before committed.
    ASSERT_TRUE(openOrders());
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // In the last round n is 3, giving order 10 to edit and order 12 to delete, so the script
        // must hold at least twelve orders. Orders 1 and 4, whose edits are reverted, must start
        // with the status new.
        const int edited = 3 * n + 1;
        const int deleted = 3 * n + 3;
        const std::string reference = "R-NEW-" + std::to_string(n);
        ++n;
        ASSERT_TRUE(editCell(rowOf(edited), "status", "shipped"));
        // Space stages the deletion of the current row, so the current index is moved there first.
        grid().setCurrentIndex(grid().model()->index(rowOf(deleted), 0));
        QTest::keyClick(&grid(), Qt::Key_Space);
        model().stagedEdits().stageNewRow({{"customer_id", "2"}, {"reference", reference}, {"total_cents", "5"}});
        // Exactly three changes also proves that the round before left nothing staged.
        ASSERT_EQ(summary(), "3 staged change(s) (1 edit, 1 insert, 1 delete)");

        ASSERT_TRUE(c.revert(*this, edited, deleted));
        EXPECT_EQ(summary(), c.summaryAfter);
        ASSERT_TRUE(commitAndWait());
        EXPECT_FALSE(model().context().toastIsError()) << *model().context().toastMessage();
        // A reverted edit must leave the status the order began with.
        EXPECT_EQ(sqlite("SELECT status FROM orders WHERE id = " + std::to_string(edited)),
                  c.editWritten ? "shipped" : "new");
        // Counted, so that a deleted row gives 0 where a selected value would give no row at all.
        EXPECT_EQ(sqlite("SELECT count(*) FROM orders WHERE id = " + std::to_string(deleted)),
                  c.deleteWritten ? "0" : "1");
        EXPECT_EQ(sqlite("SELECT count(*) FROM orders WHERE reference = '" + reference + "'"),
                  c.insertWritten ? "1" : "0");
    }
}

// The row staged for deletion is changed by the other client while another row has an edit. The
// marks and menu items must work for a deletion, which has no staged value to show, and in another
// language.
TEST_F(StagedConflictView, AConflictingDeletionIsMarkedAndUndoneInTurkish)
{
    fixture.model->context().setLanguage(vorn::VornLanguage::tr);
    ASSERT_TRUE(openOrders());
    RowInspectorPaneView inspector(model().context(), model().stagedEdits(), DBVisualStyle::accent());
    model().context().setWorkspaceMode(WorkspaceMode::data);
    // Row 1 shows order 2; Space stages its deletion.
    grid().setCurrentIndex(grid().model()->index(1, 0));
    QTest::keyClick(&grid(), Qt::Key_Space);
    ASSERT_TRUE(editCell(2, "note", "kapida"));
    // A deletion names no column, so a change anywhere in the row counts as a conflict.
    otherClient(file, "UPDATE orders SET total_cents = 1 WHERE id = 2");

    ASSERT_TRUE(commitAndWait());
    EXPECT_TRUE(model().context().toastIsError());
    EXPECT_EQ(*model().context().toastMessage(),
              "Satır okunduktan sonra değişti ya da silindi: orders içinde id = 2. Hiçbir şey uygulanmadı; güncel "
              "hâlini görmek için yenileyin. Yeniledikten sonra Uygula, bekleyen değerleri satırların o anki hâlinin "
              "üzerine yazar; ya da onları hücrenin menüsünden geri alın.");
    ASSERT_TRUE(refresh());
    // The row staged for deletion stays in the grid after Refresh, with the value the other client
    // wrote.
    EXPECT_EQ(cellText(1, "total_cents"), "1");
    // The short form of the tip: there is no staged value to set beside the database's.
    EXPECT_EQ(tip(1, "total_cents"), "Bu satır okunduktan sonra veritabanında değişti.");
    pick(1, "total_cents");
    auto *tag = findWidget<QLabel>(&inspector, "inspectedConflictTag");
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->text(), "VERİTABANINDA DEĞİŞTİ");

    ASSERT_TRUE(chooseFromCellMenu(1, "total_cents", "Silmeyi geri al"));
    // The deletion is gone from the count and the edit of order 3 remains.
    EXPECT_EQ(summary(), "1 bekleyen değişiklik (1 güncelleme, 0 ekleme, 0 silme)");
    EXPECT_EQ(tip(1, "total_cents"), "");
    ASSERT_TRUE(commitAndWait());
    EXPECT_EQ(*model().context().toastMessage(), "1 değişiklik uygulandı");
    // The row outlives the commit, so the undone deletion was not carried out along with the edit.
    EXPECT_EQ(sqlite("SELECT count(*) FROM orders WHERE id = 2"), "1");
    EXPECT_EQ(sqlite("SELECT note FROM orders WHERE id = 3"), "kapida");
}

} // namespace
} // namespace vorndb::test
