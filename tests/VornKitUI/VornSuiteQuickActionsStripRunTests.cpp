/*
 * Clicks the strip's chips and follows what each click does outside the widget, down to the text
 * it reports. Headless chips run a sibling's command line, played here by shell scripts that log
 * their arguments or wait for a gate file. Bus chips leave a command file, then start the sibling
 * or announce the command to a running one over a private D-Bus daemon. Reports arrive later on
 * the event loop and collect in messages_, so the tests keep the loop running while they wait for
 * an outcome.
 */
#include "SuiteQuickActionsStripFixture.h"

#include "VornDBApp/PrivateSessionBus.h"
#include "VornKit/Qt/VornQtExecutor.h"
#include "VornKit/UI/Desktop/VornDBusSuiteBus.h"
#include "support/gui/GuiTestHelpers.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vorn {
namespace {

namespace fs = std::filesystem;
using test::SuiteHome;
using App = VornSuiteApp;
using SuiteQuickActionsStrip = test::SuiteQuickActionsStripTest;
using test::sharedCommandBus;
using test::writeExecutable;

TEST_F(SuiteQuickActionsStrip, HeadlessChipsRunTheSiblingsCommandLineOffTheGuiThread)
{
    const SuiteHome home;
    const fs::path gate = home.folder("gate");
    const fs::path args = home.folder("args");
    // The arguments are logged before the wait, so the log's existence proves the program has
    // started, while the missing gate proves it cannot have finished. Once the gate exists it
    // stays, and later runs of this script end at once.
    home.installCLI(App::vornRAM, "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + args.string() + "'\nwhile [ ! -e '" +
                                      gate.string() +
                                      "' ]; do sleep 0.02; done\n"
                                      "printf '{\"summary\": \"Offloaded 2 apps, 1.5 GB back\", \"ok\": true}\\n'\n");
    // Prints nothing and fails, which leaves the exit code as the only thing to report.
    home.installCLI(App::vornKill, "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + args.string() + "'\nexit 3\n");
    VornSuiteQuickActionsStrip strip(App::vornDB, frozen(2), problematic(1), VornLanguage::en, false, recorder());
    ASSERT_TRUE(lookedUp(strip));
    strip.resize(1400, strip.sizeHint().height());
    ASSERT_TRUE(test::showAndWait(strip));

    test::click(chip(strip, "ramSmartOffload"));
    // The program waits for the gate while the GUI thread goes on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(args); }));
    // The script is running but blocked, so a message here could only be one sent before the run
    // had ended.
    EXPECT_TRUE(messages_.empty());
    test::writeFile(gate, "");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages_.empty(); }, 10000));
    EXPECT_EQ(messages_, std::vector<std::string>{"Offloaded 2 apps, 1.5 GB back"});

    test::click(chip(strip, "ramThawAll"));
    // Waiting for each report before the next click keeps the shared args log in click order,
    // which the comparison below relies on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return messages_.size() == 2; }, 10000));
    test::click(chip(strip, "killAllFrozen"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return messages_.size() == 3; }, 10000));
    EXPECT_EQ(messages_[2], "vornkill-cli exited with code 3.");
    EXPECT_EQ(test::readFile(args), "offload --mode gentle --json\nthaw --all --json\nkill-frozen --json\n");

    // Without a listener the command still runs.
    strip.setOnFeedback(nullptr);
    test::click(chip(strip, "killAllFrozen"));
    // The first of the two kill-frozen lines is from the earlier click, so the pair means the
    // second run has happened. The log is watched because no message will come.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return test::readFile(args).ends_with("kill-frozen --json\nkill-frozen --json\n"); }));
    EXPECT_EQ(messages_.size(), 3U);
}

TEST_F(SuiteQuickActionsStrip, ARunEndingAfterItsStripIsGoneReportsNothing)
{
    const SuiteHome home;
    const fs::path gate = home.folder("gate");
    const fs::path ran = home.folder("ran");
    // The gate is created only after the strip is destroyed, so this run cannot end while the
    // strip still exists. The ran file is touched after the wait and shows that the program got
    // past it.
    home.installCLI(App::vornKill, "#!/bin/sh\nwhile [ ! -e '" + gate.string() + "' ]; do sleep 0.02; done\ntouch '" +
                                       ran.string() + "'\nprintf '{\"message\": \"2 apps ended\"}'\n");
    auto strip = std::make_unique<VornSuiteQuickActionsStrip>(App::vornDB, std::nullopt, problematic(2),
                                                              VornLanguage::en, false, recorder());
    ASSERT_TRUE(lookedUp(*strip));
    strip->resize(900, strip->sizeHint().height());
    ASSERT_TRUE(test::showAndWait(*strip));
    test::click(chip(*strip, "killAllFrozen"));
    strip.reset(); // a host closing the view its callback reaches into
    test::writeFile(gate, "");
    // There is no message to wait for, so the test waits for the executor's work to finish
    // instead.
    ASSERT_TRUE(vorn::VornQtExecutor::waitForDone(std::chrono::seconds(10)));
    ASSERT_TRUE(fs::exists(ran));
    // Delivers whatever the finished run queued for the GUI thread. Without this a late report
    // could still sit in the queue, and the check for an empty list would prove nothing.
    QCoreApplication::processEvents();
    EXPECT_TRUE(messages_.empty());
}

TEST_F(SuiteQuickActionsStrip, AnInstalledSiblingWithoutACommandLineIsReportedUnreachable)
{
    const SuiteHome home;
    // An entry alone is enough for the chips to appear, but a headless chip needs a command line
    // or a running program, and here there is neither.
    home.installEntry(App::vornKill);
    VornSuiteQuickActionsStrip strip(App::vornDB, std::nullopt, std::nullopt, VornLanguage::en, true, recorder());
    ASSERT_TRUE(lookedUp(strip));
    strip.resize(600, strip.sizeHint().height());
    ASSERT_TRUE(test::showAndWait(strip));
    test::click(chip(strip, "killAllFrozen"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages_.empty(); }, 10000));
    EXPECT_EQ(messages_, std::vector<std::string>{"VornKill CLI not found and app is not running in background."});
}

TEST_F(SuiteQuickActionsStrip, AFinishedRunIsReportedByItsSummaryElseByTheChipsText)
{
    struct Case {
        bool succeeded;
        std::string summary;
        VornLanguage language;
        std::string expected;
    };
    const Case cases[] = {
        {true, "", VornLanguage::en, "Sent Thaw All command to VornRAM"},
        {true, "", VornLanguage::tr, "VornRAM tüm donukları uyandırma komutu gönderildi"},
        {true, "3 apps resumed", VornLanguage::tr, "3 apps resumed"},
        {false, "", VornLanguage::en, "VornRAM CLI is unavailable"},
        {false, "", VornLanguage::tr, "VornRAM CLI bulunamadı"},
        {false, "vornram-cli exited with code 3.", VornLanguage::en, "vornram-cli exited with code 3."},
    };
    // headlessMessage is called directly, with no strip and no process. A summary wins over the
    // chip's texts, whatever the outcome; an empty one falls back to the chip's text on success
    // and to a sentence about the command line on failure, each in the language asked for.
    for (const auto &c : cases) {
        VornSuiteCommandResult result;
        result.succeeded = c.succeeded;
        // The last case gets exit code 1 here but expects the 3 of its summary, so the text comes
        // from the summary and is not built from this number.
        result.exitCode = c.succeeded ? 0 : 1;
        result.summary = c.summary;
        EXPECT_EQ(VornSuiteQuickActionsStrip::headlessMessage(result, App::vornRAM, "Sent Thaw All command to VornRAM",
                                                              "VornRAM tüm donukları uyandırma komutu gönderildi",
                                                              c.language)
                      .toStdString(),
                  c.expected);
    }
}

// Answers org.freedesktop.Application.Activate for a stand-in program and counts the calls.

class ActivationRecorder : public QDBusVirtualObject {
public:
    // Only Activate raises the count; other calls to the object leave it alone.
    int activations = 0;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.interface() == "org.freedesktop.Application" && message.member() == "Activate") {
            ++activations;
            connection.send(message.createReply());
            return true;
        }
        // False tells Qt that the call was not handled here.
        return false;
    }
    QString introspect(const QString &) const override { return {}; }
};

TEST_F(SuiteQuickActionsStrip, BusChipsLaunchAnInstalledSiblingAndBringOnlyScreensForward)
{
    // A bus of its own lets the test claim the com.halvanon.vornkill name without meeting a real
    // program on the user's session. Being declared first, it is destroyed after the local
    // connections to it.
    const vorndb::test::PrivateSessionBus privateBus;
    ASSERT_TRUE(privateBus.isRunning()) << "dbus-daemon did not start";
    // Set before the strip is built, so its chips work on the private bus from the start.
    VornSuiteSessionBus::setShared(std::make_shared<VornDBusSuiteBus>(privateBus.connect("-strip")));
    // A second connection stands for the other side: it hears the announcements meant for
    // VornKill, as a running program would.
    VornDBusSuiteBus theirs(privateBus.connect("-theirs"));
    int announced = 0;
    const auto token =
        theirs.observe(VornSuiteCommandBus::notificationName(App::vornKill), [&](const std::string &) { ++announced; });

    const SuiteHome home;
    const fs::path launched = home.folder("launched");
    const fs::path program = home.folder("apps") / "fake-vornkill-app";
    writeExecutable(program, "#!/bin/sh\necho started >> '" + launched.string() + "'\n");
    home.installEntry(App::vornKill, program);
    VornSuiteQuickActionsStrip strip(App::vornDB, std::nullopt, std::nullopt, VornLanguage::en, false, recorder());
    ASSERT_TRUE(lookedUp(strip));
    strip.resize(1000, strip.sizeHint().height());
    ASSERT_TRUE(test::showAndWait(strip));
    // Each command replaces the one before it in the file, so this reads the envelope of the
    // latest click.
    const auto pending = [] {
        return VornSuiteCommandEnvelope::fromJSON(test::readFile(sharedCommandBus().commandFile(App::vornKill)));
    };

    // Installed, not running: the entry is started and finds its command waiting.
    test::click(chip(strip, "killOpenCrosshair"));
    ASSERT_TRUE(heard(1));
    EXPECT_EQ(messages_, std::vector<std::string>{"VornKill window targeter activated"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(launched); }, 10000));
    auto envelope = pending();
    ASSERT_TRUE(envelope.has_value());
    EXPECT_EQ(envelope->kind, VornSuiteCommandKind::killOpenCrosshair);
    EXPECT_EQ(envelope->sourceApp, App::vornDB);
    // The chip names no process and carries no data, so the optional fields stay unset.
    EXPECT_EQ(envelope->targetPID, std::nullopt);
    EXPECT_EQ(envelope->targetName, std::nullopt);
    EXPECT_EQ(envelope->payload, std::nullopt);

    // Running: the command is announced; only a screen kind asks the program to come forward.
    auto running = privateBus.connect("-vornkill");
    // From here on this name hides the recorder() that gave the strip its callback.
    ActivationRecorder recorder;
    // The object goes up before the name, so once the name makes the program look running, its
    // Activate call can already be answered. The path is the service name with slashes for dots.
    ASSERT_TRUE(running.registerVirtualObject("/com/halvanon/vornkill", &recorder));
    ASSERT_TRUE(running.interface()->registerService("com.halvanon.vornkill").isValid());
    test::click(chip(strip, "killOpenAnalytics24h"));
    // The crosshair click is not counted: it was made with no program running, so this click is
    // the one that brings announced to 1.
    ASSERT_TRUE(QTest::qWaitFor([&] { return announced == 1 && recorder.activations == 1; }, 10000));
    EXPECT_EQ(pending()->kind, VornSuiteCommandKind::killOpenAnalytics24h);
    test::click(chip(strip, "killToggleQuickHUD"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return announced == 2; }, 10000));
    EXPECT_EQ(pending()->kind, VornSuiteCommandKind::killToggleQuickHUD);
    // Calls from one connection arrive in order: had the HUD asked, this would be the third.
    test::click(chip(strip, "killOpenAnalytics24h"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return announced == 3 && recorder.activations >= 2; }, 10000));
    // Three clicks were made since the program began running, two of them for the analytics
    // screen, which gives 2.
    EXPECT_EQ(recorder.activations, 2);
    ASSERT_TRUE(heard(4));
    EXPECT_EQ(messages_,
              (std::vector<std::string>{"VornKill window targeter activated", "Opening VornKill 24h Analytics",
                                        "Toggled VornKill Quick HUD", "Opening VornKill 24h Analytics"}));

    // Nobody listening: the command is still sent.
    strip.setOnFeedback(nullptr);
    test::click(chip(strip, "killToggleQuickHUD"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return announced == 4; }, 10000));
    EXPECT_EQ(messages_.size(), 4U);
    // announced is declared after theirs and so destroyed before it; the observer refers to it and
    // must be gone first.
    theirs.removeObserver(token);
    // The same holds for recorder, which is destroyed before the connection it is registered on.
    running.unregisterObject("/com/halvanon/vornkill");
}

} // namespace
} // namespace vorn
