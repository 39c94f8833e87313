#pragma once

#include "../VornDBCore/ClientPrograms/CLIDriverTestSupport.h"
#include "../VornDBCore/SSHTunnel/SSHTestSupport.h"
#include "StudioTestSupport.h"

#include <cstdlib>
#include <sstream>
#include <string>

namespace vorndb::test {

// Whether the test servers of scripts/services are up: PostgreSQL, MariaDB, sshd.
inline bool postgreSQLRunning()
{
    return std::getenv("PGPORT") != nullptr;
}
inline bool mariaDBRunning()
{
    return std::getenv("MYSQL_TCP_PORT") != nullptr;
}
inline bool sshdRunning()
{
    return std::getenv("SSH_TEST_PORT") != nullptr && std::getenv("VORN_TEST_SERVICES") != nullptr;
}

// ssh reads known hosts from the account's home in the password database, so a studio's tunnel
// manager gets a folder whose ssh is a wrapper adding the test server's host key (checked strictly).
struct TestSSH {
    TestSSH()
    {
        std::istringstream hostKey(vorn::test::readFile(envOr("VORN_TEST_SERVICES") + "/ssh/ssh_host_ed25519_key.pub"));
        std::string type, key;
        hostKey >> type >> key;
        const auto knownHosts = resources / "known_hosts";
        vorn::test::writeFile(knownHosts, "[127.0.0.1]:" + envOr("SSH_TEST_PORT") + " " + type + " " + key + "\n");
        writeSSHStandIn(resources.path(),
                        "exec /usr/bin/ssh -F /dev/null -o UserKnownHostsFile=" + knownHosts.string() +
                            " -o StrictHostKeyChecking=yes -o IdentitiesOnly=yes \"$@\"");
    }
    std::shared_ptr<SSHTunnelManager> manager() const { return std::make_shared<SSHTunnelManager>(resources.path()); }

    // The profile with a tunnel through the test sshd enabled.
    static DatabaseConnectionProfile tunnelled(DatabaseConnectionProfile profile)
    {
        profile.sshTunnel.isEnabled = true;
        profile.sshTunnel.sshHost = envOr("SSH_TEST_HOST", "127.0.0.1");
        profile.sshTunnel.sshPort = std::stoll(envOr("SSH_TEST_PORT"));
        profile.sshTunnel.sshUser = envOr("SSH_TEST_USER", "root");
        profile.sshTunnel.identityFilePath = envOr("SSH_TEST_KEY");
        return profile;
    }

    vorn::test::TempDir resources;
};

} // namespace vorndb::test
