// The console's rating against the real server: each command rated by the flags and ACL categories the
// server's own command table reports, never by its name.
#include "VornDBCore/RedisRESPDriver/RESPCodec.h"
#include "VornDBCore/RedisRESPDriver/RedisClient.h"
#include "VornDBCore/RedisRESPDriver/RedisSafetyRating.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace vorndb {
namespace {

using L = SQLSafetyLevel;

std::string env(const char *name, const char *fallback = "")
{
    const char *value = std::getenv(name);
    return value != nullptr ? value : fallback;
}

// The studio's connect sequence, the command table read as the studio reads it.
std::unique_ptr<RedisClient> connected(const std::optional<std::string> &user, const std::string &password)
{
    auto client =
        std::make_unique<RedisClient>(env("REDIS_HOST", "127.0.0.1"), std::stoll(env("REDIS_PORT")), false, 10);
    client->connect();
    client->auth(user, password);
    client->loadCommandTable();
    return client;
}

// Nothing here runs a command that changes the server: lines are only rated.
TEST(RedisSafetyRating, RatesEachCommandByWhatTheServerSaysOfIt)
{
    VORN_REQUIRE_SERVICE(std::getenv("REDIS_PORT") != nullptr, "a Redis server");
    const auto client = connected(std::nullopt, env("REDIS_PASSWORD"));
    ASSERT_TRUE(client->commandTableLoaded());
    struct Case {
        std::string line;
        SQLSafetyLevel level;
    };
    const std::vector<Case> cases = {
        // What empties keys, scripts, functions or users, or changes the server.
        {"config set maxmemory-policy allkeys-lru maxmemory 1", L::destructive},
        {"CONFIG SET appendonly no", L::destructive},
        {"CONFIG RESETSTAT", L::destructive},
        {"SCRIPT FLUSH", L::destructive},
        {"FUNCTION DELETE mylib", L::destructive},
        {"FUNCTION FLUSH", L::destructive},
        {"FUNCTION RESTORE payload", L::destructive},
        {"ACL DELUSER bob", L::destructive},
        {"acl setuser bob on >pw +@all", L::destructive},
        {"CLIENT KILL ID 1", L::destructive},
        {"FLUSHDB", L::destructive},
        {"\"FLUSHDB\"", L::destructive},
        {"FLUSH\"DB\"", L::destructive},
        {"'flushdb'", L::destructive},
        {"\t\"fLuSh\"db ASYNC", L::destructive},
        {"  'FLUSH''ALL'", L::destructive},
        {"SWAPDB 0 1", L::destructive},
        {"RESTORE k 0 payload", L::destructive},
        {"EVAL \"return redis.call('FLUSHDB')\" 0", L::destructive},
        {"'eval' 'return 1' 0", L::destructive},
        {"EVALSHA 0123456789abcdef0123456789abcdef01234567 0", L::destructive},
        {"fcall wipe 0", L::destructive},
        {"DEBUG RELOAD", L::destructive},
        {"REPLICAOF 127.0.0.1 1", L::destructive},
        {"SHUTDOWN NOSAVE", L::destructive},
        {"MODULE LOAD /tmp/x.so", L::destructive},
        // On production, what removes or overwrites a key or what it holds, by the flags the server gives its keys.
        {"DEL k", L::destructive},
        {"unlink a b", L::destructive},
        {"SET k v", L::destructive},
        {"GETDEL k", L::destructive},
        {"RENAME a b", L::destructive},
        {"COPY a b REPLACE", L::destructive},
        {"HDEL h f", L::destructive},
        {"HSET h f v", L::destructive},
        {"LPOP l", L::destructive},
        {"EXPIRE k 0", L::destructive},
        {"MOVE k 1", L::destructive},
        {"SINTERSTORE d a b", L::destructive},
        {"SORT l STORE d", L::destructive},
        {"RESTORE k 0 payload REPLACE", L::destructive},
        // Writes that only add, dangerous reads, unknown commands and subcommands.
        {"LPUSH l v", L::caution},
        {"SADD s m", L::caution},
        {"PFADD p a", L::caution},
        {"PUBLISH ch hello", L::caution},
        {"EVAL_RO \"return 1\" 0", L::caution},
        {"KEYS *", L::caution},
        {"INFO server", L::caution},
        {"NOSUCHCOMMAND x", L::caution},
        {"\"flush\\x64b\"", L::caution}, // the reader keeps the escape: no such command
        {"GET\xC5\xBF k", L::caution},
        {"config|set maxmemory 1", L::caution}, // a subcommand's name is no command of its own
        {"CONFIG NOSUCHSUB", L::caution},
        {"CONFIG", L::caution},
        // Reads.
        {"\"GET\" k", L::safe},
        {"GET k", L::safe},
        {"scan 0 MATCH *", L::safe},
        {"OBJECT FREQ k", L::safe},
        {"PING", L::safe},
        {"MULTI", L::safe},
        {"", L::safe},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        const SQLSafetyAssessment asked =
            RedisSafetyRating::assessLine(c.line, EnvironmentTag::production, *client, true);
        EXPECT_EQ(asked.level, c.level);
        // The live rating, from what the connection was told already, says the same.
        EXPECT_EQ(RedisSafetyRating::assessLine(c.line, EnvironmentTag::production, *client, false), asked);
        EXPECT_EQ(asked.reasonsEN.size(), asked.reasonsTR.size());
        EXPECT_EQ(asked.reasonsEN.empty(), c.level == L::safe);
        EXPECT_EQ(asked.requiresConfirmation(EnvironmentTag::staging, false, false), c.level == L::destructive);
        EXPECT_TRUE(asked.requiresConfirmation(EnvironmentTag::production, false, true) == (c.level != L::safe));
    }
    // Elsewhere a write of one key is a write like any other: the Safety Guard of staging waits for what
    // removes every key.
    for (const std::string line : {"DEL k", "SET k v", "RENAME a b"}) {
        EXPECT_EQ(RedisSafetyRating::assessLine(line, EnvironmentTag::staging, *client, true).level, L::caution)
            << line;
    }
    EXPECT_EQ(RedisSafetyRating::assessLine("'flushdb'", EnvironmentTag::local, *client, true).reasonsEN,
              std::vector<std::string>{"Contains FLUSHDB command (flushes Redis database keys)."});
}

// EXEC runs what MULTI queued: it is rated as the worst queued command, and the commands in between only queue.
TEST(RedisSafetyRating, ExecIsRatedAsTheWorstCommandItQueued)
{
    VORN_REQUIRE_SERVICE(std::getenv("REDIS_PORT") != nullptr, "a Redis server");
    const auto client = connected(std::nullopt, env("REDIS_PASSWORD"));
    const auto rate = [&](const std::string &line) {
        return RedisSafetyRating::rate(RESPCodec::parseCommandLine(line), EnvironmentTag::staging, *client, true);
    };
    EXPECT_EQ(rate("EXEC").assessment.level, L::safe); // nothing queued: the server refuses it
    EXPECT_FALSE(client->queuedCommands().has_value());
    client->sendCommand({"MULTI"});
    ASSERT_TRUE(client->queuedCommands().has_value());
    const auto queueing = rate("FLUSHDB");
    EXPECT_TRUE(queueing.onlyQueues);
    client->sendCommand({"FLUSHDB"});
    client->sendCommand({"GET", "k"});
    EXPECT_EQ(client->queuedCommands()->size(), 2u);

    for (const std::string exec : {"EXEC", "exec", "'E'XEC"}) {
        SCOPED_TRACE(exec);
        const auto rated = rate(exec);
        EXPECT_FALSE(rated.onlyQueues);
        EXPECT_EQ(rated.assessment.level, L::destructive);
        EXPECT_EQ(rated.bundle, (std::vector<std::vector<std::string>>{{"FLUSHDB"}, {"GET", "k"}}));
        ASSERT_FALSE(rated.assessment.reasonsEN.empty());
        EXPECT_EQ(rated.assessment.reasonsEN.front(),
                  "EXEC runs the 2 commands queued since MULTI, rated as the worst of them.");
        EXPECT_TRUE(rated.assessment.requiresConfirmation(EnvironmentTag::staging, false, false));
    }
    // Inside the transaction the server cannot be asked (the question would be queued): a name not known yet
    // is rated as the worst it could be, since it may end the transaction under another name.
    const auto unseen = rate("NOTSEENBEFORE x");
    EXPECT_FALSE(unseen.onlyQueues);
    EXPECT_EQ(unseen.assessment.level, L::destructive);
    EXPECT_EQ(client->queuedCommands()->size(), 2u);

    client->sendCommand({"DISCARD"});
    EXPECT_FALSE(client->queuedCommands().has_value());
    EXPECT_EQ(rate("EXEC").assessment.level, L::safe);

    // A transaction of reads runs as reads; one the server refused to queue into is aborted by EXEC.
    client->sendCommand({"MULTI"});
    client->sendCommand({"GET", "k"});
    EXPECT_EQ(rate("EXEC").assessment.level, L::safe);
    EXPECT_THROW(client->sendCommand({"NOSUCHCOMMAND"}), std::exception);
    EXPECT_TRUE(client->queuedCommands().has_value());
    EXPECT_THROW(client->sendCommand({"EXEC"}), std::exception); // EXECABORT
    EXPECT_FALSE(client->queuedCommands().has_value());
}

// A user the server does not let read its command table gets every command rated as the worst it could do.
TEST(RedisSafetyRating, ACommandTableThatCannotBeReadFailsClosed)
{
    VORN_REQUIRE_SERVICE(std::getenv("REDIS_PORT") != nullptr, "a Redis server");
    const auto admin = connected(std::nullopt, env("REDIS_PASSWORD"));
    const std::string user = "vorn_rating_nocommand";
    admin->sendCommand({"ACL", "SETUSER", user, "reset", "on", ">rating-pw", "~*", "+@all", "-command"});
    try {
        RedisClient client(env("REDIS_HOST", "127.0.0.1"), std::stoll(env("REDIS_PORT")), false, 10);
        client.connect();
        client.auth(user, "rating-pw");
        EXPECT_THROW(client.loadCommandTable(), std::exception);
        EXPECT_FALSE(client.commandTableLoaded());
        for (const std::string line : {"GET k", "SET k v", "CONFIG GET maxmemory"}) {
            EXPECT_EQ(RedisSafetyRating::assessLine(line, EnvironmentTag::staging, client, true).level, L::destructive)
                << line;
        }
        EXPECT_EQ(client.ping(), "PONG"); // refused questions leave the connection usable
    } catch (...) {
        admin->sendCommand({"ACL", "DELUSER", user});
        throw;
    }
    admin->sendCommand({"ACL", "DELUSER", user});
}

} // namespace
} // namespace vorndb
