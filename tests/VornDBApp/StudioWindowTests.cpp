// The studio window as the program opens it: placement, header, welcome, menu keys and dropped files.
#include "VornDB/App/DBStudioWindowController.h"
#include "VornDB/App/MenuBarDBController.h"
#include "VornDB/App/VornDBAppDelegate.h"
#include "VornDB/StudioTestSupport.h"
#include "VornDB/ViewModel/DBStudioViewModel.h"
#include "VornDB/Views/MainDBStudioView.h"
#include "VornDBApp/GuiApplication.h"
#include "VornDBApp/LaunchedStudioWindow.h"
#include "VornKit/Feedback/VornFeedbackService.h"
#include "VornKit/Platform/HttpURL.h"
#include "VornKit/Platform/UserDefaults.h"
#include "VornKit/Qt/VornQtExecutor.h"
#include "VornKit/UI/Glass/VornCapsuleLabel.h"
#include "support/gui/GuiTestHelpers.h"
#include "support/gui/IORecorder.h"
#include "support/gui/StudioFixtures.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace vorndb::test {
namespace {

namespace fs = std::filesystem;
using vorn::test::findWidget;

// The program's window on the two offscreen screens.
class StudioWindow : public LaunchedStudioWindow {
protected:
    // The placement tests need the second screen: one of them puts the pointer at x 2560, to the
    // right of the first. The inherited SetUp runs first, and a failed assertion here makes
    // GoogleTest skip the test's body.
    void SetUp() override
    {
        LaunchedStudioWindow::SetUp();
        ASSERT_EQ(QGuiApplication::screens().size(), 2) << "the offscreen platform did not take the two screens";
    }
    // The default pointer is the middle of the wide screen. A test may launch a second time after
    // dropping the delegate, as the frame test does.
    void launch(QPoint pointer = {960, 540})
    {
        LaunchedStudioWindow::launch(pointer);
        // An ASSERT leaves just the function it stands in, so a failure inside the inherited
        // launch has to be asked for here, before the delegate is used.
        ASSERT_FALSE(HasFatalFailure());
        view = delegate->windowController()->view();
        ASSERT_NE(view, nullptr);
    }
    // A missing label gives a text that names it, so a comparison fails with the widget's name in
    // its message instead of crashing on null.
    QString labelText(const char *name) const
    {
        auto *label = findWidget<QLabel>(window, name);
        return label != nullptr ? label->text() : QString("<none: %1>").arg(name);
    }
    QAbstractButton *button(const char *name) const { return findWidget<QAbstractButton>(window, name); }

    // Set by launch() out of the delegate's window controller. It is null in a test that does not
    // launch, and it must not be used between delegate.reset() and the next launch.
    MainDBStudioView *view = nullptr;
};

TEST_F(StudioWindow, OpensAtItsSizeCentredOnTheWideScreenWithHeaderAndWelcome)
{
    launch();
    // The window lies around the middle of the wide screen: 280 + 1360 / 2 = 960 and 110 + 860 / 2
    // = 540.
    EXPECT_EQ(window->geometry(), QRect(280, 110, 1360, 860));
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8("VornDB \u2014 by HalvanOn"));
    EXPECT_TRUE(findWidget(window, "studioHeaderBar")->isVisible());
    EXPECT_EQ(labelText("productName"), "VornDB");
    EXPECT_TRUE(findWidget(window, "welcomeView")->isVisible());
    EXPECT_EQ(labelText("welcomeTitle"), "VornDB Multi-Engine Database Studio");
    EXPECT_EQ(button("welcomeOpenFile")->text(), QString::fromUtf8("Open File\u2026"));
    // Nothing connected: no capsule, no mode buttons, no inspector.
    EXPECT_FALSE(findWidget(window, "connectionCapsule")->isVisible());
    EXPECT_FALSE(findWidget(window, "modeButtons")->isVisible());
    EXPECT_FALSE(findWidget(window, "rowInspector")->isVisible());
    EXPECT_EQ(button("settingsButton")->toolTip(), "Settings (Ctrl+,)");
}

// No frame waits for its moves to settle, and no write of it still runs.
bool frameSettled(const DBStudioWindowController &controller)
{
    // The order matters: while a save is still pending its write may not have been handed to the
    // executor, which could then look idle too early. qWaitFor keeps the event loop running
    // meanwhile. Each wait has its own 5 seconds, and if the first one fails the second is
    // skipped.
    return QTest::qWaitFor([&] { return !controller.isFrameSavePending(); }, 5000) &&
           vorn::VornQtExecutor::waitForDone(std::chrono::milliseconds(5000));
}

// The JSON object the controller is expected to keep under frameKey. Whole objects are compared,
// so a further or renamed key in the stored frame fails the tests as much as a wrong number does.
nlohmann::json frameValue(const QRect &frame)
{
    return {{"x", frame.x()}, {"y", frame.y()}, {"width", frame.width()}, {"height", frame.height()}};
}

// Counts file writes while the window moves fifty times, then checks the stored frame twice:
// through a separate defaults object on the same file, and through a second launch.
TEST_F(StudioWindow, FiftyMovesAreKeptOnceTheySettleAndNeverOnTheGuiThread)
{
    launch();
    const auto &controller = *delegate->windowController();
    ASSERT_TRUE(frameSettled(controller)); // the first show's own frame
    const std::string defaults = vorn::UserDefaults::standard().file().string();
    // Made after the first frame has settled, since the write of that frame would otherwise be
    // counted along with the one expected below.
    const vorn::test::IORecorder io;
    const QPoint start = window->pos();
    for (int step = 1; step <= 50; ++step) {
        // Each step is measured from the start and not from the last position, so step 50 ends at
        // 100 right and 50 down, whatever happened in between.
        window->move(start + QPoint(step * 2, step));
        QCoreApplication::processEvents();
    }
    // Right after the last move the save must still be waiting. This also means that the loop has
    // to finish sooner than the controller's settling time.
    EXPECT_TRUE(controller.isFrameSavePending());
    ASSERT_TRUE(frameSettled(controller));

    const QRect moved = window->geometry();
    EXPECT_EQ(moved.topLeft(), start + QPoint(100, 50));
    // Other files may be written in the meantime, so the count is limited to the defaults file;
    // fifty moves must come to exactly one write.
    EXPECT_EQ(io.count(vorn::IOProbe::Kind::fileWrite, [&](const std::string &file) { return file == defaults; }), 1U)
        << vorn::test::IORecorder::describe(io.events());
    // This check is wider than the count above: no recorded access to any file may come from the
    // GUI thread.
    EXPECT_TRUE(io.onGuiThread().empty()) << vorn::test::IORecorder::describe(io.onGuiThread());
    // A second object on the same path shows what reached the file, not what the shared defaults
    // hold in memory.
    const vorn::UserDefaults onDisk(defaults);
    EXPECT_EQ(onDisk.value(DBStudioWindowController::frameKey), frameValue(moved));

    // The next start opens where the window was left.
    delegate.reset();
    // Comes after the old delegate is gone and before the new launch, so the second window has to
    // take its frame from the file.
    vorn::UserDefaults::resetStandard();
    launch();
    // From a start at 280, 110 the moved window is at 380, 160, so a window merely centred again
    // would fail here.
    EXPECT_EQ(window->geometry(), moved);
}

// Closing must not lose a resize that is still waiting to settle. The test makes its own
// controller and so leaves `view` and `delegate` alone.
TEST_F(StudioWindow, ClosingKeepsTheFrameAtOnce)
{
    // Qt needs the application object before the first widget, and this test does not go through
    // launch().
    ensureGuiApplication();
    StudioFixture fixture;
    // Declared after the fixture, so it is destroyed first and the model it was given outlives it.
    DBStudioWindowController controller(*fixture.model, [] { return true; }, {});
    QMainWindow *shown = controller.ensureWindow();
    controller.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
    // The frame of the first show has to be out of the way, or the pending save seen after the
    // resize could be that one.
    ASSERT_TRUE(frameSettled(controller));
    shown->resize(shown->size() - QSize(40, 30));
    QCoreApplication::processEvents();
    ASSERT_TRUE(controller.isFrameSavePending());
    // Read before the close, as this is the frame that closing has to keep.
    const QRect resized = shown->geometry();
    shown->close();
    EXPECT_FALSE(controller.isFrameSavePending()); // kept without waiting for the moves to settle
    // Closing ends the pending state at once, but the write may still be running on a worker. The
    // wait and the flush come before the file is read through a fresh object.
    ASSERT_TRUE(vorn::VornQtExecutor::waitForDone(std::chrono::milliseconds(5000)));
    vorn::UserDefaults::standard().flush();
    EXPECT_EQ(vorn::UserDefaults(vorn::UserDefaults::standard().file()).value(DBStudioWindowController::frameKey),
              frameValue(resized));
}

TEST_F(StudioWindow, IsClampedToTheSmallScreenThePointerIsOn)
{
    // The pointer is at 2560, 360, the middle of the small screen, which begins at x 1920 and
    // measures 1280 by 720.
    launch({1920 + 640, 360});
    // The usual 1360 by 860 is larger than this screen both ways, so both sides shrink and the
    // window fills it from its top left corner.
    EXPECT_EQ(window->geometry(), QRect(1920, 0, 1280, 720));
    EXPECT_TRUE(findWidget(window, "welcomeView")->isVisible());
}

TEST_F(StudioWindow, HeaderAndWelcomeSpeakTurkishWhenTheLanguageChanges)
{
    launch();
    // The texts are read straight after this call without a wait, so header and welcome must be
    // retitled before it returns. The main menu, in its own test, is given time.
    model().context().setLanguage(vorn::VornLanguage::tr);
    EXPECT_EQ(labelText("welcomeTitle"), QString::fromUtf8("VornDB Çoklu Motor Veritabanı Stüdyosu"));
    EXPECT_EQ(button("welcomeNewConnection")->text(), QString::fromUtf8("Yeni Bağlantı"));
    EXPECT_EQ(button("welcomeNewSQLite")->text(), QString::fromUtf8("Boş SQLite\u2026"));
    EXPECT_EQ(button("discoverButton")->text(), QString::fromUtf8("Keşfet"));
    EXPECT_EQ(button("settingsButton")->toolTip(), "Ayarlar (Ctrl+,)");
    EXPECT_EQ(labelText("productName"), "VornDB");

    model().context().setLanguage(vorn::VornLanguage::en);
    // Going back shows that the texts follow each change of language, not just the first one.
    EXPECT_EQ(button("welcomeNewConnection")->text(), "New Connection");
}

TEST_F(StudioWindow, NewConnectionFromTheWelcomeButtonAndTheMenuKeyOpensAnEmptyEditor)
{
    launch();
    const auto leftOver = sqliteProfile("edited before", std::nullopt);

    // A profile left over from an earlier edit makes the check mean something: without it the
    // editor would be empty even if the button cleared nothing.
    model().setEditingConnection(leftOver);
    vorn::test::click(button("welcomeNewConnection"));
    EXPECT_TRUE(model().showConnectionEditorSheet());
    EXPECT_FALSE(model().editingConnection().has_value());

    // Both the sheet and the leftover are put back, so what is seen next is the work of the key
    // and not of the click before it.
    model().setShowConnectionEditorSheet(false);
    model().setEditingConnection(leftOver);
    QTest::keyClick(window, Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(model().showConnectionEditorSheet());
    EXPECT_FALSE(model().editingConnection().has_value());
}

TEST_F(StudioWindow, MenuTitlesKeepTheirAmpersands)
{
    launch();
    QStringList titles;
    for (const QAction *top : window->menuBar()->actions()) {
        // One level deep: the entries of a submenu are not collected, and each title in the menu
        // bar must have a menu.
        for (const QAction *item : top->menu()->actions()) {
            titles << item->text();
        }
    }
    // Doubled, a menu shows one "&"; a lone one would be taken as the access-key mark and vanish.
    EXPECT_TRUE(titles.contains("Settings && Drivers\u2026")) << titles.join(" | ").toStdString();
    EXPECT_TRUE(titles.contains("Refresh Schema && Data")) << titles.join(" | ").toStdString();
}

TEST_F(StudioWindow, CtrlTAddsAQueryTabAndShowsTheSQLMode)
{
    launch();
    const auto tabsBefore = model().workbench().queryTabs().size();
    // Starting in another mode is what lets the last check show that the key changed it.
    model().context().setWorkspaceMode(WorkspaceMode::data);
    QTest::keyClick(window, Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(model().workbench().queryTabs().size(), tabsBefore + 1);
    EXPECT_EQ(model().context().workspaceMode(), WorkspaceMode::sql);
}

// The menu bar's titles, and the entries of each menu, as a user reads them (a doubled "&" shows as one).
QStringList menuTitles(const QMainWindow *window)
{
    QStringList titles;
    for (const QAction *top : window->menuBar()->actions()) {
        titles << top->text();
    }
    return titles;
}

// The texts come back as the actions store them, with a doubled ampersand still doubled, so the
// expected lists write "&&". Separators and hidden entries are left out, and `index` must be the
// place of a title in the menu bar that has a menu.
QStringList menuEntries(const QMainWindow *window, int index)
{
    QStringList entries;
    for (const QAction *item : window->menuBar()->actions().at(index)->menu()->actions()) {
        if (!item->isSeparator() && item->isVisible()) {
            entries << item->text();
        }
    }
    return entries;
}

TEST_F(StudioWindow, TheMainMenuIsRetitledInTurkishWhenTheLanguageChanges)
{
    launch();
    EXPECT_EQ(menuTitles(window), QStringList({"VornDB", "Edit", "Database", "Window"}));
    model().context().setLanguage(vorn::VornLanguage::tr);
    // The menu may be retitled after setLanguage() has returned. Only one title is waited for, so
    // all titles and entries have to change in the same pass for the checks below to hold.
    EXPECT_TRUE(QTest::qWaitFor([&] { return menuTitles(window).at(1) == QString::fromUtf8("Düzen"); }, 5000));
    EXPECT_EQ(menuTitles(window), QStringList({"VornDB", "Düzen", "Veritabanı", "Pencere"}));
    EXPECT_EQ(menuEntries(window, 0), QStringList({"Ayarlar && Sürücüler\u2026", "Geri Bildirim && Fikir Gönder\u2026",
                                                   "VornDB Uygulamasından Çık"}));
    EXPECT_EQ(menuEntries(window, 1), QStringList({"Geri Al", "Yinele", "Kes", "Kopyala", "Yapıştır", "Tümünü Seç"}));
    EXPECT_EQ(menuEntries(window, 2),
              QStringList({"VornDB Stüdyoyu Aç", "Yeni Bağlantı\u2026", "SQLite / DuckDB / SQL Dosyası Aç\u2026",
                           "Yerel && VornServe DB'leri Keşfet\u2026", "Yeni SQL Sorgu Sekmesi",
                           "Aktif Sorguyu Çalıştır", "Aktif SQL'i Biçimlendir", "Şema && Veriyi Yenile"}));
    EXPECT_EQ(menuEntries(window, 3),
              QStringList({"Küçült", "Pencereyi Kapat", "Hızlı Erişim\u2026", "Hızlı İşlemler"}));

    model().context().setLanguage(vorn::VornLanguage::en);
    EXPECT_TRUE(QTest::qWaitFor([&] { return menuTitles(window).at(1) == "Edit"; }, 5000));
    EXPECT_EQ(menuEntries(window, 3), QStringList({"Minimize", "Close Window", "Quick Access\u2026", "Quick Actions"}));
}

// Closes every file dialog that shows, modal or not, and counts them.
struct FileDialogCloser {
    FileDialogCloser()
    {
        timer.setInterval(20);
        // Polling reaches a modal dialog too: it runs an event loop of its own in which this timer
        // still fires, while the code that opened it waits for it to close.
        QObject::connect(&timer, &QTimer::timeout, [this] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                // Closed once it is active, so no activation still on its way makes it the active window again.
                if (auto *dialog = qobject_cast<QFileDialog *>(top);
                    dialog != nullptr && dialog->isVisible() && dialog->isActiveWindow()) {
                    // A dialog is counted once, because reject() hides it and the next tick passes
                    // over hidden ones.
                    ++shown;
                    dialog->reject();
                }
            }
        });
        timer.start();
    }
    // The connection holds a pointer to this object, so the closer has to stay where it was made;
    // destroying the timer ends the connection.
    QTimer timer;
    // A running total that is not set back. A second case that opens a file dialog would have to
    // compare it with the value from before.
    int shown = 0;
};

// Opens a database, adds a text field for the editing keys and then presses the shortcuts of the
// table one after another in the same window.
TEST_F(StudioWindow, EveryCtrlShortcutOfTheMenuDoesItsAction)
{
    launch();
    const fs::path shop = dir / "shop.sqlite";
    vorn::test::createShopDatabase(shop);
    // An open database gives the later rows something to run a query against and a schema to
    // refresh.
    model().discovery().openLocalDatabaseOrSQLFile(shop);
    ASSERT_TRUE(waitUntil([&] { return model().connections().activeConnection().has_value(); }));
    auto *field = new QLineEdit(view);
    field->setObjectName("shortcutTextField");
    field->show();
    FileDialogCloser dialogs;
    QSignalSpy schema(&model().browser(), &StudioTableBrowser::schemaChanged);
    // Filled by the Ctrl+T row just before its key and read by that row's check; both lambdas
    // refer to this one variable.
    std::size_t tabsBefore = 0;
    const auto activeSQL = [&] {
        // Checks run repeatedly while waiting, so having no active tab gives an empty text instead
        // of a null access.
        return model().workbench().activeQueryTab() ? model().workbench().activeQueryTab()->sql : std::string();
    };
    const auto inField = [&](const char *text) {
        field->setFocus();
        field->setText(text);
        // Selecting comes last because setText() drops the selection. It also clears the undo
        // history, which the undo row relies on: pasting "cut" over "x" is then the one step to
        // take back.
        field->selectAll();
    };

    // `arrange` runs once before the keys are sent; `happened` is asked again and again
    // afterwards, so it must be cheap and change nothing.
    struct Case {
        const char *keys;
        std::function<void()> arrange;
        std::function<bool()> happened;
    };
    // The order of the rows matters, as many start from what the row before left behind. Ctrl+N
    // first closes the settings that Ctrl+, opened; Ctrl+V pastes what Ctrl+X cut; Ctrl+Z then
    // goes back to "x" and Ctrl+Shift+Z to "cut" again. Ctrl+W comes last because it hides the
    // window.
    const std::vector<Case> cases = {
        {"Ctrl+,", [] {}, [&] { return model().showSettingsSheet(); }},
        {"Ctrl+N", [&] { model().setShowSettingsSheet(false); }, [&] { return model().showConnectionEditorSheet(); }},
        {"Ctrl+O", [&] { model().setShowConnectionEditorSheet(false); }, [&] { return dialogs.shown > 0; }},
        {"Ctrl+Shift+D", [] {}, [&] { return model().discovery().showDiscoverySheet(); }},
        {"Ctrl+T",
         [&] {
             model().discovery().setShowDiscoverySheet(false);
             model().context().setWorkspaceMode(WorkspaceMode::data);
             // Counted here and not at the top of the test, so tabs that earlier rows may have
             // added do not matter.
             tabsBefore = model().workbench().queryTabs().size();
         },
         [&] {
             return model().workbench().queryTabs().size() == tabsBefore + 1 &&
                    model().context().workspaceMode() == WorkspaceMode::sql;
         }},
        {"Ctrl+Shift+F",
         [&] { model().workbench().setQueryTabSQL(model().workbench().activeQueryTabID(), "select 42 as answer"); },
         [&] { return activeSQL() != "select 42 as answer" && activeSQL().find("SELECT") != std::string::npos; }},
        {"Ctrl+Return",
         [&] { model().workbench().setQueryTabSQL(model().workbench().activeQueryTabID(), "SELECT 42 AS answer"); },
         [&] {
             const auto tab = model().workbench().activeQueryTab();
             // The result is missing until the query has finished, so tab and result are tested
             // before the rows are counted; SELECT 42 gives one row.
             return tab && tab->result && tab->result->rows.size() == 1;
         }},
        {"Ctrl+R", [&] { schema.clear(); }, [&] { return !schema.isEmpty(); }},
        {"Ctrl+Shift+K", [] {},
         [&] {
             // Asked for anew at each poll, since the popover may not exist until the key has
             // opened it.
             QWidget *popover = delegate->menuBarController()->popover();
             return popover != nullptr && popover->isVisible();
         }},
        {"Ctrl+A",
         [&] {
             delegate->menuBarController()->closePopover();
             inField("abc");
             // inField() selects the whole text, so without this Ctrl+A would seem to work even if
             // it did nothing.
             field->deselect();
         },
         [&] { return field->selectedText() == "abc"; }},
        {"Ctrl+C", [&] { inField("copied"); }, [&] { return QGuiApplication::clipboard()->text() == "copied"; }},
        {"Ctrl+X", [&] { inField("cut"); },
         [&] { return field->text().isEmpty() && QGuiApplication::clipboard()->text() == "cut"; }},
        {"Ctrl+V", [&] { inField("x"); }, [&] { return field->text() == "cut"; }},
        {"Ctrl+Z", [] {}, [&] { return field->text() == "x"; }},
        {"Ctrl+Shift+Z", [] {}, [&] { return field->text() == "cut"; }},
        {"Ctrl+0", [&] { window->showMinimized(); }, [&] { return window->isVisible() && !window->isMinimized(); }},
        {"Ctrl+M", [&] { window->activateWindow(); }, [&] { return window->isMinimized(); }},
        {"Ctrl+W", [&] { window->showNormal(); }, [&] { return !window->isVisible(); }},
    };
    for (const Case &shortcut : cases) {
        SCOPED_TRACE(shortcut.keys);
        window->activateWindow(); // a file dialog or the popover may have taken it
        // A fatal check, because with another window active the keys would miss their target and
        // the rows after this one would start from a wrong state.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        shortcut.arrange();
        const QKeySequence keys(QString::fromLatin1(shortcut.keys));
        // Looked up after `arrange`, which may have moved the focus. Keys go to the focused widget
        // as when typed, or to the window when nothing has the focus.
        QWidget *target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : window;
        QTest::keySequence(target, keys);
        EXPECT_TRUE(waitUntil(shortcut.happened)) << "nothing happened";
    }
}

TEST_F(StudioWindow, CtrlQEndsTheEventLoop)
{
    launch();
    // Sent from inside the event loop, because a quit requested before exec() has started would
    // have no effect.
    QTimer::singleShot(0, window, [this] { QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier); });
    // Keeps a missing quit from hanging the test run: after 10 seconds the loop ends with 1, where
    // a real quit gives 0.
    QTimer::singleShot(10000, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QCoreApplication::exec(), 0) << "the quit never came";
    EXPECT_FALSE(window->isVisible());
}

TEST_F(StudioWindow, WithoutATrayTheHeaderAndTheWindowMenuOfferThePopoverAndTheQuickActions)
{
    launch();
    // The precondition of the whole test: with a tray icon shown it would say nothing about the
    // case it is named for.
    ASSERT_FALSE(delegate->menuBarController()->isShown()) << "the offscreen platform has no tray";
    auto *quickAccess = button("quickAccessButton");
    ASSERT_NE(quickAccess, nullptr);
    EXPECT_TRUE(quickAccess->isVisible());
    EXPECT_EQ(quickAccess->accessibleName(), "Quick Access (Ctrl+Shift+K)");
    vorn::test::click(quickAccess);
    QWidget *popover = delegate->menuBarController()->popover();
    ASSERT_TRUE(waitUntil([&] { return popover != nullptr && popover->isVisible(); }));
    // Under the button that opened it.
    const QPoint below = quickAccess->mapToGlobal(QPoint(quickAccess->width() / 2, quickAccess->height()));
    // Within 8 pixels above or below the button's lower edge. The edge was mapped to screen
    // coordinates because a top-level widget's geometry is given in them.
    EXPECT_LE(std::abs(popover->geometry().top() - below.y()), 8);
    delegate->menuBarController()->closePopover();

    QMenu *windowMenu = window->menuBar()->actions().last()->menu();
    QMenu *quickActions = nullptr;
    for (QAction *item : windowMenu->actions()) {
        // Found by its English title, so the test depends on the language it starts in.
        if (item->menu() != nullptr && item->text() == "Quick Actions") {
            quickActions = item->menu();
        }
    }
    ASSERT_NE(quickActions, nullptr);
    // The submenu is not really opened here, so the signal that opening would send is sent by
    // hand; a menu that fills itself on demand then has its entries before they are searched.
    emit quickActions->aboutToShow();
    QAction *newConnection = nullptr;
    for (QAction *item : quickActions->actions()) {
        if (item->text() == "New Connection\u2026") {
            newConnection = item;
        }
    }
    ASSERT_NE(newConnection, nullptr);
    newConnection->trigger();
    EXPECT_TRUE(model().showConnectionEditorSheet());
}

struct DropCase {
    // Becomes the end of the test's name, so it must be unique among the cases and made of
    // letters, digits and underscores.
    const char *name;
    bool onTextField;
};

class StudioWindowDrop : public StudioWindow, public ::testing::WithParamInterface<DropCase> {};

TEST_P(StudioWindowDrop, ADroppedDatabaseFileConnectsAndTheHeaderNamesIt)
{
    launch();
    const fs::path shop = dir / "shop.sqlite";
    vorn::test::createShopDatabase(shop);
    QWidget *target = view->centreView();
    // A line edit accepts drops of its own and could take the file's address as text. This case
    // shows that a file let go over one still opens as a database.
    if (GetParam().onTextField) {
        auto *field = new QLineEdit(view);
        field->setObjectName("someTextField");
        field->setGeometry(300, 300, 200, 24);
        field->show();
        target = field;
    }
    ASSERT_TRUE(vorn::test::dropFiles(target, {QString::fromStdString(shop.string())}));
    ASSERT_TRUE(waitUntil([&] { return model().connections().activeConnection().has_value(); }));
    // The connection takes its name from the file without its extension: shop.sqlite gives "shop".
    EXPECT_EQ(model().connections().activeConnection()->name, "shop");
    auto *capsule = findWidget(window, "connectionCapsule");
    // Waited for separately, as the header may follow the new connection a little later.
    ASSERT_TRUE(waitUntil([&] { return capsule->isVisible(); }));
    EXPECT_EQ(findWidget(capsule, "connectionName")->accessibleName(), "shop");
    EXPECT_EQ(findWidget(capsule, "enginePill")->accessibleName(), "SQLITE");
    EXPECT_EQ(findWidget(capsule, "environmentBadge")->accessibleName(), "LOCAL");
    // The welcome view may be either gone or just hidden; both count as not showing.
    EXPECT_FALSE(findWidget(window, "welcomeView") != nullptr && findWidget(window, "welcomeView")->isVisible());
    EXPECT_FALSE(view->isDropTargeted());
}

INSTANTIATE_TEST_SUITE_P(Targets, StudioWindowDrop,
                         ::testing::Values(DropCase{"OnTheWindow", false}, DropCase{"OnATextField", true}),
                         [](const ::testing::TestParamInfo<DropCase> &tested) {
                             // Gives names such as
                             // Targets/StudioWindowDrop.ADroppedDatabaseFileConnectsAndTheHeaderNamesIt/OnATextField
                             // in place of a bare index.
                             return std::string(tested.param.name);
                         });

TEST_F(StudioWindow, DropsOpenOnlyDatabaseAndSQLFiles)
{
    launch();
    // The capital extension shows that file names are matched without regard to case.
    makeDatabase(dir / "X.DB", "CREATE TABLE t (id INTEGER PRIMARY KEY);");
    vorn::test::writeFile(dir / "a.csv", "id\n1\n");
    vorn::test::writeFile(dir / "q.sql", "SELECT 42;");
    // A folder whose name passes for a database, so the name alone cannot decide whether it opens.
    fs::create_directories(dir / "folder.db");
    const auto path = [&](const char *name) { return QString::fromStdString((dir / name).string()); };
    QWidget *target = view->centreView();

    // Neither opens: a name of another kind is refused at once; a folder's name may be taken while a worker
    // looks at it, and is then left. No highlight stays, nothing opens and no message shows.
    EXPECT_FALSE(vorn::test::dropFiles(target, {path("a.csv")}));
    vorn::test::dropFiles(target, {path("folder.db")});
    // The checks below expect that nothing happened, which proves something only once the workers
    // have finished and their answers to the GUI thread have been delivered by processEvents().
    ASSERT_TRUE(waitForWorkers(std::chrono::seconds(15)));
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->isDropTargeted());
    EXPECT_FALSE(model().connections().activeConnection().has_value());
    EXPECT_FALSE(model().context().toastMessage().has_value());

    const auto tabsBefore = model().workbench().queryTabs().size();
    ASSERT_TRUE(vorn::test::dropFiles(target, {path("q.sql")}));
    ASSERT_TRUE(waitUntil([&] { return model().workbench().queryTabs().size() == tabsBefore + 1; }));
    // A new tab is expected at the end of the list, holding the file's text unchanged.
    EXPECT_EQ(model().workbench().queryTabs().back().sql, "SELECT 42;");

    ASSERT_TRUE(vorn::test::dropFiles(view->centreView(), {path("X.DB")}));
    ASSERT_TRUE(waitUntil([&] { return model().connections().activeConnection().has_value(); }));
    EXPECT_EQ(model().connections().activeConnection()->filePath, (dir / "X.DB").string());
}

TEST_F(StudioWindow, TheDropHighlightShowsWhileOpenableFilesHover)
{
    launch();
    makeDatabase(dir / "hover.sqlite", "CREATE TABLE t (id INTEGER);");
    // The drag event keeps a pointer to this data and not a copy, so it has to live at least as
    // long as the event.
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString((dir / "hover.sqlite").string()))});
    QWidget *target = view->centreView();
    QDragEnterEvent enter(target->rect().center(), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    // Just the enter event is sent and no drop follows, so the highlight is seen while the file is
    // still hovering.
    QApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    // Once a worker has found the file there.
    EXPECT_TRUE(waitUntil([&] { return view->isDropTargeted(); }));
    EXPECT_TRUE(findWidget(view, "dropHighlight")->isVisible());
    // The highlight lies over everything but never takes the drop itself.
    EXPECT_TRUE(findWidget(view, "dropHighlight")->testAttribute(Qt::WA_TransparentForMouseEvents));

    QDragLeaveEvent leave;
    QApplication::sendEvent(target, &leave);
    // Checked without a wait: leaving must take the highlight away at once, although showing it
    // had to wait for a worker.
    EXPECT_FALSE(view->isDropTargeted());
    EXPECT_FALSE(findWidget(view, "dropHighlight")->isVisible());
}

TEST_F(StudioWindow, TheHeaderVersionOpensVersionAndLogsAndEscapeClosesIt)
{
    launch();
    auto *badge = button("versionBadgeClick");
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(findWidget<vorn::VornCapsuleLabel>(window, "versionBadge")->text(), "v1.0.0");
    EXPECT_EQ(badge->toolTip(), QString::fromUtf8("Version v1.0.0 (100) — Click to view Release History & Logs"));
    EXPECT_TRUE(button("feedbackButtonCompact")->isVisible());
    // The second round shows that the badge opens the dialog again after it was closed.
    for (int round = 0; round < 2; ++round) {
        vorn::test::click(badge);
        QDialog *dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            // Searched for at each poll, because the dialog may not exist until the click has been
            // handled.
            dialog = window->findChild<QDialog *>("versionAndLogsDialog");
            return dialog != nullptr && dialog->isVisible();
        }));
        EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("VornDB · Version & Logs"));
        QTest::keyClick(dialog->findChild<QWidget *>("versionAndLogsView"), Qt::Key_Escape);
        // Hiding is not enough: the dialog must stop being a child of the window, or the next
        // round could find the old one.
        ASSERT_TRUE(waitUntil([&] { return window->findChild<QDialog *>("versionAndLogsDialog") == nullptr; }));
    }
    model().context().setLanguage(vorn::VornLanguage::tr);
    EXPECT_EQ(badge->toolTip(),
              QString::fromUtf8("Sürüm v1.0.0 (100) — Sürüm Geçmişi ve Logları görmek için tıklayın"));
    model().context().setLanguage(vorn::VornLanguage::en);
}

TEST_F(StudioWindow, TheMenusFeedbackItemOpensTheFeedbackPage)
{
    // Set before the launch and kept until the test ends, so the page's address starts with this
    // base whenever the service reads it.
    const vorn::test::ScopedEnv base(vorn::VornFeedbackService::baseURLEnvironmentVariable, "https://feedback.test");
    launch();
    // A text browser's setSource(QUrl) stands in for the browser: it records what it was handed.
    QTextBrowser browser;
    QDesktopServices::setUrlHandler("https", &browser, "setSource");
    // Found by object name rather than by title, so the language of the menu does not matter.
    QAction *feedback = window->menuBar()->actions().first()->menu()->findChild<QAction *>("vornMenu.feedback");
    ASSERT_NE(feedback, nullptr);
    EXPECT_TRUE(feedback->isVisible());
    feedback->trigger();
    const bool opened = QTest::qWaitFor([&] { return !browser.source().isEmpty(); }, 5000);
    // Taken away before the result is asserted: a failed ASSERT leaves the test at once, and the
    // handler would go on pointing at a browser that no longer exists.
    QDesktopServices::unsetUrlHandler("https");
    ASSERT_TRUE(opened);
    // The system's description differs from one machine to another, so it is computed here and
    // encoded as the address needs it, with the four marks left as they are and a space, for
    // example, written as %20.
    const std::string os = vorn::percentEncoded(vorn::VornFeedbackService::currentOSDescription(), "-._~");
    // The fully encoded form is compared because the default one may show some escapes decoded,
    // and the two texts would then differ.
    EXPECT_EQ(browser.source().toString(QUrl::FullyEncoded).toStdString(),
              "https://feedback.test/en/feedback?type=feature&source=desktop_app&os=" + os +
                  "&app=vorndb&version=1.0.0");
}

} // namespace
} // namespace vorndb::test
