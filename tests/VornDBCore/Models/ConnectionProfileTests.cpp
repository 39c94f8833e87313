/*
 * Checks how a connection profile is completed when it is built, how it and its SSH tunnel are
 * summed up as text, and how it passes through JSON. A small helper sends each set of parameters
 * through make() with a fixed id and creation time, so account names and JSON can be compared with
 * literals. The tests keep two ways in apart: make() fills in absent values and clamps the Redis
 * index, while reading JSON takes values as they stand and throws on a missing or ill-typed one.
 */
#include "VornDBCore/Models/DatabaseConnectionProfile.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace vorndb;
using namespace std::chrono;

namespace {

// The letters in the id matter: the keychain account writes them in lower case and the JSON in
// upper case, which digits alone would not show.
const UUID kID = *UUID::fromString("0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3");
// Midnight UTC plus three hours, which the JSON writes as "2026-01-02T03:00:00Z".
const Date kCreated = sys_days(year(2026) / January / 2) + hours(3);

// Overwrites the id and creation time even where a case gives its own; everything else reaches
// make() untouched.
DatabaseConnectionProfile profile(DatabaseConnectionProfile::Parameters parameters)
{
    parameters.id = kID;
    parameters.createdAt = kCreated;
    return DatabaseConnectionProfile::make(std::move(parameters));
}

} // namespace

TEST(DatabaseConnectionProfile, ConstructionFillsEngineDefaults)
{
    struct Case {
        DatabaseEngine engine;
        std::int64_t port;
        const char *username;
    };
    // Neither port nor user name is given, so both come from the engine; the file-based engines
    // get port 0 and no user.
    for (const Case &c : {Case{DatabaseEngine::postgresql, 5432, "postgres"}, Case{DatabaseEngine::mysql, 3306, "root"},
                          Case{DatabaseEngine::redis, 6379, ""}, Case{DatabaseEngine::sqlite, 0, ""},
                          Case{DatabaseEngine::duckdb, 0, ""}}) {
        const auto made = profile({.engine = c.engine});
        EXPECT_EQ(made.port, c.port) << rawValue(c.engine);
        EXPECT_EQ(made.username, c.username) << rawValue(c.engine);
    }
    // Defaults hang on absence and not on value: -1 is given and therefore stays. The Redis index
    // is the exception, as a negative one is raised to 0.
    const auto given = profile({.engine = DatabaseEngine::mysql, .port = -1, .username = "", .redisDBIndex = -3});
    EXPECT_EQ(given.port, -1) << "a given port is kept, even a negative one";
    EXPECT_EQ(given.username, "") << "a given empty user name is kept";
    EXPECT_EQ(given.redisDBIndex, 0);
    EXPECT_EQ(profile({.redisDBIndex = 5}).redisDBIndex, 5);
    EXPECT_EQ(profile({.host = " h "}).host, " h ") << "nothing is trimmed";
}

TEST(DatabaseConnectionProfile, EffectiveKeychainAccount)
{
    const auto plain = profile({});
    EXPECT_EQ(plain.effectiveKeychainAccount(), "conn-0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3");
    // Five characters of "conn-" and 36 of the UUID.
    EXPECT_EQ(plain.effectiveKeychainAccount().size(), 41u);
    EXPECT_EQ(nlohmann::json(plain).at("id"), "0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3");
    // A given key ID is returned as it is; the account is derived from the profile's id only when
    // none is given.
    EXPECT_EQ(profile({.passwordKeyID = ""}).effectiveKeychainAccount(), "");
    EXPECT_EQ(profile({.passwordKeyID = "shared-pg"}).effectiveKeychainAccount(), "shared-pg");
}

TEST(DatabaseConnectionProfile, EndpointSummary)
{
    // The home folder is shortened to "~", so it is pinned here and the results do not depend on
    // who runs the test.
    vorn::test::ScopedEnv home("HOME", "/home/ann");
    struct Case {
        DatabaseConnectionProfile::Parameters parameters;
        const char *summary;
    };
    // "/home/annex" begins with "/home/ann" but is not inside it, so the match must end at a path
    // separator. make() keeps a port of 0 or -4, as shown above, so it is the summary that falls
    // back to the engine's port: -4 for MySQL is shown as 3306. A database name is added after a
    // slash, a Redis index as "/db2", and spaces are left in place.
    const std::vector<Case> cases = {
        {{.engine = DatabaseEngine::sqlite, .filePath = "/home/ann/data/app.sqlite"}, "~/data/app.sqlite"},
        {{.engine = DatabaseEngine::sqlite, .filePath = "/home/ann"}, "~"},
        {{.engine = DatabaseEngine::sqlite, .filePath = "/home/annex/app.sqlite"}, "/home/annex/app.sqlite"},
        {{.engine = DatabaseEngine::sqlite, .filePath = "/srv/app.sqlite"}, "/srv/app.sqlite"},
        {{.engine = DatabaseEngine::duckdb}, ":memory:"},
        {{.engine = DatabaseEngine::duckdb, .filePath = ""}, ":memory:"},
        {{.engine = DatabaseEngine::redis, .port = 0, .redisDBIndex = 2}, "127.0.0.1:6379/db2"},
        {{.engine = DatabaseEngine::postgresql, .host = "db", .port = 5433}, "db:5433"},
        {{.engine = DatabaseEngine::postgresql, .host = "db", .database = "shop"}, "db:5432/shop"},
        {{.engine = DatabaseEngine::mysql, .host = " db ", .port = -4, .database = " x"}, " db :3306/ x"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(profile(c.parameters).endpointSummary(), c.summary);
    }
}

TEST(SSHTunnelConfig, Summary)
{
    // The port is shown even when it is 22, and "user@" only when there is a user. A host of
    // nothing but whitespace counts as no host, yet a host with spaces around it is printed with
    // them. A tunnel that is switched off has no summary, whatever else is set.
    const std::vector<std::pair<SSHTunnelConfig, const char *>> cases = {
        {{.isEnabled = true, .sshHost = "bastion", .sshPort = 2222, .sshUser = "deploy"}, "deploy@bastion:2222"},
        {{.isEnabled = true, .sshHost = "bastion", .sshPort = 22}, "bastion:22"},
        {{.isEnabled = true, .sshHost = " bastion ", .sshPort = 22}, " bastion :22"},
        {{.isEnabled = true, .sshHost = " \n\t", .sshUser = "u"}, ""},
        {{.isEnabled = false, .sshHost = "bastion", .sshUser = "u"}, ""},
        {{}, ""},
    };
    for (const auto &[tunnel, summary] : cases) {
        EXPECT_EQ(tunnel.summary(), summary);
    }
    const SSHTunnelConfig none;
    EXPECT_FALSE(none.isEnabled);
    EXPECT_EQ(none.sshPort, 22);
}

TEST(DatabaseConnectionProfile, JSONRoundTripAndAbsentKeys)
{
    auto full = profile({.name = "Prod DB",
                         .engine = DatabaseEngine::postgresql,
                         .environment = EnvironmentTag::production,
                         .host = "db.internal",
                         .database = "shop",
                         .filePath = "/x",
                         .passwordKeyID = "k",
                         .useSSL = true,
                         .readOnly = true,
                         .sshTunnel = {.isEnabled = true,
                                       .sshHost = "bastion",
                                       .sshUser = "deploy",
                                       .identityFilePath = "~/.ssh/id_ed25519",
                                       .passphraseKeyID = "p"},
                         .lastConnectedAt = kCreated + hours(1)});
    const nlohmann::json fullJSON = full;
    // Thirteen keys that are always written plus the three optional ones, filePath, passwordKeyID
    // and lastConnectedAt, all set here.
    EXPECT_EQ(fullJSON.size(), 16u);
    EXPECT_EQ(fullJSON.at("environment"), "production");
    EXPECT_EQ(fullJSON.at("createdAt"), "2026-01-02T03:00:00Z");
    // Four fixed keys plus identityFilePath and passphraseKeyID.
    EXPECT_EQ(fullJSON.at("sshTunnel").size(), 6u);
    EXPECT_EQ(fullJSON.get<DatabaseConnectionProfile>(), full);

    // The counterpart with the optional values absent: they must come back as absent for the two
    // profiles to be equal.
    const auto bare = profile({.engine = DatabaseEngine::sqlite});
    const nlohmann::json bareJSON = bare;
    for (const char *key : {"filePath", "passwordKeyID", "lastConnectedAt"}) {
        EXPECT_FALSE(bareJSON.contains(key)) << key << " is left out, not written as null";
    }
    EXPECT_FALSE(bareJSON.at("sshTunnel").contains("identityFilePath"));
    EXPECT_EQ(bareJSON.get<DatabaseConnectionProfile>(), bare);
}

TEST(DatabaseConnectionProfile, JSONReadingIsStrict)
{
    const nlohmann::json json = profile({.sshTunnel = {.identityFilePath = "k"}});
    for (const char *key : {"id", "name", "engine", "environment", "host", "port", "database", "username", "useSSL",
                            "redisDBIndex", "readOnly", "sshTunnel", "createdAt"}) {
        // A fresh copy on each pass, so exactly one key is missing and the exception can be put
        // down to it.
        nlohmann::json missing = json;
        missing.erase(key);
        EXPECT_THROW((void)missing.get<DatabaseConnectionProfile>(), nlohmann::json::exception) << key;
    }
    for (const char *key : {"isEnabled", "sshHost", "sshPort", "sshUser"}) {
        nlohmann::json missing = json;
        missing["sshTunnel"].erase(key);
        EXPECT_THROW((void)missing.get<DatabaseConnectionProfile>(), nlohmann::json::exception) << key;
    }
    // Each pair spoils one key: an unknown name, a malformed id or date, or the wrong JSON type,
    // such as "5432" in quotes for a port or 1 for a flag. lastConnectedAt may be left out, but
    // once present it has to be a date text.
    const std::vector<std::pair<const char *, nlohmann::json>> badValues = {
        {"engine", "oracle"}, {"environment", "qa"}, {"id", "123"},         {"createdAt", "yesterday"},
        {"port", "5432"},     {"useSSL", 1},         {"readOnly", nullptr}, {"lastConnectedAt", 0},
    };
    for (const auto &[key, value] : badValues) {
        nlohmann::json bad = json;
        bad[key] = value;
        EXPECT_THROW((void)bad.get<DatabaseConnectionProfile>(), nlohmann::json::exception) << key;
    }
    nlohmann::json negativeIndex = json;
    // make() would turn the same -3 into 0, so a profile read from JSON can hold an index that a
    // built one cannot.
    negativeIndex["redisDBIndex"] = -3;
    EXPECT_EQ(negativeIndex.get<DatabaseConnectionProfile>().redisDBIndex, -3) << "reading does not clamp";
}
