// Tunnels through the real ssh client to the test sshd, and the client driver over them.
#include "../ClientPrograms/CLIDriverTestSupport.h"
#include "SSHTestSupport.h"

#include "VornDBCore/SSHTunnel/SSHTunnelManager.h"

#include <gtest/gtest.h>

#include <csignal>
#include <future>
#include <sstream>
#include <thread>

namespace vorndb {
namespace {

// ssh reads known hosts from the account's home in the password database, not from $HOME, so the test
// runs the real ssh through a wrapper that adds the test server's host key (checked strictly).
class SSHTunnelManagerLive : public ::testing::Test {
protected:
    // The order matters: the wrapper script names the known hosts file, and the manager is built
    // last, on the folder that holds both.
    void SetUp() override
    {
        VORN_REQUIRE_SERVICE(std::getenv("SSH_TEST_PORT") != nullptr && std::getenv("VORN_TEST_SERVICES") != nullptr,
                             "an sshd");
        const std::string services = test::envOr("VORN_TEST_SERVICES");
        std::istringstream hostKey(vorn::test::readFile(services + "/ssh/ssh_host_ed25519_key.pub"));
        std::string type, key;
        // A public key file holds the type, the key and a comment, separated by spaces; the two
        // reads take the first two and leave the comment.
        hostKey >> type >> key;
        const auto knownHosts = resources / "known_hosts";
        vorn::test::writeFile(knownHosts,
                              "[127.0.0.1]:" + test::envOr("SSH_TEST_PORT") + " " + type + " " + key + "\n");
        // exec makes ssh itself the manager's child, so the pid the tests signal is the client's.
        // "$@" hands on the manager's arguments unsplit. -F /dev/null keeps the account's ssh
        // configuration out, and IdentitiesOnly keeps an agent's other keys from being offered,
        // which the refused key test depends on.
        test::writeSSHStandIn(resources.path(),
                              "exec /usr/bin/ssh -F /dev/null -o UserKnownHostsFile=" + knownHosts.string() +
                                  " -o StrictHostKeyChecking=yes -o IdentitiesOnly=yes \"$@\"");
        config.isEnabled = true;
        config.sshHost = test::envOr("SSH_TEST_HOST", "127.0.0.1");
        config.sshPort = std::stoll(test::envOr("SSH_TEST_PORT"));
        config.sshUser = test::envOr("SSH_TEST_USER", "root");
        config.identityFilePath = test::envOr("SSH_TEST_KEY");
        manager = std::make_unique<SSHTunnelManager>(resources.path());
    }

    void TearDown() override
    {
        // The pointer is still null when SetUp ended before its last line, since TearDown runs
        // even then.
        if (manager) {
            manager->stopAll();
            EXPECT_TRUE(test::childrenNamed("ssh").empty());
        }
    }

    SSHTunnelManager &tunnels() { return *manager; }

    // Members are destroyed in reverse order, so the manager goes before the folder its ssh
    // wrapper lives in.
    vorn::test::TempDir resources;
    SSHTunnelConfig config;
    std::unique_ptr<SSHTunnelManager> manager;
    CLIProcessDatabaseDriver driver;
};

TEST_F(SSHTunnelManagerLive, PostgreSQLThroughTheTunnel)
{
    VORN_REQUIRE_SERVICE(std::getenv("PGPORT") != nullptr, "a PostgreSQL server");
    const auto id = UUID::random();
    const auto info = tunnels().ensureTunnel(id, config, "", test::envPort("PGPORT"));
    EXPECT_EQ(info.connectionID, id);
    EXPECT_EQ(info.remoteHost, "127.0.0.1");
    EXPECT_EQ(info.sshTarget, config.sshUser + "@" + config.sshHost);
    EXPECT_EQ(tunnels().activeLocalPort(id), info.localPort);

    auto profile = test::postgreSQLProfile();
    profile.host = "unreachable.invalid"; // the tunnel's end is what counts
    const std::optional<std::string> password = test::envOr("PGPASSWORD");
    // The explicit endpoint takes the place of the profile's host, which could not be reached.
    const ClientEndpoint tunnel{profile, password, ServerEndpoint{"127.0.0.1", info.localPort}};
    EXPECT_TRUE(driver.testConnection(tunnel).starts_with("PostgreSQL"));
    const std::string table = test::uniqueName("pg_tunnel");
    driver.executeQuery(tunnel, "CREATE TABLE " + table + " (id int PRIMARY KEY, v text); INSERT INTO " + table +
                                    " SELECT g, 'v' || g FROM generate_series(1, 30) g");
    const auto objects = driver.listSchemaObjects(tunnel);
    EXPECT_TRUE(std::any_of(objects.begin(), objects.end(), [&](const SchemaObject &o) { return o.name == table; }));
    const auto described = driver.describeTable(tunnel, std::nullopt, table);
    ASSERT_EQ(described.columns.size(), 2U);
    EXPECT_TRUE(described.columns[0].isPrimaryKey);
    // Of the ids 1 to 30 the filter keeps 6 to 30, so the total is 25 although the page holds at
    // most 10 rows. The order is descending, so the first row is 30.
    const auto page = driver.fetchTablePage(tunnel, std::nullopt, table, 10, 0, "id", false, "id > 5");
    EXPECT_EQ(page.totalRowCount, 25);
    EXPECT_EQ(page.rows.at(0).values.at(0), DBCellValue::text("30"));
    driver.executeQuery(tunnel, "DROP TABLE " + table);

    // Reused while alive, whatever the other arguments.
    EXPECT_EQ(tunnels().ensureTunnel(id, config, "elsewhere", 1), info);
}

TEST_F(SSHTunnelManagerLive, MariaDBThroughTheTunnel)
{
    VORN_REQUIRE_SERVICE(std::getenv("MYSQL_TCP_PORT") != nullptr, "a MariaDB server");
    const auto info = tunnels().ensureTunnel(UUID::random(), config, "127.0.0.1", test::envPort("MYSQL_TCP_PORT"));
    auto profile = test::mariaDBProfile();
    const std::optional<std::string> password = test::envOr("MYSQL_PWD");
    const ClientEndpoint tunnel{profile, password, ServerEndpoint{"127.0.0.1", info.localPort}};
    EXPECT_NE(driver.testConnection(tunnel).find("MariaDB"), std::string::npos);
    const std::string table = test::uniqueName("my_tunnel");
    // seq_1_to_30 is a virtual table of MariaDB's Sequence engine that yields the numbers 1 to 30.
    driver.executeQuery(tunnel, "CREATE TABLE " + table + " (id int PRIMARY KEY); INSERT INTO " + table +
                                    " SELECT seq FROM seq_1_to_30");
    const auto objects = driver.listSchemaObjects(tunnel);
    EXPECT_TRUE(std::any_of(objects.begin(), objects.end(), [&](const SchemaObject &o) { return o.name == table; }));
    EXPECT_TRUE(driver.describeTable(tunnel, std::nullopt, table).columns.at(0).isPrimaryKey);
    // The same filter in ascending order: again 25 rows in total, but the first is now 6.
    const auto page = driver.fetchTablePage(tunnel, std::nullopt, table, 10, 0, "id", true, "id > 5");
    EXPECT_EQ(page.totalRowCount, 25);
    EXPECT_EQ(page.rows.at(0).values.at(0), DBCellValue::text("6"));
    driver.executeQuery(tunnel, "DROP TABLE " + table);
}

TEST_F(SSHTunnelManagerLive, ConcurrentStartsShareOneProcessAndStopAllLeavesNoChild)
{
    VORN_REQUIRE_SERVICE(std::getenv("PGPORT") != nullptr, "a PostgreSQL server");
    const auto id = UUID::random();
    const auto remotePort = test::envPort("PGPORT");
    // The async policy forces a thread for each call, so the two starts for one id can overlap. A
    // deferred call would run only at get(), one after the other.
    auto first = std::async(std::launch::async, [&] { return tunnels().ensureTunnel(id, config, "", remotePort); });
    auto second = std::async(std::launch::async, [&] { return tunnels().ensureTunnel(id, config, "", remotePort); });
    const auto a = first.get();
    const auto b = second.get();
    EXPECT_EQ(a, b);
    const auto other = tunnels().ensureTunnel(UUID::random(), config, "", remotePort);
    // One process serves both starts of the shared id, and the second belongs to the other
    // connection.
    EXPECT_EQ(test::childrenNamed("ssh").size(), 2U);
    const auto listed = tunnels().activeTunnels();
    ASSERT_EQ(listed.size(), 2U);
    // The list is ordered by local port, and the strict comparison also shows that the two tunnels
    // do not share one.
    EXPECT_LT(listed[0].localPort, listed[1].localPort);

    tunnels().stopAll();
    EXPECT_TRUE(tunnels().activeTunnels().empty());
    EXPECT_TRUE(test::childrenNamed("ssh").empty());
    // Signal 0 delivers nothing and only asks whether the pid exists. A child that had ended but
    // was not reaped would still answer 0, so this needs stopAll to have waited for it.
    EXPECT_NE(::kill(a.pid, 0), 0);
    EXPECT_NE(::kill(other.pid, 0), 0);
}

TEST_F(SSHTunnelManagerLive, ADeadTunnelIsForgottenAndReplaced)
{
    const auto id = UUID::random();
    // Nothing has to listen on remote port 9: ssh opens the local port at once and contacts the
    // remote one only when a client connects. The test therefore needs no database server.
    const auto info = tunnels().ensureTunnel(id, config, "", 9);
    ASSERT_EQ(::kill(info.pid, SIGKILL), 0);
    // The loss may be noticed with some delay, so this polls for up to 40 times 50 ms, about 2
    // seconds, and stops as soon as the port is forgotten.
    for (int i = 0; i < 40 && tunnels().activeLocalPort(id); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_FALSE(tunnels().activeLocalPort(id));
    EXPECT_TRUE(tunnels().activeTunnels().empty());
    // The id is free again once its tunnel has died, so the same call starts a new process where
    // it would otherwise return the existing tunnel.
    const auto again = tunnels().ensureTunnel(id, config, "", 9);
    EXPECT_NE(again.pid, info.pid);
    tunnels().stopTunnel(id);
    EXPECT_FALSE(tunnels().activeLocalPort(id));
    EXPECT_TRUE(test::childrenNamed("ssh").empty());
}

TEST_F(SSHTunnelManagerLive, ARefusedKeyFailsWithSshsOwnMessage)
{
    vorn::test::TempDir keys;
    const auto key = keys / "other";
    // A freshly made key cannot be among those the server accepts. As the manager runs ssh in
    // batch mode, the client gives up without asking for a password.
    ASSERT_EQ(std::system(("ssh-keygen -q -t ed25519 -N '' -f " + key.string()).c_str()), 0);
    config.identityFilePath = key.string();
    try {
        tunnels().ensureTunnel(UUID::random(), config, "", 9);
        FAIL() << "no error";
    } catch (const DatabaseDriverError &error) {
        EXPECT_EQ(error.kind(), DatabaseDriverError::Kind::networkError);
        // Only parts of the message are compared, because the rest is the ssh client's own
        // wording.
        EXPECT_NE(test::messageOf(error).find("SSH tunnel failed: "), std::string::npos);
        EXPECT_NE(test::messageOf(error).find("Permission denied"), std::string::npos) << test::messageOf(error);
    }
}

} // namespace
} // namespace vorndb
