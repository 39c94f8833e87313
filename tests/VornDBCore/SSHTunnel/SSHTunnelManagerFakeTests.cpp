// The manager with stand-in ssh programs (shell scripts) in place of the real client.
#include "SSHTestSupport.h"

#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/SSHTunnel/SSHTunnelManager.h"
#include "VornKit/Foundation/VornProcessError.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace vorndb {
namespace {

SSHTunnelConfig tunnel()
{
    SSHTunnelConfig config;
    config.isEnabled = true;
    config.sshHost = "gw";
    config.sshUser = "deploy";
    return config;
}

TEST(SSHTunnelManagerFake, AnSshThatExitsAtOnceReportsItsStandardError)
{
    vorn::test::TempDir resources;
    test::writeSSHStandIn(resources.path(), "echo 'deploy@gw: Permission denied (publickey).' >&2\nexit 255");
    SSHTunnelManager manager(resources.path());
    const auto started = std::chrono::steady_clock::now();
    try {
        manager.ensureTunnel(UUID::random(), tunnel(), "", 5432);
        FAIL() << "no error";
    } catch (const DatabaseDriverError &error) {
        EXPECT_EQ(error,
                  DatabaseDriverError::networkError("SSH tunnel failed: deploy@gw: Permission denied (publickey)."));
    }
    // An exit ends the wait early: this bound lies well under the 4.5 seconds that the timeout
    // test below takes at least.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    EXPECT_TRUE(manager.activeTunnels().empty());
    // A dead child that nobody has waited for still has its /proc entry, so an empty list also
    // shows that the process was reaped.
    EXPECT_TRUE(test::childrenNamed("ssh").empty());
}

TEST(SSHTunnelManagerFake, StandardErrorThatIsNotUTF8)
{
    vorn::test::TempDir resources;
    // The shell's printf turns the octal escapes into the bytes 0xFF 0xFE, which cannot occur in
    // UTF-8, so the error carries a fixed text in place of the output.
    test::writeSSHStandIn(resources.path(), "printf '\\377\\376' >&2\nexit 1");
    SSHTunnelManager manager(resources.path());
    try {
        manager.ensureTunnel(UUID::random(), tunnel(), "", 5432);
        FAIL() << "no error";
    } catch (const DatabaseDriverError &error) {
        EXPECT_EQ(error, DatabaseDriverError::networkError("SSH tunnel failed: SSH tunnel exited unexpectedly"));
    }
}

TEST(SSHTunnelManagerFake, APortThatNeverOpensTimesOutAndTheProcessIsGone)
{
    vorn::test::TempDir resources;
    // Ignores SIGTERM, so ending it needs the escalation to SIGKILL; chatters on standard error meanwhile.
    test::writeSSHStandIn(resources.path(), "trap '' TERM\nwhile :; do echo noise >&2; sleep 0.01; done");
    SSHTunnelManager manager(resources.path());
    const auto started = std::chrono::steady_clock::now();
    try {
        manager.ensureTunnel(UUID::random(), tunnel(), "", 5432);
        FAIL() << "no error";
    } catch (const DatabaseDriverError &error) {
        EXPECT_EQ(error, DatabaseDriverError::timeout("Timed out waiting for SSH tunnel to deploy@gw"));
    }
    const auto took = std::chrono::steady_clock::now() - started;
    // The lower bound shows that a live process is given its full time to open the port; the upper
    // one leaves room for ending a process that ignores SIGTERM.
    EXPECT_GE(took, std::chrono::milliseconds(4500));
    EXPECT_LT(took, std::chrono::seconds(10));
    EXPECT_TRUE(test::childrenNamed("sh").empty());
}

TEST(SSHTunnelManagerFake, AStopTokenEndsTheWaitAndTheProcess)
{
    vorn::test::TempDir resources;
    // With exec, sleep takes over the shell's process and is a direct child of the test. Without
    // it, sleep would be the shell's child, and the scan at the end, which looks at direct
    // children, would miss it.
    test::writeSSHStandIn(resources.path(), "exec sleep 30");
    SSHTunnelManager manager(resources.path());
    std::stop_source stop;
    std::thread canceller([&] {
        // ensureTunnel blocks the test's own thread, so the stop comes from another one, after a
        // delay that lets the wait begin.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        stop.request_stop();
    });
    // A cancelled wait throws a process error, unlike the failures above, which arrive as
    // DatabaseDriverError.
    EXPECT_THROW(manager.ensureTunnel(UUID::random(), tunnel(), "", 5432, stop.get_token()), vorn::VornProcessError);
    // Destroying a thread that is still joinable would terminate the program.
    canceller.join();
    EXPECT_TRUE(test::childrenNamed("sleep").empty());
}

TEST(SSHTunnelManagerFake, StoppingNothingDoesNothing)
{
    SSHTunnelManager manager;
    manager.stopTunnel(UUID::random());
    manager.stopAll();
    EXPECT_TRUE(manager.activeTunnels().empty());
    EXPECT_FALSE(manager.activeLocalPort(UUID::random()));
}

} // namespace
} // namespace vorndb
