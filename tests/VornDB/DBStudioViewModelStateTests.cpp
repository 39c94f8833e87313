#include "StudioTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace vorndb::test {
namespace {

TEST(DBStudioViewModelState, StartsWithOneEmptyActiveQueryTabAndNoConnection)
{
    StudioFixture studio;
    const auto &model = *studio.model;
    ASSERT_EQ(model.queryTabs().size(), 1U);
    EXPECT_EQ(model.queryTabs()[0].title, "Query 1");
    EXPECT_EQ(model.queryTabs()[0].sql, "");
    EXPECT_EQ(model.activeQueryTabID(), model.queryTabs()[0].id);
    EXPECT_FALSE(model.activeConnection().has_value());
    EXPECT_EQ(model.erGraph().mermaidSource, "erDiagram");
    EXPECT_EQ(model.erGraph().canvasWidth, 800);
    EXPECT_EQ(model.erGraph().canvasHeight, 500);
    EXPECT_EQ(model.tablePageSize(), 100);
}

} // namespace
} // namespace vorndb::test

namespace vorndb::test {
namespace {

TEST(DBStudioViewModelState, TheSchemaFilterMatchesNamesAnywhereWithoutRegardToCase)
{
    StudioFixture studio;
    makeDatabase(studio.dir.path() / "f.sqlite", "CREATE TABLE customer_orders(x); CREATE TABLE invoices(x);");
    ASSERT_TRUE(studio.addAndConnect(sqliteProfile("F", studio.dir.path() / "f.sqlite")));
    auto &model = *studio.model;
    const auto names = [&] {
        std::vector<std::string> found;
        for (const auto &object : model.filteredSchemaObjects()) {
            found.push_back(object.name);
        }
        return found;
    };
    model.setSchemaSearchQuery("  ORDERS \n");
    EXPECT_EQ(names(), std::vector<std::string>{"customer_orders"});
    model.setSchemaSearchQuery("main"); // the schema name alone is not matched
    EXPECT_TRUE(names().empty());
    model.setSchemaSearchQuery(" ");
    EXPECT_EQ(names().size(), 2U);
}

TEST(DBStudioViewModelState, ATypedCharacterAnnouncesOnlyItsOwnField)
{
    StudioFixture studio;
    auto &model = *studio.model;
    int coarse = 0;
    for (const auto signal :
         {&DBStudioViewModel::schemaChanged, &DBStudioViewModel::tableBrowserChanged,
          &DBStudioViewModel::queryTabsChanged, &DBStudioViewModel::redisChanged, &DBStudioViewModel::aiChanged,
          &DBStudioViewModel::stagedChangesChanged, &DBStudioViewModel::connectionStateChanged}) {
        QObject::connect(&model, signal, &model, [&] { ++coarse; });
    }
    int own = 0;
    const auto count = [&] { ++own; };
    QObject::connect(&model, &DBStudioViewModel::schemaSearchQueryChanged, &model, count);
    QObject::connect(&model, &DBStudioViewModel::tableWhereFilterChanged, &model, count);
    QObject::connect(&model, &DBStudioViewModel::queryTabSQLChanged, &model, count);
    QObject::connect(&model, &DBStudioViewModel::redisInputChanged, &model, count);
    QObject::connect(&model, &DBStudioViewModel::aiPromptTextChanged, &model, count);

    model.setQueryTabSQL(model.activeQueryTabID(), "S");
    model.setTableWhereFilter("i");
    model.setSchemaSearchQuery("u");
    model.setRedisScanPattern("u*");
    model.setRedisRawCommandInput("G");
    model.setAIPromptText("w");
    EXPECT_EQ(own, 6);
    EXPECT_EQ(coarse, 0);
    EXPECT_EQ(model.activeQueryTab()->sql, "S");
}

TEST(DBStudioViewModelEndpoint, EmptyHostsAndPortsTakeTheDefaults)
{
    struct Case {
        DatabaseEngine engine;
        std::string host;
        std::int64_t port;
        DBStudioViewModel::Endpoint expected;
    };
    const std::vector<Case> cases = {
        {DatabaseEngine::postgresql, "", 0, {"127.0.0.1", 5432}},
        {DatabaseEngine::mysql, "db.internal", -1, {"db.internal", 3306}},
        {DatabaseEngine::redis, " spaced ", 6380, {" spaced ", 6380}},
        {DatabaseEngine::sqlite, "", 0, {"127.0.0.1", 0}},
        {DatabaseEngine::duckdb, "", 0, {"127.0.0.1", 0}},
    };
    for (const auto &c : cases) {
        DatabaseConnectionProfile profile;
        profile.engine = c.engine;
        profile.host = c.host;
        profile.port = c.port;
        EXPECT_EQ(DBStudioViewModel::directEndpoint(profile), c.expected) << c.host;
    }
}

TEST(DBStudioViewModelConnect, AServerThatCannotBeReachedFailsCleanly)
{
    StudioFixture studio;
    auto &model = *studio.model;
    DatabaseConnectionProfile server;
    server.id = UUID::random();
    server.name = "Server";
    server.engine = DatabaseEngine::postgresql;
    server.port = 1; // nothing listens there
    model.saveConnection(server, std::nullopt, false);
    int stateSignals = 0;
    QObject::connect(&model, &DBStudioViewModel::connectionStateChanged, [&] { ++stateSignals; });
    ASSERT_TRUE(runToCompletion([&](auto done) { model.connect(server, std::move(done)); }, std::chrono::seconds(30)));
    EXPECT_FALSE(model.activeConnectionID().has_value());
    EXPECT_FALSE(model.isConnecting());
    EXPECT_TRUE(model.toastIsError());
    EXPECT_GE(stateSignals, 2); // connecting, then done
}

} // namespace
} // namespace vorndb::test

namespace vorndb::test {
namespace {

// Every change signal of the view model, by name, so a test can see which ones a change announced.
struct Announcements {
    explicit Announcements(DBStudioViewModel &model)
    {
        using M = DBStudioViewModel;
        const std::vector<std::pair<const char *, void (M::*)()>> all = {
            {"connections", &M::connectionsChanged},
            {"settings", &M::settingsChanged},
            {"history", &M::historyChanged},
            {"snippets", &M::snippetsChanged},
            {"connectionState", &M::connectionStateChanged},
            {"workspaceMode", &M::workspaceModeChanged},
            {"schema", &M::schemaChanged},
            {"tableBrowser", &M::tableBrowserChanged},
            {"stagedChanges", &M::stagedChangesChanged},
            {"selectedCell", &M::selectedCellChanged},
            {"queryTabs", &M::queryTabsChanged},
            {"pendingSafetyConfirmation", &M::pendingSafetyConfirmationChanged},
            {"toast", &M::toastChanged},
            {"redis", &M::redisChanged},
            {"discovery", &M::discoveryChanged},
            {"ai", &M::aiChanged},
            {"stagedSQLPreviewSheet", &M::stagedSQLPreviewSheetChanged},
            {"addRowSheet", &M::addRowSheetChanged},
            {"inspectorPane", &M::inspectorPaneChanged},
            {"connectionEditor", &M::connectionEditorChanged},
            {"settingsSheet", &M::settingsSheetChanged},
        };
        for (const auto &[name, signal] : all) {
            QObject::connect(&model, signal, &model, [this, name = std::string(name)] { heard.push_back(name); });
        }
    }
    std::vector<std::string> take() { return std::exchange(heard, {}); }
    std::vector<std::string> heard;
};

TEST(DBStudioViewModelSheets, EachSheetAndPaneAnnouncesItselfAndNothingElse)
{
    StudioFixture studio;
    auto &model = *studio.model;
    EXPECT_FALSE(model.showStagedSQLPreviewSheet());
    EXPECT_FALSE(model.showAddRowSheet());
    EXPECT_TRUE(model.showInspectorPane());
    EXPECT_FALSE(model.showConnectionEditorSheet());
    EXPECT_FALSE(model.editingConnection().has_value());
    EXPECT_FALSE(model.showSettingsSheet());

    const auto edited = sqliteProfile("Edited", std::nullopt);
    struct Case {
        std::function<void()> change;
        std::function<bool()> took;
        std::string signal;
    };
    const std::vector<Case> cases = {
        {[&] { model.setShowStagedSQLPreviewSheet(true); }, [&] { return model.showStagedSQLPreviewSheet(); },
         "stagedSQLPreviewSheet"},
        {[&] { model.setShowAddRowSheet(true); }, [&] { return model.showAddRowSheet(); }, "addRowSheet"},
        {[&] { model.setShowInspectorPane(false); }, [&] { return !model.showInspectorPane(); }, "inspectorPane"},
        {[&] { model.setEditingConnection(edited); }, [&] { return model.editingConnection() == edited; },
         "connectionEditor"},
        {[&] { model.setShowConnectionEditorSheet(true); }, [&] { return model.showConnectionEditorSheet(); },
         "connectionEditor"},
        {[&] { model.setShowSettingsSheet(true); }, [&] { return model.showSettingsSheet(); }, "settingsSheet"},
    };
    Announcements announcements(model);
    for (const auto &c : cases) {
        c.change();
        EXPECT_TRUE(c.took()) << c.signal;
        EXPECT_EQ(announcements.take(), std::vector<std::string>{c.signal});
        c.change(); // the same value again is no change
        EXPECT_TRUE(announcements.take().empty()) << c.signal;
    }
    model.setEditingConnection(std::nullopt); // back to a new profile
    EXPECT_FALSE(model.editingConnection().has_value());
    EXPECT_EQ(announcements.take(), std::vector<std::string>{"connectionEditor"});
}

TEST(DBStudioViewModelState, NoConnectionOrATunnelFreeOneHasNoActiveTunnel)
{
    StudioFixture studio;
    auto &model = *studio.model;
    EXPECT_FALSE(model.activeTunnelForCurrentConnection().has_value());
    ASSERT_TRUE(studio.addAndConnect(sqliteProfile("Memory", std::nullopt)));
    EXPECT_FALSE(model.activeTunnelForCurrentConnection().has_value());
}

} // namespace
} // namespace vorndb::test
