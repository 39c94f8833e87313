// Commands from sibling programs reach the studio over a private session bus and the command files.
#include "VornDB/StudioServerSupport.h"
#include "VornDB/StudioTestSupport.h"
#include "VornDB/ViewModel/DBStudioViewModel.h"
#include "VornDB/Views/DBVisualStyle.h"
#include "VornDB/Views/MainDBStudioView.h"
#include "VornDB/Views/QueryResultGrid.h"
#include "VornDBApp/GuiApplication.h"
#include "VornDBApp/PrivateSessionBus.h"
#include "VornDBApp/StudioProgram.h"
#include "VornDBCore/Store/ConnectionStore.h"
#include "VornKit/Suite/VornSuiteCommandBus.h"
#include "VornKit/UI/Desktop/VornDBusSuiteBus.h"
#include "support/gui/GuiStallProbe.h"
#include "support/gui/GuiTestHelpers.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace vorndb::test {
namespace {

QString suiteSend()
{
    return QString::fromStdString((fs::path(std::getenv("VORN_BUILD_DIR")) / "bin" / "suite-send").string());
}

// Runs suite-send to its end, pumping this process's events meanwhile; its exit code, or -1.
int runSuiteSend(const QProcessEnvironment &environment, const QStringList &arguments, std::string *output = nullptr)
{
    QProcess send;
    send.setProcessEnvironment(environment);
    if (output == nullptr) {
        // A program it starts keeps these: a pipe closed behind it would end that program on its first line.
        send.setProcessChannelMode(QProcess::ForwardedChannels);
    }
    send.start(suiteSend(), arguments);
    if (!send.waitForStarted(5000)) {
        return -1;
    }
    const bool finished = eventually([&] {
        QCoreApplication::processEvents();
        return send.state() == QProcess::NotRunning;
    });
    if (output != nullptr) {
        *output = send.readAllStandardOutput().toStdString();
    }
    return finished && send.exitStatus() == QProcess::NormalExit ? send.exitCode() : -1;
}

nlohmann::json tileOf(const StudioProgram &studio)
{
    if (!fs::exists(studio.tile())) {
        return {};
    }
    return nlohmann::json::parse(vorn::test::readFile(studio.tile()), nullptr, false);
}

class SuiteCommandsToTheStudio : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::getenv("VORN_BUILD_DIR") == nullptr) {
            GTEST_SKIP() << "needs ctest (the built programs)";
        }
        ensureGuiApplication();
        ASSERT_TRUE(privateBus_.isRunning()) << "dbus-daemon did not start";
        studio_.environment.insert("DBUS_SESSION_BUS_ADDRESS", privateBus_.address());
        demo_ = studio_.dir / "elsewhere" / "demo.sqlite";
        makeDatabase(demo_, "CREATE TABLE t (x); INSERT INTO t VALUES (1);");
    }
    // The built studio, started and holding its name on the bus.
    void startStudio()
    {
        studio_.first.setProcessEnvironment(studio_.environment);
        studio_.first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        studio_.first.start(studio_.program(), {});
        ASSERT_TRUE(studio_.first.waitForStarted(5000));
        ASSERT_TRUE(eventually([&] { return studioOwnsItsName(); }));
    }
    bool studioOwnsItsName() { return bus_.interface()->isServiceRegistered("com.halvanon.vorndb").value(); }
    bool tileNamesDemo()
    {
        const auto tile = tileOf(studio_);
        return tile.is_object() && tile.value("primaryMetric", "") == "demo" && tile.value("priority", 0) == 55;
    }

    // What the studio logged, for a failure's message.
    std::string studioLog() const
    {
        std::string log;
        const auto folder = studio_.dir / "data" / "HalvanOn" / "VornDB" / "logs";
        if (fs::is_directory(folder)) {
            for (const auto &file : fs::directory_iterator(folder)) {
                log += vorn::test::readFile(file.path());
            }
        }
        return log;
    }

    PrivateSessionBus privateBus_;
    QDBusConnection bus_ = privateBus_.connect();
    StudioProgram studio_;
    fs::path demo_;
};

TEST_F(SuiteCommandsToTheStudio, ARunningStudioOpensTheFileItIsSent)
{
    ASSERT_NO_FATAL_FAILURE(startStudio());

    ASSERT_EQ(runSuiteSend(studio_.environment, {"dbOpenSQLiteFile", "--payload", QString::fromStdString(demo_)}), 0);
    EXPECT_TRUE(eventually([&] { return tileNamesDemo(); })) << tileOf(studio_).dump();
    const auto commands = studio_.dir / "data" / "HalvanOn" / "SuiteTelemetry" / "Commands";
    EXPECT_TRUE(eventually([&] { return !fs::exists(commands / "vorndb-cmd.json"); }));

    studio_.first.terminate();
    ASSERT_TRUE(studio_.first.waitForFinished(10000));
    EXPECT_FALSE(fs::exists(studio_.tile()));
}

TEST_F(SuiteCommandsToTheStudio, AClosedStudioIsStartedFromItsDesktopEntryAndOpensTheFile)
{
    const auto applications = studio_.dir / "data" / "applications";
    fs::create_directories(applications);
    vorn::test::writeFile(applications / "com.halvanon.vorndb.desktop",
                          "[Desktop Entry]\nType=Application\nName=VornDB\nExec=" + studio_.program().toStdString() +
                              " %U\n");
    ASSERT_EQ(runSuiteSend(studio_.environment,
                           {"dbOpenSQLiteFile", "--payload", QString::fromStdString(demo_), "--launch", "--front"}),
              0);
    ASSERT_TRUE(eventually([&] { return studioOwnsItsName(); }, 30s));
    const auto commands = studio_.dir / "data" / "HalvanOn" / "SuiteTelemetry" / "Commands";
    EXPECT_TRUE(eventually([&] { return tileNamesDemo(); }, 30s))
        << tileOf(studio_).dump() << (fs::exists(commands / "vorndb-cmd.json") ? " (the command still waits)" : "");

    const auto pid = tileOf(studio_).value("senderPID", 0);
    ASSERT_GT(pid, 1);
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    EXPECT_TRUE(eventually([&] { return !studioOwnsItsName(); }));
    EXPECT_TRUE(eventually([&] { return !fs::exists(studio_.tile()); }));
}

TEST_F(SuiteCommandsToTheStudio, ExitCodesOfCommandsThatReachNothing)
{
    for (const char *pid : {"0", "1"}) {
        EXPECT_EQ(runSuiteSend(studio_.environment, {"ramFreezePID", "--to", "VornRAM", "--pid", pid, "--wait"}), 2);
    }
    std::string output;
    EXPECT_EQ(runSuiteSend(studio_.environment, {"musicNextTrack", "--to", "VornMusic", "--wait"}, &output), 127);
    EXPECT_NE(output.find("\"transport\":\"unavailable\""), std::string::npos) << output;
}

// The studio's own listener in this process, the sender another process: one command, two signals.
TEST_F(SuiteCommandsToTheStudio, ADeleteFromAnotherProgramWaitsForTheSafetyGuard)
{
    vorn::test::ScopedEnv data("XDG_DATA_HOME", (studio_.dir / "data").string());
    auto suiteBus = std::make_shared<vorn::VornDBusSuiteBus>(bus_);
    vorn::VornSuiteSessionBus::setShared(suiteBus);
    StudioFixture fixture;
    auto &model = *fixture.model;
    ASSERT_TRUE(fixture.addAndConnect(sqliteProfile("Orders", demo_, EnvironmentTag::production)));

    int handled = 0;
    vorn::VornSuiteCommandBus commands;
    const auto token =
        commands.startListening(vorn::VornSuiteApp::vornDB, [&](const vorn::VornSuiteCommandEnvelope &envelope) {
            ++handled;
            model.handleSuiteCommand(envelope);
        });
    // No path to run it on alone: it goes to the running studio (this process's name on the bus).
    ASSERT_TRUE(bus_.interface()->registerService("com.halvanon.vorndb").isValid());
    ASSERT_EQ(runSuiteSend(studio_.environment, {"dbRunQuery", "--payload", "DELETE FROM t", "--wait"}), 0);
    ASSERT_TRUE(eventually([&] {
        QCoreApplication::processEvents();
        return model.guard().held().has_value();
    }));
    suiteBus->post(vorn::VornSuiteCommandBus::notificationName(vorn::VornSuiteApp::vornDB), {});
    for (int round = 0; round < 20; ++round) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    EXPECT_EQ(handled, 1);
    model.guard().cancel();
    commands.stopListening(token);
    EXPECT_EQ(std::system(("test \"$(sqlite3 '" + demo_.string() + "' 'SELECT count(*) FROM t')\" = 1").c_str()), 0);
    vorn::VornSuiteSessionBus::setShared(nullptr);
}

// A query another program has the studio run, whose row holds a large text: the result reaches the grid
// without holding the window, which therefore goes on answering the bus.
TEST_F(SuiteCommandsToTheStudio, AQueryReturningALargeValueLeavesTheStudioAnswering)
{
    vorn::test::ScopedEnv data("XDG_DATA_HOME", (studio_.dir / "data").string());
    auto suiteBus = std::make_shared<vorn::VornDBusSuiteBus>(bus_);
    vorn::VornSuiteSessionBus::setShared(suiteBus);
    StudioFixture fixture;
    auto &model = *fixture.model;
    MainDBStudioView view(model, DBVisualStyle::accent());
    view.resize(1360, 860);
    view.show();
    ASSERT_TRUE(fixture.addAndConnect(sqliteProfile("Demo", demo_)));
    vorn::VornSuiteCommandBus commands;
    const auto token = commands.startListening(
        vorn::VornSuiteApp::vornDB, [&](const vorn::VornSuiteCommandEnvelope &envelope) {
            model.handleSuiteCommand(envelope);
        });
    ASSERT_TRUE(bus_.interface()->registerService("com.halvanon.vorndb").isValid());
    QTest::qWait(50);

    // 8 MB on one line.
    const int size = 8'000'000;
    QProcess send;
    send.setProcessEnvironment(studio_.environment);
    send.setProcessChannelMode(QProcess::ForwardedChannels);
    const auto runs = model.workbench().history().size();
    QueryResultView *grid = nullptr;
    QElapsedTimer shown;
    vorn::test::GuiStallProbe probe;
    const long before = vorn::test::residentKiB();
    vorn::test::resetPeakResident();
    const auto stall = probe.measure(
        [&] {
            const QString sql = QString("SELECT hex(zeroblob(%1)) AS body").arg(size / 2);
            send.start(suiteSend(), {"dbRunQuery", "--payload", sql});
        },
        [&] {
            const SQLQueryTab *tab = model.workbench().currentQueryTab();
            grid = vorn::test::findWidget<QueryResultView>(&view, "resultGrid");
            const bool done = model.workbench().history().size() > runs && tab != nullptr && !tab->isExecuting &&
                              grid != nullptr && grid->isVisible() && grid->resultModel().rowCount() == 1;
            if (done && !shown.isValid()) {
                shown.start(); // then a while for the painting that follows
            }
            return shown.isValid() && shown.elapsed() > 300 && send.state() == QProcess::NotRunning;
        });
    EXPECT_LT(stall, vorn::test::GuiStallProbe::answeringBound);
    EXPECT_LT(vorn::test::peakResidentKiB() - before, 3 * size / 1024 + 200 * 1024) << "KiB more at the peak";
    EXPECT_EQ(send.exitCode(), 0);
    ASSERT_NE(grid, nullptr);
    const SQLQueryTab *tab = model.workbench().currentQueryTab();
    ASSERT_NE(tab, nullptr);
    ASSERT_NE(tab->result, nullptr);
    EXPECT_TRUE(tab->result->rows.at(0).values.at(0) == DBCellValue::text(std::string(size, '0')));
    commands.stopListening(token);
    vorn::VornSuiteSessionBus::setShared(nullptr);
}

int rowsIn(const fs::path &database)
{
    QProcess sqlite;
    sqlite.start("sqlite3", {QString::fromStdString(database.string()), "SELECT count(*) FROM t"});
    return sqlite.waitForFinished(10000) ? sqlite.readAllStandardOutput().trimmed().toInt() : -1;
}

// A query another program names a file for runs on that file, not on what the studio has open; one naming
// a file that cannot be opened runs nowhere.
TEST_F(SuiteCommandsToTheStudio, AQueryRunsOnTheFileItNamesOrNowhere)
{
    ASSERT_NO_FATAL_FAILURE(startStudio());
    ASSERT_EQ(runSuiteSend(studio_.environment, {"dbOpenSQLiteFile", "--payload", QString::fromStdString(demo_)}), 0);
    ASSERT_TRUE(eventually([&] { return tileNamesDemo(); })) << tileOf(studio_).dump();
    const auto other = studio_.dir / "elsewhere" / "other.sqlite";
    makeDatabase(other, "CREATE TABLE t (x); INSERT INTO t VALUES (1);");

    // No command line of the studio on the path: the running studio is the one to run it.
    auto sender = studio_.environment;
    sender.insert("PATH", "/usr/bin:/bin");
    const auto commands = studio_.dir / "data" / "HalvanOn" / "SuiteTelemetry" / "Commands";
    const auto missing = studio_.dir / "elsewhere" / "missing.sqlite";
    for (const auto &named : {missing, other}) {
        ASSERT_EQ(runSuiteSend(sender, {"dbRunQuery", "--payload",
                                        QString::fromStdString(named.string() + "::INSERT INTO t VALUES (2)")}),
                  0);
        ASSERT_TRUE(eventually([&] { return !fs::exists(commands / "vorndb-cmd.json"); }));
    }
    EXPECT_TRUE(eventually([&] { return rowsIn(other) == 2; })) << studioLog();
    EXPECT_TRUE(eventually([&] {
        const auto tile = tileOf(studio_);
        return tile.is_object() && tile.value("primaryMetric", "") == "other";
    }));
    EXPECT_EQ(rowsIn(demo_), 1);
    EXPECT_FALSE(fs::exists(missing));
}

// Hands `arguments` to the running studio as a later start does; false unless that start ends well.
bool handOver(const StudioProgram &studio, const QStringList &arguments)
{
    QProcess later;
    later.setProcessEnvironment(studio.environment);
    later.start(studio.program(), arguments);
    return later.waitForFinished(30000) && later.exitStatus() == QProcess::NormalExit && later.exitCode() == 0;
}

// The most the process has held in memory, in KiB.
long peakResidentKiB(qint64 process)
{
    std::ifstream file("/proc/" + std::to_string(process) + "/status");
    for (std::string line; std::getline(file, line);) {
        if (line.starts_with("VmHWM:")) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

// Another program hands over 1,500 connect links at once: the studio answers at once and stays free for
// what comes next, instead of building a sheet per link for half a minute.
TEST_F(SuiteCommandsToTheStudio, ABurstOfLinksLeavesTheStudioAnswering)
{
    ASSERT_NO_FATAL_FAILURE(startStudio());
    QStringList burst;
    for (int i = 0; i < 1500; ++i) {
        burst << QStringLiteral("vorndb://connect?engine=postgresql&host=h%1.invalid&port=5432").arg(i);
    }
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(handOver(studio_, burst));
    ASSERT_TRUE(handOver(studio_, {QString::fromStdString(demo_)}));
    EXPECT_TRUE(eventually([&] { return tileNamesDemo(); })) << tileOf(studio_).dump();
    // Before, the first hand-over alone held the studio for about 25 s; the bound leaves room for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

// A SQL file far past what an editor tab holds is refused by its size, not read whole into the studio.
TEST_F(SuiteCommandsToTheStudio, AnOversizedSQLFileHandedOverIsLeftUnread)
{
    ASSERT_NO_FATAL_FAILURE(startStudio());
    const auto big = studio_.dir / "elsewhere" / "big.sql";
    vorn::test::writeFile(big, "SELECT 1;\n");
    fs::resize_file(big, std::uintmax_t{256} << 20); // sparse: costs the disk nothing
    const long before = peakResidentKiB(studio_.first.processId());
    ASSERT_GT(before, 0);

    ASSERT_TRUE(handOver(studio_, {QString::fromStdString(big.string())}));
    EXPECT_TRUE(eventually([&] { return studioLog().find("big.sql: larger than 16 MB") != std::string::npos; }))
        << studioLog();
    EXPECT_LT(peakResidentKiB(studio_.first.processId()) - before, 64 * 1024);
}

struct ProcessStat {
    std::string name;
    char state = 0;
    qint64 parent = 0;
};

// "pid (name) state ppid ...": the name may hold spaces and brackets, so the rest is read after the last ")".
std::optional<ProcessStat> processStat(const fs::path &process)
{
    // The process may end at any moment: a file that cannot be read is no process.
    std::ifstream file(process / "stat");
    std::string stat;
    if (!std::getline(file, stat)) {
        return std::nullopt;
    }
    const auto open = stat.find('(');
    const auto close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) {
        return std::nullopt;
    }
    ProcessStat parsed;
    parsed.name = stat.substr(open + 1, close - open - 1);
    std::istringstream rest(stat.substr(close + 1));
    rest >> parsed.state >> parsed.parent;
    return parsed;
}

std::vector<pid_t> sshChildrenOf(qint64 parent)
{
    std::vector<pid_t> found;
    for (const auto &entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        if (const auto stat = processStat(entry.path()); stat && stat->parent == parent && stat->name == "ssh") {
            found.push_back(static_cast<pid_t>(std::stoi(name)));
        }
    }
    return found;
}

bool runs(pid_t process)
{
    const auto stat = processStat("/proc/" + std::to_string(process));
    return stat && stat->state != 'Z';
}

// Clock ticks the process has run on a processor, user and system.
long cpuTicks(qint64 process)
{
    std::ifstream file("/proc/" + std::to_string(process) + "/stat");
    std::string stat;
    std::getline(file, stat);
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long user = 0, system = 0;
    for (int index = 3; index <= 15 && rest >> field; ++index) {
        if (index == 14) {
            user = std::stol(field);
        } else if (index == 15) {
            system = std::stol(field);
        }
    }
    return user + system;
}

TEST_F(SuiteCommandsToTheStudio, ATermWhileAStatementRunsEndsTheStudioPromptly)
{
    ASSERT_NO_FATAL_FAILURE(startStudio());
    ASSERT_EQ(runSuiteSend(studio_.environment, {"dbOpenSQLiteFile", "--payload", QString::fromStdString(demo_)}), 0);
    ASSERT_TRUE(eventually([&] { return tileNamesDemo(); })) << tileOf(studio_).dump();

    // A statement that never ends on its own; it shows as the studio's processor time.
    const long before = cpuTicks(studio_.first.processId());
    ASSERT_EQ(runSuiteSend(studio_.environment,
                           {"dbRunQuery", "--payload",
                            "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c"}),
              0);
    ASSERT_TRUE(eventually([&] { return cpuTicks(studio_.first.processId()) - before > 100; }, 30s));

    const auto start = std::chrono::steady_clock::now();
    studio_.first.terminate();
    ASSERT_TRUE(studio_.first.waitForFinished(10000));
    // Before, the studio waited on the statement for good; the bound leaves room for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(studio_.first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(studio_.first.exitCode(), 0);
}

// A studio installed in a prefix of its own, whose shipped ssh trusts the test server's host key.
TEST_F(SuiteCommandsToTheStudio, ATermWithATunnelOpenEndsTheTunnelAndTheTile)
{
    VORN_REQUIRE_SERVICE(sshdRunning() && postgreSQLRunning(), "the sshd and PostgreSQL of scripts/services");
    const TestSSH ssh;
    const auto prefix = studio_.dir / "prefix";
    const auto built = fs::path(std::getenv("VORN_BUILD_DIR"));
    fs::create_directories(prefix / "bin");
    fs::copy(built / "share", prefix / "share", fs::copy_options::recursive);
    fs::copy_file(built / "bin" / "VornDB", prefix / "bin" / "VornDB");
    fs::create_directories(prefix / "share" / "vorndb" / "bin");
    fs::copy_file(ssh.resources / "bin" / "ssh", prefix / "share" / "vorndb" / "bin" / "ssh");

    auto profile = TestSSH::tunnelled(postgreSQLProfile());
    profile.name = "Tunnelled";
    ConnectionStore(studio_.dir / "data" / "HalvanOn" / "VornDB").saveConnections({profile});
    // No keyring on the private bus: psql finds the password where a user may keep it too.
    const auto passwords = studio_.dir / "home" / ".pgpass";
    vorn::test::writeFile(passwords, "*:*:*:" + envOr("PGUSER") + ":" + envOr("PGPASSWORD") + "\n");
    fs::permissions(passwords, fs::perms::owner_read | fs::perms::owner_write);

    studio_.first.setProcessEnvironment(studio_.environment);
    studio_.first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    studio_.first.start(QString::fromStdString((prefix / "bin" / "VornDB").string()), {});
    ASSERT_TRUE(studio_.first.waitForStarted(5000));
    ASSERT_TRUE(eventually([&] { return studioOwnsItsName(); }));
    ASSERT_EQ(runSuiteSend(studio_.environment, {"dbOpenConnection", "--target-name", "Tunnelled"}), 0);
    ASSERT_TRUE(eventually([&] { return tileOf(studio_).value("primaryMetric", "") == "Tunnelled"; }, 30s))
        << tileOf(studio_).dump() << "\n"
        << studioLog();
    const auto tunnels = sshChildrenOf(studio_.first.processId());
    ASSERT_EQ(tunnels.size(), 1u);

    studio_.first.terminate();
    ASSERT_TRUE(studio_.first.waitForFinished(10000));
    EXPECT_EQ(studio_.first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(studio_.first.exitCode(), 0);
    EXPECT_TRUE(eventually([&] { return !runs(tunnels.front()); }, 5s));
    EXPECT_FALSE(fs::exists(studio_.tile()));
}

} // namespace
} // namespace vorndb::test
