// Database clients that misbehave: one that hangs and one that floods its output, each a shell script
// standing in for psql. The driver must end them with a clear error, leave no process behind and stay
// usable.
#include "../ClientPrograms/CLIDriverTestSupport.h"
#include "../SSHTunnel/SSHTestSupport.h"
#include "FaultTestSupport.h"

#include "VornDBCore/ClientPrograms/CLIProcessDatabaseDriver.h"
#include "VornKit/Foundation/VornProcessError.h"
#include "VornKit/Text/Utf8.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

namespace vorndb {
namespace {

using namespace std::chrono_literals;

DatabaseConnectionProfile postgreSQL()
{
    DatabaseConnectionProfile profile;
    profile.engine = DatabaseEngine::postgresql;
    return profile;
}

// Seconds no other test sleeps, so the script's sleep can be told apart from any other process.
std::string uniqueSleepSeconds()
{
    std::random_device seed;
    return std::to_string(std::uniform_int_distribution<int>(100000, 999999)(seed));
}

class MisbehavingClient : public ::testing::Test {
protected:
    // Makes the stand-in psql the given script; the driver finds it before any installed client.
    void useClient(const std::string &script)
    {
        const auto path = folder / (std::to_string(++generation) + "/psql");
        vorn::test::writeFile(path, "#!/bin/sh\n" + script + "\n");
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        client = path;
    }

    // The driver is still usable: a well-behaved client run through it answers.
    void expectAWorkingRun()
    {
        // psql's CSV, ended by the marker line the script it reads asks for.
        useClient(
            "marker=$(sed -n 's/^\\\\echo \\([a-z0-9]*\\) :ROW_COUNT/\\1/p'); printf 'n\\n1\\n%s 1\\n' \"$marker\"");
        const auto result = driver.executeQuery({postgreSQL(), std::nullopt}, "SELECT 1 AS n");
        ASSERT_EQ(result.rows.size(), 1u);
        EXPECT_EQ(result.rows[0].values[0].displayString(), "1");
    }

    vorn::test::TempDir folder;
    int generation = 0;
    std::filesystem::path client;
    CLIProcessDatabaseDriver driver{[this](DatabaseEngine) { return std::optional(client); }};
};

struct HangCase {
    const char *name;
    const char *scriptBeforeSleep;
};

void PrintTo(const HangCase &hang, std::ostream *out)
{
    *out << hang.name;
}

class HangingClient : public MisbehavingClient, public ::testing::WithParamInterface<HangCase> {};

TEST_P(HangingClient, CancellingTheRunEndsTheClientAndEverythingItStartedWithAClearError)
{
    const std::string seconds = uniqueSleepSeconds();
    // Not exec: the sleep is the script's own child, which must not outlive the cancelled run either.
    useClient(std::string(GetParam().scriptBeforeSleep) + "sleep " + seconds);
    const auto cancellation = std::make_shared<vorn::VornProcessCancellation>();
    std::jthread canceller([&] {
        test::waitUntil([&] { return !test::processesRunning({"sleep", seconds}).empty(); });
        cancellation->cancel();
    });

    const auto started = std::chrono::steady_clock::now();
    try {
        driver.executeQuery({postgreSQL(), std::nullopt}, "SELECT pg_sleep(1e6)", cancellation);
        FAIL() << "the hanging client returned";
    } catch (const vorn::VornProcessError &error) {
        EXPECT_TRUE(error.isCancelled());
        EXPECT_EQ(error.description(vorn::VornLanguage::en), "Operation cancelled.");
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, 60s);
    EXPECT_TRUE(test::childrenNamed("psql").empty());
    EXPECT_TRUE(test::waitUntil(
        [&] {
            return test::processesRunning({"sleep", seconds}).empty();
        },
        20s))
        << "the client's own child outlived the cancelled run";
    expectAWorkingRun();
}

INSTANTIATE_TEST_SUITE_P(Faults, HangingClient,
                         ::testing::Values(HangCase{"Sleeps", ""},
                                           // Only SIGKILL ends it, after the runner's grace period.
                                           HangCase{"IgnoresSIGTERM", "trap '' TERM\n"}),
                         [](const auto &testCase) { return std::string(testCase.param.name); });

using GarbageSpewingClient = MisbehavingClient;

TEST_F(GarbageSpewingClient, EndlessOutputIsCutOffAtTheCaptureLimitWithAClearErrorAndBoundedMemory)
{
    useClient("cat /dev/urandom"); // not exec: cat must be ended with the script
    try {
        driver.executeQuery({postgreSQL(), std::nullopt}, "SELECT 1");
        FAIL() << "endless output was accepted";
    } catch (const vorn::VornProcessError &error) {
        ASSERT_TRUE(std::holds_alternative<vorn::VornProcessError::OutputLimitExceeded>(error.value()));
        const std::string message = error.description(vorn::VornLanguage::en);
        EXPECT_NE(message.find("psql"), std::string::npos) << message;
        EXPECT_NE(message.find("256 MB"), std::string::npos) << message;
    }
    // The capture and the smaller buffers it grew out of (an address sanitizer keeps those a while), not
    // the endless stream.
    EXPECT_LT(test::peakResidentBytes(), 3 * static_cast<std::int64_t>(CLIProcessDatabaseDriver::clientOutputLimit));
    EXPECT_TRUE(test::childrenNamed("psql").empty());
    EXPECT_TRUE(test::waitUntil([] { return test::processesRunning({"cat", "/dev/urandom"}).empty(); }, 20s));
    expectAWorkingRun();
}

TEST_F(GarbageSpewingClient, MegabytesOfGarbageOnStandardErrorFailWithTheBoundedTailAsTheMessage)
{
    useClient("head -c 8000000 /dev/urandom >&2; exit 2");
    const auto error = test::driverErrorOf([&] { driver.executeQuery({postgreSQL(), std::nullopt}, "SELECT 1"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), DatabaseDriverError::Kind::queryFailed);
    const std::string message = test::messageOf(*error);
    // At most the runner's tail, every invalid byte repaired to one three-byte replacement character.
    EXPECT_LE(message.size(), 3 * vorn::VornProcessRunner::tailLimit);
    EXPECT_TRUE(vorn::utf8::isValid(message));
    expectAWorkingRun();
}

TEST_F(GarbageSpewingClient, MegabytesOfGarbageThatExitZeroAreRefusedNotReadAsATable)
{
    useClient("cat >/dev/null; head -c 8000000 /dev/urandom");
    const auto error = test::driverErrorOf([&] { driver.executeQuery({postgreSQL(), std::nullopt}, "SELECT 1"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), DatabaseDriverError::Kind::queryFailed);
    EXPECT_TRUE(test::messageOf(*error).starts_with("The client's output could not be read"))
        << test::messageOf(*error);
    expectAWorkingRun();
}

} // namespace
} // namespace vorndb
