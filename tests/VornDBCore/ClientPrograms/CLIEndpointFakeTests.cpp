// The endpoint each run is given, seen by a stand-in client (a shell script) that prints its arguments
// back in the client's own output form, one row per argument, then the end of the script it read.
#include "CLIDriverTestSupport.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace vorndb {
namespace {

class CLIEndpointFake : public ::testing::Test {
protected:
    void SetUp() override
    {
        script = dir / "echo-client";
        // psql's CSV with the marker line of its one statement, or the mysql client's XML ending with the
        // result set of the marker.
        vorn::test::writeFile(script, R"(#!/bin/sh
input=$(cat)
if [ "$1" = --batch ]; then
    marker=$(printf '%s\n' "$input" | sed -n "s/^SELECT '\([a-z0-9]*\)' AS vorndb_marker.*/\1/p")
    row() { printf '<row><field name="arg">%s</field></row>\n' "$1"; }
    printf '<resultset statement="" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">\n'
    row arg; for a in "$@"; do row "$a"; done; row "db=$PGDATABASE"
    printf '</resultset>\n<resultset statement="" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">\n'
    printf '<row><field name="m">%s</field><field name="c">0</field></row></resultset>\n' "$marker"
else
    marker=$(printf '%s\n' "$input" | sed -n 's/^\\echo \([a-z0-9]*\) :ROW_COUNT$/\1/p')
    printf 'arg\n'; for a in "$@"; do printf '"%s"\n' "$a"; done; printf '"db=%s"\n' "$PGDATABASE"
    printf '%s 1\n' "$marker"
fi
)");
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    }

    // The value after `option` among the arguments the client got.
    std::string valueAfter(const DatabaseConnectionProfile &profile, const std::optional<ServerEndpoint> &server,
                           const std::string &option) const
    {
        const CLIProcessDatabaseDriver driver([this](DatabaseEngine) { return std::optional(script); });
        const auto result = driver.executeQuery({profile, std::nullopt, server}, "SELECT 1");
        for (std::size_t i = 0; i + 1 < result.rows.size(); ++i) {
            if (result.rows[i].values[0].displayString() == option) {
                return result.rows[i + 1].values[0].displayString();
            }
        }
        return "<none>";
    }

    vorn::test::TempDir dir;
    std::filesystem::path script;
};

TEST_F(CLIEndpointFake, EffectiveValuesWinThenTheProfileThenTheDefaults)
{
    DatabaseConnectionProfile pg;
    pg.engine = DatabaseEngine::postgresql;
    EXPECT_EQ(valueAfter(pg, std::nullopt, "-h"), "127.0.0.1");
    EXPECT_EQ(valueAfter(pg, std::nullopt, "-p"), "5432");
    EXPECT_EQ(valueAfter(pg, ServerEndpoint{"", 5432}, "-h"), "");
    EXPECT_EQ(valueAfter(pg, ServerEndpoint{"127.0.0.1", 40123}, "-p"), "40123");
    pg.host = "db.internal";
    pg.port = 6543;
    EXPECT_EQ(valueAfter(pg, std::nullopt, "-h"), "db.internal");
    EXPECT_EQ(valueAfter(pg, std::nullopt, "-p"), "6543");
    EXPECT_EQ(valueAfter(pg, ServerEndpoint{"127.0.0.1", 40123}, "-h"), "127.0.0.1");

    DatabaseConnectionProfile my;
    my.engine = DatabaseEngine::mysql;
    EXPECT_EQ(valueAfter(my, std::nullopt, "-P"), "3306");
}

TEST_F(CLIEndpointFake, ThePostgreSQLDatabaseTravelsInTheEnvironment)
{
    DatabaseConnectionProfile pg;
    pg.engine = DatabaseEngine::postgresql;
    pg.database = "shop";
    const CLIProcessDatabaseDriver driver([this](DatabaseEngine) { return std::optional(script); });
    const auto result = driver.executeQuery({pg, std::nullopt}, "SELECT 1");
    ASSERT_FALSE(result.rows.empty());
    EXPECT_EQ(result.rows.back().values[0], DBCellValue::text("db=shop"));
}

} // namespace
} // namespace vorndb
