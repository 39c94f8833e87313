// The desktop's entry for a built studio, registered for one user.
#include "VornDB/App/StudioInstanceService.h"
#include "VornDBApp/GuiApplication.h"
#include "VornDBApp/PrivateSessionBus.h"
#include "support/TestSupport.h"

#include "VornKit/Foundation/VornBinaryLocator.h"
#include "VornKit/Foundation/VornProcessRunner.h"

#include <QMimeDatabase>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace vorndb::test {
namespace {

namespace fs = std::filesystem;

TEST(DesktopEntry, AnEntryForAProgramInAnOddFolderIsValidAndOwnsOnlyTheLinksAndDuckDBFiles)
{
    const char *build = std::getenv("VORN_BUILD_DIR");
    if (build == nullptr || std::system("command -v desktop-file-validate xdg-mime >/dev/null") != 0) {
        GTEST_SKIP() << "needs ctest and desktop-file-utils with xdg-utils (scripts/setup)";
    }
    const vorn::test::TempDir dir;
    const fs::path odd = dir.path() / "we ird\"$x`\\";
    fs::create_directories(odd);
    fs::copy_file(fs::path(build) / "bin" / "VornDB", odd / "VornDB");
    const fs::path data = dir.path() / "data";
    const vorn::test::ScopedEnv home("HOME", dir.path().string());
    const vorn::test::ScopedEnv xdg("XDG_DATA_HOME", data.string());
    const vorn::test::ScopedEnv config("XDG_CONFIG_HOME", (dir.path() / "config").string());
    const fs::path script = fs::path(VORN_TEST_FIXTURES).parent_path().parent_path() / "scripts" / "desktop-entry";

    const auto run = [](const std::string &program, const std::vector<std::string> &arguments) {
        const auto found =
            program.starts_with('/') ? std::optional<fs::path>(program) : vorn::VornBinaryLocator::locate(program);
        if (!found) {
            throw std::runtime_error(program + " is not installed");
        }
        return vorn::VornProcessRunner::run(*found, arguments);
    };
    const auto registered = run(script.string(), {(odd / "VornDB").string()});
    ASSERT_EQ(registered.exitCode, 0) << registered.stderrString();
    const fs::path entry = data / "applications" / "com.halvanon.vorndb.desktop";
    const auto validated = run("desktop-file-validate", {entry.string()});
    EXPECT_EQ(validated.exitCode, 0) << validated.stdoutString() << validated.stderrString();
    EXPECT_NE(vorn::test::readFile(entry).find(R"(Exec="/)"), std::string::npos);

    const auto handler = [&](const std::string &type) { return run("xdg-mime", {"query", "default", type}).stdout; };
    EXPECT_EQ(handler("x-scheme-handler/vorndb"), "com.halvanon.vorndb.desktop\n");
    EXPECT_EQ(handler("application/x-duckdb"), "com.halvanon.vorndb.desktop\n");
    // SQLite and SQL files are only offered: the user's own choice of default stays.
    const std::string chosen = vorn::test::readFile(dir.path() / "config" / "mimeapps.list");
    EXPECT_EQ(chosen.find("sqlite"), std::string::npos) << chosen;
    EXPECT_EQ(chosen.find("application/sql"), std::string::npos) << chosen;
    // The file types come from the shared MIME database the entry registered in the user's folder, read by
    // glob as file managers read it; xdg-mime's own file query would ask whatever tool the desktop happens
    // to have, which knows no DuckDB file.
    struct Case {
        const char *name;
        const char *type;
    };
    for (const Case &c : {Case{"a.duckdb", "application/x-duckdb"}, Case{"a.sqlite", "application/vnd.sqlite3"}}) {
        EXPECT_EQ(
            QMimeDatabase()
                .mimeTypeForFile(QString::fromStdString((dir.path() / c.name).string()), QMimeDatabase::MatchExtension)
                .name()
                .toStdString(),
            c.type)
            << c.name;
    }
}

} // namespace
} // namespace vorndb::test

namespace vorndb::test {
namespace {

// A link the desktop opens reaches the running studio as a link: through the registered entry, a second
// start of the program and the session bus.
TEST(DesktopEntry, ALinkOpenedOnTheDesktopReachesTheRunningStudio)
{
    const char *build = std::getenv("VORN_BUILD_DIR");
    if (build == nullptr || std::system("command -v xdg-open xdg-mime >/dev/null") != 0) {
        GTEST_SKIP() << "needs ctest and xdg-utils (scripts/setup)";
    }
    ensureGuiApplication();
    const PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning());
    StudioInstanceService running; // stands in for the first studio, to hear what arrives
    ASSERT_EQ(running.claim(bus.connect()), StudioInstanceService::Claim::primary);
    QStringList opened;
    QObject::connect(&running, &StudioInstanceService::openRequested, [&](const QStringList &uris) { opened = uris; });

    const vorn::test::TempDir dir;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", QString::fromStdString(dir.path().string()));
    environment.insert("XDG_DATA_HOME", QString::fromStdString((dir.path() / "data").string()));
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString((dir.path() / "config").string()));
    environment.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("DISPLAY", ":0"); // xdg-open's generic path wants one; the studio draws offscreen
    const auto script = fs::path(VORN_TEST_FIXTURES).parent_path().parent_path() / "scripts" / "desktop-entry";
    QProcess registration;
    registration.setProcessEnvironment(environment);
    registration.start(QString::fromStdString(script.string()),
                       {QString::fromStdString((fs::path(build) / "bin" / "VornDB").string())});
    ASSERT_TRUE(registration.waitForFinished(30000));
    ASSERT_EQ(registration.exitCode(), 0) << registration.readAllStandardError().toStdString();

    QProcess link;
    link.setProcessEnvironment(environment);
    link.start("xdg-open", {"vorndb://query?sql=SELECT%201"});
    ASSERT_TRUE(link.waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(!opened.isEmpty(), 15000);
    EXPECT_EQ(opened, QStringList{"vorndb://query?sql=SELECT%201"});
    ASSERT_TRUE(link.state() == QProcess::NotRunning || link.waitForFinished(15000)); // it may be done already
    EXPECT_EQ(link.exitCode(), 0) << link.readAllStandardError().toStdString();
}

} // namespace
} // namespace vorndb::test
