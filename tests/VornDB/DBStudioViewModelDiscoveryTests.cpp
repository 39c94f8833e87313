// Local discovery from a temporary home and the test servers, and importing what it found.
#include "../VornDBCore/ClientPrograms/CLIDriverTestSupport.h"
#include "StudioTestSupport.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vorndb::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using PortRow = LocalDatabaseDiscoveryService::PortTableRow;

// A loopback port nothing listens on: bound, never listened to, so no connection can open.
struct ClosedPort {
    // Binds without choosing a port: the zeroed address leaves sin_port at 0, which asks the
    // kernel for any free port, and getsockname then reads back the one it gave.
    ClosedPort()
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // bind takes the length by value, while getsockname takes its address and overwrites it,
        // so it has to be a variable.
        socklen_t length = sizeof address;
        ::bind(fd, reinterpret_cast<sockaddr *>(&address), length);
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
        // The kernel reports the port in network byte order; without ntohs a little-endian machine
        // would see the two bytes swapped, 5432 as 14357.
        port = ntohs(address.sin_port);
    }
    // The open descriptor is what keeps the port taken, so the object must outlive the scan that
    // probes it.
    ~ClosedPort() { ::close(fd); }
    int fd = -1;
    std::int64_t port = 0;
};

// A home folder and suite data folder of the test's own.
struct DiscoveryHome {
    // Declared first because the two variables below are built from its path. Members are
    // destroyed in reverse, so both overrides end before the folder object does.
    vorn::test::TempDir dir;
    vorn::test::ScopedEnv home{"HOME", (dir / "home").string()};
    vorn::test::ScopedEnv data{"XDG_DATA_HOME", (dir / "data").string()};
    DiscoveryHome()
    {
        // One host with an alias and an address, so a test can tell which of the two a suggestion
        // carries as its hostName.
        vorn::test::writeFile(dir / "home" / ".ssh" / "config", "Host bastion\n  HostName 10.0.0.5\n  User ops\n");
    }
};

// Turns the callback-style scan into a call the test can wait on, with 20 seconds as the limit.
bool discover(DBStudioViewModel &model)
{
    return runToCompletion([&](auto done) { model.discovery().runLocalDiscovery(std::move(done)); }, 20s);
}

TEST(DBStudioViewModelDiscovery, NothingFoundStillRefreshesDriversAndSSHHosts)
{
    // Comes before the fixture, so the view model is built with HOME and XDG_DATA_HOME already
    // pointing at the test's folders.
    DiscoveryHome home;
    StudioFixture studio;
    auto &model = *studio.model;
    ClosedPort closed;
    // A table with just the closed port keeps servers that happen to run on this machine out of
    // the result.
    model.discovery().setDiscoveryPortTable({{closed.port, DatabaseEngine::postgresql, "Closed", "postgres"}});
    ASSERT_TRUE(discover(model));
    EXPECT_FALSE(model.discovery().isScanningDiscovery());
    EXPECT_TRUE(model.discovery().discoveredCandidates().empty());
    // One row for each engine, installed or not; the recheck test below expects the same count.
    ASSERT_EQ(model.discovery().driverStatuses().size(), 5U);
    ASSERT_EQ(model.discovery().sshHostSuggestions().size(), 1U);
    EXPECT_EQ(model.discovery().sshHostSuggestions()[0].hostName, "10.0.0.5");
    EXPECT_EQ(model.context().toastMessage(), std::nullopt);
}

TEST(DBStudioViewModelDiscovery, ARecheckFindsAClientInstalledSinceTheStart)
{
    // The test needs a start without the client, or the first expectation below could not hold.
    if (CLIProcessDatabaseDriver::locateBinary(DatabaseEngine::duckdb)) {
        GTEST_SKIP() << "a duckdb program is installed already; the test installs one";
    }
    StudioFixture studio;
    auto &model = *studio.model;
    // Reads the status afresh on each call. A missing row gives "<no row>" rather than nullopt, so
    // it cannot pass for an engine whose client was not found.
    const auto duckdb = [&] {
        const auto &statuses = model.discovery().driverStatuses();
        const auto found = std::find_if(statuses.begin(), statuses.end(),
                                        [](const auto &status) { return status.engine == DatabaseEngine::duckdb; });
        return found == statuses.end() ? std::optional<std::string>("<no row>") : found->resolvedPath;
    };
    EXPECT_EQ(duckdb(), std::nullopt);

    vorn::test::TempDir bin;
    // The script has no commands: the recheck is judged by the path it finds, not by a working
    // client.
    vorn::test::writeFile(bin / "duckdb", "#!/bin/sh\n");
    fs::permissions(bin / "duckdb", fs::perms::owner_all);
    const char *current = std::getenv("PATH");
    // The new folder goes first and the old PATH stays behind it, so other clients still resolve.
    // The inner test covers an unset PATH, since a null pointer must not be appended to a string.
    vorn::test::ScopedEnv path("PATH", bin.path().string() + ":" + (current ? current : ""));
    int announced = 0;
    QObject::connect(&model.discovery(), &StudioDiscovery::discoveryChanged, &model, [&] { ++announced; });
    bool finished = false;
    model.discovery().recheckInstalledDrivers([&] { finished = true; });
    EXPECT_EQ(duckdb(), std::nullopt); // published when the worker is done, on this thread
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_EQ(duckdb(), (bin / "duckdb").string());
    EXPECT_EQ(model.discovery().driverStatuses().size(), 5U);
    // The whole recheck is announced once, not once for each engine.
    EXPECT_EQ(announced, 1);
    EXPECT_FALSE(model.discovery().isScanningDiscovery());
}

// Scans two servers and two project folders, then imports in three ways: a project whose database
// is already saved, a new candidate with a password hint, and one without.
TEST(DBStudioViewModelDiscovery, FindsServersThenProjectsAndImportsTheSavedTwin)
{
    VORN_REQUIRE_SERVICE(std::getenv("PGPORT") != nullptr && std::getenv("MYSQL_TCP_PORT") != nullptr,
                         "the PostgreSQL and MariaDB test servers");
    DiscoveryHome home;
    const std::string pgPort = envOr("PGPORT");
    const std::string myPort = envOr("MYSQL_TCP_PORT");
    // A project the site registry names, whose password hint is not the server's password.
    const fs::path blog = home.dir / "projects" / "blog";
    // APP_NAME gives this candidate its name, "Blog (PG)"; the shop project below sets none and is
    // named after its folder, "shop (MYSQL)".
    vorn::test::writeFile(blog / ".env", "APP_NAME=Blog\nDB_CONNECTION=pgsql\nDB_HOST=127.0.0.1\nDB_PORT=" + pgPort +
                                             "\nDB_DATABASE=" + envOr("PGDATABASE") +
                                             "\nDB_USERNAME=" + envOr("PGUSER") + "\nDB_PASSWORD=not-the-password\n");
    vorn::test::writeFile(home.dir / "data" / "HalvanOn" / "VornServe" / "sites.json",
                          R"({"sites": [{"path": ")" + blog.string() + R"("}]})");
    vorn::test::writeFile(home.dir / "home" / "Sites" / "shop" / ".env",
                          "DB_CONNECTION=mysql\nDB_PORT=" + myPort + "\nDB_DATABASE=shop\n");

    StudioFixture studio;
    auto &model = *studio.model;
    ClosedPort closed;
    // The rows are not in port order on purpose of the check below, and the middle one shows that
    // a port nobody answers on yields no candidate.
    model.discovery().setDiscoveryPortTable({
        {std::stoll(myPort), DatabaseEngine::mysql, "Local MariaDB", "root"},
        {closed.port, DatabaseEngine::redis, "Nothing here", ""},
        {std::stoll(pgPort), DatabaseEngine::postgresql, "Local PostgreSQL", envOr("PGUSER")},
    });
    // Opened here so that the import closing it can be seen further down.
    model.discovery().setShowDiscoverySheet(true);
    ASSERT_TRUE(discover(model));
    std::vector<std::pair<std::string, std::string>> found;
    for (const auto &candidate : model.discovery().discoveredCandidates()) {
        found.emplace_back(candidate.source, candidate.name);
    }
    // With PostgreSQL on 5432 and MariaDB on 3306 this is false, and MariaDB is expected first.
    // The projects follow the ports either way.
    const bool pgFirst = std::stoll(pgPort) < std::stoll(myPort); // the scan sorts by port
    const std::pair<std::string, std::string> pg{"Local Port", "Local PostgreSQL"};
    const std::pair<std::string, std::string> my{"Local Port", "Local MariaDB"};
    EXPECT_EQ(found,
              (std::vector<std::pair<std::string, std::string>>{
                  pgFirst ? pg : my, pgFirst ? my : pg, {"VornServe", "Blog (PG)"}, {"Sites Folder", "shop (MYSQL)"}}));

    // The project's database is already saved under another name, with the real password.
    auto twin = postgreSQLProfile();
    // A fresh id, so the import has to recognise the twin by its connection details.
    twin.id = UUID::random();
    twin.name = "Saved PostgreSQL";
    saveWithPassword(model, twin, envOr("PGPASSWORD"));
    VORN_REQUIRE_SERVICE(!model.context().toastIsError(), "a Secret Service (scripts/services session)");
    // A copy, because the next import puts another profile at the front of the list.
    const auto savedTwin = model.connections().connections().front();

    // Index 2 is the Blog project, after the two port candidates checked above.
    const auto &project = model.discovery().discoveredCandidates()[2];
    ASSERT_TRUE(runToCompletion(
        [&](auto done) { model.discovery().importDiscoveredCandidate(project, true, std::move(done)); }, 30s));
    // The flag true asks for a connection after the import, which is why the saved twin becomes
    // the active one.
    EXPECT_EQ(model.connections().connections().size(), 1U); // nothing added
    EXPECT_EQ(model.connections().connections().front().id, savedTwin.id);
    EXPECT_FALSE(model.discovery().showDiscoverySheet());
    EXPECT_EQ(model.connections().activeConnectionID(), savedTwin.id) << model.context().toastMessage().value_or("");
    EXPECT_EQ(studio.store->loadPassword(savedTwin), envOr("PGPASSWORD")); // the hint replaced nothing
    EXPECT_EQ(model.discovery().discoveredCandidates().size(), 4U);        // import removes no candidate

    // Without a twin: saved at the front; a hint goes to the new profile's keychain account.
    const auto hinted = DiscoveredDatabaseCandidate::make({.source = "Workspace",
                                                           .name = "Hinted",
                                                           .engine = DatabaseEngine::mysql,
                                                           .host = "db.local",
                                                           .passwordHint = "pw"});
    // With the flag false the profile is saved only, and the active connection stays as it was.
    ASSERT_TRUE(runToCompletion(
        [&](auto done) { model.discovery().importDiscoveredCandidate(hinted, false, std::move(done)); }));
    EXPECT_EQ(model.context().toastMessage(), "Imported 'Hinted'");
    ASSERT_EQ(model.connections().connections().size(), 2U);
    EXPECT_EQ(model.connections().connections().front().name, "Hinted");
    EXPECT_EQ(studio.store->loadPassword(model.connections().connections().front()), "pw");
    EXPECT_EQ(model.connections().activeConnectionID(), savedTwin.id); // not connected
    // Saving goes on after the import reports done, so the store is read only once pending saves
    // have finished.
    ASSERT_TRUE(waitForSaves(model));
    EXPECT_EQ(studio.store->loadConnections().size(), 2U);

    // An empty hint counts as no password: the profile gets no key ID, and the store has nothing
    // to load for it.
    const auto plain = DiscoveredDatabaseCandidate::make({.source = "Workspace",
                                                          .name = "Plain",
                                                          .engine = DatabaseEngine::mysql,
                                                          .host = "db2.local",
                                                          .passwordHint = ""});
    ASSERT_TRUE(runToCompletion(
        [&](auto done) { model.discovery().importDiscoveredCandidate(plain, false, std::move(done)); }));
    EXPECT_EQ(model.connections().connections().front().name, "Plain");
    EXPECT_FALSE(model.connections().connections().front().passwordKeyID.has_value());
    EXPECT_EQ(studio.store->loadPassword(model.connections().connections().front()), std::nullopt);
}

} // namespace
} // namespace vorndb::test
