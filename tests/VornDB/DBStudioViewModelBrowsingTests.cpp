/*
 * Drives the table browser and the staged edits of a real model against SQLite files made for each
 * test. Edits are staged from rows of the page in memory, committed through the model, and then
 * checked in three places: the database file, the toast and the set of staged changes. The file is
 * read through a separate session, so a check sees what was committed and not what the model
 * believes. Some tests also write through such a session, as another client would, between reading
 * a page and committing. Rows must be taken again after a page load, since a load replaces the
 * page.
 */
#include "StudioTestSupport.h"

#include "VornDBCore/SQLTools/StagedChangeEngine.h"
#include "VornDBCore/SQLiteNativeDriver/SQLiteSession.h"

#include "VornKit/Foundation/VornAppLogger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace vorndb::test {
namespace {

using namespace std::chrono_literals;

// 250 numbered rows, a keyed table with a nullable note and a default, and two keyless tables.
const char *const browseScript = R"(
CREATE TABLE numbers(id INTEGER PRIMARY KEY AUTOINCREMENT, label TEXT NOT NULL, note TEXT, created TEXT DEFAULT 'now');
WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 250)
INSERT INTO numbers(id, label) SELECT x, 'row ' || x FROM n;
CREATE TABLE pairs(a INTEGER, b INTEGER, v TEXT, PRIMARY KEY(a, b));
INSERT INTO pairs VALUES (1, 1, 'x');
CREATE TABLE loose(ID INTEGER, name TEXT);
INSERT INTO loose VALUES (1, 'one');
)";

// Opens the sample database and selects `numbers`, so a test starts on its first page. The
// environment and the read-only flag go into the profile; a commit on a production profile waits
// for confirmation, and one on a read-only profile is refused.
struct Browser : StudioFixture {
    explicit Browser(EnvironmentTag environment = EnvironmentTag::local, bool readOnly = false)
    {
        file = dir.path() / "browse.sqlite";
        makeDatabase(file, browseScript);
        profile = sqliteProfile("Browse", file, environment, readOnly);
        // Kept as a flag because a constructor cannot use googletest's fatal assertions; each test
        // asserts it first. The table is not selected if the connection failed.
        connected = addAndConnect(profile) && select("numbers");
    }
    bool select(const std::string &table)
    {
        return runToCompletion([&](auto done) { model->browser().selectTable(table, std::move(done)); });
    }
    bool next()
    {
        return runToCompletion([&](auto done) { model->browser().goToNextPage(std::move(done)); });
    }
    bool previous()
    {
        return runToCompletion([&](auto done) { model->browser().goToPreviousPage(std::move(done)); });
    }
    // True means that the request called back, not that anything was written: it also comes for
    // commits that fail, are refused or are held for confirmation. Tests have to check the outcome
    // separately.
    bool commit()
    {
        return runToCompletion([&](auto done) { model->stagedEdits().requestCommitStagedChanges(std::move(done)); });
    }
    // Takes a position on the current page, not an id: on the first unsorted page row(0) has id 1.
    // A page must be loaded, and at() throws for a position past its end.
    QueryRowRef row(std::size_t index) const { return model->browser().tableDataResult()->rows.at(index); }
    // Reads the first value of a query through a new session on the file, past the model and its
    // page. It therefore sees committed data alone.
    DBCellValue cell(const std::string &sql)
    {
        SQLiteSession session(file.string(), true);
        const auto result = session.execute(sql);
        // The marker text keeps "no such row" apart from a row whose value is NULL.
        return result.rows.empty() ? DBCellValue::text("<no row>") : result.rows[0].values[0];
    }
    std::filesystem::path file;
    DatabaseConnectionProfile profile;
    bool connected = false;
};

// With 250 rows and 100 to a page, the offsets are 0, 100 and 200. A step past either end is not
// an error: it calls back and leaves the offset where it was.
TEST(DBStudioViewModelBrowsing, PagesMoveByThePageSizeAndStopAtTheTotal)
{
    Browser browser;
    ASSERT_TRUE(browser.connected);
    auto &model = *browser.model;
    ASSERT_EQ(model.browser().tableDataResult()->totalRowCount, 250);
    EXPECT_EQ(model.browser().tableDataResult()->rows.size(), 100U);
    // The third step would reach offset 300, beyond the 250 rows, so it stays at 200.
    for (std::int64_t expected : {100, 200, 200}) {
        ASSERT_TRUE(browser.next());
        EXPECT_EQ(model.browser().tablePageOffset(), expected);
    }
    // The last page holds the remainder, 250 - 200 = 50 rows, and starts at id 201.
    EXPECT_EQ(model.browser().tableDataResult()->rows.size(), 50U);
    EXPECT_EQ(browser.row(0).values[0], DBCellValue::integer(201));
    ASSERT_TRUE(browser.previous());
    EXPECT_EQ(model.browser().tablePageOffset(), 100);
    // From 100 to 0, and then a step back from 0 that stays there.
    ASSERT_TRUE(browser.previous());
    ASSERT_TRUE(browser.previous());
    EXPECT_EQ(model.browser().tablePageOffset(), 0);
    EXPECT_FALSE(model.browser().isLoadingTableData());
}

// The generation number tells a view whether the rows it shows were replaced. It has to move when
// a page lands, even for the same request, and must stay when just the total or the loading flag
// changes.
TEST(DBStudioViewModelBrowsing, ThePageGenerationMovesWithEveryPageLandedButNotWithALaterTotal)
{
    Browser browser;
    ASSERT_TRUE(browser.connected);
    auto &model = *browser.model;
    const auto first = model.browser().pageGeneration();
    // The same request read again is another page: a commit reloads it so.
    ASSERT_TRUE(runToCompletion([&](auto done) { model.browser().loadCurrentTablePage(std::move(done)); }));
    const auto reloaded = model.browser().pageGeneration();
    EXPECT_NE(reloaded, first);
    // The total lands after the page of a new filter: the page stays the same one.
    model.browser().setTableWhereFilter("id > 10");
    // Collects the generation at each announcement of the browser, so that a needless extra step
    // in between shows up and not just the final value.
    std::vector<std::uint64_t> seen;
    QObject::connect(&model.browser(), &StudioTableBrowser::tableBrowserChanged,
                     [&] { seen.push_back(model.browser().pageGeneration()); });
    ASSERT_TRUE(runToCompletion([&](auto done) { model.browser().reloadTableFromFirstPage(std::move(done)); }));
    // The filter drops ids 1 to 10, which leaves 240. The generation below is therefore checked
    // after the total has landed.
    EXPECT_EQ(model.browser().tableDataResult()->totalRowCount, 240);
    ASSERT_FALSE(seen.empty());
    // The last announcement already carried the final generation, so a view that follows the
    // signal is not left behind.
    EXPECT_EQ(seen.back(), model.browser().pageGeneration());
    // One new page, however many times the browser announced the loading flag and the count.
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [&](auto g) { return g == reloaded || g == reloaded + 1; }));
    EXPECT_EQ(seen.back(), reloaded + 1);
    model.connections().disconnectCurrent();
    EXPECT_FALSE(model.browser().tableDataResult());
    // Losing the page on disconnect moves the number as well, so a view cannot take its old rows
    // for current ones.
    EXPECT_NE(model.browser().pageGeneration(), reloaded + 1);
}

// The first toggle on a column sorts ascending, the next one descending. Either applies the filter
// that was set and goes back to offset 0.
TEST(DBStudioViewModelBrowsing, SortingAndFilteringReloadFromTheFirstPage)
{
    Browser browser;
    ASSERT_TRUE(browser.connected);
    auto &model = *browser.model;
    // Moves to offset 100 first; without that, the check for offset 0 would prove nothing.
    ASSERT_TRUE(browser.next());
    model.browser().setTableWhereFilter("id > 10");
    ASSERT_TRUE(runToCompletion([&](auto done) { model.browser().toggleSort("id", std::move(done)); }));
    EXPECT_EQ(model.browser().tablePageOffset(), 0);
    EXPECT_TRUE(model.browser().tableSortAscending());
    // "id > 10" in ascending order starts at 11; after the second toggle the first row is 250.
    EXPECT_EQ(browser.row(0).values[0], DBCellValue::integer(11));
    EXPECT_EQ(model.browser().tableDataResult()->totalRowCount, 240);
    ASSERT_TRUE(runToCompletion([&](auto done) { model.browser().toggleSort("id", std::move(done)); }));
    EXPECT_FALSE(model.browser().tableSortAscending());
    EXPECT_EQ(browser.row(0).values[0], DBCellValue::integer(250));
    EXPECT_EQ(model.browser().tableWhereFilter(), "id > 10");

    // A filter the database rejects: its message as an error toast, the rows stay.
    model.browser().setTableWhereFilter("nope = 1");
    // The load calls back on failure too and clears the loading flag. The page from the last good
    // load stays, so its first row is still 250.
    ASSERT_TRUE(runToCompletion([&](auto done) { model.browser().loadCurrentTablePage(std::move(done)); }));
    EXPECT_TRUE(model.context().toastIsError());
    EXPECT_NE(model.context().toastMessage()->find("nope"), std::string::npos);
    EXPECT_EQ(browser.row(0).values[0], DBCellValue::integer(250));
    EXPECT_FALSE(model.browser().isLoadingTableData());
}

// Reloading from the first page resets the position and nothing else.
TEST(DBStudioViewModelBrowsing, AReloadFromTheFirstPageKeepsTheSortAndFilter)
{
    Browser browser;
    ASSERT_TRUE(browser.connected);
    auto &model = *browser.model;
    model.browser().setTableWhereFilter("id > 10");
    // Two toggles, ascending and then descending, so that the direction kept is not the one a
    // first toggle would give.
    ASSERT_TRUE(runToCompletion([&](auto done) { model.browser().toggleSort("id", std::move(done)); }));
    ASSERT_TRUE(runToCompletion([&](auto done) { model.browser().toggleSort("id", std::move(done)); }));
    ASSERT_TRUE(browser.next());
    ASSERT_EQ(model.browser().tablePageOffset(), 100);
    ASSERT_TRUE(runToCompletion([&](auto done) { model.browser().reloadTableFromFirstPage(std::move(done)); }));
    EXPECT_EQ(model.browser().tablePageOffset(), 0);
    // Descending from 250, the second page would start at 150. Finding 250 shows that the offset
    // was reset and the direction kept.
    EXPECT_EQ(browser.row(0).values[0], DBCellValue::integer(250));
    EXPECT_EQ(model.browser().tableDataResult()->totalRowCount, 240);
    EXPECT_EQ(model.browser().tableWhereFilter(), "id > 10");
    EXPECT_FALSE(model.browser().tableSortAscending());
    EXPECT_FALSE(model.browser().isLoadingTableData());
}

// Contrasts two ways to arrive at the same table. A schema refresh keeps the filter, sort and
// staged edits; choosing the table again starts afresh, after asking about edits that would be
// lost.
TEST(DBStudioViewModelBrowsing, SelectingATableResetsTheBrowserButARefreshOfTheSameTableKeepsIt)
{
    Browser browser;
    ASSERT_TRUE(browser.connected);
    auto &model = *browser.model;
    model.browser().setTableWhereFilter("id > 5");
    ASSERT_TRUE(runToCompletion([&](auto done) { model.browser().toggleSort("label", std::move(done)); }));
    model.stagedEdits().stageCellEdit(browser.row(0), 1, "changed");
    ASSERT_EQ(model.stagedEdits().stagedChanges().totalCount(), 1U);

    ASSERT_TRUE(runToCompletion([&](auto done) { model.browser().refreshSchema(std::move(done)); }));
    EXPECT_EQ(model.browser().selectedTableName(), "numbers");
    EXPECT_EQ(model.browser().tableWhereFilter(), "id > 5");
    EXPECT_EQ(model.browser().tableSortColumn(), "label");
    EXPECT_EQ(model.stagedEdits().stagedChanges().totalCount(), 1U);

    // Leaves the data view, so the later check proves that selecting a table brings it back.
    model.context().setWorkspaceMode(WorkspaceMode::redis);
    bool selected = false;
    // Not wrapped in runToCompletion, because the callback cannot come until the question is
    // answered.
    model.browser().selectTable("numbers", [&] { selected = true; });
    ASSERT_TRUE(model.leaveQuestion().question().has_value()); // the staged edit is asked about first
    // Discarding answers the question and lets the waiting selection go on. The staged edit goes
    // with it, as the empty set below shows.
    model.leaveQuestion().discard();
    ASSERT_TRUE(waitUntil([&] { return selected; }));
    EXPECT_EQ(model.context().workspaceMode(), WorkspaceMode::data);
    EXPECT_EQ(model.browser().tableWhereFilter(), "");
    EXPECT_FALSE(model.browser().tableSortColumn().has_value());
    EXPECT_TRUE(model.stagedEdits().stagedChanges().isEmpty());
}

// An edit is written by its primary key, so the key has to identify one row. The test goes through
// a one-column key, a two-column key and a table without a key, where staging is refused.
TEST(DBStudioViewModelStaging, OnlyTheWholePrimaryKeyMakesRowsEditable)
{
    Browser browser;
    ASSERT_TRUE(browser.connected);
    auto &model = *browser.model;
    // Reads the current page on each call, so the same lambda serves after another table is
    // selected.
    const auto keyOfPage = [&] {
        return model.stagedEdits().primaryKeyColumnNames(*model.browser().tableDataResult());
    };
    EXPECT_EQ(keyOfPage(), std::vector<std::string>{"id"});

    // A key of two columns: every edit and delete names both.
    ASSERT_TRUE(browser.select("pairs"));
    EXPECT_EQ(keyOfPage(), (std::vector<std::string>{"a", "b"}));
    // Edits and deletes the same row. Both entries stay in the set, and the engine leaves the edit
    // out when it generates the statements.
    model.stagedEdits().stageCellEdit(browser.row(0), 2, "y");
    model.stagedEdits().toggleDeleteRow(browser.row(0));
    const StagedChangeSet &staged = model.stagedEdits().stagedChanges();
    ASSERT_EQ(staged.updates.size(), 1U);
    ASSERT_EQ(staged.deletes.size(), 1U);
    // Both parts belong to the key: with "a" = 1 alone, a statement could reach other rows that
    // share that value.
    const std::vector<StagedKeyPart> key{{"a", DBCellValue::integer(1)}, {"b", DBCellValue::integer(1)}};
    EXPECT_EQ(staged.updates[0].keyParts(), key);
    EXPECT_EQ(staged.deletes[0].keyParts(), key);
    // The delete names what the row held when it was read, and its edit is not written before it.
    EXPECT_EQ(StagedChangeEngine::generateStatements(staged, DatabaseEngine::sqlite),
              (std::vector<std::string>{R"(DELETE FROM "main"."pairs" WHERE "a" = 1 AND "b" = 1 AND "a" IS 1 COLLATE )"
                                        R"(BINARY AND "b" IS 1 COLLATE BINARY AND "v" IS 'x' COLLATE BINARY;)"}));

    // No key: no column stands in for one, since it could reach several rows, and the user is told why.
    model.stagedEdits().discardStagedChanges();
    // The table has a column called ID, but it is not declared as a key. A name alone must not
    // make it one.
    ASSERT_TRUE(browser.select("loose"));
    EXPECT_TRUE(keyOfPage().empty());
    for (const auto language : {vorn::VornLanguage::en, vorn::VornLanguage::tr}) {
        model.context().setLanguage(language);
        for (const auto &attempt : std::vector<std::function<void()>>{
                 [&] { model.stagedEdits().stageCellEdit(browser.row(0), 1, "9"); },
                 [&] { model.stagedEdits().stageCellValue(browser.row(0), 1, DBCellValue::null()); },
                 [&] { model.stagedEdits().toggleDeleteRow(browser.row(0)); }}) {
            // Resets the toast to an empty one without error, so each attempt has to raise the
            // message itself.
            model.context().showToast("", false);
            attempt();
            EXPECT_TRUE(model.context().toastIsError());
            EXPECT_EQ(model.context().toastMessage(),
                      language == vorn::VornLanguage::en
                          ? "This table has no primary key, so its rows cannot be told apart. Edit or delete them "
                            "with an SQL statement instead."
                          : "Bu tablonun birincil anahtarı olmadığından satırları birbirinden ayırt edilemez. "
                            "Düzenlemek veya silmek için bir SQL ifadesi kullanın.");
        }
    }
    EXPECT_TRUE(model.stagedEdits().stagedChanges().isEmpty());
}

// Typed text reads the word NULL as SQL NULL; a value staged as such keeps the text, or sets NULL plainly.
TEST(DBStudioViewModelStaging, AValueStagedAsSuchStoresTheWordNullAsTextOrSetsNull)
{
    // Row(0) to row(3) hold ids 1 to 4, with labels "row 1" to "row 4" and NULL notes; the
    // expectations below build on that.
    Browser browser;
    ASSERT_TRUE(browser.connected);
    auto &model = *browser.model;
    // Typed text: the word becomes SQL NULL. The next two lines stage the same word as a value,
    // and there it stays text, in either spelling.
    model.stagedEdits().stageCellEdit(browser.row(0), 1, "NULL");
    model.stagedEdits().stageCellValue(browser.row(1), 1, DBCellValue::text("NULL"));
    model.stagedEdits().stageCellValue(browser.row(2), 2, DBCellValue::text("Null"));
    model.stagedEdits().stageCellValue(browser.row(3), 1, DBCellValue::text("row 4")); // unchanged: nothing
    // Four calls but three updates, because staging the value a cell already has adds nothing.
    ASSERT_EQ(model.stagedEdits().stagedChanges().updates.size(), 3U);
    EXPECT_EQ(model.stagedEdits().stagedChanges().updates[0].newValue, DBCellValue::null());
    // A second edit of the same cell takes the place of the first. The label column is NOT NULL,
    // so the commit below would fail if the NULL were still staged.
    model.stagedEdits().stageCellValue(browser.row(0), 1, DBCellValue::text("NULL")); // replaces the NULL
    ASSERT_TRUE(browser.commit());
    EXPECT_FALSE(model.context().toastIsError()) << *model.context().toastMessage();
    // typeof proves that text was stored. With an SQL NULL the whole concatenation would be NULL
    // instead of "NULL/text".
    EXPECT_EQ(browser.cell("select label || '/' || typeof(label) from numbers where id = 1"),
              DBCellValue::text("NULL/text"));
    EXPECT_EQ(browser.cell("select label from numbers where id = 2"), DBCellValue::text("NULL"));
    EXPECT_EQ(browser.cell("select note from numbers where id = 3"), DBCellValue::text("Null"));

    model.stagedEdits().stageCellValue(browser.row(1), 2, DBCellValue::null()); // NULL already: nothing
    // Row 3's note holds the text "Null" from the first commit, so setting a real NULL is a
    // change, unlike on the line above.
    model.stagedEdits().stageCellValue(browser.row(2), 2, DBCellValue::null());
    ASSERT_EQ(model.stagedEdits().stagedChanges().totalCount(), 1U);
    ASSERT_TRUE(browser.commit());
    // SQLite's typeof gives the text 'null' for an SQL NULL; for the stored word it would give
    // 'text'.
    EXPECT_EQ(browser.cell("select typeof(note) from numbers where id = 3"), DBCellValue::text("null"));
}

// Covers how typed input becomes a staged change before anything is committed: the conversion to a
// value, the toggling of a delete and the columns chosen for a new row.
TEST(DBStudioViewModelStaging, CellEditsRowDeletesAndNewRows)
{
    Browser browser;
    ASSERT_TRUE(browser.connected);
    auto &model = *browser.model;
    model.stagedEdits().stageCellEdit(browser.row(0), 1, "null");
    // Edits the key column itself. The text "42" is staged as an integer to match the column, not
    // as a string.
    model.stagedEdits().stageCellEdit(browser.row(1), 0, "42");
    ASSERT_EQ(model.stagedEdits().stagedChanges().updates.size(), 2U);
    EXPECT_EQ(model.stagedEdits().stagedChanges().updates[0].newValue, DBCellValue::null());
    // The update keeps the key the row was read with, since that is what finds the row in the
    // database.
    EXPECT_EQ(model.stagedEdits().stagedChanges().updates[0].primaryKeyValue, DBCellValue::integer(1));
    EXPECT_EQ(model.stagedEdits().stagedChanges().updates[1].newValue, DBCellValue::integer(42));

    model.stagedEdits().toggleDeleteRow(browser.row(3));
    // The second toggle takes the delete back and leaves no entry behind.
    model.stagedEdits().toggleDeleteRow(browser.row(3));
    EXPECT_TRUE(model.stagedEdits().stagedChanges().deletes.empty());

    // Empty fields are left out, so the database fills in `id` and the default of `created`. A
    // single blank counts as input and becomes NULL, and "stray" is dropped because the table has
    // no such column.
    model.stagedEdits().stageNewRow({{"id", ""}, {"label", "fresh"}, {"note", " "}, {"created", ""}, {"stray", "x"}});
    ASSERT_EQ(model.stagedEdits().stagedChanges().inserts.size(), 1U);
    const auto &insert = model.stagedEdits().stagedChanges().inserts[0];
    EXPECT_EQ(insert.orderedColumns, (std::vector<std::string>{"label", "note"}));
    EXPECT_EQ(insert.values.at("note"), DBCellValue::null());
    EXPECT_EQ(model.context().toastMessage(),
              model.context().t("Staged 1 new row insert", "1 yeni satır ekleme beklemeye alındı"));
}

// After a successful commit the staged set is empty and the page has been read again, total
// included.
TEST(DBStudioViewModelStaging, ACommitAppliesEverythingInOneTransactionAndReloadsThePage)
{
    Browser browser;
    ASSERT_TRUE(browser.connected);
    auto &model = *browser.model;
    model.stagedEdits().stageCellEdit(browser.row(0), 1, "first");
    model.stagedEdits().toggleDeleteRow(browser.row(1));
    ASSERT_TRUE(browser.commit());
    EXPECT_TRUE(model.stagedEdits().stagedChanges().isEmpty());
    EXPECT_EQ(browser.cell("select label from numbers where id = 1"), DBCellValue::text("first"));
    EXPECT_EQ(browser.cell("select count(*) from numbers where id = 2"), DBCellValue::integer(0));
    // One of the 250 rows was deleted. The old total would mean that the page had not been
    // reloaded.
    EXPECT_EQ(model.browser().tableDataResult()->totalRowCount, 249);
    EXPECT_EQ(model.context().toastMessage(),
              model.context().t("Committed 2 staged change(s)", "2 değişiklik uygulandı"));
}

// One bad statement must undo the whole batch. The new row uses id 5, which exists already, so the
// primary key rejects it, while the edit and the delete beside it are valid by themselves.
TEST(DBStudioViewModelStaging, AFailingStatementLeavesTheDatabaseUnchangedAndTheEditsStaged)
{
    Browser browser;
    ASSERT_TRUE(browser.connected);
    auto &model = *browser.model;
    model.stagedEdits().stageCellEdit(browser.row(0), 1, "first");
    model.stagedEdits().stageNewRow({{"id", "5"}, {"label", "duplicate key"}}); // the second statement fails
    model.stagedEdits().toggleDeleteRow(browser.row(2));
    ASSERT_EQ(model.stagedEdits().stagedChanges().totalCount(), 3U);
    // The commit calls back although it failed; the failure shows in the toast, the log and the
    // edits that are still staged.
    ASSERT_TRUE(browser.commit());
    EXPECT_EQ(model.stagedEdits().stagedChanges().totalCount(), 3U);
    EXPECT_TRUE(model.context().toastIsError());
    // Label and row count together show that neither the edit of id 1 nor the delete of id 3 was
    // left behind.
    EXPECT_EQ(browser.cell("select label from numbers where id = 1"), DBCellValue::text("row 1"));
    EXPECT_EQ(browser.cell("select count(*) from numbers"), DBCellValue::integer(250));
    auto entries = model.context().logger().recentEntries(20, vorn::VornLogLevel::error);
    // Keeps just the commit category, so an error logged by something else can neither satisfy nor
    // break the check.
    std::erase_if(entries, [](const auto &entry) { return entry.category != "commit"; });
    ASSERT_FALSE(entries.empty());
    // rfind with start position 0 can match at the very beginning alone, so this is a test for the
    // prefix.
    EXPECT_EQ(entries.front().message.rfind("Staged commit failed: ", 0), 0U);
}

// A row deleted by someone else after it was staged: the commit says so and changes nothing.
TEST(DBStudioViewModelStaging, AStagedRowDeletedMeanwhileCommitsNothingAndSaysWhichRow)
{
    Browser browser;
    ASSERT_TRUE(browser.connected);
    auto &model = *browser.model;
    // Two edits, of which the second loses its row. The first one's row is unchanged, so its edit
    // would succeed if the commit did not stop as a whole.
    model.stagedEdits().stageCellEdit(browser.row(0), 1, "first");
    model.stagedEdits().stageCellEdit(browser.row(2), 1, "third");
    // A separate session deletes id 3 behind the model's back; the page in memory still shows the
    // row.
    SQLiteSession(browser.file.string(), false).execute("DELETE FROM numbers WHERE id = 3");
    ASSERT_TRUE(browser.commit());
    EXPECT_TRUE(model.context().toastIsError());
    EXPECT_EQ(model.context().toastMessage(),
              model.context().t("The row changed or was removed since it was read: numbers where id = 3. Nothing "
                                "was committed; refresh to see it as it is now. After Refresh, Commit writes the "
                                "staged values over the rows as they are then, or revert them from the cell's menu.",
                                "Satır okunduktan sonra değişti ya da silindi: numbers içinde id = 3. Hiçbir şey "
                                "uygulanmadı; güncel hâlini görmek için yenileyin. Yeniledikten sonra Uygula, "
                                "bekleyen değerleri satırların o anki hâlinin üzerine yazar; ya da onları hücrenin "
                                "menüsünden geri alın."));
    // Both edits stay staged, and the check after it shows that id 1, whose row was still there,
    // was not written either.
    EXPECT_EQ(model.stagedEdits().stagedChanges().totalCount(), 2U);
    EXPECT_EQ(browser.cell("select label from numbers where id = 1"), DBCellValue::text("row 1"));
}

// The page shows (1, row 1) and (2, row 2); another client swaps their keys; the edit and the delete of
// "row 1" would land on "row 2". The commit writes nothing, keeps the edits and names the row.
TEST(DBStudioViewModelStaging, ARowAnotherClientChangedSinceItWasReadIsNotWritten)
{
    // Runs the same swap against an edit and against a delete. Each pass builds its own Browser
    // and with it a new database.
    for (const bool deleting : {false, true}) {
        SCOPED_TRACE(deleting ? "delete" : "edit");
        Browser browser;
        ASSERT_TRUE(browser.connected);
        auto &model = *browser.model;
        if (deleting) {
            model.stagedEdits().toggleDeleteRow(browser.row(0));
        } else {
            model.stagedEdits().stageCellEdit(browser.row(0), 1, "checked");
        }
        SQLiteSession other(browser.file.string(), false);
        // The swap goes through the free id 0, because the key is unique and a direct change from
        // 1 to 2 would collide. Afterwards id 1 carries "row 2" and id 2 carries "row 1".
        for (const char *step : {"UPDATE numbers SET id = 0 WHERE id = 1", "UPDATE numbers SET id = 1 WHERE id = 2",
                                 "UPDATE numbers SET id = 2 WHERE id = 0"}) {
            other.execute(step);
        }
        ASSERT_TRUE(browser.commit());
        EXPECT_TRUE(model.context().toastIsError());
        EXPECT_EQ(model.context().toastMessage(),
                  "The row changed or was removed since it was read: numbers where id = 1. Nothing was committed; "
                  "refresh to see it as it is now. After Refresh, Commit writes the staged values over the rows as "
                  "they are then, or revert them from the cell's menu.");
        EXPECT_EQ(model.stagedEdits().stagedChanges().totalCount(), 1U);
        // One string checks three things: "1" for one row with that id, "row 2" for its label and
        // "-" for a NULL note. The row now under id 1 was neither edited nor deleted.
        EXPECT_EQ(browser.cell("select count(*) || label || ifnull(note, '-') from numbers where id = 1"),
                  DBCellValue::text("1row 2-"));
        EXPECT_EQ(browser.cell("select count(*) from numbers"), DBCellValue::integer(250));
    }
}

// On a production profile a commit is first held for confirmation. What runs after confirming is
// what was held at that moment, not what is staged by then.
TEST(DBStudioViewModelStaging, AHeldCommitRunsTheStatementsItShowed)
{
    Browser browser(EnvironmentTag::production);
    ASSERT_TRUE(browser.connected);
    auto &model = *browser.model;
    model.stagedEdits().stageCellEdit(browser.row(0), 1, "first");
    // The callback comes as soon as the commit is held; nothing has been written yet.
    ASSERT_TRUE(browser.commit());
    ASSERT_TRUE(model.guard().held().has_value());
    EXPECT_EQ(model.guard().held()->title,
              model.context().t("Confirm Staged Changes Commit", "Bekleyen Değişiklikleri Onayla"));
    // Cancelling drops the held commit but not the edits, so they can be committed again.
    model.guard().cancel();
    EXPECT_EQ(model.stagedEdits().stagedChanges().totalCount(), 1U);
    EXPECT_EQ(browser.cell("select label from numbers where id = 1"), DBCellValue::text("row 1"));

    ASSERT_TRUE(browser.commit());
    // Staged after the statements were held, so confirming must not write it: id 2 keeps "row 2".
    model.stagedEdits().stageCellEdit(browser.row(1), 1, "staged while the sheet was open");
    ASSERT_TRUE(runToCompletion([&](auto done) { model.guard().confirm(std::move(done)); }));
    EXPECT_EQ(browser.cell("select label from numbers where id = 1"), DBCellValue::text("first"));
    EXPECT_EQ(browser.cell("select label from numbers where id = 2"), DBCellValue::text("row 2"));
    // The count of two includes the edit of id 1 that was just written: the set stays as it is
    // when it has grown since the commit was held.
    EXPECT_EQ(model.stagedEdits().stagedChanges().totalCount(), 2U); // not committed, so not cleared
}

// Between choosing a table and its page arriving, the grid can still hand over rows of the
// previous table. A delete made from such a row must not be applied to the new table under the
// same key.
TEST(DBStudioViewModelStaging, ADeleteMadeWhileTheNextTableLoadsNeverReachesIt)
{
    // Two tables keyed alike: a row of one has the key of a row of the other.
    StudioFixture studio;
    const auto file = studio.dir.path() / "keyed.sqlite";
    makeDatabase(file, "CREATE TABLE numbers(id INTEGER PRIMARY KEY, label TEXT);"
                       "INSERT INTO numbers VALUES (1, 'row 1'), (2, 'row 2');"
                       "CREATE TABLE words(id INTEGER PRIMARY KEY, word TEXT);"
                       "INSERT INTO words VALUES (1, 'one'), (2, 'two');");
    ASSERT_TRUE(studio.addAndConnect(sqliteProfile("Keyed", file)));
    auto &model = *studio.model;
    ASSERT_TRUE(runToCompletion([&](auto done) { model.browser().selectTable("numbers", std::move(done)); }));
    // Copied because loading the next table replaces the page that the row belongs to.
    const QueryRow firstNumber = model.browser().tableDataResult()->rows.at(0).copied(); // id 1

    // The grid still shows numbers while words is loaded.
    model.browser().selectTable("words");
    model.stagedEdits().toggleDeleteRow(firstNumber);
    // Waits for the page of `words` itself, told by its second column. The loading flag alone
    // would not show which table the page belongs to.
    ASSERT_TRUE(waitUntil([&] {
        return !model.browser().isLoadingTableData() && model.browser().tableDataResult() &&
               model.browser().tableDataResult()->columns.at(1).name == "word";
    }));
    ASSERT_TRUE(runToCompletion([&](auto done) { model.stagedEdits().requestCommitStagedChanges(std::move(done)); }));
    SQLiteSession check(file.string(), true);
    // Both tables keep their two rows: the late delete neither reached id 1 of `words` nor was
    // carried out on `numbers`.
    EXPECT_EQ(check.execute("SELECT count(*) FROM words").rows.at(0).values.at(0), DBCellValue::integer(2));
    EXPECT_EQ(check.execute("SELECT count(*) FROM numbers").rows.at(0).values.at(0), DBCellValue::integer(2));
}

// The preview has to be the full script, transaction included. The test compares its text and then
// runs it on a copy of the database to see that it ends in the same state as the commit.
TEST(DBStudioViewModelStaging, ThePreviewIsTheTransactionTheSessionRuns)
{
    Browser browser;
    ASSERT_TRUE(browser.connected);
    auto &model = *browser.model;
    EXPECT_EQ(model.stagedEdits().stagedCommitPreviewSQL(), "");
    model.stagedEdits().stageCellEdit(browser.row(0), 1, "it's");
    model.stagedEdits().toggleDeleteRow(browser.row(1));
    model.stagedEdits().stageNewRow({{"label", "fresh"}});
    // The edit was staged first, yet the statements come as delete, update, insert. Each WHERE
    // names the key and then every column as it was read; IS is used since, unlike =, it also
    // matches NULL. The quote in "it's" is doubled.
    EXPECT_EQ(
        model.stagedEdits().stagedCommitPreviewSQL(),
        "BEGIN IMMEDIATE TRANSACTION;\n"
        "DELETE FROM \"main\".\"numbers\" WHERE \"id\" = 2 AND \"id\" IS 2 COLLATE BINARY AND \"label\" IS 'row 2' "
        "COLLATE BINARY AND \"note\" IS NULL AND \"created\" IS 'now' COLLATE BINARY;\n"
        "UPDATE \"main\".\"numbers\" SET \"label\" = 'it''s' WHERE \"id\" = 1 AND \"id\" IS 1 COLLATE BINARY AND "
        "\"label\" IS 'row 1' COLLATE BINARY AND \"note\" IS NULL AND \"created\" IS 'now' COLLATE BINARY;\n"
        "INSERT INTO \"main\".\"numbers\" (\"label\") VALUES ('fresh');\n"
        "COMMIT;");
    // The same text run as a script does what the commit does.
    const auto copy = browser.dir.path() / "copy.sqlite";
    // Copied before the commit, so both files start from the same state.
    std::filesystem::copy_file(browser.file, copy);
    SQLiteSession(copy.string(), false).executeMultiStatement(model.stagedEdits().stagedCommitPreviewSQL());
    ASSERT_TRUE(browser.commit());
    EXPECT_TRUE(model.stagedEdits().stagedChanges().isEmpty());
    EXPECT_EQ(model.stagedEdits().stagedCommitPreviewSQL(), "");
    // Joins all ids and labels into one string, so a single comparison covers the whole table,
    // including the id given to the new row.
    const std::string everything = "select group_concat(id || ':' || label, ',') from numbers";
    SQLiteSession copied(copy.string(), true);
    EXPECT_EQ(copied.execute(everything).rows.at(0).values.at(0), browser.cell(everything));

    model.connections().disconnectCurrent();
    EXPECT_EQ(model.stagedEdits().stagedCommitPreviewSQL(), "");
}

// Staging is still possible on a read-only connection; the refusal comes at the commit, and the
// edit stays in the set.
TEST(DBStudioViewModelStaging, AReadOnlyConnectionRefusesTheCommit)
{
    Browser browser(EnvironmentTag::local, true);
    ASSERT_TRUE(browser.connected);
    auto &model = *browser.model;
    model.stagedEdits().stageCellEdit(browser.row(0), 1, "first");
    ASSERT_TRUE(browser.commit());
    // Compares with the driver's own error text in the model's language, so the test does not
    // repeat the wording.
    EXPECT_EQ(model.context().toastMessage(),
              DatabaseDriverError::readOnlyConnection().errorDescription(model.context().language()));
    // Refused outright: there is no confirmation to wait for.
    EXPECT_FALSE(model.guard().held().has_value());
    EXPECT_EQ(model.stagedEdits().stagedChanges().totalCount(), 1U);
}

// A commit refused for a row another client changed marks that row: read again, its cell shows the value
// read with the edit beside it; taking back that edit alone ends the conflict and the rest commits.
TEST(DBStudioViewModelStaging, ARefusedRowIsMarkedAndItsEditRevertedAloneLetsTheRestCommit)
{
    Browser browser;
    ASSERT_TRUE(browser.connected);
    auto &model = *browser.model;
    auto &edits = model.stagedEdits();
    // Three independent changes, of which just the first will conflict. The other two have to
    // survive the refusal and the revert.
    edits.stageCellEdit(browser.row(0), 1, "first");
    edits.stageCellEdit(browser.row(1), 1, "second");
    edits.stageNewRow({{"label", "added"}});
    const std::vector<StagedKeyPart> first{{"id", DBCellValue::integer(1)}};
    const std::vector<StagedKeyPart> second{{"id", DBCellValue::integer(2)}};
    // Changes a value and not the key. The row can still be found by id 1, but its label no longer
    // matches what was read.
    SQLiteSession(browser.file.string(), false).execute("UPDATE numbers SET label = 'other' WHERE id = 1");
    ASSERT_TRUE(browser.commit());
    EXPECT_TRUE(model.context().toastIsError());
    // The mark belongs to the one row that did not match, not to all rows of the refused commit.
    EXPECT_TRUE(edits.isRowInConflict(first));
    EXPECT_FALSE(edits.isRowInConflict(second));

    // The conflict has to outlast the reload, which brings in the other client's value.
    ASSERT_TRUE(runToCompletion([&](auto done) { model.browser().loadCurrentTablePage(std::move(done)); }));
    const auto &page = *model.browser().tableDataResult();
    // Builds by hand what selecting the cell would pass on: position, column and the row's values
    // as just read. The row is copied, so the context does not depend on the page.
    edits.setSelectedCell(SelectedCellContext{.tableName = "numbers",
                                              .rowIndex = static_cast<int>(browser.row(0).id),
                                              .columnIndex = 1,
                                              .columnName = "label",
                                              .value = browser.row(0).values[1],
                                              .rowColumns = page.columns,
                                              .rowValues = browser.row(0).values.copied()});
    ASSERT_TRUE(edits.selectedCell());
    EXPECT_TRUE(edits.selectedCell()->inConflict);
    // Database value and staged value are kept side by side, the latter under its column index:
    // "other" was read and "first" is still waiting.
    EXPECT_EQ(edits.selectedCell()->value, DBCellValue::text("other"));
    EXPECT_EQ(edits.selectedCell()->stagedValues.at(1), DBCellValue::text("first"));

    // Takes back the edit of the selected cell alone. With no edit left on that row the conflict
    // ends too, and the selected cell is updated without being set again.
    edits.revertSelectedCellEdit();
    EXPECT_FALSE(edits.isRowInConflict(first));
    EXPECT_FALSE(edits.selectedCell()->inConflict);
    EXPECT_TRUE(edits.selectedCell()->stagedValues.empty());
    // Three changes less the reverted one: the edit of id 2 and the new row.
    EXPECT_EQ(edits.stagedChanges().totalCount(), 2U);
    ASSERT_TRUE(browser.commit());
    EXPECT_FALSE(model.context().toastIsError()) << model.context().toastMessage().value_or("");
    // The other client's label stays, as nothing was staged for that row any more.
    EXPECT_EQ(browser.cell("select label from numbers where id = 1"), DBCellValue::text("other"));
    EXPECT_EQ(browser.cell("select label from numbers where id = 2"), DBCellValue::text("second"));
    EXPECT_EQ(browser.cell("select count(*) from numbers where label = 'added'"), DBCellValue::integer(1));
}

// A new row has no key yet, so its own identifier has to tell it apart from other new rows.
TEST(DBStudioViewModelStaging, AnInsertIsRevertedAloneByItsIdentifier)
{
    Browser browser;
    ASSERT_TRUE(browser.connected);
    auto &edits = browser.model->stagedEdits();
    edits.stageNewRow({{"label", "kept"}});
    edits.stageNewRow({{"label", "taken back"}});
    edits.stageCellEdit(browser.row(0), 1, "first");
    // Takes the identifier of the second insert from the staged set. The first insert and the cell
    // edit must stay, which rules out a revert by position or of everything.
    edits.revertInsert(edits.stagedChanges().inserts.at(1).id);
    ASSERT_EQ(edits.stagedChanges().inserts.size(), 1U);
    EXPECT_EQ(edits.stagedChanges().inserts.front().values.at("label"), DBCellValue::text("kept"));
    EXPECT_EQ(edits.stagedChanges().updates.size(), 1U);
}

} // namespace
} // namespace vorndb::test
