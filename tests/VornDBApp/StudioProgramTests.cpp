// The built studio program, run as the desktop runs it: offscreen, on a private session bus.
#include "VornDBApp/GuiApplication.h"
#include "VornDBApp/PrivateSessionBus.h"
#include "VornDBApp/StudioProgram.h"
#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>

namespace vorndb::test {
namespace {

// Follows one file through two processes: the later start hands it over the bus and ends, the
// first connects to it, and its live tile shows the outcome.
TEST(StudioProgram, ALaterStartHandsItsFileToTheFirstAndATermEndsItCleanly)
{
    // program() needs this variable, so the check comes before anything is started.
    if (std::getenv("VORN_BUILD_DIR") == nullptr) {
        GTEST_SKIP() << "needs ctest (the built program)";
    }
    ensureGuiApplication();
    const PrivateSessionBus privateBus;
    ASSERT_TRUE(privateBus.isRunning()) << "dbus-daemon did not start";
    auto bus = privateBus.connect();

    StudioProgram studio;
    // Both studios get the test's private bus, where the later one can find the first.
    studio.environment.insert("DBUS_SESSION_BUS_ADDRESS", privateBus.address());
    const auto shop = studio.dir / "elsewhere" / "shop.sqlite";
    // Made with the sqlite3 command line tool, which has to be on the path.
    ASSERT_EQ(std::system(("sqlite3 '" + shop.string() + "' 'CREATE TABLE items (id INTEGER PRIMARY KEY)'").c_str()),
              0);

    studio.first.setProcessEnvironment(studio.environment);
    studio.first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    studio.first.start(studio.program(), {});
    ASSERT_TRUE(studio.first.waitForStarted(5000));
    // The later program must not start before the name is taken, or it could become the first
    // itself.
    ASSERT_TRUE(eventually([&] { return bus.interface()->isServiceRegistered("com.halvanon.vorndb").value(); }));

    QProcess later;
    later.setProcessEnvironment(studio.environment);
    // The file is named relative to this folder, which is not the first studio's, so the later one
    // must make it absolute before handing it over.
    later.setWorkingDirectory(QString::fromStdString((studio.dir / "elsewhere").string()));
    later.start(studio.program(), {"shop.sqlite"});
    ASSERT_TRUE(later.waitForFinished(10000));
    EXPECT_EQ(later.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(later.exitCode(), 0) << later.readAllStandardError().toStdString();

    // The first studio connected it: its live tile names the file's connection.
    const auto tileNames = [&](const std::string &connection) {
        if (!fs::exists(studio.tile())) {
            return false;
        }
        // Parsing without exceptions turns a half-written file into a value that is no object, so
        // the poll just tries again.
        const auto tile = nlohmann::json::parse(vorn::test::readFile(studio.tile()), nullptr, false);
        return tile.is_object() && tile.value("primaryMetric", "") == connection;
    };
    EXPECT_TRUE(eventually([&] { return tileNames("shop"); }));

    studio.first.terminate(); // SIGTERM
    ASSERT_TRUE(studio.first.waitForFinished(10000));
    EXPECT_EQ(studio.first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(studio.first.exitCode(), 0);
    // The tile disappearing shows that the program did its closing work on the signal, and did not
    // merely stop.
    EXPECT_FALSE(fs::exists(studio.tile()));
}

} // namespace
} // namespace vorndb::test
