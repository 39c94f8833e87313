/*
 * Checks which workspaces the studio offers for a connection. An engine maps to a set, and the set
 * decides the modes and whether there is an inspector. The model exposes the active connection's
 * set and signals when it changes.
 */
#include "StudioTestSupport.h"

#include <gtest/gtest.h>

namespace vorndb::test {
namespace {

TEST(DBStudioViewModelWorkspaceSet, EachEngineOffersTheWorkspacesOfItsSet)
{
    struct Case {
        DatabaseEngine engine;
        WorkspaceSet set;
        std::vector<WorkspaceMode> modes;
        bool inspector;
    };
    const std::vector<WorkspaceMode> sqlModes{WorkspaceMode::data, WorkspaceMode::sql, WorkspaceMode::structureER};
    const std::vector<Case> cases = {
        {DatabaseEngine::sqlite, WorkspaceSet::sql, sqlModes, true},
        {DatabaseEngine::postgresql, WorkspaceSet::sql, sqlModes, true},
        {DatabaseEngine::mysql, WorkspaceSet::sql, sqlModes, true},
        {DatabaseEngine::duckdb, WorkspaceSet::sql, sqlModes, true},
        {DatabaseEngine::redis, WorkspaceSet::redis, {WorkspaceMode::redis, WorkspaceMode::sql}, false},
    };
    // Fails when an engine is added without a case here, so the table cannot silently fall behind
    // the list of engines.
    ASSERT_EQ(cases.size(), allDatabaseEngines().size());
    for (const auto &c : cases) {
        EXPECT_EQ(workspaceSetFor(c.engine), c.set) << rawValue(c.engine);
        EXPECT_EQ(workspaceModes(c.set), c.modes) << rawValue(c.engine);
        EXPECT_EQ(hasInspector(c.set), c.inspector) << rawValue(c.engine);
    }
}

TEST(DBStudioViewModelWorkspaceSet, TheSetFollowsTheActiveConnectionAndIsAnnouncedWhenItChanges)
{
    StudioFixture studio;
    auto &model = *studio.model;
    // The count is cumulative: the first connection brings it to 1, a second SQLite one leaves it
    // there, and disconnecting makes it 2.
    int announced = 0;
    QObject::connect(&model, &DBStudioViewModel::workspaceSetChanged, &model, [&] { ++announced; });
    EXPECT_FALSE(model.workspaceSet().has_value()); // no connection, no workspaces

    ASSERT_TRUE(studio.addAndConnect(sqliteProfile("One", std::nullopt)));
    EXPECT_EQ(model.workspaceSet(), WorkspaceSet::sql);
    EXPECT_EQ(announced, 1);

    // Another connection of the same set changes nothing a header shows.
    ASSERT_TRUE(studio.addAndConnect(sqliteProfile("Two", std::nullopt)));
    EXPECT_EQ(model.workspaceSet(), WorkspaceSet::sql);
    EXPECT_EQ(announced, 1);

    // Going from a set to none is a change too, so it must be announced.
    model.connections().disconnectCurrent();
    EXPECT_FALSE(model.workspaceSet().has_value());
    EXPECT_EQ(announced, 2);
}

} // namespace
} // namespace vorndb::test
