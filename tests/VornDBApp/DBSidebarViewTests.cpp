// The sidebar over the real view model: saved connections, the schema tree of a real SQLite file and the
// key counts of the test Redis.
#include "VornDB/StudioServerSupport.h"
#include "VornDB/StudioTestSupport.h"
#include "VornDB/ViewModel/DBStudioViewModel.h"
#include "VornDB/Views/DBSidebarView.h"
#include "VornDB/Views/DBVisualStyle.h"
#include "VornDB/Views/MainDBStudioView.h"
#include "VornDBApp/GuiApplication.h"
#include "VornDBCore/RedisRESPDriver/RedisClient.h"
#include "support/gui/GuiStallProbe.h"
#include "support/gui/GuiTestHelpers.h"
#include "support/gui/StudioFixtures.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>

namespace vorndb::test {
namespace {

using namespace std::chrono_literals;
using vorn::test::findWidget;

// The mixed-case Order_Items is there for the sort order: the tree is expected to list customers,
// Order_Items, orders, while a plain byte order would put the capital O first. No table has rows,
// and there is one view, one index and one trigger, so each group title can be checked by its
// count.
const char *const shopScript = R"(
CREATE TABLE customers(id INTEGER PRIMARY KEY, name TEXT);
CREATE TABLE orders(id INTEGER PRIMARY KEY, customer_id INTEGER, total REAL);
CREATE TABLE Order_Items(order_id INTEGER, sku TEXT);
CREATE VIEW recent_sales AS SELECT * FROM customers;
CREATE INDEX idx_customers_name ON customers(name);
CREATE TRIGGER trg_customers AFTER INSERT ON customers BEGIN SELECT 1; END;
)";

// Each test gets a fresh fixture with its own view model, temporary folder and shown sidebar.
// Tests drive either the model or the widgets, then read the other side, finding widgets by object
// name. Work that runs in the background is awaited with waitUntil or runToCompletion before its
// result is checked.
class Sidebar : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureGuiApplication();
        view = std::make_unique<DBSidebarView>(model(), DBVisualStyle::accent());
        view->resize(DBSidebarView::columnWidth, 800);
        view->show();
        // Synthetic clicks, keys and focus need a window that is really up. A fatal failure here
        // makes GoogleTest skip the test body, though TearDown still runs.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    void TearDown() override
    {
        // A test can end with a connect still under way, after a failed assertion or because it
        // only started one, as the ten thousand tables test does. Waiting here lets that work
        // finish while the view and the model it reports to still exist.
        waitUntil([&] { return !model().connections().isConnecting(); }, 120s);
        // The view holds on to the fixture's model, so it goes first. Resetting an empty pointer
        // does nothing, which lets a test drop the view itself earlier.
        view.reset();
    }
    DBStudioViewModel &model() { return *fixture.model; }
    template <typename Widget = QWidget> Widget *find(const char *name) const
    {
        return findWidget<Widget>(view.get(), name);
    }
    // Visibility is asked relative to the sidebar, so a widget inside a hidden section counts as
    // not shown even if it was never hidden itself. A name that finds nothing gives false as well.
    bool shown(const char *name) const { return find(name) != nullptr && find(name)->isVisibleTo(view.get()); }
    QTreeView *tree() const { return find<QTreeView>("sidebarSchemaTree"); }
    // The group titles and, under each, its rows, as the tree shows them.
    std::vector<std::string> treeLines() const
    {
        std::vector<std::string> lines;
        // The lines come from the model and not from painted rows, so scrolling and the size of
        // the tree have no effect on them.
        const auto *items = tree()->model();
        for (int group = 0; group < items->rowCount(); ++group) {
            const QModelIndex title = items->index(group, 0);
            lines.push_back(title.data().toString().toStdString());
            for (int row = 0; row < items->rowCount(title); ++row) {
                // The two leading spaces keep a row distinct from a group title in the flat list
                // the tests compare with.
                lines.push_back("  " + items->index(row, 0, title).data().toString().toStdString());
            }
        }
        return lines;
    }
    // Searches only the rows under the groups, by exact text and case, and returns the first
    // match. Without a match the index is invalid, and its data reads as false or 0. Indexes do
    // not outlive a model reset, so tests look a row up again after each change instead of keeping
    // it.
    QModelIndex rowNamed(const QString &name) const
    {
        const auto *items = tree()->model();
        for (int group = 0; group < items->rowCount(); ++group) {
            const QModelIndex title = items->index(group, 0);
            for (int row = 0; row < items->rowCount(title); ++row) {
                if (items->index(row, 0, title).data().toString() == name) {
                    return items->index(row, 0, title);
                }
            }
        }
        return {};
    }
    void clickRow(QAbstractItemView *itemView, const QModelIndex &index)
    {
        // visualRect is in viewport coordinates and lies outside the viewport for a row scrolled
        // away, so the row is brought into view before its centre is taken. The click goes to the
        // viewport because that is the child widget which receives an item view's mouse events.
        itemView->scrollTo(index);
        QTest::mouseClick(itemView->viewport(), Qt::LeftButton, Qt::NoModifier, itemView->visualRect(index).center());
    }
    // Writes the file as well as describing it, so call it once per test: makeDatabase runs its
    // script on an existing file without emptying it, and a second run would try to create the
    // same tables again. Tests that need more tables pass the returned profile's filePath to
    // makeDatabase.
    DatabaseConnectionProfile shop()
    {
        const auto file = fixture.dir.path() / "shop.sqlite";
        makeDatabase(file, shopScript);
        return sqliteProfile("Shop", file);
    }
    std::vector<QString> menuTexts(const DatabaseConnectionProfile &profile)
    {
        // The menu has the view as parent but is owned here. Deleting a child before its parent is
        // fine in Qt, which takes it off the parent's list, so nothing is deleted twice.
        std::unique_ptr<QMenu> menu(view->makeRowMenu(profile, view.get()));
        std::vector<QString> texts;
        for (QAction *action : menu->actions()) {
            texts.push_back(action->isSeparator() ? QStringLiteral("-") : action->text());
        }
        return texts;
    }

    // The widgets' application before the fixture's view model, which would otherwise make a core one.
    struct GuiFirst {
        GuiFirst() { ensureGuiApplication(); }
    } guiFirst;
    // Members are built in the order they are declared and destroyed in reverse. This one must
    // stay below guiFirst, which makes the application, and above view, which uses its model.
    StudioFixture fixture;
    std::unique_ptr<DBSidebarView> view;
};

TEST_F(Sidebar, WithoutConnectionsTheListIsEmptyAndNoRegionShows)
{
    EXPECT_EQ(find<QLabel>("sidebarConnectionsCount")->text(), "0");
    EXPECT_TRUE(shown("sidebarEmptyList"));
    EXPECT_FALSE(shown("sidebarConnectionList"));
    EXPECT_FALSE(shown("sidebarSchemaSection"));
    EXPECT_FALSE(shown("sidebarRedisSummary"));

    // New opens the editor empty, even after an edit.
    model().setEditingConnection(sqliteProfile("old", std::nullopt));
    // The profile set just before gives the button something to clear; without it the check for an
    // empty editor would hold even if the click left the old value alone.
    vorn::test::click(find("sidebarNewButton"));
    EXPECT_TRUE(model().showConnectionEditorSheet());
    EXPECT_FALSE(model().editingConnection().has_value());
    vorn::test::click(find("sidebarDiscoverButton"));
    EXPECT_TRUE(model().discovery().showDiscoverySheet());
    // The click starts a real scan, which must end before the fixture goes down.
    EXPECT_TRUE(waitUntil([&] { return !model().discovery().isScanningDiscovery(); }, 30s));
}

TEST_F(Sidebar, TheFilterKeepsItsFocusAndTheGroupsCountWhatItKeeps)
{
    ASSERT_TRUE(fixture.addAndConnect(shop()));
    ASSERT_TRUE(shown("sidebarSchemaSection"));
    // Rows are sorted without regard to case within each group, and the number in a title is the
    // count of rows below it.
    EXPECT_EQ(treeLines(), (std::vector<std::string>{"TABLES (3)", "  customers", "  Order_Items", "  orders",
                                                     "VIEWS (1)", "  recent_sales", "INDEXES (1)",
                                                     "  idx_customers_name", "TRIGGERS (1)", "  trg_customers"}));

    auto *filter = find<QLineEdit>("sidebarSchemaFilter");
    vorn::test::type(filter, "  ord ");
    EXPECT_EQ(model().browser().schemaSearchQuery(), "  ord ");
    // The query is stored with its spaces, yet matching ignores them and the case: "  ord " keeps
    // Order_Items and orders. customers does not contain "ord", and groups left without a match
    // lose their title too.
    EXPECT_EQ(treeLines(), (std::vector<std::string>{"TABLES (2)", "  Order_Items", "  orders"}));
    EXPECT_TRUE(filter->hasFocus());
    // Two spaces, three letters and one space make six characters, so the cursor stands at the end
    // of what was typed.
    EXPECT_EQ(filter->cursorPosition(), 6);

    // The filter stays as typed when another SQL connection is made, and filters that one's schema.
    const auto depot = fixture.dir.path() / "depot.sqlite";
    // Of the names in this file only orders_archive contains "ord"; stock, stock_levels and
    // trg_stock must be filtered out.
    makeDatabase(depot, R"(
CREATE TABLE orders_archive(id INTEGER PRIMARY KEY);
CREATE TABLE stock(sku TEXT);
CREATE VIEW stock_levels AS SELECT * FROM stock;
CREATE TRIGGER trg_stock AFTER INSERT ON stock BEGIN SELECT 1; END;
)");
    ASSERT_TRUE(fixture.addAndConnect(sqliteProfile("Depot", depot)));
    EXPECT_EQ(filter->text(), "  ord ");
    EXPECT_EQ(model().browser().schemaSearchQuery(), "  ord ");
    EXPECT_EQ(treeLines(), (std::vector<std::string>{"TABLES (1)", "  orders_archive"}));

    // Emptied from the keyboard, it shows every group again, in Turkish too.
    filter->selectAll();
    QTest::keyClick(filter, Qt::Key_Delete);
    EXPECT_EQ(model().browser().schemaSearchQuery(), "");
    model().context().setLanguage(vorn::VornLanguage::tr);
    // There is no title for indexes because this file has none: an INTEGER PRIMARY KEY is the
    // rowid itself in SQLite and needs no index.
    EXPECT_EQ(treeLines(), (std::vector<std::string>{"TABLOLAR (2)", "  orders_archive", "  stock", "GÖRÜNÜMLER (1)",
                                                     "  stock_levels", "TETIKLEYICILER (1)", "  trg_stock"}));
}

// Refresh Schema names the main menu's key, and reloads what changed behind the studio's back.
TEST_F(Sidebar, RefreshSchemaReloadsTheTree)
{
    const auto profile = shop();
    ASSERT_TRUE(fixture.addAndConnect(profile));
    auto *refresh = find<QAbstractButton>("sidebarRefreshSchema");
    EXPECT_EQ(refresh->toolTip(), "Refresh Schema (Ctrl+R)");
    // The table is added through a connection of its own, not through the studio. The next check
    // shows that the tree does not pick it up unasked, so its later appearance is due to the
    // button.
    makeDatabase(*profile.filePath, "CREATE TABLE shipments(id INTEGER PRIMARY KEY);");
    EXPECT_FALSE(rowNamed("shipments").isValid());
    vorn::test::click(refresh);
    // The reload runs in the background, so the new row is waited for. The count is then the
    // shop's three tables and shipments, four in all.
    ASSERT_TRUE(waitUntil([&] { return rowNamed("shipments").isValid(); }, 30s));
    EXPECT_EQ(treeLines().front(), "TABLES (4)");
    model().context().setLanguage(vorn::VornLanguage::tr);
    EXPECT_EQ(refresh->toolTip(), QString::fromUtf8("Şemayı Yenile (Ctrl+R)"));
}

// The counts beside the tables follow what the studio itself wrote: a staged commit, a workbench DELETE.
TEST_F(Sidebar, RowCountsFollowTheStudiosOwnWrites)
{
    const auto file = fixture.dir.path() / "counts.sqlite";
    makeDatabase(file, "CREATE TABLE items(id INTEGER PRIMARY KEY, v TEXT);"
                       "INSERT INTO items VALUES (1, 'a'), (2, 'b'), (3, 'c'), (4, 'd');"
                       "CREATE TABLE tags(name TEXT); INSERT INTO tags VALUES ('x'), ('y');");
    ASSERT_TRUE(fixture.addAndConnect(sqliteProfile("Counts", file)));
    // The row is looked up on each call, because a refreshed count may come with a rebuilt tree. A
    // row that is missing for the moment reads as 0, which none of the expected values is.
    const auto count = [&](const char *name) {
        return rowNamed(name).data(SchemaTreeModel::RowCountRole).toLongLong();
    };
    ASSERT_EQ(count("items"), 4);
    ASSERT_EQ(count("tags"), 2);
    // Connecting selects the first table by itself. The staged delete below takes its row from the
    // loaded page, so that page has to be the one of items.
    ASSERT_EQ(model().browser().selectedTableName(), "items");

    // This only marks the row; nothing is written until the commit. One of four rows goes, so the
    // count must come down to 3.
    model().stagedEdits().toggleDeleteRow(model().browser().tableDataResult()->rows.at(0));
    ASSERT_TRUE(runToCompletion([&](auto done) { model().stagedEdits().requestCommitStagedChanges(std::move(done)); }));
    ASSERT_TRUE(model().stagedEdits().stagedChanges().isEmpty()) << model().context().toastMessage().value_or("");
    EXPECT_TRUE(waitUntil([&] { return count("items") == 3; }));

    // The second way to write: SQL run from the workbench, past the staged edits. Of the rows x
    // and y only y stays, so tags goes from 2 to 1 while items keeps its 3.
    model().workbench().setQueryTabSQL(model().workbench().activeQueryTabID(), "DELETE FROM tags WHERE name = 'x'");
    ASSERT_TRUE(runToCompletion([&](auto done) { model().workbench().requestRunActiveSQL(std::move(done)); }));
    EXPECT_TRUE(waitUntil([&] { return count("tags") == 1; }));
    EXPECT_EQ(count("items"), 3);
}

// A connect that fails leaves the studio on the connection it had, shown whole.
TEST_F(Sidebar, AFailedConnectLeavesThePreviousConnectionShownWhole)
{
    const auto profile = shop();
    ASSERT_TRUE(fixture.addAndConnect(profile));
    const auto lines = treeLines();
    // A copy, so that the comparison after the failed connect is with the page as it was before.
    const auto page = model().browser().tableDataResult();
    ASSERT_TRUE(page.has_value());
    // A read-only open of a file that is not there fails.
    const auto missing = sqliteProfile("Missing", fixture.dir.path() / "nowhere.sqlite", EnvironmentTag::local, true);
    // Saving puts the failing profile in the list, so there is a second entry that could wrongly
    // be marked active.
    model().connections().saveConnection(missing, std::nullopt, false);
    ASSERT_TRUE(runToCompletion([&](auto done) { model().connections().connect(missing, std::move(done)); }));
    ASSERT_TRUE(model().context().toastIsError());
    EXPECT_EQ(model().connections().activeConnectionID(), profile.id);
    EXPECT_EQ(treeLines(), lines);
    EXPECT_EQ(model().browser().tableDataResult(), page);
    const auto *list = find<QAbstractItemView>("sidebarConnectionList")->model();
    for (int row = 0; row < list->rowCount(); ++row) {
        const QModelIndex entry = list->index(row, 0);
        // The flag is compared with the name for each row, which checks both sides at once: Shop
        // must be active and Missing must not.
        EXPECT_EQ(entry.data(ConnectionListModel::ActiveRole).toBool(), entry.data().toString() == "Shop")
            << entry.data().toString().toStdString();
    }
}

// With nothing below it the list takes the column's height and shows every saved connection; once a schema
// sits below it, it is as tall as its rows up to its cap, and the schema has the rest.
TEST_F(Sidebar, TheConnectionListFillsTheColumnUntilASchemaSitsBelowIt)
{
    for (const auto &profile : vorn::test::studioFixtureProfiles()) {
        model().connections().saveConnection(profile, std::nullopt, false);
    }
    auto *list = find<QAbstractItemView>("sidebarConnectionList");
    ASSERT_EQ(list->model()->rowCount(), 7);
    // Qt defers layout work to posted LayoutRequest events. Sending them now brings the heights up
    // to date without waiting for the event loop; otherwise the checks could read the old
    // geometry.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_GT(list->height(), DBSidebarView::listMaximumHeight);
    const QModelIndex last = list->model()->index(6, 0);
    EXPECT_LE(list->visualRect(last).bottom(), list->viewport()->height()) << "every entry in view";

    // A schema long enough to need the room below the list.
    auto profile = shop();
    std::string tables;
    for (int table = 0; table < 40; ++table) {
        tables += "CREATE TABLE extra_" + std::to_string(table) + "(id INTEGER);";
    }
    // Adds 40 tables to the shop's three in the same file, before the connect reads it.
    makeDatabase(*profile.filePath, tables);
    ASSERT_TRUE(fixture.addAndConnect(profile));
    ASSERT_TRUE(shown("sidebarSchemaSection"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_LE(list->height(), DBSidebarView::listMaximumHeight);
    EXPECT_GT(tree()->height(), list->height());
    // The capped list keeps the active entry in sight, wherever it falls among the eight.
    QModelIndex active;
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        if (list->model()->index(row, 0).data(ConnectionListModel::ActiveRole).toBool()) {
            active = list->model()->index(row, 0);
        }
    }
    ASSERT_TRUE(active.isValid());
    // Rows times row height must exceed the viewport, or the next check would prove nothing: in a
    // list that does not scroll the active entry is in sight anyway.
    EXPECT_GT(list->model()->rowCount() * list->sizeHintForRow(0), list->viewport()->height()) << "the list scrolls";
    EXPECT_TRUE(waitUntil([&] { return list->viewport()->rect().contains(list->visualRect(active)); }))
        << "active entry at row " << active.row();
}

// Above a schema that leaves room empty the list shows every entry rather than scroll above a blank; above a
// schema that needs the room it keeps its cap, scrolls and keeps the active entry in sight.
TEST_F(Sidebar, TheConnectionListTakesTheRoomTheSchemaLeavesEmpty)
{
    struct Case {
        const char *name;
        int height;     // the column's
        int moreTables; // beside the shop's own
        bool everyEntry;
    };
    const std::vector<Case> cases{
        {"tall column, small schema", 1000, 0, true},
        {"tall column, long schema", 1000, 60, false},
        {"short column, small schema", 420, 0, false},
    };
    for (const auto &profile : vorn::test::studioFixtureProfiles()) {
        model().connections().saveConnection(profile, std::nullopt, false);
    }
    auto *list = find<QAbstractItemView>("sidebarConnectionList");
    // Each pass is complete in itself: size the column, write a file, connect, check, disconnect.
    // The saved connections stay from one pass to the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        view->resize(DBSidebarView::columnWidth, c.height);
        std::string script = shopScript;
        for (int table = 0; table < c.moreTables; ++table) {
            script += "CREATE TABLE extra_" + std::to_string(table) + "(id INTEGER);";
        }
        // The position in the vector names the file: 0.sqlite, 1.sqlite, 2.sqlite. The subtraction
        // works only while c is a reference into cases; a copy would have an unrelated address.
        const auto file = fixture.dir.path() / (std::to_string(&c - cases.data()) + ".sqlite");
        makeDatabase(file, script);
        ASSERT_TRUE(fixture.addAndConnect(sqliteProfile("Shop", file)));
        ASSERT_TRUE(shown("sidebarSchemaSection"));
        // Read after the connect, so that it counts the entry just added.
        const int rows = list->model()->rowCount();
        const QModelIndex last = list->model()->index(rows - 1, 0);
        if (c.everyEntry) {
            // The list's height depends on the schema's, so the geometry may settle in more than
            // one step. Layout requests are therefore sent again on each try.
            EXPECT_TRUE(waitUntil([&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                // Both ends are checked: the first entry not above the viewport and the last not
                // below it. Either one alone could hold in a scrolled list.
                return list->visualRect(list->model()->index(0, 0)).top() >= 0 &&
                       list->visualRect(last).bottom() <= list->viewport()->height();
            })) << "every entry in view, list " << list->height() << " px, viewport " << list->viewport()->height()
                << ", first at " << list->visualRect(list->model()->index(0, 0)).top() << ", last ends at "
                << list->visualRect(last).bottom();
            // Starts at the first group title and walks down row by row to the lowest one the tree
            // displays. If that row ends inside the viewport, the list has not taken room the
            // schema needs.
            QModelIndex lastRow = tree()->model()->index(0, 0);
            while (tree()->indexBelow(lastRow).isValid()) {
                lastRow = tree()->indexBelow(lastRow);
            }
            EXPECT_LE(tree()->visualRect(lastRow).bottom(), tree()->viewport()->height()) << "the schema whole";
        } else {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            EXPECT_LE(list->height(), DBSidebarView::listMaximumHeight);
            EXPECT_GT(rows * list->sizeHintForRow(0), list->viewport()->height()) << "the list scrolls";
        }
        QModelIndex active;
        for (int row = 0; row < rows; ++row) {
            if (list->model()->index(row, 0).data(ConnectionListModel::ActiveRole).toBool()) {
                active = list->model()->index(row, 0);
            }
        }
        ASSERT_TRUE(active.isValid());
        EXPECT_TRUE(waitUntil([&] { return list->viewport()->rect().contains(list->visualRect(active)); }));
        // The next pass waits for nothing but its own connect, so the old schema must be gone
        // first, or its section could be mistaken for the new one.
        model().connections().disconnectCurrent();
        ASSERT_TRUE(waitUntil([&] { return !shown("sidebarSchemaSection"); }));
    }
}

// The accents over the capitals of the Turkish section titles are drawn whole.
TEST_F(Sidebar, TurkishTitlesKeepTheAccentsOverTheirCapitals)
{
    ASSERT_TRUE(fixture.addAndConnect(shop()));
    model().context().setLanguage(vorn::VornLanguage::tr);
    struct Case {
        const char *label;
        const char *accented;
        const char *plain;
    };
    // The plain text differs only in the letters whose mark sits above the capital: Ğ against G, İ
    // against I. The Ş stays in both, since its mark hangs below the letter.
    const std::vector<Case> cases{
        {"sidebarConnectionsTitle", "BAĞLANTILAR", "BAGLANTILAR"},
        {"sidebarSchemaTitle", "ŞEMA NESNELERİ", "ŞEMA NESNELERI"},
    };
    for (const auto &[name, accented, plain] : cases) {
        auto *title = find<QLabel>(name);
        ASSERT_NE(title, nullptr) << name;
        EXPECT_EQ(title->text(), QString::fromUtf8(accented)) << name;
        EXPECT_EQ(vorn::test::accentRowsCutOff(title, QString::fromUtf8(accented), QString::fromUtf8(plain)), 0)
            << name;
    }
}

TEST_F(Sidebar, AViewSelectsAndAnIndexDoesNothing)
{
    ASSERT_TRUE(fixture.addAndConnect(shop()));
    // The table selected on connecting may arrive late. Waiting for it keeps it from replacing the
    // selection made by the click.
    ASSERT_TRUE(waitUntil([&] { return model().browser().selectedTableName().has_value(); }));
    clickRow(tree(), rowNamed("recent_sales"));
    ASSERT_TRUE(waitUntil([&] { return model().browser().selectedTableName() == "recent_sales"; }));
    EXPECT_TRUE(rowNamed("recent_sales").data(SchemaTreeModel::SelectedRole).toBool());
    clickRow(tree(), rowNamed("idx_customers_name"));
    clickRow(tree(), rowNamed("trg_customers"));
    // Lets anything the two clicks queued take effect, so that a selection they caused would be
    // seen by the next check.
    QCoreApplication::processEvents();
    EXPECT_EQ(model().browser().selectedTableName(), "recent_sales");

    // Return on a table row selects it too.
    tree()->setFocus();
    tree()->setCurrentIndex(rowNamed("orders"));
    QTest::keyClick(tree(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return model().browser().selectedTableName() == "orders"; }));
}

TEST_F(Sidebar, RowsConnectAndOfferTheirMenus)
{
    const auto active = shop();
    auto other = sqliteProfile("Staging copy", std::nullopt, EnvironmentTag::staging);
    // Added before Shop, yet the rows used below have Shop at 0 and this one at 1: the list does
    // not follow the order of adding.
    model().connections().addConnection(other);
    ASSERT_TRUE(fixture.addAndConnect(active));
    EXPECT_EQ(find<QLabel>("sidebarConnectionsCount")->text(), "2");
    // Disconnect is offered only for the active connection, which is why the other menu is one
    // entry shorter.
    EXPECT_EQ(menuTexts(active), (std::vector<QString>{"Connect", "Disconnect", "Edit…", "-", "Delete"}));
    EXPECT_EQ(menuTexts(other), (std::vector<QString>{"Connect", "Edit…", "-", "Delete"}));
    model().context().setLanguage(vorn::VornLanguage::tr);
    EXPECT_EQ(menuTexts(other),
              (std::vector<QString>{QString::fromUtf8("Bağlan"), QString::fromUtf8("Düzenle…"), "-", "Sil"}));

    // A click on a row connects it; so does Return on it, and the Menu key opens its menu.
    auto *list = find<QAbstractItemView>("sidebarConnectionList");
    clickRow(list, list->model()->index(1, 0));
    ASSERT_TRUE(waitUntil([&] { return model().connections().activeConnectionID() == other.id; }, 30s));
    EXPECT_TRUE(list->model()->index(1, 0).data(ConnectionListModel::ActiveRole).toBool());
    // The active id can change before the connect has finished, so both are awaited before the
    // next key starts another connect.
    ASSERT_TRUE(waitUntil([&] { return !model().connections().isConnecting(); }, 30s));
    list->setFocus();
    list->setCurrentIndex(list->model()->index(0, 0));
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return model().connections().activeConnectionID() == active.id; }, 30s));
    ASSERT_TRUE(waitUntil([&] { return !model().connections().isConnecting(); }, 30s));
    QTest::keyClick(list, Qt::Key_Menu);
    ASSERT_TRUE(waitUntil([&] { return QApplication::activePopupWidget() != nullptr; }));
    EXPECT_EQ(QApplication::activePopupWidget()->objectName(), "sidebarConnectionMenu");
    QApplication::activePopupWidget()->close();

    // Delete acts at once, through the menu the row opens; the active one is disconnected first.
    std::unique_ptr<QMenu> menu(view->makeRowMenu(active, view.get()));
    // The entry is taken by position because the language is Turkish by now; the menu texts
    // checked above show that Delete comes last.
    menu->actions().back()->trigger();
    EXPECT_EQ(model().connections().connections().size(), 1U);
    EXPECT_FALSE(model().connections().activeConnectionID().has_value());
    EXPECT_FALSE(shown("sidebarSchemaSection"));
    EXPECT_EQ(find<QLabel>("sidebarConnectionsCount")->text(), "1");
}

TEST_F(Sidebar, TenThousandTablesAddNoWidgetToTheTree)
{
    // One transaction around the script spares SQLite a commit for each of the ten thousand
    // statements.
    std::string script = "BEGIN;";
    for (int table = 0; table < 10000; ++table) {
        script += "CREATE TABLE t" + std::to_string(table) + "(x);";
    }
    script += "COMMIT;";
    const auto file = fixture.dir.path() / "wide.sqlite";
    makeDatabase(file, script);
    // The tree has child widgets of its own, such as the viewport, so the count is compared with
    // this one and not with zero. Rows drawn without widgets leave it unchanged.
    const auto before = tree()->findChildren<QWidget *>().size();
    const auto wide = sqliteProfile("Wide", file);
    model().connections().addConnection(wide);
    model().connections().connect(wide);
    // The list arrives before every table is described; the tree shows it at once.
    ASSERT_TRUE(waitUntil([&] { return model().browser().schemaObjects().size() == 10000; }, 60s));
    EXPECT_EQ(treeLines().front(), "TABLES (10000)");
    EXPECT_EQ(tree()->findChildren<QWidget *>().size(), before);
}

// Opening a file of thousands of tables in the studio's window: the objects are matched to their descriptions
// without the window waiting.
TEST_F(Sidebar, OpeningThousandsOfTablesKeepsTheWindowResponsive)
{
    constexpr int tables = 6000;
    std::string script = "BEGIN;";
    for (int table = 0; table < tables; ++table) {
        script += "CREATE TABLE t" + std::to_string(table) + "(x);";
    }
    // t7 alone gets rows, two of them, so that a count matched to the wrong table would show.
    script += "INSERT INTO t7 VALUES (1), (2); COMMIT;";
    const auto file = fixture.dir.path() / "wider.sqlite";
    sqlite3 *raw = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
    // Closes the file at the end of the test, also after a failed assertion. The COMMIT has ended
    // the transaction by then, so the open handle does not lock the studio out.
    const std::unique_ptr<sqlite3, int (*)(sqlite3 *)> db(raw, sqlite3_close);
    ASSERT_EQ(sqlite3_exec(raw, script.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
    // The main window brings its own sidebar over the same model; with the fixture's one gone, the
    // stall measured is that of a single window.
    view.reset();
    MainDBStudioView window(model(), DBVisualStyle::accent());
    window.resize(1360, 860);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto *schemaTree = findWidget<QTreeView>(&window, "sidebarSchemaTree");
    ASSERT_NE(schemaTree, nullptr);
    const auto widgets = schemaTree->findChildren<QWidget *>().size();

    vorn::test::GuiStallProbe probe;
    bool opened = false;
    // The baseline is taken first and the peak reset after it, so what the script and the window
    // already used is not counted as the cost of opening the file.
    const long before = vorn::test::residentKiB();
    vorn::test::resetPeakResident();
    // The callback alone does not end the measurement: the table descriptions must have arrived
    // too, since matching them to the objects is part of the work being timed.
    const auto stall = probe.measure([&] { model().openFileFromOutside(file, [&] { opened = true; }); },
                                     [&] { return opened && !model().browser().allTableSchemas().empty(); });
    ASSERT_TRUE(opened);
    EXPECT_LT(stall, vorn::test::GuiStallProbe::answeringBound);
    EXPECT_LT(vorn::test::peakResidentKiB() - before, 200 * 1024) << "KiB more at the peak"; // no large value here
    ASSERT_EQ(model().browser().schemaObjects().size(), static_cast<std::size_t>(tables));
    ASSERT_EQ(model().browser().allTableSchemas().size(), static_cast<std::size_t>(tables));
    const auto &objects = model().browser().schemaObjects();
    const auto counted = std::find_if(objects.begin(), objects.end(), [](const auto &o) { return o.name == "t7"; });
    ASSERT_NE(counted, objects.end());
    EXPECT_EQ(counted->estimatedRowCount, 2);
    EXPECT_EQ(objects.back().estimatedRowCount, 0);
    EXPECT_EQ(schemaTree->model()->index(0, 0).data().toString().toStdString(),
              "TABLES (" + std::to_string(tables) + ")");
    EXPECT_EQ(schemaTree->findChildren<QWidget *>().size(), widgets);
    // The highlight moves with the selection.
    const auto highlighted = [&](const QString &name) {
        // The match is exact and stops at the first hit, so t5 does not find t50. It is recursive
        // because the tables sit one level below the group titles.
        const QModelIndexList rows = schemaTree->model()->match(schemaTree->model()->index(0, 0, {}), Qt::DisplayRole,
                                                                name, 1, Qt::MatchExactly | Qt::MatchRecursive);
        return !rows.isEmpty() && rows.front().data(SchemaTreeModel::SelectedRole).toBool();
    };
    ASSERT_EQ(model().browser().selectedTableName(), "t0");
    EXPECT_TRUE(highlighted("t0"));
    ASSERT_TRUE(runToCompletion([&](auto done) { model().browser().selectTable("t5", std::move(done)); }));
    EXPECT_FALSE(highlighted("t0"));
    EXPECT_TRUE(highlighted("t5"));
}

// A database of the test Redis that no other test uses, emptied before and after.
struct SpareRedisDatabase {
    // Redis numbers its databases from 0, so the test server must be set up with at least 40; its
    // default is 16.
    static constexpr std::int64_t index = 39;
    SpareRedisDatabase()
    {
        client.connect();
        if (const char *password = std::getenv("REDIS_PASSWORD")) {
            client.auth(std::nullopt, password);
        }
        // FLUSHDB empties only the database selected on this connection, so the select has to come
        // before it. The password, if any, goes first because a protected server refuses commands
        // until then.
        client.select(index);
        client.sendCommand({"FLUSHDB"});
    }
    // The connection still has the spare database selected, so only the test's own keys are
    // removed.
    ~SpareRedisDatabase() { client.sendCommand({"FLUSHDB"}); }
    // std::stoll throws on text without a number, which is why the test asks for REDIS_PORT before
    // it creates this object.
    RedisClient client{envOr("REDIS_HOST", "127.0.0.1"), std::stoll(envOr("REDIS_PORT")), false, 10};
};

TEST_F(Sidebar, ARedisConnectionShowsItsKeyCounts)
{
    VORN_REQUIRE_SERVICE(std::getenv("REDIS_PORT") != nullptr, "the Redis test server");
    // Kept as a named local so that it lives to the end of the test; a temporary would empty the
    // database again before the sidebar counts the keys.
    SpareRedisDatabase database;
    for (int key = 0; key < 7; ++key) {
        database.client.setString("sidebar:" + std::to_string(key), "v", std::nullopt);
    }
    DatabaseConnectionProfile redis;
    redis.id = UUID::random();
    redis.name = "Cache";
    redis.engine = DatabaseEngine::redis;
    redis.host = "127.0.0.1";
    redis.port = std::stoll(std::getenv("REDIS_PORT"));
    // The studio must open the same database the seven keys were written to, or the totals below
    // would not be 7.
    redis.redisDBIndex = SpareRedisDatabase::index;
    const char *password = std::getenv("REDIS_PASSWORD");
    ASSERT_TRUE(
        saveWithPassword(model(), redis, password != nullptr ? std::optional<std::string>(password) : std::nullopt));
    ASSERT_TRUE(runToCompletion([&](auto done) { model().connections().connect(redis, std::move(done)); }, 30s));
    ASSERT_EQ(model().connections().activeConnectionID(), redis.id) << model().context().toastMessage().value_or("");
    // The keys are loaded after the connect has reported back, so the summary is read only when
    // that is over.
    ASSERT_TRUE(waitUntil([&] { return !model().redis().isLoadingRedis(); }, 30s));
    EXPECT_TRUE(shown("sidebarRedisSummary"));
    EXPECT_FALSE(shown("sidebarSchemaSection"));
    EXPECT_EQ(find<QLabel>("sidebarRedisTotal")->text(), "7");
    EXPECT_EQ(find<QLabel>("sidebarRedisScanned")->text(), "7");
    // Its title has the same room over the capitals as the others.
    EXPECT_EQ(vorn::test::accentRowsCutOff(find<QLabel>("sidebarRedisTitle"), QString::fromUtf8("REDİS"), "REDIS"), 0);

    // Delete from the row's menu takes the keyring item with the profile.
    if (std::getenv("VORN_SECRET_SERVICE") != nullptr && password != nullptr) {
        // Shows that the password was really stored; otherwise its absence after the delete would
        // say nothing.
        ASSERT_EQ(fixture.store->loadPassword(redis), password);
    }
    std::unique_ptr<QMenu> menu(view->makeRowMenu(redis, view.get()));
    menu->actions().back()->trigger();
    EXPECT_TRUE(model().connections().connections().empty());
    EXPECT_FALSE(shown("sidebarRedisSummary"));
    // The stored password is removed by a worker, after the profile has left the list. Reading the
    // store before the workers are done could still find it.
    EXPECT_TRUE(waitForWorkers(10s));
    EXPECT_EQ(fixture.store->loadPassword(redis), std::nullopt);
}

} // namespace
} // namespace vorndb::test
