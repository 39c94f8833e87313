#include "VornDBCore/Discovery/LocalDatabaseDiscoveryService.h"

#include "VornKit/Platform/XdgPaths.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vorndb;
using Candidate = DiscoveredDatabaseCandidate;
using Service = LocalDatabaseDiscoveryService;

namespace {

const std::string kProject = "/work/projects/shop";

std::vector<Candidate> parse(const std::string &content, const std::filesystem::path &project = kProject,
                             const std::string &source = "Herd Folder")
{
    return Service::parseDotEnv(content, project, source);
}

Candidate server(DatabaseEngine engine, std::string name, std::string host, std::int64_t port, std::string database,
                 std::string username, std::optional<std::string> password = std::nullopt,
                 std::string source = "Herd Folder", std::string project = kProject)
{
    return Candidate{
        .id = source + ":" + std::string(rawValue(engine)) + ":" + host + ":" + std::to_string(port) + "/" + database,
        .source = source,
        .name = std::move(name),
        .engine = engine,
        .host = std::move(host),
        .port = port,
        .database = std::move(database),
        .username = std::move(username),
        .filePath = std::nullopt,
        .passwordHint = std::move(password),
        .projectDirectory = std::move(project),
    };
}

Candidate sqlite(std::string name, std::string file, std::string source = "Herd Folder", std::string project = kProject)
{
    return Candidate{
        .id = source + ":sqlite:" + file,
        .source = source,
        .name = std::move(name),
        .engine = DatabaseEngine::sqlite,
        .host = "127.0.0.1",
        .port = 0,
        .database = "",
        .username = "",
        .filePath = std::move(file),
        .passwordHint = std::nullopt,
        .projectDirectory = std::move(project),
    };
}

} // namespace

TEST(DotEnvCandidates, ServerSettingsWithTheirDefaults)
{
    EXPECT_EQ(parse("DB_CONNECTION=pgsql\n"),
              std::vector{server(DatabaseEngine::postgresql, "shop (PG)", "127.0.0.1", 5432, "", "postgres")});
    EXPECT_EQ(parse("DB_CONNECTION=pgsql\n").front().id, "Herd Folder:postgresql:127.0.0.1:5432/");

    const std::string laravel = "APP_NAME=Storefront\n"
                                "APP_KEY=base64:abc=\n"
                                "DB_CONNECTION=mysql\n"
                                "DB_HOST=db.internal\n"
                                "DB_PORT=3307\n"
                                "DB_DATABASE=storefront\n"
                                "DB_USERNAME=sail\n"
                                "DB_PASSWORD=s3cret\n";
    EXPECT_EQ(parse(laravel), std::vector{server(DatabaseEngine::mysql, "Storefront (MYSQL)", "db.internal", 3307,
                                                 "storefront", "sail", "s3cret")});

    // Present but empty settings are kept as written, except the host, port and password.
    EXPECT_EQ(parse("DB_CONNECTION=mariadb\nDB_HOST=\nDB_PORT=abc\nDB_DATABASE=\nDB_USERNAME=\nDB_PASSWORD=\n"),
              std::vector{server(DatabaseEngine::mysql, "shop (MYSQL)", "127.0.0.1", 3306, "", "")});
    EXPECT_EQ(parse("DB_CONNECTION=redis\n"),
              std::vector{server(DatabaseEngine::redis, "shop (REDIS)", "127.0.0.1", 6379, "", "")});
    EXPECT_EQ(parse("DB_CONNECTION=duckdb\nDB_DATABASE=lake\n"),
              std::vector{server(DatabaseEngine::duckdb, "shop (DUCKDB)", "127.0.0.1", 0, "lake", "")});
    EXPECT_EQ(parse("DB_CONNECTION=pgsql\nAPP_NAME=\n").front().name, "shop (PG)");
}

TEST(DotEnvCandidates, NothingWithoutAKnownEngine)
{
    EXPECT_TRUE(parse("").empty());
    EXPECT_TRUE(parse("# only a comment\n\n").empty());
    EXPECT_TRUE(parse("APP_NAME=Shop\nDB_HOST=10.0.0.5\n").empty());
    EXPECT_TRUE(parse("DB_CONNECTION=oracle\nDB_HOST=10.0.0.5\n").empty());
}

TEST(DotEnvCandidates, LineSyntax)
{
    struct Case {
        std::string content;
        std::string expectedHost;
    };
    const std::vector<Case> cases = {
        {"DB_CONNECTION=pgsql\nexport DB_HOST=10.0.0.5\n", "10.0.0.5"},
        {"DB_CONNECTION=pgsql\nexport  \t DB_HOST=10.0.0.5\n", "10.0.0.5"},
        {"DB_CONNECTION=pgsql\n  \tDB_HOST =  10.0.0.5 \t\n", "10.0.0.5"},
        {"DB_CONNECTION=pgsql\nDB_HOST=\"a # b\"\n", "a # b"},
        {"DB_CONNECTION=pgsql\nDB_HOST='a # b'\n", "a # b"},
        {"DB_CONNECTION=pgsql\nDB_HOST=a # b\n", "a"},
        {"DB_CONNECTION=pgsql\nDB_HOST=\"a\\\"b\"\n", "a\\\"b"}, // no escapes processed
        {"DB_CONNECTION=pgsql\nDB_HOST=\"unclosed # x\n", "\"unclosed"},
        {"DB_CONNECTION=pgsql\nDB_HOST=\"a'\n", "\"a'"},
        {"DB_CONNECTION=pgsql\nDB_HOST=\"\"\n", "127.0.0.1"}, // quotes around nothing: empty
        {"DB_CONNECTION=pgsql\nDB_HOST=first\nDB_HOST=second\n", "second"},
        {"DB_CONNECTION=pgsql\nDB_HOST 10.0.0.5\n", "127.0.0.1"}, // no "=": ignored
        {"DB_CONNECTION=pgsql\n# DB_HOST=10.0.0.5\n", "127.0.0.1"},
        {"DB_CONNECTION=pgsql\nDB_HOST=x=y\n", "x=y"},
        {"DB_CONNECTION=pgsql\r\nDB_HOST=crlf\r\n", "crlf"},
        {"DB_CONNECTION=pgsql\rDB_HOST=cr", "cr"},
        {"DB_CONNECTION=pgsql\vDB_HOST=vt\f", "vt"},
        {"DB_CONNECTION=pgsql\xC2\x85"
         "DB_HOST=nel",
         "nel"},
        {"DB_CONNECTION=pgsql\xE2\x80\xA8"
         "DB_HOST=ls\xE2\x80\xA9"
         "APP_NAME=x",
         "ls"},
    };
    for (const Case &c : cases) {
        const auto candidates = parse(c.content);
        ASSERT_EQ(candidates.size(), 1u) << ::testing::PrintToString(c.content);
        EXPECT_EQ(candidates.front().host, c.expectedHost) << ::testing::PrintToString(c.content);
    }
}

TEST(DotEnvCandidates, SQLiteFileResolution)
{
    vorn::test::TempDir project;
    const std::string root = project.path().string();
    std::filesystem::create_directories(project / "database");
    vorn::test::writeFile(project / "database" / "app.db", "");
    vorn::test::writeFile(project / "top.db", "");
    vorn::test::writeFile(project / "database" / "top.db", "");
    const std::string home = vorn::XdgPaths::home().string();
    const std::string name = project.path().filename().string() + " (SQLite)";

    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", root + "/database/database.sqlite"},
        {"DB_DATABASE=\n", root + "/database/database.sqlite"},
        {"DB_DATABASE=:memory:\n", root + "/database/database.sqlite"},
        {"DB_DATABASE=app.db\n", root + "/database/app.db"},  // only in "database"
        {"DB_DATABASE=top.db\n", root + "/top.db"},           // the direct path wins
        {"DB_DATABASE=missing.db\n", root + "/missing.db"},   // neither exists
        {"DB_DATABASE=data/app.db\n", root + "/data/app.db"}, // with a "/", never nested
        {"DB_DATABASE=/var/db/app.sqlite\n", "/var/db/app.sqlite"},
        {"DB_DATABASE=~/db/app.sqlite\n", home + "/db/app.sqlite"},
        {"DB_DATABASE=\"  app.db \"\n", root + "/database/app.db"}, // trimmed before use
    };
    for (const auto &[settings, file] : cases) {
        EXPECT_EQ(parse("DB_CONNECTION=sqlite\n" + settings, project.path()),
                  std::vector{sqlite(name, file, "Herd Folder", root)})
            << settings;
    }
}

TEST(DotEnvCandidates, DatabaseURLWinsOverTheDBSettings)
{
    const std::string dbSettings = "DB_CONNECTION=mysql\nDB_HOST=ignored\nDB_DATABASE=ignored\n";
    EXPECT_EQ(parse("DATABASE_URL=postgresql://127.0.0.1:6543/shop\n" + dbSettings),
              std::vector{server(DatabaseEngine::postgresql, "shop (PG)", "127.0.0.1", 6543, "shop", "postgres")});

    struct Case {
        std::string url;
        Candidate expected;
    };
    const std::vector<Case> cases = {
        {"postgres://app:p%40ss@db.example.com/shop_prod?sslmode=require",
         server(DatabaseEngine::postgresql, "shop (PG)", "db.example.com", 5432, "shop_prod", "app", "p@ss")},
        {"mysql://root:@localhost:3316//nested/db/",
         server(DatabaseEngine::mysql, "shop (MYSQL)", "localhost", 3316, "nested/db", "root", "")},
        {"mysql2://deploy@db/app", server(DatabaseEngine::mysql, "shop (MYSQL)", "db", 3306, "app", "deploy")},
        {"redis://:pw@cache:6380/0", server(DatabaseEngine::redis, "shop (REDIS)", "cache", 6380, "0", "", "pw")},
        {"rediss://cache", server(DatabaseEngine::redis, "shop (REDIS)", "cache", 6379, "", "")},
        {"postgresql:///local_db",
         server(DatabaseEngine::postgresql, "shop (PG)", "127.0.0.1", 5432, "local_db", "postgres")},
        {"pg://us%C3%A9r@h%C3%B6st/d%20b",
         server(DatabaseEngine::postgresql, "shop (PG)", "h\u00f6st", 5432, "d b", "us\u00e9r")},
        {"sqlite:///var/db/app.sqlite", sqlite("shop (SQLite)", "/var/db/app.sqlite")},
        {"sqlite:storage/app.sqlite", sqlite("shop (SQLite)", kProject + "/storage/app.sqlite")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(parse("DATABASE_URL=" + c.url + "\n"), std::vector{c.expected}) << c.url;
    }
}

TEST(DotEnvCandidates, UnusableDatabaseURLFallsBackToTheDBSettings)
{
    const Candidate fallback = server(DatabaseEngine::mysql, "shop (MYSQL)", "127.0.0.1", 3306, "app", "root");
    for (const char *url :
         {"DATABASE_URL=\n", "DATABASE_URL=not a url\n", "DATABASE_URL=oracle://h/x\n", "DATABASE_URL=/just/a/path\n",
          "DATABASE_URL=pg://h:99999999999999999999/x\n", "DATABASE_URL=pg://h/%ZZ\n"}) {
        EXPECT_EQ(parse(std::string(url) + "DB_CONNECTION=mysql\nDB_DATABASE=app\n"), std::vector{fallback}) << url;
    }
    EXPECT_TRUE(parse("DATABASE_URL=oracle://h/x\n").empty());
}

TEST(DotEnvCandidates, RedisCompanion)
{
    const std::string main = "DB_CONNECTION=pgsql\n";
    const Candidate pg = server(DatabaseEngine::postgresql, "shop (PG)", "127.0.0.1", 5432, "", "postgres");

    EXPECT_EQ(parse(main + "REDIS_HOST=127.0.0.1\nREDIS_PASSWORD=null\nREDIS_PORT=6379\n"),
              (std::vector{pg, server(DatabaseEngine::redis, "shop (Redis)", "127.0.0.1", 6379, "", "")}));
    EXPECT_EQ(parse(main + "REDIS_HOST=cache\nREDIS_PORT=x\nREDIS_PASSWORD=pw\nREDIS_USERNAME=default\n"),
              (std::vector{pg, server(DatabaseEngine::redis, "shop (Redis)", "cache", 6379, "", "default", "pw")}));
    EXPECT_EQ(parse(main + "REDIS_HOST=cache\nREDIS_PORT=6390\nREDIS_PASSWORD=NULL\n").back().passwordHint,
              std::nullopt);
    for (const char *noHost : {"REDIS_HOST=null\n", "REDIS_HOST=NULL\n", "REDIS_HOST=Null\n", "REDIS_HOST=\n"}) {
        EXPECT_EQ(parse(main + noHost), std::vector{pg}) << noHost;
    }

    // Without a main database the companion stands alone; beside a Redis main server it may share the id.
    EXPECT_EQ(parse("REDIS_HOST=cache\n"),
              std::vector{server(DatabaseEngine::redis, "shop (Redis)", "cache", 6379, "", "")});
    const auto both = parse("DB_CONNECTION=redis\nREDIS_HOST=127.0.0.1\n");
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].name, "shop (REDIS)");
    EXPECT_EQ(both[1].name, "shop (Redis)");
    EXPECT_EQ(both[0].id, both[1].id);
}
