#include "StudioTestSupport.h"

#include <gtest/gtest.h>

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
