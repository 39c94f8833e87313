/*
 * Exercises the view model's own state: its starting values, the schema filter, endpoint defaults,
 * a failed connect, and which signals a change sends out. Most tests build a fresh studio, act
 * through one of the model's parts and read the result back from it. The signal tests attach their
 * listeners before making a change and check them right after it, which works because Qt calls a
 * directly connected listener inside the setter. Connecting is asynchronous, so those tests wait
 * for completion before they look at the state.
 */
#include "StudioTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace vorndb::test {
namespace {

// The model is usable before any connection exists: there is already a tab to type in, and the
// active id points at it. Without a schema the diagram is only its Mermaid header, yet the canvas
// has a size.
TEST(DBStudioViewModelState, StartsWithOneEmptyActiveQueryTabAndNoConnection)
{
    StudioFixture studio;
    const auto &model = *studio.model;
    ASSERT_EQ(model.workbench().queryTabs().size(), 1U);
    EXPECT_EQ(model.workbench().queryTabs()[0].title, "Query 1");
    EXPECT_EQ(model.workbench().queryTabs()[0].sql, "");
    EXPECT_EQ(model.workbench().activeQueryTabID(), model.workbench().queryTabs()[0].id);
    EXPECT_FALSE(model.connections().activeConnection().has_value());
    EXPECT_EQ(model.browser().erGraph().mermaidSource, "erDiagram");
    EXPECT_EQ(model.browser().erGraph().canvasWidth, 800);
    EXPECT_EQ(model.browser().erGraph().canvasHeight, 500);
    EXPECT_EQ(model.browser().tablePageSize(), 100);
}

} // namespace
} // namespace vorndb::test

namespace vorndb::test {
namespace {

TEST(DBStudioViewModelState, TheSchemaFilterMatchesNamesAnywhereWithoutRegardToCase)
{
    StudioFixture studio;
    // The file and its tables must exist before connecting, since the filter works on the schema
    // objects loaded from it.
    makeDatabase(studio.dir.path() / "f.sqlite", "CREATE TABLE customer_orders(x); CREATE TABLE invoices(x);");
    ASSERT_TRUE(studio.addAndConnect(sqliteProfile("F", studio.dir.path() / "f.sqlite")));
    auto &model = *studio.model;
    // Reads the filtered list anew on each call, so it reflects the search text set just before.
    const auto names = [&] {
        std::vector<std::string> found;
        for (const auto &object : model.browser().filteredSchemaObjects()) {
            found.push_back(object.name);
        }
        return found;
    };
    // The blanks and the newline around the text are ignored, and ORDERS then matches the middle
    // of customer_orders despite its case.
    model.browser().setSchemaSearchQuery("  ORDERS \n");
    EXPECT_EQ(names(), std::vector<std::string>{"customer_orders"});
    model.browser().setSchemaSearchQuery("main"); // the schema name alone is not matched
    EXPECT_TRUE(names().empty());
    // Text made up only of blanks counts as no filter, so both tables come back.
    model.browser().setSchemaSearchQuery(" ");
    EXPECT_EQ(names().size(), 2U);
}

TEST(DBStudioViewModelState, ATypedCharacterAnnouncesOnlyItsOwnField)
{
    StudioFixture studio;
    auto &model = *studio.model;
    // Counts the broad signals, which stand for a whole area having changed. Typing must not set
    // these off, or each keystroke would refresh far more than the edited field.
    int coarse = 0;
    const auto countCoarse = [&] { ++coarse; };
    QObject::connect(&model.browser(), &StudioTableBrowser::schemaChanged, &model, countCoarse);
    QObject::connect(&model.browser(), &StudioTableBrowser::tableBrowserChanged, &model, countCoarse);
    QObject::connect(&model.workbench(), &StudioWorkbench::queryTabsChanged, &model, countCoarse);
    QObject::connect(&model.redis(), &StudioRedis::redisChanged, &model, countCoarse);
    QObject::connect(&model.ai(), &StudioAI::aiChanged, &model, countCoarse);
    QObject::connect(&model.stagedEdits(), &StudioStagedEdits::stagedChangesChanged, &model, countCoarse);
    QObject::connect(&model.connections(), &StudioConnections::connectionStateChanged, &model, countCoarse);
    // Counts the narrow signals, which report just the text of an input field.
    int own = 0;
    const auto count = [&] { ++own; };
    QObject::connect(&model.browser(), &StudioTableBrowser::schemaSearchQueryChanged, &model, count);
    QObject::connect(&model.browser(), &StudioTableBrowser::tableWhereFilterChanged, &model, count);
    QObject::connect(&model.workbench(), &StudioWorkbench::queryTabSQLChanged, &model, count);
    QObject::connect(&model.redis(), &StudioRedis::redisInputChanged, &model, count);
    QObject::connect(&model.ai(), &StudioAI::aiPromptTextChanged, &model, count);

    model.workbench().setQueryTabSQL(model.workbench().activeQueryTabID(), "S");
    model.browser().setTableWhereFilter("i");
    model.browser().setSchemaSearchQuery("u");
    model.redis().setRedisScanPattern("u*");
    model.redis().setRedisRawCommandInput("G");
    model.ai().setAIPromptText("w");
    // Six setters but five signals: the Redis pattern and the raw command share redisInputChanged,
    // which therefore fires twice, giving 1 + 1 + 1 + 2 + 1 = 6.
    EXPECT_EQ(own, 6);
    EXPECT_EQ(coarse, 0);
    // The text is stored in the tab even though queryTabsChanged stayed silent, so whoever shows
    // it has to listen to queryTabSQLChanged.
    EXPECT_EQ(model.workbench().activeQueryTab()->sql, "S");
}

TEST(DBStudioViewModelEndpoint, EmptyHostsAndPortsTakeTheDefaults)
{
    struct Case {
        DatabaseEngine engine;
        std::string host;
        std::int64_t port;
        ServerEndpoint expected;
    };
    // A port of zero or below takes the engine's default, and an empty host becomes the loopback
    // address. A host with blanks is not empty and is passed on untrimmed. The file-based engines
    // have no default port, so theirs stays 0.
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
        EXPECT_EQ(ServerEndpoint::direct(profile), c.expected) << c.host;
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
    model.connections().saveConnection(server, std::nullopt, false);
    // Attached after the save, so that only signals from the connection attempt are counted.
    int stateSignals = 0;
    QObject::connect(&model.connections(), &StudioConnections::connectionStateChanged, [&] { ++stateSignals; });
    // The callback must also run when connecting fails; otherwise this wait would use up its
    // thirty seconds and the test would stop here.
    ASSERT_TRUE(runToCompletion([&](auto done) { model.connections().connect(server, std::move(done)); },
                                std::chrono::seconds(30)));
    // A failed attempt leaves no half-open state: no active connection, the connecting flag
    // cleared, and the error reported through the toast.
    EXPECT_FALSE(model.connections().activeConnectionID().has_value());
    EXPECT_FALSE(model.connections().isConnecting());
    EXPECT_TRUE(model.context().toastIsError());
    EXPECT_GE(stateSignals, 2); // connecting, then done
}

} // namespace
} // namespace vorndb::test

namespace vorndb::test {
namespace {

// Every change signal of the view model, by name, so a test can see which ones a change announced.
struct Announcements {
    // Signals sent by the view model itself are listened to on model, the others on the part that
    // owns them. A new change signal has to be added here by hand, or the tests that expect
    // silence will not notice it.
    explicit Announcements(DBStudioViewModel &model)
    {
        using M = DBStudioViewModel;
        listen(model.connections(), "connections", &StudioConnections::connectionsChanged);
        listen(model.context(), "settings", &StudioContext::settingsChanged);
        listen(model.workbench(), "history", &StudioWorkbench::historyChanged);
        listen(model.workbench(), "snippets", &StudioWorkbench::snippetsChanged);
        listen(model.connections(), "connectionState", &StudioConnections::connectionStateChanged);
        listen(model.context(), "workspaceMode", &StudioContext::workspaceModeChanged);
        listen(model, "workspaceSet", &M::workspaceSetChanged);
        listen(model.browser(), "schema", &StudioTableBrowser::schemaChanged);
        listen(model.browser(), "tableBrowser", &StudioTableBrowser::tableBrowserChanged);
        listen(model.stagedEdits(), "stagedChanges", &StudioStagedEdits::stagedChangesChanged);
        listen(model.stagedEdits(), "selectedCell", &StudioStagedEdits::selectedCellChanged);
        listen(model.workbench(), "queryTabs", &StudioWorkbench::queryTabsChanged);
        listen(model.guard(), "safetyGuard", &StudioSafetyGuard::heldChanged);
        listen(model.context(), "toast", &StudioContext::toastChanged);
        listen(model.redis(), "redis", &StudioRedis::redisChanged);
        listen(model.discovery(), "discovery", &StudioDiscovery::discoveryChanged);
        listen(model.ai(), "ai", &StudioAI::aiChanged);
        listen(model.stagedEdits(), "stagedSQLPreviewSheet", &StudioStagedEdits::stagedSQLPreviewSheetChanged);
        listen(model.stagedEdits(), "addRowSheet", &StudioStagedEdits::addRowSheetChanged);
        listen(model, "inspectorPane", &M::inspectorPaneChanged);
        listen(model, "connectionEditor", &M::connectionEditorChanged);
        listen(model, "settingsSheet", &M::settingsSheetChanged);
    }
    // A template because each signal is a member pointer of a different class. The lambda keeps
    // this, so the object must not be copied or moved once it is listening.
    template <typename Sender, typename Signal> void listen(Sender &sender, const char *name, Signal signal)
    {
        QObject::connect(&sender, signal, &sender, [this, name = std::string(name)] { heard.push_back(name); });
    }
    // Returns the names in the order they were heard and empties the list, so each call covers
    // only what happened since the previous one.
    std::vector<std::string> take() { return std::exchange(heard, {}); }
    std::vector<std::string> heard;
};

TEST(DBStudioViewModelSheets, EachSheetAndPaneAnnouncesItselfAndNothingElse)
{
    StudioFixture studio;
    auto &model = *studio.model;
    // The starting values matter: every case below has to move away from its own, which is why the
    // inspector, shown at first, is the one being hidden.
    EXPECT_FALSE(model.stagedEdits().showStagedSQLPreviewSheet());
    EXPECT_FALSE(model.stagedEdits().showAddRowSheet());
    EXPECT_TRUE(model.showInspectorPane());
    EXPECT_FALSE(model.showConnectionEditorSheet());
    EXPECT_FALSE(model.editingConnection().has_value());
    EXPECT_FALSE(model.showSettingsSheet());

    const auto edited = sqliteProfile("Edited", std::nullopt);
    // One setter call, a check that its value was stored, and the single signal name expected from
    // it.
    struct Case {
        std::function<void()> change;
        std::function<bool()> took;
        std::string signal;
    };
    // The edited profile and the visibility of its sheet are separate values that share the
    // connectionEditor signal, so that name appears twice.
    const std::vector<Case> cases = {
        {[&] { model.stagedEdits().setShowStagedSQLPreviewSheet(true); },
         [&] { return model.stagedEdits().showStagedSQLPreviewSheet(); }, "stagedSQLPreviewSheet"},
        {[&] { model.stagedEdits().setShowAddRowSheet(true); }, [&] { return model.stagedEdits().showAddRowSheet(); },
         "addRowSheet"},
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
        // Comparing the whole list catches a signal sent twice as well as one from an unrelated
        // part.
        EXPECT_EQ(announcements.take(), std::vector<std::string>{c.signal});
        c.change(); // the same value again is no change
        EXPECT_TRUE(announcements.take().empty()) << c.signal;
    }
    // The cases only set a profile; clearing it again is a change too and must be announced.
    model.setEditingConnection(std::nullopt); // back to a new profile
    EXPECT_FALSE(model.editingConnection().has_value());
    EXPECT_EQ(announcements.take(), std::vector<std::string>{"connectionEditor"});
}

// The tunnel lookup has to cope with two situations: no active connection at all, and an active
// one whose profile uses no tunnel. Both give an empty result.
TEST(DBStudioViewModelState, NoConnectionOrATunnelFreeOneHasNoActiveTunnel)
{
    StudioFixture studio;
    auto &model = *studio.model;
    EXPECT_FALSE(model.connections().activeTunnelForCurrentConnection().has_value());
    ASSERT_TRUE(studio.addAndConnect(sqliteProfile("Memory", std::nullopt)));
    EXPECT_FALSE(model.connections().activeTunnelForCurrentConnection().has_value());
}

} // namespace
} // namespace vorndb::test
