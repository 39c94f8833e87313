// The program as it runs while it starts, the user moves the window, changes settings, presses Discover and
// the kit's suite views refresh: every file read, file write, file scan and session-bus call the kit reports
// runs off the GUI thread.
#include "VornDB/App/DBStudioWindowController.h"
#include "VornDB/App/VornDBAppDelegate.h"
#include "VornDB/StudioTestSupport.h"
#include "VornDB/ViewModel/DBStudioViewModel.h"
#include "VornDB/Views/MainDBStudioView.h"
#include "VornDB/Views/MenuBarDBPopoverView.h"
#include "VornDB/Views/StudioSheetPresenter.h"
#include "VornDBApp/GuiApplication.h"
#include "VornDBApp/PrivateSessionBus.h"
#include "VornDBCore/ClientPrograms/CLIProcessDatabaseDriver.h"
#include "VornDBCore/Store/ConnectionStore.h"
#include "VornKit/Foundation/VornAppLogger.h"
#include "VornKit/Platform/UserDefaults.h"
#include "VornKit/Qt/VornQtExecutor.h"
#include "VornKit/Suite/VornSuiteCommandBus.h"
#include "VornKit/Suite/VornSuiteTelemetryBus.h"
#include "VornKit/UI/Desktop/VornBackgroundWork.h"
#include "VornKit/UI/Desktop/VornDBusSuiteBus.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Language/VornLanguagePicker.h"
#include "VornKit/UI/Suite/VornSuiteQuickActionsStrip.h"
#include "VornKit/UI/Suite/VornVirtualMemoryGaugeCard.h"
#include "VornKit/UI/Suite/VornVirtualMemoryHeaderPill.h"
#include "support/gui/GuiTestHelpers.h"
#include "support/gui/IORecorder.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <sys/stat.h>

namespace vorndb::test {
namespace {

namespace fs = std::filesystem;
using vorn::IOProbe;
using vorn::test::findWidget;
using vorn::test::IORecorder;

// A write other than the program's own log, whose writer reports each batch: the counts below are of the work
// under test.
bool notTheLog(const std::string &what)
{
    // Compares the exact path text. As a filter for the recorder's count it drops the log file and
    // keeps the rest.
    return what != vorn::VornAppLogger::shared("VornDB").currentLogFileURL().native();
}

// What was handed to a worker has run, and its answers have reached the GUI thread.
bool workersDone()
{
    // The wait comes first because answers from finished workers sit in the GUI thread's queue
    // until events are processed. There is one such round: work that an answer hands out in turn
    // is not waited for, and a caller that needs it waits for its own condition first. False means
    // 15 seconds were not enough.
    const bool done = vorn::VornQtExecutor::waitForDone(std::chrono::milliseconds(15000));
    QCoreApplication::processEvents();
    return done;
}

// Gives each test the program's folders inside a temporary one. The tests share a shape: bring the
// program to rest, start a recorder, act, wait for the workers, then require that nothing was
// recorded on the GUI thread and that the expected work was seen elsewhere. The environment guards
// are optionals because SetUp fills them once the folders exist. The delegate is left to the test,
// which may need files or settings in place before it is built.
class GuiThreadIO : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureGuiApplication();
        for (const char *sub : {"data", "config", "home", "system"}) {
            fs::create_directories(dir / sub);
        }
        home.emplace("HOME", (dir / "home").string());
        data.emplace("XDG_DATA_HOME", (dir / "data").string());
        dataDirs.emplace("XDG_DATA_DIRS", (dir / "system").string());
        config.emplace("XDG_CONFIG_HOME", (dir / "config").string());
        // Comes after the variables are set, so that the next use of the standard defaults starts
        // from this test's folders and not from what an earlier test left in memory.
        vorn::UserDefaults::resetStandard();
        vorn::vornWriteDefaultsInBackground(); // as the program does when it has launched
        // The memory program is installed and has a command line, so every suite view has work to do.
        vorn::test::writeFile(dir / "data" / "applications" / "com.halvanon.vornram.desktop",
                              "[Desktop Entry]\nType=Application\nName=VornRAM\nExec=/bin/true\n");
        const fs::path cli = dir / "home" / ".local" / "bin" / "vornram-cli";
        fs::create_directories(cli.parent_path());
        vorn::test::writeFile(cli, "#!/bin/sh\necho '{}'\n");
        ::chmod(cli.c_str(), 0755);
    }
    void TearDown() override
    {
        // Workers may still have answers for the delegate's view model, so they are waited for
        // before it is destroyed. The shared bus and the language are global to the process and
        // are put back for the next test.
        workersDone();
        delegate.reset();
        vorn::VornSuiteSessionBus::setShared(nullptr);
        vorn::VornLanguage::setCurrent(languageBefore);
        // Written here, before the folders go, rather than by a worker racing their removal.
        vorn::UserDefaults::standard().flush();
        (void)vorn::VornQtExecutor::waitForDone(std::chrono::minutes(1));
        // The scheduler is cleared only after the last writes have run, and the defaults are
        // dropped last, so the next test does not inherit an object tied to this folder.
        vorn::UserDefaults::setWriteScheduler({});
        vorn::UserDefaults::resetStandard();
    }
    // Valid only once the test has made the delegate; SetUp leaves it null.
    DBStudioViewModel &model() const { return delegate->viewModel(); }

    vorn::test::TempDir dir;
    std::optional<vorn::test::ScopedEnv> home;
    std::optional<vorn::test::ScopedEnv> data;
    std::optional<vorn::test::ScopedEnv> dataDirs;
    std::optional<vorn::test::ScopedEnv> config;
    // Read while the fixture is constructed, before a test can change the language, so TearDown
    // has the value to restore.
    vorn::VornLanguage languageBefore = vorn::VornLanguage::current();
    std::unique_ptr<VornDBAppDelegate> delegate;
};

TEST_F(GuiThreadIO, AWindowMoveASettingsChangeAndTheSuiteViewsRefreshLeaveTheGuiThreadFree)
{
    const PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning()) << "dbus-daemon did not start";
    delegate = std::make_unique<VornDBAppDelegate>();
    delegate->applicationDidFinishLaunching();
    // The suite's session bus is one of the test's own, so its calls are real and go nowhere else.
    vorn::VornSuiteSessionBus::setShared(std::make_shared<vorn::VornDBusSuiteBus>(bus.connect("-io")));
    QMainWindow *window = delegate->windowController()->window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // The frame save is delayed, so its pending flag has to drop before the write can be in a
    // worker's hands. Waiting for the workers first could return before there was anything to wait
    // for.
    const auto settled = [&] {
        return QTest::qWaitFor([&] { return !delegate->windowController()->isFrameSavePending(); }, 5000) &&
               workersDone();
    };
    ASSERT_TRUE(settled());
    // Recording starts once the launch has settled, so start-up work is not counted with the
    // actions below.
    const IORecorder io;

    // A window move.
    const QPoint start = window->pos();
    // The window ends 20 pixels right and down of its start, one pixel a step. Events are
    // processed after each step so the moves arrive one by one, as in a real drag, and do not
    // merge into one.
    for (int step = 1; step <= 20; ++step) {
        window->move(start + QPoint(step, step));
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(settled());

    // A settings change: a safety switch, the login item and the language.
    model().setShowSettingsSheet(true);
    QDialog *sheet = delegate->windowController()->view()->sheets().currentSheet();
    ASSERT_NE(sheet, nullptr);
    auto *confirm = findWidget<QAbstractButton>(sheet, "alwaysConfirmProdToggle");
    auto *login = findWidget<QAbstractButton>(sheet, "launchAtLoginToggle");
    ASSERT_TRUE(confirm != nullptr && login != nullptr);
    vorn::test::click(confirm);
    // The switch can be disabled while its state is looked up or changed, and a click on a
    // disabled button does nothing. After the click both conditions are needed, since enabled
    // alone could still be the state from before it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return login->isEnabled(); }, 10000));
    vorn::test::click(login);
    ASSERT_TRUE(QTest::qWaitFor([&] { return login->isEnabled() && login->isChecked(); }, 10000));
    auto *picker = findWidget<vorn::VornLanguagePicker>(sheet, "settingsLanguagePicker");
    ASSERT_NE(picker, nullptr);
    // A combo box sends this signal when the user picks an entry, not when code sets the index, so
    // it is emitted by hand to stand for the pick.
    emit picker->activated(picker->findData(QStringLiteral("tr")));
    ASSERT_EQ(model().context().language(), vorn::VornLanguage::tr);
    ASSERT_TRUE(waitForSaves(model()));
    ASSERT_TRUE(workersDone());

    // The suite views refresh and are used: the strip, the memory card and the header pill.
    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    auto *strip = new vorn::VornSuiteQuickActionsStrip(vorn::VornSuiteApp::vornDB, std::nullopt, std::nullopt,
                                                       vorn::VornLanguage::en, false, {});
    auto *card = new vorn::VornVirtualMemoryGaugeCard({}, vorn::VornLanguage::en, vorn::VornGlassTokens::accentCyan(),
                                                      vorn::VornSuiteApp::vornDB);
    auto *pill = new vorn::VornVirtualMemoryHeaderPill({}, vorn::VornLanguage::en);
    for (QWidget *suiteView :
         {static_cast<QWidget *>(strip), static_cast<QWidget *>(card), static_cast<QWidget *>(pill)}) {
        // Adding a view to the layout makes the host its parent, so the three views created with
        // new are destroyed with the host at the end of the test.
        layout->addWidget(suiteView);
    }
    host.resize(1200, 700);
    ASSERT_TRUE(vorn::test::showAndWait(host));
    strip->refresh();
    card->refresh();
    // The lookups have to land before the buttons are pressed, because what the views offer
    // depends on the installed program they find.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !strip->isLookingUp() && !card->isLookingUp(); }, 10000));
    const auto commandFile = vorn::VornSuiteCommandBus::shared().commandFile(vorn::VornSuiteApp::vornRAM);
    // Removed so that its existence afterwards proves that the click wrote it; a file left from
    // before would end the wait at once. Removing a file that is not there is no error.
    fs::remove(commandFile);
    vorn::test::click(findWidget<QAbstractButton>(card, "memoryGaugeDiskLabButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(commandFile); }, 10000));
    vorn::test::click(findWidget<QAbstractButton>(strip, "vornSuiteAction.ramOpenDiskLab"));
    vorn::test::click(pill);
    ASSERT_TRUE(workersDone());

    const auto onGui = io.onGuiThread();
    EXPECT_TRUE(onGui.empty()) << IORecorder::describe(onGui);
    // The probe saw each kind of work, so the empty list above means something.
    EXPECT_GE(io.count(IOProbe::Kind::fileWrite, notTheLog), 3U) << IORecorder::describe(io.events());
    EXPECT_GE(io.count(IOProbe::Kind::fileScan), 3U) << IORecorder::describe(io.events());
    EXPECT_GE(io.count(IOProbe::Kind::busCall), 2U) << IORecorder::describe(io.events());
}

// Checks two things together: start-up reads stay off the GUI thread, and edits made before those
// reads land are not lost. The saved side sets the language and the production switch, the early
// side sets the page size, so a merge that dropped either side would show in one of the values.
TEST_F(GuiThreadIO, TheWindowStartsWithoutReadingTheSavedSettingsOnTheGuiThread)
{
    // What the user saved in an earlier run: the window's frame and the language in the defaults, two
    // settings in the studio's record, a connection, a query in the history and a snippet.
    const QRect savedFrame(100, 80, 1200, 760);
    const fs::path defaultsFile = vorn::UserDefaults::standard().file();
    const auto savedProfile = sqliteProfile("Saved", dir / "saved.sqlite");
    {
        auto &defaults = vorn::UserDefaults::standard();
        defaults.set(DBStudioWindowController::frameKey, {{"x", savedFrame.x()},
                                                          {"y", savedFrame.y()},
                                                          {"width", savedFrame.width()},
                                                          {"height", savedFrame.height()}});
        defaults.set(vorn::VornLanguage::defaultsKey, "tr");
        defaults.flush();
        ConnectionStore store;
        auto settings = store.loadSettings();
        settings.language = vorn::VornLanguage::tr;
        settings.alwaysConfirmProd = false;
        store.saveSettings(settings);
        store.saveConnections({savedProfile});
        QueryHistoryEntry entry;
        entry.id = UUID::random();
        entry.connectionID = savedProfile.id;
        entry.connectionName = savedProfile.name;
        entry.sql = "select 1";
        entry.executedAt = std::chrono::system_clock::now();
        store.saveHistory({entry}, 10);
        SavedSQLSnippet snippet;
        snippet.id = UUID::random();
        snippet.title = "Saved snippet";
        snippet.sql = "select 2";
        snippet.updatedAt = std::chrono::system_clock::now();
        store.saveSnippets({snippet});
    }
    // Made before recording starts and used only for its file paths in the read counts at the end.
    const ConnectionStore paths;
    // The defaults were flushed above, so dropping the object in memory loses nothing and forces
    // the program to read the file again, where the recorder can see it.
    vorn::UserDefaults::resetStandard();
    const IORecorder io;

    delegate = std::make_unique<VornDBAppDelegate>(SettingsRead::onWorker);
    // Changes made before the saved files land: they join what was saved instead of replacing it.
    ASSERT_FALSE(model().context().settingsLoaded());
    // A copy of the current settings with one field changed, so the other fields still hold their
    // defaults. They must not overwrite the saved values when the two are joined.
    auto changed = model().context().settings();
    changed.defaultPageSize = 250;
    model().context().setSettings(changed);
    vorn::UserDefaults::standard().set("com.halvanon.vorndb.madeAtStart", 1);
    const auto madeAtStart = sqliteProfile("Made at start", dir / "new.sqlite");
    model().connections().addConnection(madeAtStart);
    // The text goes in first because the snippet is made from the SQL of the active tab.
    model().workbench().setQueryTabSQL(model().workbench().activeQueryTabID(), "select 3");
    model().workbench().saveActiveSQLAsSnippet("Made at start");
    delegate->applicationDidFinishLaunching();
    QMainWindow *window = delegate->windowController()->window();
    ASSERT_NE(window, nullptr); // no tray here: the window shows at once
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model().context().settingsLoaded(); }, 10000));
    ASSERT_TRUE(waitForSaves(model()));
    ASSERT_TRUE(workersDone());
    // Before the checks below read the files back themselves.
    vorn::VornAppLogger::shared("VornDB").flush();
    const auto events = io.events();

    EXPECT_EQ(model().context().language(), vorn::VornLanguage::tr);
    QStringList menuTitles; // as they stand, no menu opened
    for (const QAction *top : window->menuBar()->actions()) {
        menuTitles << top->text();
    }
    EXPECT_EQ(menuTitles, QStringList({"VornDB", "Düzen", "Veritabanı", "Pencere"}));
    EXPECT_FALSE(model().context().settings().alwaysConfirmProd);
    EXPECT_EQ(model().context().settings().defaultPageSize, 250);
    EXPECT_EQ(window->geometry(), savedFrame);
    const auto names = [](const std::vector<DatabaseConnectionProfile> &profiles) {
        std::vector<std::string> all;
        for (const auto &profile : profiles) {
            all.push_back(profile.name);
        }
        return all;
    };
    // The early connection comes before the saved one, here and in the file; the snippets follow
    // the same order.
    EXPECT_EQ(names(model().connections().connections()), (std::vector<std::string>{"Made at start", "Saved"}));
    ASSERT_EQ(model().workbench().history().size(), 1U);
    EXPECT_EQ(model().workbench().history().front().sql, "select 1");
    const auto titles = [](const std::vector<SavedSQLSnippet> &snippets) {
        std::vector<std::string> all;
        for (const auto &snippet : snippets) {
            all.push_back(snippet.title);
        }
        return all;
    };
    EXPECT_EQ(titles(model().workbench().snippets()), (std::vector<std::string>{"Made at start", "Saved snippet"}));
    // The joined result must also have been written back. A save that carried only the early
    // changes would leave a single name in the file, although the lists in memory were right.
    ConnectionStore store;
    const auto saved = store.loadSettings();
    EXPECT_FALSE(saved.alwaysConfirmProd);
    EXPECT_EQ(saved.language, vorn::VornLanguage::tr);
    EXPECT_EQ(saved.defaultPageSize, 250);
    EXPECT_EQ(names(store.loadConnections()), (std::vector<std::string>{"Made at start", "Saved"}));
    EXPECT_EQ(store.loadHistory().size(), 1U);
    EXPECT_EQ(titles(store.loadSnippets()), (std::vector<std::string>{"Made at start", "Saved snippet"}));
    vorn::UserDefaults::standard().flush();
    // A second object on the same file, so the values come from what was written and not from the
    // standard object's memory. The flush above has to come first.
    const vorn::UserDefaults onDisk(defaultsFile);
    EXPECT_EQ(onDisk.string(vorn::VornLanguage::defaultsKey), "tr");
    EXPECT_EQ(onDisk.value("com.halvanon.vorndb.madeAtStart"), 1);
    EXPECT_TRUE(onDisk.value(DBStudioWindowController::frameKey).has_value());

    // Filtered from the copy taken earlier and not asked of the recorder again: the checks above
    // have since read the same files on this thread.
    std::vector<IORecorder::Event> onGui;
    std::copy_if(events.begin(), events.end(), std::back_inserter(onGui),
                 [](const IORecorder::Event &event) { return event.onGuiThread; });
    EXPECT_TRUE(onGui.empty()) << IORecorder::describe(onGui);
    // Each saved file was read once, so the empty list above means something.
    for (const fs::path &file : {paths.settingsURL(), paths.connectionsURL(), paths.historyURL(), paths.snippetsURL(),
                                 defaultsFile}) {
        // Matches both the kind and the exact path, so the saves that write these files are not
        // counted. A second read of one of them would fail the check as surely as none.
        EXPECT_EQ(std::count_if(events.begin(), events.end(),
                                [&](const IORecorder::Event &event) {
                                    return event.kind == IOProbe::Kind::fileRead && event.what == file.native();
                                }),
                  1)
            << file << ": " << IORecorder::describe(events);
    }
}

TEST_F(GuiThreadIO, DiscoverReadsTheInstalledClientsAndTheSSHConfigurationOffTheGuiThread)
{
    vorn::test::writeFile(dir / "home" / ".ssh" / "config", "Host bastion\n  HostName 10.0.0.5\n  User ops\n");
    const fs::path bin = dir / "bin";
    vorn::test::writeFile(bin / "duckdb", "#!/bin/sh\n");
    ::chmod((bin / "duckdb").c_str(), 0755);
    const char *pathBefore = std::getenv("PATH");
    // The old value is copied into the new string before the variable is replaced, since the
    // pointer from getenv cannot be relied on after that. The test's folder goes in front, and the
    // rest of the path stays usable.
    const vorn::test::ScopedEnv path("PATH", bin.string() + ":" + (pathBefore != nullptr ? pathBefore : ""));
    // Ours unless one is installed where the search looks first.
    const auto duckdbProgram = CLIProcessDatabaseDriver::locateBinary(DatabaseEngine::duckdb);
    ASSERT_TRUE(duckdbProgram.has_value());
    delegate = std::make_unique<VornDBAppDelegate>(SettingsRead::onWorker);
    delegate->applicationDidFinishLaunching();
    QMainWindow *window = delegate->windowController()->window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model().context().settingsLoaded(); }, 10000));
    ASSERT_TRUE(workersDone());
    // No ports to probe, so the scan is about the installed programs and the home folder and does
    // not depend on servers that happen to be running.
    model().discovery().setDiscoveryPortTable({});
    const IORecorder io;

    vorn::test::click(findWidget<QAbstractButton>(window, "discoverButton"));
    ASSERT_TRUE(model().discovery().showDiscoverySheet());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model().discovery().isScanningDiscovery(); }, 20000));
    ASSERT_TRUE(workersDone());

    const auto &hosts = model().discovery().sshHostSuggestions();
    ASSERT_EQ(hosts.size(), 1U);
    // The suggestion carries the address from the HostName line and not the alias "bastion".
    EXPECT_EQ(hosts.front().hostName, "10.0.0.5");
    const auto &statuses = model().discovery().driverStatuses();
    const auto duckdb = std::find_if(statuses.begin(), statuses.end(),
                                     [](const auto &status) { return status.engine == DatabaseEngine::duckdb; });
    ASSERT_NE(duckdb, statuses.end());
    EXPECT_EQ(duckdb->resolvedPath, duckdbProgram->string());

    const auto onGui = io.onGuiThread();
    EXPECT_TRUE(onGui.empty()) << IORecorder::describe(onGui);
    // The probe saw the configuration read and the clients looked for, so the empty list above means something.
    const fs::path sshConfig = dir / "home" / ".ssh" / "config";
    EXPECT_EQ(io.count(IOProbe::Kind::fileRead, [&](const std::string &what) { return what == sshConfig.native(); }),
              1U)
        << IORecorder::describe(io.events());
    EXPECT_GE(io.count(IOProbe::Kind::fileScan), 4U) << IORecorder::describe(io.events());
}

TEST_F(GuiThreadIO, TheTrayPopoverRebuildsOnASettingsChangeWithoutFileWork)
{
    delegate = std::make_unique<VornDBAppDelegate>();
    for (const char *name : {"one", "two"}) {
        model().connections().addConnection(sqliteProfile(name, dir / (std::string(name) + ".sqlite")));
    }
    // The two new connections are written before recording starts, so the writes counted at the
    // end come from the settings and language changes.
    ASSERT_TRUE(waitForSaves(model()));
    int opened = 0;
    MenuBarDBPopoverView popover(model().context(), model().connections(), model().discovery(), [&] { ++opened; });
    ASSERT_TRUE(vorn::test::showAndWait(popover));
    ASSERT_TRUE(workersDone());
    const IORecorder io;

    // Looks the label up on each call, because a rebuild may replace the widget and leave an
    // earlier pointer dangling.
    const auto subtitle = [&] { return findWidget<QLabel>(&popover, "popoverSubtitle")->text(); };
    EXPECT_EQ(subtitle(), "2 saved connections");
    auto settings = model().context().settings();
    // Flipped and not set to a fixed value, so it is a real change whatever the default is.
    settings.alwaysConfirmProd = !settings.alwaysConfirmProd;
    model().context().setSettings(settings);
    model().context().setLanguage(vorn::VornLanguage::tr);
    // Read right after the setters with no wait in between, so the popover must rebuild within the
    // call. The count of two stays while the words around it change.
    EXPECT_EQ(subtitle(), QString::fromUtf8("2 kayıtlı bağlantı"));
    ASSERT_TRUE(waitForSaves(model()));
    ASSERT_TRUE(workersDone());

    const auto onGui = io.onGuiThread();
    EXPECT_TRUE(onGui.empty()) << IORecorder::describe(onGui);
    // The changes were saved, on a worker.
    EXPECT_GE(io.count(IOProbe::Kind::fileWrite, notTheLog), 2U) << IORecorder::describe(io.events());
    // A rebuild must not set off the callback handed to the popover.
    EXPECT_EQ(opened, 0);
}

TEST_F(GuiThreadIO, AConnectAndADisconnectWriteTheLiveTileOffTheGuiThread)
{
    const fs::path file = dir / "orders.sqlite";
    makeDatabase(file, "create table orders(id integer primary key);");
    const auto profile = sqliteProfile("Orders", file);
    delegate = std::make_unique<VornDBAppDelegate>();
    model().connections().addConnection(profile);
    ASSERT_TRUE(waitForSaves(model()));
    ASSERT_TRUE(workersDone());
    const IORecorder io;

    bool connected = false;
    model().connections().connect(profile, [&] { connected = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return connected; }, 10000));
    ASSERT_EQ(model().connections().activeConnectionID(), profile.id);
    // The completion callback says that the connection is up, not that the tile is written; that
    // write belongs to a worker and has to finish before the file is read.
    ASSERT_TRUE(workersDone());
    const fs::path tile = vorn::VornSuiteTelemetryBus::liveTileFile(vorn::VornSuiteApp::vornDB);
    EXPECT_NE(vorn::test::readFile(tile).find("\"primaryMetric\":\"Orders\""), std::string::npos);
    model().connections().disconnectCurrent();
    ASSERT_TRUE(workersDone());
    EXPECT_EQ(vorn::test::readFile(tile).find("Orders"), std::string::npos);

    const fs::path log = vorn::VornAppLogger::shared("VornDB").currentLogFileURL();
    // Flushed before the events are gathered, so the log's pending batch is among them, and it
    // would be listed if it were written on this thread.
    vorn::VornAppLogger::shared("VornDB").flush();
    const auto onGui = io.onGuiThread();
    EXPECT_TRUE(onGui.empty()) << IORecorder::describe(onGui);
    // Exactly two writes: one for the connect, which put "Orders" in the tile, and one for the
    // disconnect, which took it out.
    EXPECT_EQ(io.count(IOProbe::Kind::fileWrite, [&](const std::string &what) { return what == tile.native(); }), 2U)
        << IORecorder::describe(io.events());
    // The connect was logged, by the log's own writer.
    EXPECT_GE(io.count(IOProbe::Kind::fileWrite, [&](const std::string &what) { return what == log.native(); }), 1U)
        << IORecorder::describe(io.events());
}

TEST_F(GuiThreadIO, AFileHandedOverFromOutsideIsLookedAtOffTheGuiThread)
{
    const fs::path file = dir / "handed.sqlite";
    makeDatabase(file, "create table t(id integer primary key);");
    delegate = std::make_unique<VornDBAppDelegate>();
    ASSERT_TRUE(workersDone());
    const IORecorder io;

    bool opened = false;
    // The callback ends the wait below; the check after it shows that opening a file this way also
    // connects to it.
    model().openFileFromOutside(file, [&] { opened = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened; }, 10000));
    ASSERT_TRUE(workersDone());
    EXPECT_TRUE(model().connections().activeConnectionID().has_value());

    const auto onGui = io.onGuiThread();
    EXPECT_TRUE(onGui.empty()) << IORecorder::describe(onGui);
    // The probe saw the file looked at, so the empty list above means something.
    EXPECT_GE(io.count(IOProbe::Kind::fileRead, [&](const std::string &what) { return what == file.native(); }), 1U)
        << IORecorder::describe(io.events());
}

// A drag of files moves over the window many times a second, and a panel's folder may be on a slow mount:
// the files are looked at once per drag on a worker, the folder before the panel opens, both off the GUI thread.
TEST_F(GuiThreadIO, ADragOfFilesAndAFilePanelLookAtTheDiskOffTheGuiThread)
{
    const fs::path file = dir / "dragged.sqlite";
    makeDatabase(file, "create table t(id integer primary key);");
    const fs::path folder = dir / "scripts";
    fs::create_directories(folder);
    // Stored before the delegate is made, so the program finds a remembered folder when it comes
    // to open the panel.
    vorn::UserDefaults::standard().set("com.halvanon.vorndb.lastOpenFolder", folder.string());
    delegate = std::make_unique<VornDBAppDelegate>();
    delegate->applicationDidFinishLaunching();
    QMainWindow *window = delegate->windowController()->window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(workersDone());
    MainDBStudioView *view = delegate->windowController()->view();
    const IORecorder io;

    QMimeData dragged;
    dragged.setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
    const QPointF at = QPointF(view->rect().center());
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &enter);
    // Qt needs its answer by the time the event handler returns, so the drag is accepted before a
    // worker can have looked at the file. The highlight waits for that look, which is why it is
    // polled for after the moves.
    EXPECT_TRUE(enter.isAccepted());
    for (int step = 0; step < 20; ++step) {
        QDragMoveEvent move(at.toPoint() + QPoint(step, step), Qt::CopyAction, &dragged, Qt::LeftButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(view, &move);
        EXPECT_TRUE(move.isAccepted()) << step;
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->isDropTargeted(); }, 10000));
    QDropEvent drop(at, Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &drop);
    EXPECT_TRUE(drop.isAccepted());
    // The highlight must be gone as soon as the drop is handled, while the file is still being
    // opened. The connection comes later and is waited for below.
    EXPECT_FALSE(view->isDropTargeted());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto active = model().connections().activeConnection();
            return active && active->filePath == file.string();
        },
        10000));
    ASSERT_TRUE(workersDone());

    vorn::test::click(findWidget<QAbstractButton>(window, "sidebarOpenButton"));
    // The panel opens only after its folder has been looked at, so the search is repeated until it
    // is there and visible. The guarded pointer turns null if the dialog is deleted.
    QPointer<QFileDialog> panel;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            panel = window->findChild<QFileDialog *>("studioFilePanel");
            return panel != nullptr && panel->isVisible();
        },
        10000));
    EXPECT_EQ(panel->directory().absolutePath().toStdString(), folder.string());
    // Closes the panel without choosing a file, so nothing more is opened before the events are
    // checked.
    panel->reject();
    ASSERT_TRUE(workersDone());

    const auto onGui = io.onGuiThread();
    EXPECT_TRUE(onGui.empty()) << IORecorder::describe(onGui);
    // The probe saw the dragged file and the folder looked at, so the empty list above means something.
    EXPECT_GE(io.count(IOProbe::Kind::fileScan, [&](const std::string &what) { return what == file.native(); }), 1U)
        << IORecorder::describe(io.events());
    EXPECT_GE(io.count(IOProbe::Kind::fileScan, [&](const std::string &what) { return what == folder.native(); }), 1U)
        << IORecorder::describe(io.events());
}

} // namespace
} // namespace vorndb::test
