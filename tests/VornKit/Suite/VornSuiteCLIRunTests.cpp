/*
 * Puts small shell scripts in the place of sibling command line programs and checks how
 * VornSuiteCLIBridge turns what they print and how they exit into a VornSuiteCommandResult. A test
 * writes a script with sibling() and then starts it through run(), or through runCLI() when the
 * arguments should come from an envelope. Both calls get the fixture's temporary folder as the
 * search folder, so the script just written is the one that runs. The cases cover time-outs, the
 * one-line summary, argument passing and a program that cannot be found.
 */
#include "VornKit/Suite/VornSuiteCLIBridge.h"

#include "VornKit/Localization/VornLanguage.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <fstream>
#include <thread>

namespace vorn {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Sibling programs as /bin/sh scripts in a folder of their own, searched first.
class SiblingScripts : public ::testing::Test {
protected:
    test::TempDir folder_;
    // The variables are built from folder_, which must stay declared above them because members
    // are initialised in declaration order.
    test::ScopedEnv home_{"HOME", folder_.path().string()};
    test::ScopedEnv data_{"XDG_DATA_HOME", (folder_ / "data").string()};
    test::ScopedEnv dataDirs_{"XDG_DATA_DIRS", (folder_ / "none").string()};

    // The body follows the interpreter line, and the execute bit set at the end is what lets the
    // lookup accept the file.
    void sibling(const std::string &name, const std::string &body)
    {
        const auto path = folder_ / name;
        test::writeFile(path, "#!/bin/sh\n" + body + "\n");
        ::chmod(path.c_str(), 0755);
    }
    VornSuiteCommandResult run(VornSuiteApp app, double timeout = 10)
    {
        return VornSuiteCLIBridge::runRawCLI(app, {"status"}, {folder_.path()}, timeout);
    }
};

// A zombie counts as gone: it no longer runs, but its /proc entry stays until its parent reaps it.
bool processGone(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return true;
    }
    // The process name stands in parentheses and may itself hold blanks or a ")", so the search
    // runs from the end. In "123 (sleep) Z" the last ")" is at index 10 and the state letter at
    // 12.
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

TEST_F(SiblingScripts, ATimeOutBelowOneSecondActsAsOneAndLeavesNoChild)
{
    const auto pidFile = folder_ / "child.pid";
    // The shell starts a second process, records its ID and waits for it. Ending the shell alone
    // would leave that sleep running, which the last check would notice.
    sibling("vornram-cli", "sleep 30 &\necho $! > '" + pidFile.string() + "'\nwait");
    const auto started = std::chrono::steady_clock::now();
    const auto result = run(VornSuiteApp::vornRAM, 0.2);
    const auto elapsed = std::chrono::steady_clock::now() - started;

    // The limit of 0.2 is raised to one second, with 50 ms of slack here. The upper bound lies far
    // below the 30 seconds of the sleep, so the script must have been cut off.
    EXPECT_GE(elapsed, 950ms);
    EXPECT_LT(elapsed, 6s);
    EXPECT_FALSE(result.succeeded);
    EXPECT_EQ(result.exitCode, -1);
    EXPECT_EQ(result.transport, VornSuiteCommandTransport::cli("vornram-cli"));
    EXPECT_EQ(result.summary, result.stderr);
    // The text depends on the current language, so its wording is compared in English only.
    if (VornLanguage::current() == VornLanguage::en) {
        EXPECT_EQ(result.summary, "Operation cancelled.");
    }
    const auto pid = static_cast<pid_t>(std::stol(test::readFile(pidFile)));
    // The end of the child may show in /proc a little later than run() returns, hence the polling
    // with a limit.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!processGone(pid) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(processGone(pid)) << "the sibling's own child outlived the time-out";
}

TEST_F(SiblingScripts, OutcomesAreCondensedIntoOneLine)
{
    struct Case {
        VornSuiteApp app;
        std::string body;
        bool succeeded;
        std::int32_t exitCode;
        std::string summary;
        std::string binary;
    };
    // A JSON object gives its "summary" field and a JSON array its item count. Other output gives
    // its first line, trimmed, so "  one  " becomes "one". On failure stderr goes before stdout,
    // and a silent program gets a sentence with its exit code or "completed".
    const Case cases[] = {
        {VornSuiteApp::vornKill, R"(echo '{"summary":"Freed 3 processes"}')", true, 0, "Freed 3 processes", "vornkill-cli"},
        {VornSuiteApp::vornDisk, "echo '[1,2,3,4]'", true, 0, "vorndisk-cli: 4 item(s)", "vorndisk-cli"},
        {VornSuiteApp::vornGit, "exit 3", false, 3, "vorngit-cli exited with code 3.", "vorngit-cli"},
        {VornSuiteApp::vornWall, "echo '  one  '; echo two; exit 2", false, 2, "one", "vornwall-cli"},
        {VornSuiteApp::vornTask, "echo out; echo 'bad thing' >&2; exit 4", false, 4, "bad thing", "vorntask-cli"},
        {VornSuiteApp::vornPass, "true", true, 0, "vornpass-cli completed.", "vornpass-cli"},
    };
    for (const auto &c : cases) {
        sibling(c.binary, c.body);
        const auto result = run(c.app);
        EXPECT_EQ(result.succeeded, c.succeeded) << c.body;
        EXPECT_EQ(result.exitCode, c.exitCode) << c.body;
        EXPECT_EQ(result.summary, c.summary) << c.body;
        EXPECT_EQ(result.transport, VornSuiteCommandTransport::cli(c.binary)) << c.body;
    }
}

TEST_F(SiblingScripts, TheArgumentsOfACommandReachTheSibling)
{
    // printf repeats its format for each argument, so every "|" marks the end of one. The name
    // with blanks, ";" and "$(x)" arrives as a single unexpanded argument, which shows that no
    // shell parsed it on the way.
    sibling("vornram-cli", "printf '%s|' \"$@\"");
    const auto envelope =
        VornSuiteCommandEnvelope::make(VornSuiteCommandKind::ramFreezePID, VornSuiteApp::vornDB, VornSuiteApp::vornRAM,
                                       77, "two words; $(x)");
    const auto result = VornSuiteCLIBridge::runCLI(envelope, {folder_.path()}, 10);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->stdout, "freeze|77|--json|--name|two words; $(x)|");
    EXPECT_TRUE(result->succeeded);
}

TEST_F(SiblingScripts, AMissingSiblingIsNotReachable)
{
    const auto result = run(VornSuiteApp::vornOmni);
    EXPECT_FALSE(result.succeeded);
    EXPECT_EQ(result.exitCode, 127);
    EXPECT_EQ(result.stderr, "VornOmni CLI binary not found.");
    EXPECT_EQ(result.transport, VornSuiteCommandTransport::unavailable());
    const auto envelope = VornSuiteCommandEnvelope::make(VornSuiteCommandKind::ramThawAll, VornSuiteApp::vornDB,
                                                         VornSuiteApp::vornRAM);
    // runCLI() answers with no result at all here, unlike runRawCLI(), so a caller can tell "no
    // program" from "the program failed".
    EXPECT_EQ(VornSuiteCLIBridge::runCLI(envelope, {folder_.path()}, 10), std::nullopt);
}

TEST_F(SiblingScripts, AnEndlessTimeOutMeansNone)
{
    sibling("vornpass-cli", "echo done");
    // None of these values fits a clock duration, and NaN compares false with everything. Each
    // must still let the script finish and hand back its output.
    for (const double limit : {1.0e300, std::numeric_limits<double>::infinity(), std::nan("")}) {
        EXPECT_EQ(run(VornSuiteApp::vornPass, limit).summary, "done") << limit;
    }
}

} // namespace
} // namespace vorn
