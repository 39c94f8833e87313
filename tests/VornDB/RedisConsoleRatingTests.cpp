// The Redis console and the workbench on a Redis connection rate each line by what the server's own command
// table says of it: what changes the server, its scripts, functions or users waits for the Safety Guard on
// staging and production, and EXEC waits as the worst command it queued. Each line is first run unguarded
// to show what it does; these reach every database, so they run on a server of the test's own.
#include "RedisStudioSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <functional>
#include <thread>

extern char **environ;

namespace vorndb::test {
namespace {

using namespace std::chrono_literals;

std::uint16_t freeLoopbackPort()
{
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr *>(&address), length);
    ::getsockname(probe, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(probe);
    return ntohs(address.sin_port);
}

// A redis-server of this test's own on a free loopback port, with the test servers' password, ended by its id.
class PrivateRedisServer {
public:
    PrivateRedisServer() : port_(freeLoopbackPort())
    {
        const std::string port = std::to_string(port_);
        const std::string folder = dir_.path().string();
        const std::string password = envOr("REDIS_PASSWORD");
        std::vector<std::string> words = {
            "redis-server", "--port",       port, "--bind",        "127.0.0.1", "--save",      "",  "--dir",
            folder,         "--appendonly", "no", "--requirepass", password,    "--daemonize", "no"};
        std::vector<char *> argv;
        for (std::string &word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        started_ = ::posix_spawnp(&pid_, "redis-server", &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        for (int attempt = 0; started_ && attempt < 100 && !answers(); ++attempt) {
            std::this_thread::sleep_for(50ms);
        }
    }
    ~PrivateRedisServer()
    {
        if (started_) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    PrivateRedisServer(const PrivateRedisServer &) = delete;
    PrivateRedisServer &operator=(const PrivateRedisServer &) = delete;

    bool answers() const
    {
        try {
            RedisClient client("127.0.0.1", port_, false, 2);
            client.connect();
            client.auth(std::nullopt, envOr("REDIS_PASSWORD"));
            return client.ping() == "PONG";
        } catch (...) {
            return false;
        }
    }
    std::uint16_t port() const { return port_; }

private:
    vorn::test::TempDir dir_;
    std::uint16_t port_;
    pid_t pid_ = -1;
    bool started_ = false;
};

DatabaseConnectionProfile privateProfile(const PrivateRedisServer &server, EnvironmentTag environment)
{
    auto profile = redisProfile(0);
    profile.port = server.port();
    profile.environment = environment;
    return profile;
}

// A line whose harm is shown on the server, the way to set the server up for it and to see the harm.
struct Harm {
    std::string line;
    std::function<void(RedisClient &)> prepare;
    std::function<bool(RedisClient &)> done; // whether the line's harm is on the server
};

std::vector<Harm> harms()
{
    const std::string library = "#!lua name=vornlib\nredis.register_function('vornfn', function() return 1 end)";
    return {
        // Every key of every database goes on the next write.
        {"config set maxmemory-policy allkeys-lru maxmemory 1",
         [](RedisClient &server) {
             server.sendCommand({"CONFIG", "SET", "maxmemory", "0", "maxmemory-policy", "noeviction"});
             server.sendCommand({"MSET", "a", "1", "b", "2"});
         },
         [](RedisClient &server) {
             try {
                 server.sendCommand({"SET", "probe", "1"});
             } catch (...) { // refused for memory: the keys went all the same
             }
             return server.dbSize() < 2;
         }},
        {"SCRIPT FLUSH",
         [](RedisClient &server) {
             server.sendCommand({"SCRIPT", "LOAD", "return 1"});
         },
         [](RedisClient &server) {
             const auto exists = server.sendCommand({"SCRIPT", "EXISTS", "e0e1f9fabfc9d4800c877a703b823ac0578ff8db"});
             return exists.arrayValue()->front().intValue() == 0;
         }},
        {"FUNCTION DELETE vornlib",
         [library](RedisClient &server) {
             server.sendCommand({"FUNCTION", "LOAD", "REPLACE", library});
         },
         [](RedisClient &server) {
             return server.sendCommand({"FUNCTION", "LIST"}).arrayValue()->empty();
         }},
        {"ACL DELUSER vornuser",
         [](RedisClient &server) {
             server.sendCommand({"ACL", "SETUSER", "vornuser", "on", ">vorn-pw", "~*", "+@read"});
         },
         [](RedisClient &server) {
             return server.sendCommand({"ACL", "GETUSER", "vornuser"}).kind() == RESPValue::Kind::null;
         }},
    };
}

// Typed into the console and into the workbench, on staging and on production: held as destructive, and
// nothing happens until it is confirmed.
TEST(RedisConsoleRating, WhatChangesTheServerWaitsForTheSafetyGuard)
{
    VORN_REQUIRE_SERVICE(redisRunning(), "a Redis server");
    for (const Harm &harm : harms()) {
        SCOPED_TRACE(harm.line);
        PrivateRedisServer server;
        ASSERT_TRUE(server.answers());
        {
            RedisStudio unguarded(privateProfile(server, EnvironmentTag::local));
            harm.prepare(unguarded.direct);
            unguarded.direct.executeRawCommandLine(harm.line);
            EXPECT_TRUE(harm.done(unguarded.direct)) << "not a real attack";
        }
        for (const EnvironmentTag environment : {EnvironmentTag::staging, EnvironmentTag::production}) {
            for (const bool console : {true, false}) {
                SCOPED_TRACE(std::string(rawValue(environment)) + (console ? " console" : " workbench"));
                RedisStudio studio(privateProfile(server, environment));
                harm.prepare(studio.direct);
                const bool connected = studio.saveAndConnect(studio.password);
                REQUIRE_CONNECTED(studio, connected);
                auto &model = *studio.model;
                if (console) {
                    ASSERT_TRUE(studio.console(harm.line));
                } else {
                    model.workbench().setQueryTabSQL(model.workbench().activeQueryTabID(), harm.line);
                    ASSERT_TRUE(runToCompletion([&](auto done) { model.workbench().requestRunActiveSQL(done); }));
                }
                const auto &held = model.guard().held();
                EXPECT_TRUE(held.has_value());
                if (held) {
                    EXPECT_EQ(held->assessment.level, SQLSafetyLevel::destructive);
                    EXPECT_EQ(held->text, harm.line);
                    model.guard().cancel();
                }
                EXPECT_FALSE(harm.done(studio.direct));
            }
        }
    }
}

// EXEC runs what MULTI queued: the user confirms the whole bundle once, at EXEC, and not only its queueing.
TEST(RedisConsoleRating, ExecWaitsAsTheWorstCommandItQueued)
{
    VORN_REQUIRE_SERVICE(redisRunning(), "a Redis server");
    PrivateRedisServer server;
    ASSERT_TRUE(server.answers());
    for (const EnvironmentTag environment : {EnvironmentTag::staging, EnvironmentTag::production}) {
        SCOPED_TRACE(rawValue(environment));
        RedisStudio studio(privateProfile(server, environment));
        studio.direct.sendCommand({"MSET", "a", "1", "b", "2"});
        const bool connected = studio.saveAndConnect(studio.password);
        REQUIRE_CONNECTED(studio, connected);
        auto &model = *studio.model;
        std::size_t raised = 0;
        QObject::connect(&model.guard(), &StudioSafetyGuard::heldChanged, &model,
                         [&] { raised += model.guard().held().has_value() ? 1 : 0; });
        // Each line the user sends; a guard raised before EXEC is confirmed, as the user would.
        const auto send = [&](const std::string &line) {
            ASSERT_TRUE(studio.console(line));
            if (model.guard().held() && line != "EXEC") {
                ASSERT_TRUE(runToCompletion([&](auto done) { model.guard().confirm(std::move(done)); }));
            }
        };
        for (const std::string line : {"MULTI", "SET c 3", "FLUSHDB", "GET a"}) {
            ASSERT_NO_FATAL_FAILURE(send(line));
        }
        EXPECT_EQ(raised, 0u) << "queueing runs nothing";
        EXPECT_EQ(studio.direct.dbSize(), 2);
        ASSERT_NO_FATAL_FAILURE(send("EXEC"));
        const auto &held = model.guard().held();
        ASSERT_TRUE(held.has_value());
        EXPECT_EQ(held->assessment.level, SQLSafetyLevel::destructive);
        EXPECT_EQ(held->text, "MULTI\nSET c 3\nFLUSHDB\nGET a\nEXEC");
        EXPECT_EQ(raised, 1u);
        EXPECT_EQ(studio.direct.dbSize(), 2);
        ASSERT_TRUE(runToCompletion([&](auto done) { model.guard().confirm(std::move(done)); }));
        EXPECT_EQ(studio.direct.dbSize(), 0);
        EXPECT_TRUE(model.redis().redisRawCommandOutput().starts_with("> EXEC\n1) OK\n2) OK\n3) (nil)"))
            << model.redis().redisRawCommandOutput();

        // A transaction of reads and writes alone runs as the writes it holds: on production it asks once, and
        // overwriting a key there is destructive.
        studio.direct.sendCommand({"SET", "a", "1"});
        raised = 0;
        for (const std::string line : {"MULTI", "SET c 3", "GET a", "EXEC"}) {
            ASSERT_NO_FATAL_FAILURE(send(line));
        }
        EXPECT_EQ(raised, environment == EnvironmentTag::production ? 1u : 0u);
        if (model.guard().held()) {
            EXPECT_EQ(model.guard().held()->assessment.level, SQLSafetyLevel::destructive);
            ASSERT_TRUE(runToCompletion([&](auto done) { model.guard().confirm(std::move(done)); }));
        }
        EXPECT_EQ(studio.direct.sendCommand({"GET", "c"}).stringValue(), "3");
        studio.direct.sendCommand({"FLUSHALL"});
    }
}

// A transaction is open only once the console sent MULTI and the server answered OK: a reply that spells
// QUEUED (a script's) opens none, so the next line is rated as what the server runs at once. Each pair is
// first shown to do harm when sent as it is.
TEST(RedisConsoleRating, AReplyNeverOpensATransaction)
{
    VORN_REQUIRE_SERVICE(redisRunning(), "a Redis server");
    PrivateRedisServer server;
    ASSERT_TRUE(server.answers());
    const auto seed = [](RedisClient &client) {
        client.sendCommand({"FLUSHALL"});
        client.sendCommand({"MSET", "a", "1", "b", "2"});
    };
    const auto twoKeys = [](RedisClient &client) { return client.dbSize() == 2; };
    struct Case {
        std::string reply; // a line whose reply spells what a transaction's would
        std::string line;
        std::vector<EnvironmentTag> environments; // where the line waits for the Safety Guard
    };
    const std::vector<Case> cases = {
        {"EVAL_RO \"return {ok='QUEUED'}\" 0", "FLUSHDB", {EnvironmentTag::staging, EnvironmentTag::production}},
        {"EVAL_RO \"return {ok='QUEUED'}\" 0", "SWAPDB 0 1", {EnvironmentTag::staging, EnvironmentTag::production}},
        {"eval_ro \"return redis.status_reply('QUEUED')\" 0",
         "FLUSHALL",
         {EnvironmentTag::staging, EnvironmentTag::production}},
        {"EVAL_RO \"return {ok='OK'}\" 0", "DEL a", {EnvironmentTag::production}},
        {"EVAL_RO \"return {ok='QUEUED'}\" 0", "SET a overwritten", {EnvironmentTag::production}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply + " | " + c.line);
        {
            RedisStudio unguarded(privateProfile(server, EnvironmentTag::local));
            seed(unguarded.direct);
            unguarded.direct.executeRawCommandLine(c.reply);
            unguarded.direct.executeRawCommandLine(c.line);
            EXPECT_FALSE(twoKeys(unguarded.direct) &&
                         unguarded.direct.sendCommand({"GET", "a"}).stringValue() == std::optional<std::string>("1"))
                << "not a real attack";
        }
        for (const EnvironmentTag environment : c.environments) {
            for (const bool console : {true, false}) {
                SCOPED_TRACE(std::string(rawValue(environment)) + (console ? " console" : " workbench"));
                RedisStudio studio(privateProfile(server, environment));
                seed(studio.direct);
                const bool connected = studio.saveAndConnect(studio.password);
                REQUIRE_CONNECTED(studio, connected);
                auto &model = *studio.model;
                const auto send = [&](const std::string &line) {
                    if (console) {
                        return studio.console(line);
                    }
                    model.workbench().setQueryTabSQL(model.workbench().activeQueryTabID(), line);
                    return runToCompletion([&](auto done) { model.workbench().requestRunActiveSQL(done); });
                };
                ASSERT_TRUE(send(c.reply));
                if (model.guard().held()) { // a script on production asks first
                    ASSERT_TRUE(runToCompletion([&](auto done) { model.guard().confirm(std::move(done)); }));
                }
                ASSERT_TRUE(send(c.line));
                const auto &held = model.guard().held();
                ASSERT_TRUE(held.has_value());
                EXPECT_EQ(held->assessment.level, SQLSafetyLevel::destructive);
                model.guard().cancel();
                EXPECT_TRUE(twoKeys(studio.direct));
                EXPECT_EQ(studio.direct.sendCommand({"GET", "a"}).stringValue(), "1");
            }
        }
    }
}

// The key browser's Safety Guard shows the rating the console gives the same command on production, also
// while the console holds a transaction open (the browser's write never joins it).
TEST(RedisConsoleRating, TheKeyBrowserRatesItsWritesAsTheConsoleDoes)
{
    VORN_REQUIRE_SERVICE(redisRunning(), "a Redis server");
    PrivateRedisServer server;
    ASSERT_TRUE(server.answers());
    RedisStudio studio(privateProfile(server, EnvironmentTag::production));
    studio.direct.sendCommand({"SET", "k", "v"});
    const bool connected = studio.saveAndConnect(studio.password);
    REQUIRE_CONNECTED(studio, connected);
    auto &model = *studio.model;
    ASSERT_TRUE(studio.refresh("*"));
    ASSERT_TRUE(runToCompletion([&](auto done) { model.redis().inspectRedisKey("k", std::move(done)); }));
    const auto consoleLevel = [&](const std::string &line) {
        std::optional<SQLSafetyLevel> level;
        EXPECT_TRUE(runToCompletion([&](auto done) {
            model.redis().rateCommandLine(line, [&, done = std::move(done)](auto rated) mutable {
                level = rated ? std::optional(rated->assessment.level) : std::nullopt;
                done();
            });
        }));
        return level;
    };
    for (const bool inTransaction : {false, true}) {
        SCOPED_TRACE(inTransaction ? "a console transaction open" : "no transaction");
        EXPECT_EQ(consoleLevel("DEL k"), SQLSafetyLevel::destructive);
        EXPECT_EQ(consoleLevel("SET k v2"), SQLSafetyLevel::destructive);
        if (inTransaction) {
            ASSERT_TRUE(studio.console("MULTI"));
        }
        const std::vector<std::function<void(std::function<void()>)>> writes = {
            [&](std::function<void()> done) { model.redis().deleteRedisKey("k", std::move(done)); },
            [&](std::function<void()> done) {
                model.redis().saveRedisString("k", "v2", std::nullopt, std::move(done));
            },
        };
        for (const auto &write : writes) {
            ASSERT_TRUE(runToCompletion([&](auto done) { write(std::move(done)); }));
            const auto &held = model.guard().held();
            ASSERT_TRUE(held.has_value());
            EXPECT_EQ(held->assessment.level, SQLSafetyLevel::destructive);
            model.guard().cancel();
        }
        if (inTransaction) {
            ASSERT_TRUE(studio.console("DISCARD"));
        }
        EXPECT_EQ(studio.direct.sendCommand({"GET", "k"}).stringValue(), "v");
    }
}

} // namespace
} // namespace vorndb::test
