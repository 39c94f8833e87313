#include "VornDBCore/Discovery/LocalDatabaseDiscoveryService.h"

#include "VornKit/Platform/XdgPaths.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>

using namespace vorndb;
using Service = LocalDatabaseDiscoveryService;
namespace fs = std::filesystem;

namespace {

fs::path home()
{
    return vorn::XdgPaths::home();
}

fs::path registryFile()
{
    return vorn::XdgPaths::suiteDataDirectory() / "VornServe" / "sites.json";
}

void writeRegistry(const std::string &json)
{
    fs::create_directories(registryFile().parent_path());
    vorn::test::writeFile(registryFile(), json);
}

void writeProject(const fs::path &folder, const std::string &env)
{
    fs::create_directories(folder);
    vorn::test::writeFile(folder / ".env", env);
}

struct Seen {
    std::string id, source, name;
    bool operator==(const Seen &) const = default;
};
void PrintTo(const Seen &seen, std::ostream *out)
{
    *out << "{" << seen.id << " | " << seen.source << " | " << seen.name << "}";
}

std::vector<Seen> seen(const std::vector<DiscoveredDatabaseCandidate> &candidates)
{
    std::vector<Seen> result;
    for (const auto &candidate : candidates) {
        result.push_back({candidate.id, candidate.source, candidate.name});
    }
    return result;
}

// Every test starts from a home with no registry and no workspace folders, whatever ran before it in
// the same process.
class WorkspaceDiscovery : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const fs::path &path : {registryFile().parent_path(), home() / "Herd", home() / "develop",
                                     home() / "Sites", home() / "not-a-folder"}) {
            fs::remove_all(path);
        }
    }
};

} // namespace

TEST_F(WorkspaceDiscovery, RegistryAndWorkspaceFoldersGiveEachProjectOnce)
{
    const fs::path herd = home() / "Herd";
    const fs::path develop = home() / "develop";
    const fs::path sites = home() / "Sites";
    const fs::path elsewhere = home() / "clients" / "acme";

    // Laravel style, in the registry and again under Herd: read once, as "VornServe".
    writeProject(herd / "shop", "APP_NAME=Shop\nDB_CONNECTION=mysql\nDB_DATABASE=shop\nDB_USERNAME=sail\n"
                                "DB_PASSWORD=secret\nREDIS_HOST=127.0.0.1\nREDIS_PASSWORD=null\n");
    // DATABASE_URL style, only in the registry, outside the workspace folders.
    writeProject(elsewhere, "DATABASE_URL=postgres://acme:pw@127.0.0.1:5433/acme_dev\n");
    // SQLite project under develop, and a project folder that is itself a root (Sites).
    writeProject(develop / "notes", "DB_CONNECTION=sqlite\n");
    writeProject(sites, "DB_CONNECTION=pgsql\nDB_DATABASE=site_root\n");
    writeProject(sites / "blog", "APP_NAME=Blog\nDB_CONNECTION=pgsql\nDB_DATABASE=blog\n");
    // Same database as the Laravel project, from another root: a different source, so a different id.
    writeProject(develop / "shop-copy", "DB_CONNECTION=mysql\nDB_DATABASE=shop\n");
    // Not projects: no ".env", a hidden folder, a folder two levels down, a ".env" that is not UTF-8,
    // and one that declares nothing.
    fs::create_directories(herd / "empty");
    writeProject(herd / ".hidden", "DB_CONNECTION=pgsql\n");
    writeProject(develop / "group" / "deep", "DB_CONNECTION=pgsql\n");
    writeProject(develop / "latin1", "APP_NAME=Caf\xE9\nDB_CONNECTION=pgsql\n");
    writeProject(develop / "plain", "APP_ENV=local\n");

    writeRegistry(R"({"sites": [{"path": ")" + (herd / "shop").string() + R"(", "name": "shop"},
                                  {"projectPath": "~/clients/acme"}],
                       "parkedFolders": ["~/Herd/../Herd"]})");

    const auto candidates = Service().discoverFromVornServeAndWorkspaces();
    const std::string shop = (herd / "shop").string();
    const std::vector<Seen> expected = {
        {"VornServe:mysql:127.0.0.1:3306/shop", "VornServe", "Shop (MYSQL)"},
        {"VornServe:redis:127.0.0.1:6379/", "VornServe", "Shop (Redis)"},
        {"VornServe:postgresql:127.0.0.1:5433/acme_dev", "VornServe", "acme (PG)"},
        {"Workspace:sqlite:" + (develop / "notes" / "database" / "database.sqlite").string(), "Workspace",
         "notes (SQLite)"},
        {"Workspace:mysql:127.0.0.1:3306/shop", "Workspace", "shop-copy (MYSQL)"},
        {"Sites Folder:postgresql:127.0.0.1:5432/site_root", "Sites Folder", "Sites (PG)"},
        {"Sites Folder:postgresql:127.0.0.1:5432/blog", "Sites Folder", "Blog (PG)"},
    };
    EXPECT_EQ(seen(candidates), expected);

    ASSERT_FALSE(candidates.empty());
    const DiscoveredDatabaseCandidate &laravel = candidates.front();
    EXPECT_EQ(laravel.username, "sail");
    EXPECT_EQ(laravel.passwordHint, "secret");
    EXPECT_EQ(laravel.projectDirectory, shop);
    EXPECT_EQ(candidates[1].passwordHint, std::nullopt);
    EXPECT_EQ(candidates[2].username, "acme");
    EXPECT_EQ(candidates[2].passwordHint, "pw");
    EXPECT_EQ(candidates[3].filePath, (develop / "notes" / "database" / "database.sqlite").string());

    // Nothing is kept between calls: the same files give the same answer.
    EXPECT_EQ(Service().discoverFromVornServeAndWorkspaces(), candidates);
}

TEST_F(WorkspaceDiscovery, DuplicateIdsKeepTheFirstCandidate)
{
    // Two projects under one root naming the same server and database.
    writeProject(home() / "Herd" / "a", "APP_NAME=A\nDB_CONNECTION=pgsql\nDB_DATABASE=app\n");
    writeProject(home() / "Herd" / "b", "APP_NAME=B\nDB_CONNECTION=pgsql\nDB_DATABASE=app\n");
    EXPECT_EQ(seen(Service().discoverFromVornServeAndWorkspaces()),
              std::vector<Seen>({{"Herd Folder:postgresql:127.0.0.1:5432/app", "Herd Folder", "A (PG)"}}));
}

TEST_F(WorkspaceDiscovery, NothingToFind)
{
    EXPECT_TRUE(Service().discoverFromVornServeAndWorkspaces().empty());

    // A registry that is not JSON, paths that do not exist, a workspace "folder" that is a file.
    writeRegistry("{not json");
    vorn::test::writeFile(home() / "Herd", "a file, not a folder");
    EXPECT_TRUE(Service().discoverFromVornServeAndWorkspaces().empty());
    writeRegistry(R"(["/nowhere/at/all", {"path": "~/missing"}])");
    EXPECT_TRUE(Service().discoverFromVornServeAndWorkspaces().empty());
}

TEST_F(WorkspaceDiscovery, UnreadableSourcesContributeNothingAndTheRestIsStillRead)
{
    const fs::path develop = home() / "develop";
    // ".env" entries that are no readable file: a folder, a named pipe (never opened, so nothing
    // blocks) and a link to nowhere.
    fs::create_directories(develop / "folder-env" / ".env");
    fs::create_directories(develop / "pipe-env");
    ASSERT_EQ(::mkfifo((develop / "pipe-env" / ".env").c_str(), 0600), 0);
    fs::create_directories(develop / "dangling-env");
    fs::create_symlink(develop / "nowhere", develop / "dangling-env" / ".env");
    writeProject(develop / "real", "DB_CONNECTION=pgsql\nDB_DATABASE=real\n");
    // A registry path that is a file: it cannot be listed, and the roots after it are still read.
    vorn::test::writeFile(home() / "not-a-folder", "x");
    writeRegistry(R"(["~/not-a-folder"])");

    EXPECT_EQ(seen(Service().discoverFromVornServeAndWorkspaces()),
              std::vector<Seen>({{"Workspace:postgresql:127.0.0.1:5432/real", "Workspace", "real (PG)"}}));
}

TEST_F(WorkspaceDiscovery, RegistryPaths)
{
    const std::string h = home().string();
    struct Case {
        std::string json;
        std::vector<std::string> paths;
    };
    const std::vector<Case> cases = {
        {R"(["/srv/a", "~/b", "relative/c", "", 7, null, {"path": "relative/d"}])", {"/srv/a", h + "/b", "relative/d"}},
        {R"("~/single")", {h + "/single"}},
        {R"("relative")", {}},
        // The five path keys in their order, then the four list keys in theirs; other keys are not read.
        {R"({"directories": ["/9"], "parkedPaths": ["/8"], "parkedFolders": ["/7"], "sites": ["/6"],
            "projectPath": "/5", "folder": "/4", "directory": "/3", "rootPath": "/2", "path": "/1",
            "other": ["/x"], "name": "/y"})",
         {"/1", "/2", "/3", "/4", "/5", "/6", "/7", "/8", "/9"}},
        {R"({"path": "", "rootPath": 3, "sites": {"path": "~/nested", "sites": [{"folder": "/deeper"}]}})",
         {h + "/nested", "/deeper"}},
        {R"({"sites": "/as-a-string"})", {"/as-a-string"}},
        {"[1, 2", {}},
        {"", {}},
    };
    vorn::test::TempDir folder;
    for (const Case &c : cases) {
        vorn::test::writeFile(folder / "sites.json", c.json);
        EXPECT_EQ(Service::extractPathsFromVornServeSitesJSON(folder / "sites.json"), c.paths) << c.json;
    }
    EXPECT_TRUE(Service::extractPathsFromVornServeSitesJSON(folder / "missing.json").empty());
    EXPECT_TRUE(Service::extractPathsFromVornServeSitesJSON(folder.path()).empty());
}

// The registry used to be walked by recursion, one call per level: a file nested deep enough overflowed
// the stack. Now any depth the JSON parser accepts is read, in the same order.
TEST_F(WorkspaceDiscovery, ARegistryNestedDeeperThanTheCallStackIsStillRead)
{
    constexpr std::size_t levels = 300'000;
    std::string json = R"({"sites": )";
    for (std::size_t i = 0; i < levels; ++i) {
        json += "[";
    }
    json += R"("/deep", {"sites": ["/deeper"]})";
    for (std::size_t i = 0; i < levels; ++i) {
        json += "]";
    }
    json += R"(, "parkedFolders": ["/last"], "path": "/first"})";
    vorn::test::TempDir folder;
    vorn::test::writeFile(folder / "sites.json", json);
    EXPECT_EQ(Service::extractPathsFromVornServeSitesJSON(folder / "sites.json"),
              (std::vector<std::string>{"/first", "/deep", "/deeper", "/last"}));
}
