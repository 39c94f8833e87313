/*
 * Runs the suite bus against a private D-Bus daemon, with three connections standing in for
 * separate programs. One owns a service name, one is installed as the shared bus that the suite
 * classes talk through, and one listens. What the suite classes post leaves by the shared bus and
 * reaches the listener once events are pumped. The shared bus has to be set before the first suite
 * call and is cleared at the end.
 */
#include "VornKit/Suite/VornSuiteCatalog.h"
#include "VornKit/Suite/VornSuiteTelemetryBus.h"
#include "VornKit/UI/Desktop/VornDBusSuiteBus.h"
#include "VornDBApp/PrivateSessionBus.h"
#include "support/gui/GuiTestApplication.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace vorn {
namespace {

using namespace std::chrono_literals;

// Tests the condition before the clock, so one that already holds returns true without handling an
// event, and one met during the last sleep still counts.
bool pumpUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout = 10s)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    return true;
}

TEST(VornDBusSuiteBus, AProgramOwningItsNameRunsAndNotificationsCrossConnections)
{
    test::guiApplication();
    const vorndb::test::PrivateSessionBus privateBus;
    ASSERT_TRUE(privateBus.isRunning()) << "dbus-daemon did not start";
    auto helper = privateBus.connect("-helper");
    auto ours = std::make_shared<VornDBusSuiteBus>(privateBus.connect("-ours"));
    VornDBusSuiteBus theirs(privateBus.connect("-theirs"));
    ASSERT_TRUE(ours->isConnected());
    VornSuiteSessionBus::setShared(ours);

    // Asked before the name is registered, so the true answer below can come only from the
    // registration.
    EXPECT_FALSE(ours->nameHasOwner("com.halvanon.vornram"));
    ASSERT_TRUE(helper.interface()->registerService("com.halvanon.vornram").isValid());
    EXPECT_TRUE(VornSuiteCatalog::isRunning(VornSuiteApp::vornRAM));
    EXPECT_FALSE(VornSuiteCatalog::isRunning(VornSuiteApp::vornKill));

    std::vector<std::string> seen;
    const auto token = theirs.observe("com.halvanon.suite.focusDockHover", [&](const std::string &object) {
        // The observers write plain locals without a lock, which works only while they run on the
        // thread that pumps events.
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        seen.push_back(object);
    });
    int updates = 0;
    const auto other = theirs.observe(VornSuiteTelemetryBus::telemetryUpdatedNotification, [&](const std::string &) {
        ++updates;
    });
    VornSuiteTelemetryBus::postFocusDockHoverTarget("studio");
    VornSuiteTelemetryBus::postTelemetryUpdated();
    EXPECT_TRUE(pumpUntil([&] { return seen.size() == 1 && updates == 1; }));
    EXPECT_EQ(seen, std::vector<std::string>{"studio"});
    theirs.removeObserver(token);
    theirs.removeObserver(other);
    VornSuiteTelemetryBus::postFocusDockHoverTarget(std::nullopt);
    // An absence can't be waited for, so a late delivery gets about 100 ms (20 rounds of 5 ms) to
    // show up before the count is checked.
    for (int round = 0; round < 20; ++round) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    EXPECT_EQ(seen.size(), 1U);
    VornSuiteSessionBus::setShared(nullptr);
}

} // namespace
} // namespace vorn
