// A private redis-server killed between two commands of a connected client, then started again on the
// same port.
#include "FaultTestSupport.h"

#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/RedisRESPDriver/RedisClient.h"

#include <gtest/gtest.h>

namespace vorndb {
namespace {

using namespace std::chrono_literals;

// The same client object meets a lost connection, a command without a connection, a refused
// reconnect and a working reconnect, in that order, and the error kinds must tell these apart.
TEST(RedisKilledBetweenCommands, TheNextCommandFailsClearlyThenReadsNotConnectedAndReconnectingAfterTheRestartWorks)
{
    const auto missing = test::missingPrerequisite({test::PrivateRedis::executable}, false);
    VORN_REQUIRE_SERVICE(!missing, "redis-server (apt install redis-server)");
    vorn::test::TempDir folder;
    test::PrivateRedis server(folder.path());
    server.start();
    RedisClient client("127.0.0.1", server.port(), false, 10);
    client.connect();
    client.setString("fault:k", "before", std::nullopt);

    server.kill();
    // This command is the first use of the connection since the kill, so it is where the client
    // has to discover the loss and drop the connection.
    const auto lost = test::errorOf([&] { client.inspectKey("fault:k"); });
    ASSERT_TRUE(lost) << "a command to a killed server succeeded";
    EXPECT_EQ(lost->kind(), DatabaseDriverError::Kind::networkError) << lost->what();
    EXPECT_FALSE(std::string(lost->what()).empty());
    EXPECT_FALSE(client.isConnected());
    // Now the client already knows, so the failure is notConnected rather than a second
    // networkError.
    const auto next = test::errorOf([&] { client.ping(); });
    ASSERT_TRUE(next);
    EXPECT_EQ(next->kind(), DatabaseDriverError::Kind::notConnected);
    EXPECT_EQ(std::string(next->what()), "No active database connection.");

    const auto refused = test::errorOf([&] { client.connect(); });
    ASSERT_TRUE(refused) << "connected to a stopped server";
    EXPECT_EQ(refused->kind(), DatabaseDriverError::Kind::networkError) << refused->what();

    server.start();
    client.connect();
    EXPECT_EQ(client.ping(), "PONG");
    // Redis answers none for the type of an absent key. The value set before the kill is gone,
    // which shows that the reply comes from the new server process.
    EXPECT_EQ(client.inspectKey("fault:k").type, "none") << "the restarted server keeps no data";
    // Writing and reading back shows that the reconnected client handles ordinary commands again,
    // beyond a ping.
    client.setString("fault:k", "after", std::nullopt);
    EXPECT_EQ(client.inspectKey("fault:k").stringValue, "after");
}

} // namespace
} // namespace vorndb
