/*
 * Drives the connection part of a studio view model against real SQLite files in the fixture's
 * directory and against in-memory databases: connecting, switching, disconnecting, saving, testing
 * and deleting profiles. Work finishes through callbacks, so a test starts an action, waits for
 * its callback or for a condition, and then reads the model's browser, workbench, context and log.
 * What reached the disk is read back through the fixture's store, after waiting for pending saves.
 * Keyring failures are produced by an observer on that store which throws for one chosen
 * operation. Each test builds its own fixture, so no profiles or sessions carry over between them.
 */
#include "StudioTestSupport.h"

#include "VornKit/Foundation/VornAppLogger.h"
#include "VornKit/Foundation/VornKeychainStore.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vorndb::test {
namespace {

using namespace std::chrono_literals;

// Tests below count on these contents: two tables, one view, one foreign key and two customers. Of
// the two orders, only the one with total 150 passes the view's limit of 100. Adding a table, key
// or customer here changes the expected numbers in several tests.
const char *const shopScript = R"(
CREATE TABLE customers(id INTEGER PRIMARY KEY, name TEXT NOT NULL);
CREATE TABLE orders(id INTEGER PRIMARY KEY, customer_id INTEGER REFERENCES customers(id), total REAL);
CREATE VIEW big_orders AS SELECT * FROM orders WHERE total > 100;
INSERT INTO customers(name) VALUES ('Ada'), ('Grace');
INSERT INTO orders(customer_id, total) VALUES (1, 50), (2, 150);
)";

// Looks through whatever the browser lists at this moment, tables and views alike, by exact and
// case-sensitive name.
bool hasObject(const DBStudioViewModel &model, const std::string &name)
{
    return std::any_of(model.browser().schemaObjects().begin(), model.browser().schemaObjects().end(),
                       [&](const auto &object) { return object.name == name; });
}

std::vector<vorn::VornLogEntry> connectionLog(const DBStudioViewModel &model)
{
    // The limit of 50 applies before the category filter, so connection entries pushed out by 50
    // newer ones of other categories would not be found. Debug is passed as the level so that
    // low-level entries count too. The order is kept, newest first, which is why callers look at
    // the front.
    auto entries = model.context().logger().recentEntries(50, vorn::VornLogLevel::debug);
    std::erase_if(entries, [](const auto &entry) { return entry.category != "connection"; });
    return entries;
}

// Follows one successful connect through everything it should fill: object list, table schemas,
// graph, first page of rows, toast, timestamp and log.
TEST(DBStudioViewModelConnect, SQLiteFileLoadsSchemaGraphAndFirstTablePage)
{
    StudioFixture studio;
    const auto file = studio.dir.path() / "shop.sqlite";
    makeDatabase(file, shopScript);
    const auto profile = sqliteProfile("Shop", file);
    ASSERT_TRUE(studio.addAndConnect(profile));

    const auto &model = *studio.model;
    EXPECT_FALSE(model.connections().isConnecting());
    EXPECT_EQ(model.connections().connectionStatusText(), "");
    EXPECT_EQ(model.context().workspaceMode(), WorkspaceMode::data);
    EXPECT_TRUE(hasObject(model, "customers"));
    EXPECT_TRUE(hasObject(model, "big_orders"));
    // Two and not three: the view appears among the schema objects but has no entry among the
    // table schemas, nor a node in the graph.
    EXPECT_EQ(model.browser().allTableSchemas().size(), 2U);
    EXPECT_EQ(model.browser().erGraph().nodes.size(), 2U);
    // The single edge comes from orders.customer_id referencing customers(id).
    EXPECT_EQ(model.browser().erGraph().edges.size(), 1U);
    // Nothing in the test selects a table, so the connect itself picked one. customers comes first
    // both in the script and by name, so this does not tell which order decides.
    EXPECT_EQ(model.browser().selectedTableName(), "customers");
    ASSERT_TRUE(model.browser().tableDataResult().has_value());
    EXPECT_EQ(model.browser().tableDataResult()->rows.size(), 2U);
    EXPECT_EQ(model.context().toastMessage(), model.context().t("Connected to Shop", "Shop bağlantısı kuruldu"));
    EXPECT_TRUE(model.connections().connections().front().lastConnectedAt.has_value());
    // The list in memory is updated before the file is written, so reading the store without this
    // wait could still see the profile without its timestamp.
    ASSERT_TRUE(waitForSaves(model));
    EXPECT_TRUE(studio.store->loadConnections().front().lastConnectedAt.has_value());
    const auto log = connectionLog(model);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front().message, "Connected to Shop (SQLite)");
}

// A profile without a path connects to an empty database, so there is no table to select and the
// selection stays unset.
TEST(DBStudioViewModelConnect, WithoutAFileOpensAnInMemoryDatabase)
{
    StudioFixture studio;
    const auto profile = sqliteProfile("Scratch", std::nullopt);
    ASSERT_TRUE(studio.addAndConnect(profile));
    EXPECT_TRUE(studio.model->browser().schemaObjects().empty());
    EXPECT_FALSE(studio.model->browser().selectedTableName().has_value());
}

TEST(DBStudioViewModelConnect, AFailedConnectKeepsThePreviousConnectionWorking)
{
    StudioFixture studio;
    const auto file = studio.dir.path() / "shop.sqlite";
    makeDatabase(file, shopScript);
    const auto shop = sqliteProfile("Shop", file);
    ASSERT_TRUE(studio.addAndConnect(shop));
    auto &model = *studio.model;
    // Plain auto makes copies, so these keep the state from before the failed connect and can be
    // compared with the model afterwards.
    const auto objects = model.browser().schemaObjects();
    const auto page = model.browser().tableDataResult();
    ASSERT_FALSE(objects.empty());
    ASSERT_TRUE(page.has_value());

    // A read-only open of a file that is not there fails.
    const auto missing = sqliteProfile("Missing", studio.dir.path() / "nowhere.sqlite", EnvironmentTag::local, true);
    model.connections().saveConnection(missing, std::nullopt, false);
    // The callback has to fire for a failed connect as well; otherwise this would time out rather
    // than reach the checks below.
    ASSERT_TRUE(runToCompletion([&](auto done) { model.connections().connect(missing, std::move(done)); }));
    EXPECT_EQ(model.connections().activeConnectionID(), shop.id);
    EXPECT_TRUE(model.context().toastIsError());
    EXPECT_FALSE(model.connections().isConnecting());
    // The workspaces still show the connection that stayed active, never the one that failed or nothing.
    EXPECT_EQ(model.browser().schemaObjects(), objects);
    EXPECT_EQ(model.browser().tableDataResult(), page);
    EXPECT_FALSE(std::filesystem::exists(studio.dir.path() / "nowhere.sqlite"));
    const auto log = connectionLog(model);
    ASSERT_FALSE(log.empty());
    // rfind with start position 0 can match only at the beginning, so this is a prefix test. The
    // error text after the colon is left open.
    EXPECT_EQ(log.front().message.rfind("Connection failed for Missing: ", 0), 0U);

    // Re-connecting the active profile to a file that has gone keeps its working session.
    auto broken = shop;
    // The copy keeps shop's id, so the model sees the same profile with a different path, not a
    // second profile. Read-only matters here, since a writable open could create the missing file
    // and succeed.
    broken.filePath = (studio.dir.path() / "gone.sqlite").string();
    broken.readOnly = true;
    ASSERT_TRUE(runToCompletion([&](auto done) { model.connections().connect(broken, std::move(done)); }));
    EXPECT_EQ(model.connections().activeConnectionID(), shop.id);
    // The active id alone proves little, as both profiles share it. Running a query shows that the
    // session behind it still answers.
    model.workbench().setQueryTabSQL(model.workbench().activeQueryTabID(), "select count(*) from customers");
    ASSERT_TRUE(runToCompletion([&](auto done) { model.workbench().requestRunActiveSQL(std::move(done)); }));
    ASSERT_NE(model.workbench().activeQueryTab()->result, nullptr);
    // Two customers were inserted by the script, so the count is the integer 2.
    EXPECT_EQ(model.workbench().activeQueryTab()->result->rows[0].values[0], DBCellValue::integer(2));
}

TEST(DBStudioViewModelConnect, DisconnectClearsTheWorkspaceAndWithoutAConnectionDoesNothing)
{
    StudioFixture studio;
    auto &model = *studio.model;
    model.connections().disconnectCurrent(); // nothing to do
    EXPECT_FALSE(model.connections().activeConnectionID().has_value());

    const auto file = studio.dir.path() / "shop.sqlite";
    makeDatabase(file, shopScript);
    const auto shop = sqliteProfile("Shop", file);
    ASSERT_TRUE(studio.addAndConnect(shop));
    // Connecting leaves the mode at data, so switching to sql first makes it visible whether the
    // disconnect resets the mode.
    model.context().setWorkspaceMode(WorkspaceMode::sql);
    model.connections().disconnectCurrent();
    EXPECT_FALSE(model.connections().activeConnectionID().has_value());
    // The session itself must be gone from the context, not just the active id.
    EXPECT_FALSE(model.context().hasSession(shop.id));
    EXPECT_TRUE(model.browser().schemaObjects().empty());
    EXPECT_TRUE(model.browser().allTableSchemas().empty());
    EXPECT_FALSE(model.browser().selectedTableName().has_value());
    EXPECT_FALSE(model.browser().tableDataResult().has_value());
    EXPECT_EQ(model.context().workspaceMode(), WorkspaceMode::sql);
}

// Both sessions stay open while the browser shows one of them: after the second connect it lists
// B's notes and no longer A's customers.
TEST(DBStudioViewModelConnect, ConnectingToAnotherProfileKeepsTheFirstSessionOpen)
{
    StudioFixture studio;
    makeDatabase(studio.dir.path() / "a.sqlite", shopScript);
    makeDatabase(studio.dir.path() / "b.sqlite", "CREATE TABLE notes(id INTEGER PRIMARY KEY, body TEXT);");
    const auto a = sqliteProfile("A", studio.dir.path() / "a.sqlite");
    const auto b = sqliteProfile("B", studio.dir.path() / "b.sqlite");
    ASSERT_TRUE(studio.addAndConnect(a));
    ASSERT_TRUE(studio.addAndConnect(b));
    EXPECT_TRUE(studio.model->context().hasSession(a.id));
    EXPECT_TRUE(studio.model->context().hasSession(b.id));
    EXPECT_TRUE(hasObject(*studio.model, "notes"));
    EXPECT_FALSE(hasObject(*studio.model, "customers"));
}

TEST(DBStudioViewModelConnect, ASlowRefreshOfTheFirstConnectionNeverLandsUnderTheSecond)
{
    StudioFixture studio;
    makeDatabase(studio.dir.path() / "a.sqlite", shopScript);
    makeDatabase(studio.dir.path() / "b.sqlite", "CREATE TABLE notes(id INTEGER PRIMARY KEY, body TEXT);");
    const auto a = sqliteProfile("A", studio.dir.path() / "a.sqlite");
    const auto b = sqliteProfile("B", studio.dir.path() / "b.sqlite");
    ASSERT_TRUE(studio.addAndConnect(a));
    auto &model = *studio.model;
    // Saved without connecting, so that the connect to B can be started later, while A is still
    // busy.
    studio.model->connections().saveConnection(b, std::nullopt, false);

    bool sawForeignObjects = false;
    // The check runs on every schema change, because a wrong list that appeared briefly and was
    // then replaced would not show in the final state.
    QObject::connect(&model.browser(), &StudioTableBrowser::schemaChanged, [&] {
        // The customers table exists only in A's file, so seeing it under another active id means
        // A's refresh landed in the wrong place. An unset id also counts as different from A.
        if (model.connections().activeConnectionID() != a.id && hasObject(model, "customers")) {
            sawForeignObjects = true;
        }
    });
    // A long statement keeps A's session busy, so A's refresh queued behind it finishes late.
    model.workbench().setQueryTabSQL(
        model.workbench().activeQueryTabID(),
        "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 3000000) "
        "SELECT count(*) FROM n");
    // One flag per callback, because the order in which the three finish is not fixed.
    bool ranLong = false;
    bool refreshedA = false;
    bool connectedB = false;
    // The three calls are issued back to back with no wait between them. The statement counts
    // three million generated rows on A's session, the refresh queues behind it, and the connect
    // to B overtakes both. Waiting in between would remove the overlap under test.
    model.workbench().requestRunActiveSQL([&] { ranLong = true; });
    model.browser().refreshSchema([&] { refreshedA = true; });
    model.connections().connect(b, [&] { connectedB = true; });
    // All three callbacks must fire, including that of the refresh whose result no longer belongs
    // on screen. The generous limit leaves slow machines time for the long statement.
    ASSERT_TRUE(waitUntil([&] { return ranLong && refreshedA && connectedB; }, 30s));
    EXPECT_EQ(model.connections().activeConnectionID(), b.id);
    EXPECT_FALSE(sawForeignObjects);
    EXPECT_TRUE(hasObject(model, "notes"));
    EXPECT_FALSE(hasObject(model, "customers"));
    EXPECT_EQ(model.browser().selectedTableName(), "notes");
}

// After two saves the list is second, first. Saving first again, now renamed, must leave it at
// index 1 instead of moving it to the front or adding a third entry.
TEST(DBStudioViewModelConnections, SavingKeepsPositionsAndNewProfilesGoFirst)
{
    StudioFixture studio;
    auto &model = *studio.model;
    auto first = sqliteProfile("first", std::nullopt);
    const auto second = sqliteProfile("second", std::nullopt);
    model.connections().saveConnection(first, std::nullopt, false);
    model.connections().saveConnection(second, std::nullopt, false);
    // The id is unchanged, and that is what makes the next save an update rather than a new
    // profile.
    first.name = "first renamed";
    first.passwordKeyID = "kept-account";
    model.connections().saveConnection(first, std::nullopt, false);
    ASSERT_EQ(model.connections().connections().size(), 2U);
    EXPECT_EQ(model.connections().connections()[0].name, "second");
    EXPECT_EQ(model.connections().connections()[1].name, "first renamed");
    EXPECT_EQ(model.connections().connections()[1].passwordKeyID, "kept-account");
    EXPECT_EQ(model.context().toastMessage(),
              model.context().t("Saved connection 'first renamed'", "'first renamed' bağlantısı kaydedildi"));
    ASSERT_TRUE(waitForSaves(model));
    // Compares whole lists, so the order on disk has to match as well as the fields.
    EXPECT_EQ(studio.store->loadConnections(), model.connections().connections());
}

TEST(DBStudioViewModelConnections, AKeyringFailureIsAnErrorToastAndTheAccountStaysAsItWas)
{
    StudioFixture studio;
    // The keychain fails as it does without a Secret Service to reach (the kit's own tests cover that).
    studio.store->setObserver([](ConnectionStore::Operation operation, const std::filesystem::path &) {
        // Throws for this operation alone, so writing the connection file still works and the
        // profile itself is saved.
        if (operation == ConnectionStore::Operation::keychainSave) {
            throw vorn::VornKeychainError("The system keychain (Secret Service) is not available: no session bus");
        }
    });
    auto &model = *studio.model;
    auto profile = sqliteProfile("Vault", std::nullopt);
    saveWithPassword(model, profile, std::string("s3cret"));
    ASSERT_EQ(model.connections().connections().size(), 1U);
    // The profile is kept but gets no key id, since an id would point to a password that was never
    // stored.
    EXPECT_FALSE(model.connections().connections()[0].passwordKeyID.has_value());
    EXPECT_TRUE(model.context().toastIsError());
    ASSERT_TRUE(model.context().toastMessage().has_value());
    // The message has to name the profile concerned and must not show the password that was typed.
    EXPECT_NE(model.context().toastMessage()->find("Vault"), std::string::npos);
    EXPECT_EQ(model.context().toastMessage()->find("s3cret"), std::string::npos);
}

// A keyring that keeps an item it was asked to remove (a locked one) is told; a profile that never had a
// password saves and deletes as ever, since a keyring-less desktop refuses every removal.
TEST(DBStudioViewModelConnections, APasswordTheKeyringKeepsIsToldAndStaysLinked)
{
    StudioFixture studio;
    studio.store->setObserver([](ConnectionStore::Operation operation, const std::filesystem::path &) {
        // Saving secrets is left working; only removals fail, which is what a locked keyring does
        // in this test.
        if (operation == ConnectionStore::Operation::keychainDelete) {
            throw vorn::VornKeychainError("The system keychain could not remove the secret: its keyring is locked");
        }
    });
    auto &model = *studio.model;
    auto vault = sqliteProfile("Vault", std::nullopt);
    // The key id marks Vault as having a stored password, while Plain has none. The two therefore
    // get different treatment when the same removal fails.
    vault.passwordKeyID = "kept-account";
    const auto plain = sqliteProfile("Plain", std::nullopt);

    ASSERT_TRUE(saveWithPassword(model, plain, std::nullopt));
    EXPECT_FALSE(model.context().toastIsError());
    EXPECT_EQ(model.context().toastMessage(),
              model.context().t("Saved connection 'Plain'", "'Plain' bağlantısı kaydedildi"));

    // An empty string asks for the stored password to be removed, unlike the nullopt used for
    // Plain. The removal fails, yet the profile is still saved.
    ASSERT_TRUE(saveWithPassword(model, vault, std::string()));
    EXPECT_TRUE(model.context().toastIsError());
    EXPECT_EQ(model.context().toastMessage(),
              model.context().t("Saved connection 'Vault', but its old password could not be removed "
                                "from the keyring.",
                                "'Vault' bağlantısı kaydedildi, ancak eski parolası anahtarlıktan silinemedi."));
    EXPECT_EQ(model.context().toastDetail(), "The system keychain could not remove the secret: its keyring is locked");
    // Looked up by id because the position depends on the order of saving.
    const auto listed = std::find_if(model.connections().connections().begin(), model.connections().connections().end(),
                                     [&](const auto &profile) { return profile.id == vault.id; });
    ASSERT_NE(listed, model.connections().connections().end());
    EXPECT_EQ(listed->passwordKeyID, "kept-account"); // the password it still has stays its own

    model.connections().deleteConnection(plain);
    // This toast is not an error, so it also replaces the earlier error toast. The wait further
    // down can then be satisfied only by Vault's failure.
    EXPECT_EQ(model.context().toastMessage(), model.context().t("Deleted 'Plain'", "'Plain' silindi"));
    model.connections().deleteConnection(*listed); // after Plain's removal on the same keyring queue
    ASSERT_TRUE(waitUntil([&] { return model.context().toastIsError(); }));
    EXPECT_EQ(model.context().toastMessage(),
              model.context().t("The password of 'Vault' could not be removed from the keyring.",
                                "'Vault' parolası anahtarlıktan silinemedi."));
    EXPECT_EQ(model.context().toastDetail(), "The system keychain could not remove the secret: its keyring is locked");
    // The failed removal does not bring the profile back: it leaves the list even though its
    // password stays behind.
    EXPECT_TRUE(model.connections().connections().empty());
    std::vector<vorn::VornLogEntry> logged;
    // Each poll fetches and filters the log afresh, and the last snapshot is what the checks below
    // read. The two entries expected are one for each deletion.
    EXPECT_TRUE(waitUntil([&] {
        logged = model.context().logger().recentEntries(50, vorn::VornLogLevel::debug);
        std::erase_if(logged, [](const auto &entry) { return entry.category != "keyring"; });
        return logged.size() == 2U;
    }));
    ASSERT_EQ(logged.size(), 2U); // newest first; Plain's is only logged
    EXPECT_NE(logged[1].message.find("connection Plain stays in the keyring"), std::string::npos) << logged[1].message;
}

// Deletes an inactive profile first to show that the active connection is untouched, then the
// active one, which must leave no active id.
TEST(DBStudioViewModelConnections, DeletingTheActiveProfileDisconnectsItFirst)
{
    StudioFixture studio;
    auto &model = *studio.model;
    const auto keep = sqliteProfile("keep", std::nullopt);
    const auto active = sqliteProfile("active", std::nullopt);
    model.connections().saveConnection(keep, std::nullopt, false);
    ASSERT_TRUE(studio.addAndConnect(active));
    model.connections().deleteConnection(keep);
    EXPECT_EQ(model.connections().activeConnectionID(), active.id);
    model.connections().deleteConnection(active);
    EXPECT_FALSE(model.connections().activeConnectionID().has_value());
    EXPECT_TRUE(model.connections().connections().empty());
    EXPECT_EQ(model.context().toastMessage(), model.context().t("Deleted 'active'", "'active' silindi"));
    ASSERT_TRUE(waitForSaves(model));
    EXPECT_TRUE(studio.store->loadConnections().empty());
}

TEST(DBStudioViewModelConnections, TestingASQLiteProfile)
{
    StudioFixture studio;
    auto &model = *studio.model;
    // One row of the table below: the file to test, where nullopt means an in-memory database, and
    // whether the test should succeed.
    struct Case {
        std::optional<std::filesystem::path> file;
        bool succeeds;
    };
    const auto existing = studio.dir.path() / "there.sqlite";
    makeDatabase(existing, "CREATE TABLE t(x);");
    const auto absent = studio.dir.path() / "absent.sqlite";
    for (const auto &[file, succeeds] : std::vector<Case>{{std::nullopt, true}, {existing, true}, {absent, false}}) {
        // Declared inside the loop so that each case starts empty; a result left from the previous
        // case would end the wait at once.
        std::optional<StudioConnections::TestResult> result;
        model.connections().testConnection(sqliteProfile("t", file), std::nullopt,
                                           [&](auto outcome) { result = outcome; });
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
        if (succeeds) {
            // The outcome is a variant: text on success, a captured exception on failure. The
            // alternative is asserted before std::get, which throws on the wrong one.
            ASSERT_TRUE(std::holds_alternative<std::string>(*result));
            // Checks just the start of the text, so a newer SQLite 3 release does not break the
            // test.
            EXPECT_EQ(std::get<std::string>(*result).rfind("SQLite 3.", 0), 0U);
        } else {
            ASSERT_TRUE(std::holds_alternative<std::exception_ptr>(*result));
            EXPECT_FALSE(std::filesystem::exists(absent)); // a test never creates the file
        }
    }
    // Testing three profiles must neither add them to the list nor make one active.
    EXPECT_TRUE(model.connections().connections().empty());
    EXPECT_FALSE(model.connections().activeConnectionID().has_value());
}

} // namespace
} // namespace vorndb::test

namespace vorndb::test {
namespace {

// Disconnecting while another connect is pending ends both: First is closed, and Second's session
// is dropped when it arrives instead of becoming active.
TEST(DBStudioViewModelConnect, ADisconnectDuringAnotherConnectDropsItAndEndsConnecting)
{
    StudioFixture studio;
    auto &model = *studio.model;
    const auto first = sqliteProfile("First", std::nullopt);
    const auto second = sqliteProfile("Second", std::nullopt);
    ASSERT_TRUE(studio.addAndConnect(first));
    model.connections().saveConnection(second, std::nullopt, false);
    bool finished = false;
    // Deliberately not waited for, as the disconnect has to come while this connect is still
    // pending.
    model.connections().connect(second, [&] { finished = true; });
    model.connections().disconnectCurrent(); // before the second session has opened
    // The callback must fire even for a dropped connect, or code waiting on it would hang.
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_FALSE(model.connections().activeConnectionID().has_value());
    EXPECT_FALSE(model.context().hasSession(second.id));
    // The connecting state and its status text must be cleared too, although this connect ended in
    // neither success nor an error.
    EXPECT_FALSE(model.connections().isConnecting());
    EXPECT_EQ(model.connections().connectionStatusText(), "");
}

} // namespace
} // namespace vorndb::test
