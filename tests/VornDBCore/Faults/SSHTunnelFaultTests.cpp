// A private sshd stopped, sessions and all, while a tunnel through it carries a Redis connection; then
// started again on the same port.
#include "../SSHTunnel/SSHTestSupport.h"
#include "FaultTestSupport.h"

#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/RedisRESPDriver/RedisClient.h"
#include "VornDBCore/SSHTunnel/SSHTunnelManager.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>

namespace vorndb {
namespace {

using namespace std::chrono_literals;

constexpr const char *kSSHD = "/usr/sbin/sshd";
constexpr const char *kSSH = "/usr/bin/ssh";
constexpr const char *kSSHKeygen = "/usr/bin/ssh-keygen";

// With no PAM, sshd refuses even key logins of an account whose password field is locked ("!...").
bool rootLoginIsLocked()
{
    std::ifstream shadow("/etc/shadow");
    std::string line;
    while (std::getline(shadow, line)) {
        if (line.starts_with("root:")) {
            // Cutting off the five characters of "root:" leaves the password field in front, so an
            // entry "root:!x:..." counts as locked, while "root:*:..." does not.
            return line.substr(5).starts_with('!');
        }
    }
    // A file that cannot be opened gives no lines, so it ends here as well: an unreadable or
    // missing root entry counts as not locked.
    return false;
}

// Keys and configuration made as scripts/services makes them, in a folder of the test's own.
class PrivateSSHD {
public:
    // The folder must exist and be fresh: the keys are written straight into it, and copy_file
    // throws when its target is already there. The port is picked once, because both the
    // configuration and the known-hosts entry have it written into them.
    explicit PrivateSSHD(const std::filesystem::path &folder) : folder_(folder), port_(test::freeLoopbackPort())
    {
        // ssh-keygen puts the public half beside each private key with ".pub" added; the copy and
        // the known-hosts entry below read those files.
        test::runStep(kSSHKeygen, {"-q", "-t", "ed25519", "-N", "", "-f", (folder / "host_key").string()});
        test::runStep(kSSHKeygen, {"-q", "-t", "ed25519", "-N", "", "-f", (folder / "id_ed25519").string()});
        std::filesystem::copy_file(folder / "id_ed25519.pub", folder / "authorized_keys");
        std::filesystem::create_directories("/run/sshd"); // privilege separation folder
        vorn::test::writeFile(folder / "sshd_config",
                              "Port " + std::to_string(port_) + "\nListenAddress 127.0.0.1\nHostKey " +
                                  (folder / "host_key").string() + "\nPidFile none\nAuthorizedKeysFile " +
                                  (folder / "authorized_keys").string() +
                                  "\n# the temporary folder's parents are world-writable\nStrictModes no\n"
                                  "PubkeyAuthentication yes\nPasswordAuthentication no\n"
                                  "KbdInteractiveAuthentication no\nPermitRootLogin prohibit-password\nUsePAM no\n"
                                  "AllowTcpForwarding yes\nX11Forwarding no\nPrintMotd no\n");
        // The public key file reads "type key comment"; the two extractions take the first two
        // words and drop the comment.
        std::istringstream hostKey(vorn::test::readFile(folder / "host_key.pub"));
        std::string type, key;
        hostKey >> type >> key;
        // For a port other than 22, ssh looks a host up as "[host]:port", so a bare address would
        // not match under strict checking.
        vorn::test::writeFile(knownHosts(), "[127.0.0.1]:" + std::to_string(port_) + " " + type + " " + key + "\n");
    }

    void start()
    {
        // Destroys the previous process object first; a plain assignment would build the new one
        // while the old one still existed.
        server_.reset();
        // -D: stays in the foreground as the test's child; the absolute path lets it re-execute itself.
        server_ = std::make_unique<test::BackgroundProcess>(
            kSSHD, std::vector<std::string>{"-D", "-f", (folder_ / "sshd_config").string()}, folder_ / "sshd.log");
        // The wait also ends when sshd exits early, for instance over a bad configuration, so a
        // second look at the process tells that apart from a listener that is up.
        if (!test::waitUntil([&] { return test::acceptsConnections(port_) || !server_->isRunning(); }) ||
            !server_->isRunning()) {
            throw std::runtime_error("sshd did not start: " + server_->log());
        }
    }

    // The listener and every session it serves, as a stopped service or a lost machine leaves them.
    void stop()
    {
        // Needs an earlier start(), since server_ is null until then.
        server_->signal(SIGTERM, true);
        server_->waitForExit();
        // Waits for the port to fall silent, so that the tunnel attempted after the stop meets a
        // refusal and not a listener on its way out.
        test::waitUntil([&] { return !test::acceptsConnections(port_); });
    }

    std::int64_t port() const { return port_; }
    std::filesystem::path knownHosts() const { return folder_ / "known_hosts"; }
    std::filesystem::path clientKey() const { return folder_ / "id_ed25519"; }

private:
    std::filesystem::path folder_;
    std::int64_t port_;
    std::unique_ptr<test::BackgroundProcess> server_;
};

// Opens a connection of its own, so the answer speaks for the tunnel on this port and not for an
// older connection.
std::string pingThrough(std::int64_t localPort)
{
    RedisClient client("127.0.0.1", localPort, false, 10);
    client.connect();
    return client.ping();
}

TEST(SSHDStoppedWhileATunnelIsUp, TheTunnelReadsDownItsConnectionFailsNoSSHIsLeftAndANewTunnelWorksOnceSSHDIsBack)
{
    const auto missing = test::missingPrerequisite({kSSHD, kSSH, kSSHKeygen, test::PrivateRedis::executable}, true);
    VORN_REQUIRE_SERVICE(!missing, *missing);
    VORN_REQUIRE_SERVICE(!rootLoginIsLocked(), "an unlocked root account (usermod -p '*' root) for key logins");
    vorn::test::TempDir folder;
    // Only the path is handed over here; the folder is created before start() needs it.
    test::PrivateRedis database(folder / "redis");
    std::filesystem::create_directories(folder / "redis");
    database.start();
    std::filesystem::create_directories(folder / "ssh");
    PrivateSSHD sshd(folder / "ssh");
    sshd.start();

    vorn::test::TempDir resources;
    // The exec makes ssh take the place of the shell, so the manager's child is ssh itself, which
    // is what childrenNamed("ssh") looks for. The options keep the user's own configuration and
    // agent keys out and accept just the host key written above; "$@" then passes on the manager's
    // arguments word by word.
    test::writeSSHStandIn(resources.path(), std::string("exec ") + kSSH +
                                                " -F /dev/null -o UserKnownHostsFile=" + sshd.knownHosts().string() +
                                                " -o StrictHostKeyChecking=yes -o IdentitiesOnly=yes \"$@\"");
    SSHTunnelConfig config;
    config.isEnabled = true;
    config.sshHost = "127.0.0.1";
    config.sshPort = sshd.port();
    config.sshUser = "root";
    config.identityFilePath = sshd.clientKey().string();
    SSHTunnelManager tunnels(resources.path());
    // One id serves the whole test, so the tunnel made after the restart takes the place of the
    // lost one under the same key.
    const auto id = UUID::random();

    const auto first = tunnels.ensureTunnel(id, config, "127.0.0.1", database.port());
    RedisClient client("127.0.0.1", first.localPort, false, 10);
    client.connect();
    // Proves the path worked before the stop, so the later failure can be put down to it.
    ASSERT_EQ(client.ping(), "PONG");

    sshd.stop();
    // Polled, because the manager learns of the loss only some time after sshd has gone.
    EXPECT_TRUE(test::waitUntil([&] { return !tunnels.activeLocalPort(id); })) << "the tunnel still reads as up";
    EXPECT_TRUE(tunnels.activeTunnels().empty());
    // The client still holds its connection to the first tunnel's local port; the loss has to
    // surface as a network error.
    const auto lost = test::errorOf([&] { client.ping(); });
    ASSERT_TRUE(lost) << "a command through the dead tunnel succeeded";
    EXPECT_EQ(lost->kind(), DatabaseDriverError::Kind::networkError) << lost->what();
    EXPECT_TRUE(test::waitUntil([] { return test::childrenNamed("ssh").empty(); })) << "an ssh child was left";

    // The message must carry the manager's prefix as well as ssh's own reason, as in "SSH tunnel
    // failed: ... Connection refused".
    const auto refused = test::errorOf([&] { tunnels.ensureTunnel(id, config, "127.0.0.1", database.port()); });
    ASSERT_TRUE(refused) << "a tunnel came up without sshd";
    EXPECT_EQ(refused->kind(), DatabaseDriverError::Kind::networkError);
    EXPECT_TRUE(std::string(refused->what()).starts_with("SSH tunnel failed: ")) << refused->what();
    EXPECT_NE(std::string(refused->what()).find("refused"), std::string::npos) << refused->what();
    // Checked without a wait: a failed ensureTunnel has to have cleared up its child before it
    // throws.
    EXPECT_TRUE(test::childrenNamed("ssh").empty());

    // Same port and same host key as before, so the configuration and the known-hosts file still
    // hold.
    sshd.start();
    const auto second = tunnels.ensureTunnel(id, config, "127.0.0.1", database.port());
    // Compared with the second tunnel's port and not the first's, as the new tunnel may get
    // another one.
    EXPECT_EQ(tunnels.activeLocalPort(id), second.localPort);
    EXPECT_EQ(pingThrough(second.localPort), "PONG");
    // stopAll has to return with its children already gone, since the next line does not poll.
    tunnels.stopAll();
    EXPECT_TRUE(test::childrenNamed("ssh").empty());
}

} // namespace
} // namespace vorndb
