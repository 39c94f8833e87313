/*
 * Checks how the studio's model behaves in time and from start to end: toasts clear by the clock,
 * stored settings and history are loaded and saved again, and an activity tile follows the
 * connection. Toast state is read from the model's context, while saved history and the tile are
 * read back from disk. Work handed to other threads has to finish before those contents are read,
 * so the tests wait for workers or saves first. The toast tests measure real elapsed time and
 * therefore take several seconds.
 */
#include "StudioTestSupport.h"

#include "VornKit/Suite/VornSuiteTelemetryBus.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <optional>
#include <thread>

namespace vorndb::test {
namespace {

using namespace std::chrono_literals;

// The tile as written, once the tiles handed to the worker are.
nlohmann::json liveTile()
{
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. After a timeout the file is still parsed, and text that is not JSON throws.
    EXPECT_TRUE(waitForWorkers(std::chrono::seconds(10)));
    return nlohmann::json::parse(
        vorn::test::readFile(vorn::VornSuiteTelemetryBus::liveTileFile(vorn::VornSuiteApp::vornDB)));
}

TEST(DBStudioViewModelToasts, AnErrorToastClearsAfterFiveSeconds)
{
    StudioFixture studio;
    const auto start = std::chrono::steady_clock::now();
    studio.model->context().showToast("boom", true);
    EXPECT_EQ(studio.model->context().toastMessage(), "boom");
    EXPECT_TRUE(studio.model->context().toastIsError());
    // The wait is longer than the 6.5 s bound below, so a toast clearing after 7 s fails with its
    // measured time instead of as a plain timeout.
    ASSERT_TRUE(waitUntil([&] { return !studio.model->context().toastMessage(); }, 8s));
    const auto lasted = std::chrono::steady_clock::now() - start;
    EXPECT_GE(lasted, 4900ms);
    EXPECT_LT(lasted, 6500ms);
    EXPECT_TRUE(studio.model->context().toastIsError()); // the style stays; no text means no toast
}

// Each toast stays its own time from when it is shown: a plain one cut short by an error lasts the error's
// 5 s, an error replaced by a plain one its 3.2 s. Both run at once, so neither waits for the other.
TEST(DBStudioViewModelToasts, ANewToastReplacesTheShownOneAndRestartsItsTime)
{
    // The bounds belong to the second toast, which is always of the other kind than the first.
    struct Case {
        bool firstIsError;
        std::chrono::milliseconds atLeast, below;
    };
    const std::array<Case, 2> cases{Case{false, 4900ms, 6500ms}, Case{true, 3100ms, 4500ms}};
    std::array<StudioFixture, 2> studios;
    std::array<std::chrono::steady_clock::time_point, 2> shown;
    std::array<std::optional<std::chrono::steady_clock::duration>, 2> lasted;
    for (std::size_t index = 0; index < cases.size(); ++index) {
        auto &model = *studios[index].model;
        QObject::connect(&model.context(), &StudioContext::toastChanged, &model, [&, index] {
            // Showing a toast may signal too, so only a change that leaves no text counts, and
            // only the first such change is kept.
            if (!studios[index].model->context().toastMessage() && !lasted[index]) {
                lasted[index] = std::chrono::steady_clock::now() - shown[index];
            }
        });
        model.context().showToast("first", cases[index].firstIsError);
        // Taken between the two toasts, so the first one's time would show: a plain toast's 3.2 s
        // falls below 4900 ms in case 0, and an error's 5 s exceeds 4500 ms in case 1.
        shown[index] = std::chrono::steady_clock::now();
        model.context().showToast("second", !cases[index].firstIsError);
        EXPECT_EQ(model.context().toastMessage(), "second");
        EXPECT_EQ(model.context().toastIsError(), !cases[index].firstIsError);
    }
    // Fatal on timeout, since the loop below dereferences both optionals.
    ASSERT_TRUE(waitUntil([&] { return lasted[0] && lasted[1]; }, 8s));
    for (std::size_t index = 0; index < cases.size(); ++index) {
        EXPECT_GE(*lasted[index], cases[index].atLeast) << "first an error: " << cases[index].firstIsError;
        EXPECT_LT(*lasted[index], cases[index].below) << "first an error: " << cases[index].firstIsError;
    }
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

    // Built only after the store is filled: the checks that follow expect loaded values straight
    // from the constructor.
    DBStudioViewModel model(store);
    EXPECT_EQ(model.browser().tablePageSize(), 500);
    EXPECT_EQ(model.context().settings().defaultPageSize, 500);
    ASSERT_EQ(model.workbench().history().size(), 300U);
    model.persistAll();
    EXPECT_EQ(model.workbench().history().size(), 300U);
    // The file may be read only once the save has finished.
    ASSERT_TRUE(waitForSaves(model));
    const auto saved = store.loadHistory();
    // The cut applies to the file, not to memory: of entries 0 to 299 the model keeps all, while
    // 250 to 299 are not written. Newest means nearest the front of the list, so "select 0" stays
    // first.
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
    // The production profile is saved but not connected yet, so it adds to the count of three and
    // leaves the tone neutral.
    model.connections().publishLiveActivityTile();
    auto tile = liveTile();
    EXPECT_EQ(tile["app"], "VornDB");
    EXPECT_EQ(tile["titleEN"], "VornDB Studio");
    EXPECT_EQ(tile["titleTR"], "VornDB Stüdyo");
    EXPECT_EQ(tile["primaryMetric"], model.context().t("Idle", "Hazır"));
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
    // No publish call is made here: disconnecting by itself has to bring the tile back to idle.
    EXPECT_EQ(liveTile()["tone"], "neutral");

    model.connections().prepareForTermination();
    // Checked without waiting for workers, so the tile file must be gone by the time
    // prepareForTermination returns.
    EXPECT_FALSE(std::filesystem::exists(vorn::VornSuiteTelemetryBus::liveTileFile(vorn::VornSuiteApp::vornDB)));
}

TEST(DBStudioViewModelState, ComputedPropertiesFollowTheirFields)
{
    StudioFixture studio;
    auto &model = *studio.model;
    // Raw values match by exact case, and an unknown one gives an empty optional.
    EXPECT_FALSE(workspaceModeFromRawValue("SQL").has_value());
    EXPECT_EQ(workspaceModeFromRawValue("sql"), WorkspaceMode::sql);

    SQLQueryTab a;
    // A copy shares every field with its source, so the inequality below can come only from the
    // changed SQL.
    SQLQueryTab b = a;
    b.sql = "select 2";
    EXPECT_NE(a, b);

    model.browser().setSchemaSearchQuery("   ");
    EXPECT_TRUE(model.browser().filteredSchemaObjects().empty());
}

} // namespace
} // namespace vorndb::test
