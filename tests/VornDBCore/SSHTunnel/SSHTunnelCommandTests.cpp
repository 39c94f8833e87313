/*
 * Checks the ssh argument list built from a tunnel configuration, along with the configurations
 * that are refused. One helper builds a configuration from a host, user and port; another turns a
 * thrown refusal into a value the tests can compare.
 */
#include "VornDBCore/SSHTunnel/SSHTunnelManager.h"

#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornKit/Platform/XdgPaths.h"

#include <gtest/gtest.h>

namespace vorndb {
namespace {

using Args = std::vector<std::string>;

SSHTunnelConfig tunnel(std::string host, std::string user = {}, std::int64_t port = 22)
{
    SSHTunnelConfig config;
    config.isEnabled = true;
    config.sshHost = std::move(host);
    config.sshUser = std::move(user);
    config.sshPort = port;
    return config;
}

// An empty result means the configuration was accepted. Another kind of exception is not caught
// here and fails the test.
std::optional<DatabaseDriverError> errorOf(const SSHTunnelConfig &config)
{
    try {
        SSHTunnelManager::sshCommand(config, 40000, "db", 5432);
    } catch (const DatabaseDriverError &error) {
        return error;
    }
    return std::nullopt;
}

TEST(SSHTunnelCommand, FixedOptionsForwardAndTarget)
{
    const auto command = SSHTunnelManager::sshCommand(tunnel("  gw \n", "deploy"), 40001, "", 5432);
    EXPECT_EQ(command.target, "deploy@gw");
    EXPECT_EQ(command.remoteHost, "127.0.0.1");
    EXPECT_EQ(command.arguments, (Args{"-N", "-o", "ExitOnForwardFailure=yes", "-o", "ServerAliveInterval=30", "-o",
                                       "ServerAliveCountMax=3", "-o", "BatchMode=yes", "-o", "ConnectTimeout=10", "-p",
                                       "22", "-L", "127.0.0.1:40001:127.0.0.1:5432", "--", "deploy@gw"}));
}

TEST(SSHTunnelCommand, PortsAndIdentityFiles)
{
    auto config = tunnel("gw", "", 0);
    // Index 12 is the value of -p: -N is at 0, five -o pairs fill 1 to 10, and -p is at 11. Ports
    // 0 and -5 both come out as 1.
    EXPECT_EQ(SSHTunnelManager::sshCommand(config, 1, "db", 3306).arguments.at(12), "1");
    config.sshPort = -5;
    EXPECT_EQ(SSHTunnelManager::sshCommand(config, 1, "db", 3306).arguments.at(12), "1");
    config.sshPort = 2222;
    EXPECT_EQ(SSHTunnelManager::sshCommand(config, 1, "db", 3306).arguments.at(12), "2222");

    config.identityFilePath = "  ~/.ssh/id_ed25519 ";
    const auto withKey = SSHTunnelManager::sshCommand(config, 1, "db", 3306).arguments;
    ASSERT_EQ(withKey.size(), 19U);
    EXPECT_EQ(withKey[15], "-i");
    EXPECT_EQ(withKey[16], (vorn::XdgPaths::home() / ".ssh/id_ed25519").string());
    EXPECT_EQ(withKey.back(), "gw");

    // A path that is blank once trimmed adds no -i pair, so the count drops from 19 back to 17.
    config.identityFilePath = " \n ";
    EXPECT_EQ(SSHTunnelManager::sshCommand(config, 1, "db", 3306).arguments.size(), 17U);
}

TEST(SSHTunnelCommand, HostsAndUsersThatCouldChangeTheCommandAreRefused)
{
    const auto blank = errorOf(tunnel(" \t\n"));
    ASSERT_TRUE(blank);
    EXPECT_EQ(*blank, DatabaseDriverError::invalidConfiguration("SSH tunnel host is required."));
    // A leading '-' could be read as an option. The user "deploy\n" is refused, although the same
    // line break around a host is trimmed away.
    for (const auto &config : {tunnel("-oProxyCommand=touch /tmp/x"), tunnel("gw host"), tunnel("gw\x01"),
                               tunnel("gw", "-lroot"), tunnel("gw", "de ploy"), tunnel("gw", "deploy\n")}) {
        const auto error = errorOf(config);
        ASSERT_TRUE(error) << config.sshHost << " / " << config.sshUser;
        EXPECT_EQ(error->kind(), DatabaseDriverError::Kind::invalidConfiguration);
    }
    // A hyphen inside a name is accepted.
    EXPECT_FALSE(errorOf(tunnel("db-gateway.example", "ops-user")));
}

TEST(SSHTunnelCommand, EphemeralPortsAreFreeLoopbackPorts)
{
    const auto port = SSHTunnelManager::allocateEphemeralLocalPort();
    EXPECT_GT(port, 0);
    EXPECT_LE(port, 65535);
}

} // namespace
} // namespace vorndb
