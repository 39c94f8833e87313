// The single studio of a session and what a later start or the desktop hands it.
#include "VornDB/App/StudioInstanceService.h"
#include "VornDB/App/StudioOpenRouting.h"
#include "VornDB/StudioTestSupport.h"
#include "VornDBApp/GuiApplication.h"
#include "VornDBApp/PrivateSessionBus.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace vorndb::test {
namespace {

using namespace std::chrono_literals;

// Checks how command line arguments are turned into URIs. Relative names are resolved against the
// current folder, since the program that receives them may run in another one.
TEST(StudioInstance, ArgumentsBecomeAbsoluteFileURIsOrStayLinks)
{
    ensureGuiApplication();
    const QString here = QDir::currentPath();
    // The cases cover what is easily misread. A space and a # are escaped, or the # would start a
    // fragment; a:b.db looks like a scheme but is a file name; ../up.db loses its dots; links and
    // file URIs pass unchanged.
    const struct {
        QString argument;
        QString uri;
    } cases[] = {
        {"shop.sqlite", QUrl::fromLocalFile(here + "/shop.sqlite").toString(QUrl::FullyEncoded)},
        {"../up.db", QUrl::fromLocalFile(QDir::cleanPath(here + "/../up.db")).toString(QUrl::FullyEncoded)},
        {"/tmp/with space#1.sql", "file:///tmp/with%20space%231.sql"},
        {"a:b.db", QUrl::fromLocalFile(here + "/a:b.db").toString(QUrl::FullyEncoded)},
        {"vorndb://query?sql=SELECT%201", "vorndb://query?sql=SELECT%201"},
        {"file:///tmp/x.duckdb", "file:///tmp/x.duckdb"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.argument.toStdString());
        EXPECT_EQ(StudioInstanceService::urisForArguments({c.argument}), QStringList{c.uri});
    }
}

// Plays both programs in one process, with two connections to a private bus, so a studio running
// on the desktop is not disturbed.
TEST(StudioInstance, ALaterStartHandsItsFilesToTheFirstOverTheSessionBus)
{
    ensureGuiApplication();
    const PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning()) << "dbus-daemon did not start";
    auto own = bus.connect();
    StudioInstanceService first;
    ASSERT_EQ(first.claim(own), StudioInstanceService::Claim::primary);
    QStringList opened;
    int activations = 0;
    QObject::connect(&first, &StudioInstanceService::openRequested, [&](const QStringList &uris) { opened = uris; });
    QObject::connect(&first, &StudioInstanceService::activateRequested, [&] { ++activations; });

    // A bus name belongs to one connection, so the later studio needs its own to find the name
    // taken.
    auto second = bus.connect("-later");
    StudioInstanceService later;
    EXPECT_EQ(later.claim(second), StudioInstanceService::Claim::taken);
    const QStringList uris{"file:///tmp/shop.sqlite", "vorndb://query?sql=SELECT%201"};
    EXPECT_EQ(StudioInstanceService::forward(second, uris), StudioInstanceService::Forward::delivered);
    // Read without waiting: the first studio must have announced the files by the time forward
    // returns.
    EXPECT_EQ(opened, uris);
    // With no files to open, the hand-over asks the first studio to come forward.
    EXPECT_EQ(StudioInstanceService::forward(second, {}), StudioInstanceService::Forward::delivered);
    EXPECT_EQ(activations, 1);

    // Once the first is gone, a hand-over fails at once instead of waiting.
    own.unregisterObject(StudioInstanceService::objectPath);
    own.interface()->unregisterService(StudioInstanceService::serviceName);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(StudioInstanceService::forward(second, uris), StudioInstanceService::Forward::failed);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
    QDBusConnection::disconnectFromBus(second.name());
}

TEST(StudioInstance, HandedOverFilesOpenByTheirExtensionInAnyCaseAndLinksWaitForTheUser)
{
    ensureGuiApplication();
    StudioFixture studio;
    auto &model = *studio.model;
    const auto dir = studio.dir.path();
    makeDatabase(dir / "shop.SQLITE", "CREATE TABLE items (id INTEGER PRIMARY KEY);");
    // A real database under a .csv name, so being ignored below can come from its extension alone.
    makeDatabase(dir / "a.csv", "CREATE TABLE t (x);");
    // A folder passes the check by extension, and so reaches the refusal tested further down.
    std::filesystem::create_directory(dir / "folder.db");
    const auto uri = [](const std::filesystem::path &path) {
        return QUrl::fromLocalFile(QString::fromStdString(path.string())).toString();
    };
    int shown = 0;
    const auto show = [&] { ++shown; };

    openHandedOverURIs(model, {uri(dir / "a.csv"), "https://example.invalid/x.sqlite", "not a uri %"}, show);
    // Nothing usable was handed over, so the window is not brought up and no message appears.
    EXPECT_EQ(shown, 0);
    EXPECT_FALSE(model.context().toastMessage().has_value());

    openHandedOverURIs(model, {uri(dir / "shop.SQLITE")}, show);
    EXPECT_EQ(shown, 1);
    ASSERT_TRUE(waitUntil(
        [&] { return model.connections().activeConnection().has_value() && !model.connections().isConnecting(); }));
    // The connection is named after the file, without its extension.
    EXPECT_EQ(model.connections().activeConnection()->name, "shop");

    // Refused by the view model, with a reason, once a worker has looked at the path.
    openHandedOverURIs(model, {uri(dir / "folder.db")}, show);
    EXPECT_TRUE(waitUntil([&] { return model.context().toastIsError(); }));

    const auto tabs = model.workbench().queryTabs().size();
    openHandedOverURIs(model, {"vorndb://query?sql=DELETE%20FROM%20items"}, show);
    ASSERT_TRUE(waitUntil([&] { return model.workbench().queryTabs().size() == tabs + 1; }));
    // The link's text arrives decoded in a new tab. The missing result below shows that it has not
    // run.
    EXPECT_EQ(model.workbench().activeQueryTab()->sql, "DELETE FROM items");
    EXPECT_EQ(model.workbench().activeQueryTab()->result, nullptr); // waits for Run
}

// Another program hands over a burst in one Open: the window is not frozen by a sheet per link.
TEST(StudioInstance, ABurstOfHandedOverLinksIsCappedWithOneMessage)
{
    ensureGuiApplication();
    StudioFixture studio;
    auto &model = *studio.model;
    // Counts the times a link's sheet is asked for, through the signal that announces a new
    // pending connection.
    int sheets = 0;
    QObject::connect(&model, &DBStudioViewModel::pendingLinkConnectionChanged, [&] { ++sheets; });
    QStringList burst;
    for (int i = 0; i < 1500; ++i) {
        burst << QStringLiteral("vorndb://connect?engine=postgresql&host=h%1.invalid&port=5432").arg(i);
    }
    openHandedOverURIs(model, burst, [] {});
    EXPECT_EQ(sheets, handOverLimit);
    ASSERT_TRUE(model.context().toastMessage().has_value());
    // The 8 in this text is handOverLimit, so a new limit needs a new text here.
    EXPECT_EQ(*model.context().toastMessage(), "Opened the first 8 of 1500 items handed over; the rest were left");
    EXPECT_TRUE(model.context().toastIsError());
    // Hosts are numbered from h0, so the eighth and last link taken is h7.
    EXPECT_EQ(model.pendingLinkConnection()->host, "h7.invalid");

    // Ignored entries count against nothing.
    model.cancelPendingLinkConnection();
    sheets = 0;
    // Twenty ignored entries stand before the one good link. Counted against the limit of 8, they
    // would keep it from being reached.
    openHandedOverURIs(model, QStringList(20, "https://example.invalid/x.sqlite") << burst.front(), [] {});
    EXPECT_EQ(sheets, 1);
}

} // namespace
} // namespace vorndb::test
