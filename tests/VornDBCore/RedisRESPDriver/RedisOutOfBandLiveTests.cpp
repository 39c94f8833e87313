// Real servers sending what answers no command: RESP3 pushes and attributes.
#include "VornDBCore/Faults/FaultTestSupport.h"

#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/RedisRESPDriver/RedisClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

using namespace vorndb;

namespace {

std::string env(const char *name)
{
    const char *value = std::getenv(name);
    return value != nullptr ? value : "";
}

} // namespace

// Key tracking makes the server send an invalidation push when a key the client read changes: after
// the reply to the client's own write, or between its commands when another client writes. Neither
// may be read as the answer to the next command.
TEST(RedisOutOfBandLive, InvalidationPushesOutsideAReplyCloseTheConnection)
{
    VORN_REQUIRE_SERVICE(std::getenv("REDIS_PORT") != nullptr && std::getenv("REDIS_TLS_PORT") != nullptr &&
                             std::getenv("REDIS_TLS_CA") != nullptr,
                         "a Redis server, plain and over TLS");
    const std::string host = env("REDIS_HOST").empty() ? "127.0.0.1" : env("REDIS_HOST");
    RedisTLSSettings trusted;
    trusted.certificateAuthorityFile = env("REDIS_TLS_CA");
    const auto open = [&](bool tls) {
        auto client = std::make_unique<RedisClient>(host, std::stoll(env(tls ? "REDIS_TLS_PORT" : "REDIS_PORT")), tls,
                                                    10, tls ? trusted : RedisTLSSettings{});
        client->connect();
        client->auth(std::nullopt, env("REDIS_PASSWORD"));
        client->select(36);
        return client;
    };
    const std::string key = "live-oob:tracked";
    const auto strayData =
        DatabaseDriverError::protocolError("Redis sent data while no reply was awaited; the connection was closed.");

    for (const bool tls : {false, true}) {
        for (const bool ownWrite : {true, false}) {
            SCOPED_TRACE(std::string(tls ? "TLS, " : "plain, ") + (ownWrite ? "its own write" : "another's write"));
            auto writer = open(tls);
            writer->setString(key, "before", 60);
            auto tracked = open(tls);
            tracked->executeRawCommandLine("HELLO 3");
            EXPECT_EQ(tracked->executeRawCommandLine("CLIENT TRACKING on"), "OK");
            EXPECT_EQ(tracked->inspectKey(key).stringValue, "before");

            (ownWrite ? *tracked : *writer).setString(key, "after", 60);
            std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the push is on its way at once
            const auto next = test::errorOf([&] { tracked->ping(); });
            ASSERT_TRUE(next) << "a command was answered on a connection out of step";
            EXPECT_EQ(*next, strayData);
            EXPECT_FALSE(tracked->isConnected());

            tracked->connect();
            tracked->auth(std::nullopt, env("REDIS_PASSWORD"));
            tracked->select(36);
            EXPECT_EQ(tracked->inspectKey(key).stringValue, "after");
            EXPECT_EQ(writer->deleteKeys({key}), 1);
        }
    }
}

// The debug command sends a push, or an attribute, followed by the real reply.
TEST(RedisOutOfBandLive, PushesAndAttributesBeforeTheReplyAreSkipped)
{
    const auto missing = test::missingPrerequisite({test::PrivateRedis::executable}, false);
    VORN_REQUIRE_SERVICE(!missing, "redis-server (apt install redis-server)");
    vorn::test::TempDir folder;
    test::PrivateRedis server(folder.path(), {"--enable-debug-command", "yes"});
    server.start();
    RedisClient client("127.0.0.1", server.port(), false, 10);
    client.connect();
    client.executeRawCommandLine("HELLO 3");
    EXPECT_EQ(client.executeRawCommandLine("DEBUG PROTOCOL push"), "\"Some real reply following the push reply\"");
    EXPECT_EQ(client.executeRawCommandLine("DEBUG PROTOCOL attrib"), "\"Some real reply following the attribute\"");
    EXPECT_EQ(client.ping(), "PONG");
    EXPECT_TRUE(client.isConnected());
}
