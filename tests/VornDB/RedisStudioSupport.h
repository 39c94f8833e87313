#pragma once

// A studio connected to a real Redis server, with a connection of its own to that server for seeding and checking.

#include "../VornDBCore/ClientPrograms/CLIDriverTestSupport.h"
#include "StudioTestSupport.h"

#include "VornDBCore/RedisRESPDriver/RedisClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace vorndb::test {

inline bool redisRunning()
{
    return std::getenv("REDIS_PORT") != nullptr;
}

inline bool tlsRedisRunning()
{
    return std::getenv("REDIS_TLS_PORT") != nullptr && std::getenv("REDIS_TLS_CA") != nullptr;
}

// Each test that writes to the shared test Redis keeps to a database index no other test of any program
// uses (scripts/services gives both test servers 48), so tests may run in parallel against one server;
// commands that reach every database go to a server of the test's own (PrivateRedisServer).
inline DatabaseConnectionProfile redisProfile(std::int64_t database)
{
    DatabaseConnectionProfile profile;
    profile.id = UUID::random();
    profile.name = "Cache";
    profile.engine = DatabaseEngine::redis;
    profile.host = envOr("REDIS_HOST", "127.0.0.1");
    profile.port = std::stoll(envOr("REDIS_PORT", "6379"));
    profile.redisDBIndex = database;
    return profile;
}

struct RedisStudio : StudioFixture {
    explicit RedisStudio(DatabaseConnectionProfile redis) : profile(std::move(redis))
    {
        direct.connect();
        direct.auth(std::nullopt, password);
        direct.select(profile.redisDBIndex);
        direct.sendCommand({"FLUSHDB"});
    }
    ~RedisStudio()
    {
        model->connections().prepareForTermination();
        direct.sendCommand({"FLUSHDB"});
    }

    // Saves the profile with the password in the keyring and connects.
    bool saveAndConnect(const std::optional<std::string> &savedPassword)
    {
        saveWithPassword(*model, profile, savedPassword);
        keyring = !model->context().toastIsError();
        return keyring && connect();
    }
    bool connect()
    {
        return runToCompletion([&](auto done) { model->connections().connect(profile, std::move(done)); },
                               std::chrono::seconds(30)) &&
               model->connections().activeConnectionID() == profile.id;
    }
    bool refresh(const std::string &pattern)
    {
        model->redis().setRedisScanPattern(pattern);
        return runToCompletion([&](auto done) { model->redis().refreshRedisKeys(std::move(done)); });
    }
    bool console(const std::string &line)
    {
        model->redis().setRedisRawCommandInput(line);
        return runToCompletion([&](auto done) { model->redis().runRawRedisCommand(std::move(done)); });
    }
    std::vector<std::string> listedKeys() const
    {
        std::vector<std::string> keys;
        for (const auto &summary : model->redis().redisKeys()) {
            keys.push_back(summary.key);
        }
        return keys;
    }
    // Connections of the server on this test's database: the direct one and the studio's.
    std::size_t clientsOnDatabase()
    {
        std::istringstream list(direct.sendCommand({"CLIENT", "LIST"}).stringValue().value_or(""));
        const std::string marker = " db=" + std::to_string(profile.redisDBIndex) + " ";
        std::size_t count = 0;
        for (std::string line; std::getline(list, line);) {
            count += line.find(marker) != std::string::npos ? 1 : 0;
        }
        return count;
    }

    DatabaseConnectionProfile profile;
    std::string password = envOr("REDIS_PASSWORD");
    // Straight to the profile's server, for seeding and checking.
    RedisClient direct{profile.host, profile.port, profile.useSSL, 10,
                       RedisTLSSettings{.certificateAuthorityFile = envOr("REDIS_TLS_CA")}};
    bool keyring = false;
};

} // namespace vorndb::test

#define REQUIRE_CONNECTED(studio, connected)                                                                           \
    VORN_REQUIRE_SERVICE((studio).keyring, "a Secret Service (scripts/services session)");                             \
    ASSERT_TRUE(connected) << (studio).model->context().toastMessage().value_or("")
