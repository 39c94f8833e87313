// Saved files are written on a worker: coalesced, only the one that changed, failures shown, and
// nothing waiting lost when the studio ends.
#include "StoreCallRecorder.h"
#include "StudioTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace vorndb::test {
namespace {

using namespace std::chrono_literals;

void saveSnippet(DBStudioViewModel &model, const std::string &title)
{
    model.workbench().setQueryTabSQL(model.workbench().activeQueryTabID(), "select 1");
    model.workbench().saveActiveSQLAsSnippet(title);
}

// While the first settings write is held on the worker, 50 more page sizes and 20 snippets arrive:
// settings are written once more with the last size, snippets once with all 20.
TEST(DBStudioViewModelPersistence, ABurstOfChangesWritesEachFileOnceMoreAtMost)
{
    StudioFixture studio;
    auto &model = *studio.model;
    const auto &store = *studio.store;
    StoreCallRecorder recorder(*studio.store);
    recorder.holdNextWrite();
    model.browser().setTablePageSize(10);
    ASSERT_TRUE(recorder.waitForHeldWrite());
    for (int size = 11; size <= 60; ++size) {
        model.browser().setTablePageSize(size);
    }
    for (int n = 1; n <= 20; ++n) {
        saveSnippet(model, "s" + std::to_string(n));
    }
    recorder.release();
    ASSERT_TRUE(waitForSaves(model));

    EXPECT_EQ(recorder.writesOf(store.settingsURL()), 2U);
    EXPECT_EQ(recorder.writesOf(store.snippetsURL()), 1U);
    EXPECT_EQ(recorder.writtenFileNames().size(), 3U) << describe(recorder.calls());
    EXPECT_EQ(studio.store->loadSettings().defaultPageSize, 60);
    const auto snippets = studio.store->loadSnippets();
    ASSERT_EQ(snippets.size(), 20U);
    EXPECT_EQ(snippets.front().title, "s20");
    EXPECT_TRUE(recorder.onGUIThread().empty()) << describe(recorder.calls());
}

TEST(DBStudioViewModelPersistence, OnlyTheChangedFileIsWritten)
{
    struct Case {
        const char *name;
        std::function<void(StudioFixture &)> setup; // before recording
        std::function<void(DBStudioViewModel &)> change;
        std::vector<std::string> written; // sorted
    };
    const auto connectInMemory = [](StudioFixture &studio) {
        ASSERT_TRUE(studio.addAndConnect(sqliteProfile("Memory", std::nullopt)));
    };
    const std::vector<Case> cases = {
        {"page size", {}, [](auto &model) { model.browser().setTablePageSize(25); }, {"settings.json"}},
        {"language", {}, [](auto &model) { model.context().setLanguage(vorn::VornLanguage::tr); }, {"settings.json"}},
        {"AI preset", {}, [](auto &model) { model.connectVornMindPreset(); }, {"settings.json"}},
        {"snippet", {}, [](auto &model) { saveSnippet(model, "daily"); }, {"snippets.json"}},
        {"saved connection",
         {},
         [](auto &model) { model.connections().saveConnection(sqliteProfile("x", std::nullopt), std::nullopt, false); },
         {"connections.json"}},
        {"query",
         connectInMemory,
         [](auto &model) {
             ASSERT_TRUE(runToCompletion([&](auto done) {
                 model.workbench().executeSQL("select 1", model.workbench().activeQueryTabID(), std::move(done));
             }));
         },
         {"history.json"}},
        {"everything",
         {},
         [](auto &model) { model.persistAll(); },
         {"connections.json", "history.json", "settings.json", "snippets.json"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StudioFixture studio;
        if (c.setup) {
            c.setup(studio);
            ASSERT_TRUE(waitForSaves(*studio.model));
        }
        StoreCallRecorder recorder(*studio.store);
        c.change(*studio.model);
        ASSERT_TRUE(waitForSaves(*studio.model));
        auto written = recorder.writtenFileNames();
        std::sort(written.begin(), written.end());
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(recorder.calls().size(), written.size()) << describe(recorder.calls()); // no keychain call
        EXPECT_TRUE(recorder.onGUIThread().empty()) << describe(recorder.calls());
    }
}

// The settings file's place is taken by a folder: the failure is shown in the interface language and
// logged, the other files still save, and the settings save again once the place is free.
TEST(DBStudioViewModelPersistence, AFailedSaveIsShownAndLoggedAndTheNextOneSucceeds)
{
    for (const vorn::VornLanguage language : {vorn::VornLanguage::en, vorn::VornLanguage::tr}) {
        SCOPED_TRACE(language.rawValue());
        StudioFixture studio;
        auto &model = *studio.model;
        std::filesystem::create_directories(studio.store->settingsURL());
        model.context().setLanguage(language);
        ASSERT_TRUE(waitForSaves(model));
        ASSERT_TRUE(waitUntil([&] { return model.context().toastMessage().has_value(); }));
        EXPECT_TRUE(model.context().toastIsError());
        const std::string prefix = model.context().t("Could not save the settings: ", "Ayarlar kaydedilemedi: ");
        EXPECT_EQ(model.context().toastMessage()->rfind(prefix, 0), 0U) << *model.context().toastMessage();
        EXPECT_NE(model.context().toastMessage()->find("settings.json"), std::string::npos)
            << *model.context().toastMessage();

        auto entries = model.context().logger().recentEntries(20, vorn::VornLogLevel::error);
        std::erase_if(entries, [](const auto &entry) { return entry.category != "persistence"; });
        ASSERT_FALSE(entries.empty());
        EXPECT_EQ(entries.front().message.rfind("Could not save settings.json: ", 0), 0U) << entries.front().message;

        model.connections().saveConnection(sqliteProfile("kept", std::nullopt), std::nullopt, false);
        std::filesystem::remove(studio.store->settingsURL());
        model.browser().setTablePageSize(42);
        ASSERT_TRUE(waitForSaves(model));
        EXPECT_EQ(studio.store->loadConnections().size(), 1U);
        EXPECT_EQ(studio.store->loadSettings().defaultPageSize, 42);
    }
}

// A connections write is held on the worker while a newer list and a settings change wait behind it;
// ending the studio (either way) returns only once both are on disk.
TEST(DBStudioViewModelPersistence, EndingTheStudioWritesWhatStillWaits)
{
    const std::vector<std::pair<const char *, std::function<void(StudioFixture &)>>> endings = {
        {"termination", [](StudioFixture &studio) { studio.model->connections().prepareForTermination(); }},
        {"destruction", [](StudioFixture &studio) { studio.model.reset(); }},
    };
    for (const auto &[name, end] : endings) {
        SCOPED_TRACE(name);
        StudioFixture studio;
        auto &model = *studio.model;
        StoreCallRecorder recorder(*studio.store);
        recorder.holdNextWrite();
        model.connections().saveConnection(sqliteProfile("first", std::nullopt), std::nullopt, false);
        ASSERT_TRUE(recorder.waitForHeldWrite());
        model.connections().saveConnection(sqliteProfile("second", std::nullopt), std::nullopt, false);
        model.browser().setTablePageSize(77);
        std::thread releaser([&] {
            std::this_thread::sleep_for(300ms);
            recorder.release();
        });
        end(studio);
        releaser.join();
        // No event loop ran and nothing was awaited here: the ending itself saw the files written.
        EXPECT_EQ(studio.store->loadConnections().size(), 2U);
        EXPECT_EQ(studio.store->loadSettings().defaultPageSize, 77);
    }
}

// The worker does the store's slow work: connecting to a SQLite file, loading a table page and running
// a query write the connection list and the history there, never on the GUI thread.
TEST(DBStudioViewModelThreads, SQLiteConnectPageAndQueryTouchNoFileOrKeyringOnTheGUIThread)
{
    StudioFixture studio;
    auto &model = *studio.model;
    const auto file = studio.dir.path() / "shop.sqlite";
    makeDatabase(file, "CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT);"
                       "INSERT INTO items (name) VALUES ('a'), ('b'), ('c');");
    const auto profile = sqliteProfile("Shop", file);
    model.connections().saveConnection(profile, std::nullopt, false);
    ASSERT_TRUE(waitForSaves(model));

    StoreCallRecorder recorder(*studio.store);
    ASSERT_TRUE(runToCompletion([&](auto done) { model.connections().connect(profile, std::move(done)); }));
    ASSERT_EQ(model.connections().activeConnectionID(), profile.id) << model.context().toastMessage().value_or("");
    ASSERT_TRUE(runToCompletion([&](auto done) { model.browser().selectTable("items", std::move(done)); }));
    ASSERT_TRUE(model.browser().tableDataResult().has_value());
    EXPECT_EQ(model.browser().tableDataResult()->rows.size(), 3U);
    ASSERT_TRUE(runToCompletion([&](auto done) {
        model.workbench().executeSQL("SELECT count(*) FROM items", model.workbench().activeQueryTabID(),
                                     std::move(done));
    }));
    ASSERT_NE(model.workbench().activeQueryTab()->result, nullptr);
    ASSERT_TRUE(waitForSaves(model));

    EXPECT_TRUE(recorder.onGUIThread().empty()) << describe(recorder.calls());
    EXPECT_GE(recorder.writesOf(studio.store->connectionsURL()), 1U); // the time of the connect
    EXPECT_GE(recorder.writesOf(studio.store->historyURL()), 1U);
}

} // namespace
} // namespace vorndb::test
