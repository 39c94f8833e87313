#include "VornDBCore/Discovery/DiscoveredDatabaseCandidate.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace vorndb;
using Candidate = DiscoveredDatabaseCandidate;

TEST(DiscoveredDatabaseCandidate, DefaultIdentityPortAndUser)
{
    struct Case {
        Candidate::Parameters parameters;
        std::string id;
        std::int64_t port;
        std::string username;
    };
    const std::vector<Case> cases = {
        {{.source = "Workspace", .engine = DatabaseEngine::postgresql, .host = "db", .database = "shop"},
         "Workspace:postgresql:db:5432/shop",
         5432,
         "postgres"},
        {{.source = "Workspace", .engine = DatabaseEngine::mysql, .host = "db", .port = 3307},
         "Workspace:mysql:db:3307/",
         3307,
         "root"},
        {{.source = "Local Port", .engine = DatabaseEngine::redis, .host = "127.0.0.1"},
         "Local Port:redis:127.0.0.1:6379/",
         6379,
         ""},
        {{.source = "Sites Folder", .engine = DatabaseEngine::sqlite, .host = "127.0.0.1", .filePath = "/a/b.db"},
         "Sites Folder:sqlite:/a/b.db",
         0,
         ""},
        {{.source = "Herd Folder", .engine = DatabaseEngine::duckdb, .host = "h", .username = "me"},
         "Herd Folder:duckdb:h:0/",
         0,
         "me"},
        {{.id = "given", .source = "VornServe", .engine = DatabaseEngine::postgresql, .username = ""},
         "given",
         5432,
         ""},
    };
    for (const Case &c : cases) {
        const Candidate candidate = Candidate::make(c.parameters);
        EXPECT_EQ(candidate.id, c.id);
        EXPECT_EQ(candidate.port, c.port) << c.id;
        EXPECT_EQ(candidate.username, c.username) << c.id;
    }
}

TEST(DiscoveredDatabaseCandidate, BecomesALocalProfileWithoutThePassword)
{
    const Candidate candidate = Candidate::make({
        .source = "Herd Folder",
        .name = "shop (MYSQL)",
        .engine = DatabaseEngine::mysql,
        .host = "127.0.0.1",
        .port = 3307,
        .database = "shop",
        .username = "sail",
        .passwordHint = "secret",
        .projectDirectory = "/home/ann/Herd/shop",
    });
    const auto before = std::chrono::system_clock::now();
    const DatabaseConnectionProfile profile = candidate.toConnectionProfile();
    const auto after = std::chrono::system_clock::now();

    DatabaseConnectionProfile expected{
        .id = profile.id,
        .name = "shop (MYSQL)",
        .engine = DatabaseEngine::mysql,
        .environment = EnvironmentTag::local,
        .host = "127.0.0.1",
        .port = 3307,
        .database = "shop",
        .username = "sail",
        .filePath = std::nullopt,
        .passwordKeyID = "conn-" + profile.id.lowercasedUUIDString(),
        .useSSL = false,
        .redisDBIndex = 0,
        .readOnly = false,
        .sshTunnel = SSHTunnelConfig{},
        .lastConnectedAt = std::nullopt,
        .createdAt = profile.createdAt,
    };
    EXPECT_EQ(profile, expected);
    EXPECT_NE(profile.id, UUID{});
    EXPECT_NE(candidate.toConnectionProfile().id, profile.id);
    EXPECT_GE(profile.createdAt, before);
    EXPECT_LE(profile.createdAt, after);

    for (std::optional<std::string> noPassword : {std::optional<std::string>(), std::optional<std::string>("")}) {
        Candidate withoutPassword = candidate;
        withoutPassword.passwordHint = noPassword;
        EXPECT_EQ(withoutPassword.toConnectionProfile().passwordKeyID, std::nullopt);
    }
    Candidate file = Candidate::make({.source = "Workspace",
                                      .name = "notes (SQLite)",
                                      .engine = DatabaseEngine::sqlite,
                                      .host = "127.0.0.1",
                                      .port = 0,
                                      .filePath = "/home/ann/notes/app.sqlite"});
    EXPECT_EQ(file.toConnectionProfile().filePath, "/home/ann/notes/app.sqlite");
    EXPECT_EQ(file.toConnectionProfile().port, 0);
}
