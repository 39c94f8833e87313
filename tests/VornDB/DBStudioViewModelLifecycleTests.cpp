#include "StudioTestSupport.h"

#include "VornKit/Suite/VornSuiteTelemetryBus.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <thread>

namespace vorndb::test {
namespace {

using namespace std::chrono_literals;

// Lets the event loop run for a while without a condition.
void idle(std::chrono::milliseconds span)
{
    waitUntil([] { return false; }, span);
}

nlohmann::json liveTile()
{
    return nlohmann::json::parse(
        vorn::test::readFile(vorn::VornSuiteTelemetryBus::liveTileFile(vorn::VornSuiteApp::vornDB)));
}

TEST(DBStudioViewModelToasts, AnErrorToastClearsAfterFiveSeconds)
{
    StudioFixture studio;
    const auto start = std::chrono::steady_clock::now();
    studio.model->showToast("boom", true);
    EXPECT_EQ(studio.model->toastMessage(), "boom");
    EXPECT_TRUE(studio.model->toastIsError());
    ASSERT_TRUE(waitUntil([&] { return !studio.model->toastMessage(); }, 8s));
    const auto lasted = std::chrono::steady_clock::now() - start;
    EXPECT_GE(lasted, 4900ms);
    EXPECT_LT(lasted, 6500ms);
    EXPECT_TRUE(studio.model->toastIsError()); // the style stays; no text means no toast
}

TEST(DBStudioViewModelToasts, ANewToastReplacesTheShownOneAndRestartsItsTime)
{
    StudioFixture studio;
    studio.model->showToast("first", true);
    idle(1000ms);
    const auto second = std::chrono::steady_clock::now();
    studio.model->showToast("second", false);
    EXPECT_EQ(studio.model->toastMessage(), "second");
    EXPECT_FALSE(studio.model->toastIsError());
    ASSERT_TRUE(waitUntil([&] { return !studio.model->toastMessage(); }, 8s));
    const auto lasted = std::chrono::steady_clock::now() - second;
    EXPECT_GE(lasted, 3100ms);
    EXPECT_LT(lasted, 4500ms); // not 5.0 s after the first
}

TEST(DBStudioViewModelLifecycle, LoadsTheStoreAndSavesTheNewestHistoryOnly)
{
    ensureApplication();
    vorn::test::TempDir dir;
    ConnectionStore store(dir.path());
    VornDBSettings settings = VornDBSettings::defaults();
    settings.defaultPageSize = 500;
    store.saveSettings(settings);
    std::vector<QueryHistoryEntry> history(300);
    for (std::size_t index = 0; index < history.size(); ++index) {
        history[index].id = UUID::random();
        history[index].sql = "select " + std::to_string(index);
    }
    store.saveHistory(history, 1000);

    DBStudioViewModel model(store);
    EXPECT_EQ(model.browser().tablePageSize(), 500);
    EXPECT_EQ(model.settings().defaultPageSize, 500);
    ASSERT_EQ(model.workbench().history().size(), 300U);
    model.persistAll();
    EXPECT_EQ(model.workbench().history().size(), 300U);
    ASSERT_TRUE(waitForSaves(model));
    const auto saved = store.loadHistory();
    ASSERT_EQ(saved.size(), 250U);
    EXPECT_EQ(saved.front().sql, "select 0");
    EXPECT_EQ(saved.back().sql, "select 249");
}

TEST(DBStudioViewModelLiveTile, IdleWithSavedProfilesThenTheActiveProductionConnection)
{
    StudioFixture studio;
    auto &model = *studio.model;
    for (const char *name : {"one", "two"}) {
        model.connections().saveConnection(sqliteProfile(name, std::nullopt), std::nullopt, false);
    }
    const auto production = sqliteProfile("Orders", std::nullopt, EnvironmentTag::production);
    model.connections().saveConnection(production, std::nullopt, false);
    model.connections().publishLiveActivityTile();
    auto tile = liveTile();
    EXPECT_EQ(tile["app"], "VornDB");
    EXPECT_EQ(tile["titleEN"], "VornDB Studio");
    EXPECT_EQ(tile["titleTR"], "VornDB Stüdyo");
    EXPECT_EQ(tile["primaryMetric"], model.t("Idle", "Hazır"));
    EXPECT_EQ(tile["secondaryMetric"], "3 DBs");
    EXPECT_EQ(tile["tone"], "neutral");
    EXPECT_EQ(tile["priority"], 20);
    EXPECT_EQ(tile["senderPID"], ::getpid());
    EXPECT_FALSE(tile.contains("progress"));
    EXPECT_EQ(tile["symbolName"], "cylinder.split.1x2.fill"); // the program's own symbol, always written

    ASSERT_TRUE(studio.addAndConnect(production));
    tile = liveTile();
    EXPECT_EQ(tile["primaryMetric"], "Orders");
    EXPECT_EQ(tile["tone"], "warning");
    EXPECT_EQ(tile["priority"], 55);

    model.connections().disconnectCurrent();
    EXPECT_EQ(liveTile()["tone"], "neutral");

    model.connections().prepareForTermination();
    EXPECT_FALSE(std::filesystem::exists(vorn::VornSuiteTelemetryBus::liveTileFile(vorn::VornSuiteApp::vornDB)));
}

TEST(DBStudioViewModelState, ComputedPropertiesFollowTheirFields)
{
    StudioFixture studio;
    auto &model = *studio.model;
    EXPECT_FALSE(workspaceModeFromRawValue("SQL").has_value());
    EXPECT_EQ(workspaceModeFromRawValue("sql"), WorkspaceMode::sql);

    SQLQueryTab a;
    SQLQueryTab b = a;
    b.sql = "select 2";
    EXPECT_NE(a, b);

    model.browser().setSchemaSearchQuery("   ");
    EXPECT_TRUE(model.browser().filteredSchemaObjects().empty());
}

} // namespace
} // namespace vorndb::test
