/*
 * Checks the menu bar that VornAppMenuController builds on a QMainWindow, the elements that
 * vornFillMenu puts into a plain menu, and the launcher that joins menu, delegate and event loop.
 * Titles, states and actions are closures over local variables: a test changes a variable, has the
 * menu refreshed through menuNeedsUpdate or a change of language or focus, and reads the QActions
 * back. The helpers compare menus by their visible text and find items by object name or title. An
 * OffscreenApp comes first in each test, because Qt widgets need an application object.
 */
#include "OffscreenApp.h"

#include "VornKit/UI/Panels/VornAppKitLauncher.h"
#include "VornKit/UI/Panels/VornAppMenuController.h"

#include <QAction>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

using vorn::VornAppMenuController;
using vorn::VornCustomMenu;
using vorn::VornEditMenuOverrides;
using vorn::VornLanguage;
using vorn::VornMenuElement;
using vorn::test::OffscreenApp;
using vorn::test::ScopedLanguageEnvironment;

namespace {

// The title is captured by value, so the element does not depend on the caller's string. The
// default action is an empty closure and not a null function, so it can be called.
VornMenuElement plainItem(
    const std::string &title, std::function<void()> action = [] {})
{
    return VornMenuElement::item({.title = [title] { return title; }, .action = std::move(action)});
}

// The text as a menu shows it: "&&" is one "&"; a lone "&" marks the access key and is not shown.
QString shown(const QAction *action)
{
    const QString text = action->text();
    QString visible;
    // For example, "R&&D" gives "R&D" and "&File" gives "File". The second ampersand of a pair is
    // skipped, so "&&&&" gives two; a single one at the very end is dropped.
    for (qsizetype index = 0; index < text.size(); ++index) {
        if (text[index] == u'&') {
            if (index + 1 < text.size() && text[index + 1] == u'&') {
                visible += u'&';
                ++index;
            }
            continue;
        }
        visible += text[index];
    }
    return visible;
}

QStringList menuTitles(const QMenuBar *bar)
{
    QStringList titles;
    for (const QAction *action : bar->actions()) {
        titles << shown(action);
    }
    return titles;
}

// Hidden items are listed as well, since visibility is not looked at here; tests check isVisible
// separately.
QStringList entries(const QMenu *menu)
{
    QStringList texts;
    for (const QAction *action : menu->actions()) {
        texts << (action->isSeparator() ? QStringLiteral("--") : shown(action));
    }
    return texts;
}

// The index counts from the left and must lie within the bar. 0 is the program's menu; 1 is File
// if the configuration has file items, otherwise Edit, and custom menus follow Edit.
QMenu *topMenu(const VornAppMenuController &controller, int index)
{
    return controller.mainMenu()->actions().at(index)->menu();
}

// Returns the first match, or nullptr if there is none. Object names such as vornMenu.quit hold in
// every language, whereas titles change with it. A title is compared as shown, so a leading "✓ "
// is part of it.
QAction *named(const QMenu *menu, const QString &name)
{
    for (QAction *action : menu->actions()) {
        if (action->objectName() == name || shown(action) == name) {
            return action;
        }
    }
    return nullptr;
}

// Plays the part of a user opening the menu: the controller reads the closures again, but no popup
// appears.
QMenu *open(VornAppMenuController &controller, QMenu *menu)
{
    controller.menuNeedsUpdate(menu);
    return menu;
}

} // namespace

TEST(VornAppMenuController, BuildsTheProgramEditCustomAndWindowMenusInOrder)
{
    OffscreenApp app;
    // settings and file switch the optional parts on; bar and applicationMenu are the texts
    // expected for that mix.
    struct Case {
        bool settings;
        bool file;
        VornLanguage language;
        QStringList bar;
        QStringList applicationMenu;
    };
    // Without settings the program's menu loses the separator along with the item, leaving 3
    // entries instead of 5. In the Turkish case "Preferences…" and "Help" stay as they are,
    // because the test supplies them as fixed texts; only the controller's own titles are
    // translated.
    const std::vector<Case> cases = {
        {false,
         false,
         VornLanguage::en,
         {"Tool", "Edit", "Help", "Window"},
         {"Send Feedback & Ideas…", "--", "Quit Tool"}},
        {true,
         true,
         VornLanguage::en,
         {"Tool", "File", "Edit", "Help", "Window"},
         {"Preferences…", "--", "Send Feedback & Ideas…", "--", "Quit Tool"}},
        {true,
         true,
         VornLanguage::tr,
         {"Tool", "Dosya", "Düzen", "Help", "Pencere"},
         {"Preferences…", "--", "Geri Bildirim & Fikir Gönder…", "--", "Tool Uygulamasından Çık"}},
    };
    for (const Case &c : cases) {
        QMainWindow window;
        VornAppMenuController::Configuration configuration{
            .appName = "Tool",
            .language = [&] { return c.language; },
        };
        if (c.settings) {
            configuration.settingsTitle = [] { return std::string("Preferences…"); };
            configuration.onOpenSettings = [] {};
        }
        if (c.file) {
            configuration.fileMenuItems = {plainItem("New")};
        }
        configuration.customMenus = {VornCustomMenu("Help", {plainItem("Guide")})};
        auto *controller = new VornAppMenuController(&window, std::move(configuration));
        EXPECT_EQ(window.menuBar(), controller->mainMenu());
        EXPECT_EQ(menuTitles(controller->mainMenu()), c.bar);
        EXPECT_EQ(entries(topMenu(*controller, 0)), c.applicationMenu);
        // The Window menu closes the bar, even after custom menus.
        EXPECT_EQ(controller->mainMenu()->actions().last()->menu(), controller->windowsMenu());
        if (c.settings) {
            EXPECT_EQ(named(topMenu(*controller, 0), "vornMenu.settings")->shortcut(), QKeySequence("Ctrl+,"));
        }
        // The item exists without closeWindowShortcut too, but then has no key.
        EXPECT_EQ(named(controller->windowsMenu(), "vornMenu.closeWindow")->shortcut(), QKeySequence());
    }
}

TEST(VornAppMenuController, EditMenuHasStandardCommandsAndOnlyTheGivenOverrides)
{
    OffscreenApp app;
    QMainWindow window;
    int undone = 0;
    // Declared after its window and therefore destroyed before it.
    VornAppMenuController plain(&window, {.appName = "Tool"});
    EXPECT_EQ(entries(topMenu(plain, 1)), QStringList({"Undo", "Redo", "--", "Cut", "Copy", "Paste", "Select All"}));

    // A second window, because a controller puts its bar on the window it is given.
    QMainWindow other;
    // undone counts runs of the duplicate override. Of the two overrides only duplicate adds an
    // entry, between Paste and Select All; canUndo concerns the state of an item that is there
    // anyway.
    VornEditMenuOverrides overrides{.canUndo = [] { return false; }, .duplicate = [&] { ++undone; }};
    VornAppMenuController custom(&other, {.appName = "Tool",
                                          .language = [] { return VornLanguage::tr; },
                                          .editOverrides = overrides,
                                          .closeWindowShortcut = QKeySequence("Ctrl+W")});
    QMenu *edit = open(custom, topMenu(custom, 1));
    EXPECT_EQ(entries(edit),
              QStringList({"Geri Al", "Yinele", "--", "Kes", "Kopyala", "Yapıştır", "Çoğalt", "Tümünü Seç"}));
    named(edit, "vornMenu.duplicate")->trigger();
    EXPECT_EQ(undone, 1);
    EXPECT_EQ(named(edit, "vornMenu.duplicate")->shortcut(), QKeySequence("Ctrl+D"));
    EXPECT_EQ(named(custom.windowsMenu(), "vornMenu.closeWindow")->shortcut(), QKeySequence("Ctrl+W"));
    EXPECT_EQ(entries(custom.windowsMenu()), QStringList({"Küçült", "Pencereyi Kapat"}));
}

TEST(VornAppMenuController, CutGoesToAFocusedFieldAndToTheOverrideElsewhere)
{
    OffscreenApp app;
    QMainWindow window;
    int cuts = 0;
    VornAppMenuController controller(
        &window, {.appName = "Tool", .editOverrides = VornEditMenuOverrides{.cut = [&] { ++cuts; }}});
    auto *central = new QWidget;
    auto *field = new QLineEdit(QStringLiteral("select me"));
    auto *button = new QPushButton(QStringLiteral("Other"));
    auto *column = new QVBoxLayout(central);
    column->addWidget(field);
    column->addWidget(button);
    window.setCentralWidget(central);
    window.show();
    QApplication::setActiveWindow(&window);
    // Key shortcuts and focus depend on an active window, so there is no point in going on without
    // one.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // With text selected, Ctrl+X belongs to the field: its text goes and the override must not
    // run.
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(cuts, 0);

    // A push button has no cut of its own, so the same key now ends at the override.
    button->setFocus();
    QTest::keyClick(button, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(cuts, 1);
}

TEST(VornAppMenuController, ItemsFollowTheirClosuresAndTheFocus)
{
    OffscreenApp app;
    QMainWindow window;
    bool hidden = true;
    int runs = 0;
    VornAppMenuController controller(
        &window,
        {.appName = "Tool",
         .customMenus = {VornCustomMenu("Run", {VornMenuElement::item({.title = [] { return std::string("Hidden"); },
                                                                       .isHidden = [&] { return hidden; }}),
                                                VornMenuElement::divider([&] { return hidden; }),
                                                VornMenuElement::item({.title = [] { return std::string("Step"); },
                                                                       .shortcut = QKeySequence("Ctrl+K"),
                                                                       .skipWhenEditingText = true,
                                                                       .action = [&] { ++runs; }})})}});
    auto *central = new QWidget;
    auto *field = new QLineEdit;
    auto *button = new QPushButton(QStringLiteral("Other"));
    auto *column = new QVBoxLayout(central);
    column->addWidget(field);
    column->addWidget(button);
    window.setCentralWidget(central);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // Index 2, because without file items the bar starts with Tool, Edit, Run.
    QMenu *run = open(controller, topMenu(controller, 2));
    EXPECT_FALSE(named(run, "Hidden")->isVisible());
    // Hidden items are disabled as well, not just out of sight.
    EXPECT_FALSE(named(run, "Hidden")->isEnabled());
    // A separator has no title to search for, so it is found by position: 0 is Hidden, 1 the
    // divider, 2 Step.
    EXPECT_FALSE(run->actions().at(1)->isVisible());
    // The closures hold this variable by reference; opening the menu again makes the controller
    // read it.
    hidden = false;
    open(controller, run);
    EXPECT_TRUE(named(run, "Hidden")->isEnabled());
    EXPECT_TRUE(run->actions().at(1)->isVisible());

    field->setFocus();
    // skipWhenEditingText turns Step off while a text field has the focus, so Ctrl+K does not run
    // it. The menu is not opened again here, so the state has to follow the focus on its own,
    // which may take a few turns of the event loop.
    QTRY_VERIFY_WITH_TIMEOUT(!named(run, "Step")->isEnabled(), 5000);
    QTest::keyClick(field, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(runs, 0);
    button->setFocus();
    // The key is sent only after the item is enabled again; sooner, it would find a disabled
    // shortcut and runs would stay 0.
    QTRY_VERIFY_WITH_TIMEOUT(named(run, "Step")->isEnabled(), 5000);
    QTest::keyClick(button, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(runs, 1);
}

TEST(VornAppMenuController, ARebuiltSubmenuKeepsOnlyItsOwnBindings)
{
    OffscreenApp app;
    QMainWindow window;
    int builds = 0;
    // A submenu inside a submenu, with a divider that has a closure of its own, so that a rebuild
    // has bindings to drop on both levels.
    const auto nested = VornMenuElement::submenu(
        [] { return std::string("Recent"); },
        [] {
            return std::vector<VornMenuElement>{plainItem("a.sqlite"), VornMenuElement::divider([] { return false; }),
                                                plainItem("b.sqlite")};
        });
    VornAppMenuController controller(
        &window,
        {.appName = "Tool",
         .fileMenuItems = {VornMenuElement::submenu([] { return std::string("Open"); },
                                                    [&] {
                                                        ++builds;
                                                        return std::vector<VornMenuElement>{plainItem("File…"), nested};
                                                    })}});
    QMenu *openMenu = topMenu(controller, 1)->actions().at(0)->menu();
    ASSERT_NE(openMenu, nullptr);
    // The count after the first build is the baseline. If a rebuild left the closures of replaced
    // entries registered, it would grow with every opening.
    const std::size_t registered = controller.registeredClosureCount();
    // A QPointer turns null when its object is destroyed, which shows below that the replaced
    // action and nested menu are really gone.
    QPointer<QAction> firstItem = openMenu->actions().at(0);
    QPointer<QMenu> firstNested = openMenu->actions().at(1)->menu();

    open(controller, openMenu);
    open(controller, openMenu);
    // Carries out any pending deleteLater now, since no event loop is running here to do it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // One build when the controller was made and one for each of the two openings.
    EXPECT_EQ(builds, 3);
    EXPECT_EQ(controller.registeredClosureCount(), registered);
    EXPECT_TRUE(firstItem.isNull());
    EXPECT_TRUE(firstNested.isNull());
    EXPECT_EQ(entries(openMenu), QStringList({"File…", "Recent"}));
    // The nested menu was never opened itself; it is filled along with its parent.
    EXPECT_EQ(entries(openMenu->actions().at(1)->menu()), QStringList({"a.sqlite", "--", "b.sqlite"}));
}

TEST(VornAppMenuController, TheLanguageSubmenuMarksExactlyTheEntryInUse)
{
    OffscreenApp app;
    ScopedLanguageEnvironment env("tr");
    QMainWindow window;
    // This variable is the language in use and hides the helper function of the same name inside
    // this test; entries still calls the helper.
    VornLanguage shown = VornLanguage::en;
    std::vector<VornLanguage> handed;
    VornAppMenuController controller(
        &window, {.appName = "Tool",
                  .language = [&] { return shown; },
                  .customMenus = {
                      VornCustomMenu("View", {VornMenuElement::languageSubmenu([&] { return shown; },
                                                                               [&](VornLanguage language) {
                                                                                   handed.push_back(language);
                                                                                   shown = language;
                                                                                   VornLanguage::setCurrent(language);
                                                                               })})}});
    QMenu *languages = topMenu(controller, 2)->actions().at(0)->menu();
    // Opens the menu before reading it, so marks and titles reflect the state at the time of the
    // call. The whole list is returned, so a second mark would fail the comparison.
    const auto marked = [&] {
        QStringList texts;
        for (const QString &text : entries(open(controller, languages))) {
            if (text.startsWith(QStringLiteral("✓ "))) {
                texts << text;
            }
        }
        return texts;
    };
    // Nothing has been chosen yet, so the system entry has the mark. Its label is in the language
    // in use, English, while the name in brackets is that of the system's language, Turkish.
    EXPECT_EQ(marked(), QStringList{"✓ System Language (Türkçe)"});
    EXPECT_EQ(languages->actions().size(), 2 + 37);

    named(languages, "Deutsch (German)")->trigger();
    EXPECT_EQ(marked(), QStringList{"✓ Deutsch (German)"});
    // Still "Language" with German in use, and "Dil" further down once Turkish is.
    EXPECT_EQ(languages->title(), "Language");

    // The mark is now part of the title and has to be included in the search. Choosing the marked
    // entry calls the handler again and must not clear the mark.
    named(languages, "✓ Deutsch (German)")->trigger();
    EXPECT_EQ(marked(), QStringList{"✓ Deutsch (German)"});
    // The first entry goes back to following the system. The handler receives the system's
    // language, so handed ends as de, de, tr. Following the system is still told apart from
    // choosing Turkish: the mark returns to this entry, not to the one for Turkish.
    languages->actions().at(0)->trigger();
    EXPECT_EQ(handed, (std::vector<VornLanguage>{VornLanguage::de, VornLanguage::de, VornLanguage::tr}));
    EXPECT_TRUE(VornLanguage::isFollowingSystem());
    EXPECT_EQ(marked(), QStringList{"✓ Sistem Dili (Türkçe)"});
    EXPECT_EQ(languages->title(), "Dil");
}

TEST(VornAppMenuController, FeedbackCallsItsHookWithTheProgramAndLanguage)
{
    OffscreenApp app;
    QMainWindow window;
    VornAppMenuController controller(&window, {.appName = "Tool", .language = [] { return VornLanguage::tr; }});
    std::vector<std::string> calls;
    named(topMenu(controller, 0), "vornMenu.feedback")->trigger(); // no hook yet: nothing happens
    EXPECT_FALSE(named(topMenu(controller, 0), "vornMenu.feedback")->isVisible()) << "an item that does nothing";
    // Setting the handler has to bring the item into view without the menu being opened.
    controller.setFeedbackHandler(
        [&](const std::string &name, const vorn::VornAppVersion &version, VornLanguage language) {
            calls.push_back(name + " " + version.shortVersion + " " + std::string(language.rawValue()));
        });
    EXPECT_TRUE(named(topMenu(controller, 0), "vornMenu.feedback")->isVisible());
    named(topMenu(controller, 0), "vornMenu.feedback")->trigger();
    ASSERT_EQ(calls.size(), 1U);
    // Only the two ends are compared, because the version between them depends on the program.
    EXPECT_TRUE(calls.front().starts_with("Tool ")) << calls.front();
    EXPECT_TRUE(calls.front().ends_with(" tr")) << calls.front();
}

TEST(VornAppMenuController, ALanguageChangeRetitlesEveryItemWithoutOpeningItsMenu)
{
    OffscreenApp app;
    // The current language is shared by the whole process, so it is kept here and put back at the
    // end for the tests that follow.
    const VornLanguage before = VornLanguage::current();
    VornLanguage language = VornLanguage::en;
    QMainWindow window;
    auto *controller = new VornAppMenuController(
        &window,
        {.appName = "Tool",
         .language = [&] { return language; },
         .customMenus = {VornCustomMenu([&] { return std::string(language == VornLanguage::tr ? "Araçlar" : "Tools"); },
                                        {VornMenuElement::item({.title = [&] {
                                            return std::string(language == VornLanguage::tr ? "Ölç" : "Measure");
                                        }})})}});
    language = VornLanguage::tr;
    VornLanguage::setCurrent(VornLanguage::tr); // what announces the change
    // The new titles may arrive through the event loop, hence the wait. Once Edit has changed, the
    // others are read without waiting, so all titles have to change in the same pass. No menu is
    // opened in between.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown(topMenu(*controller, 1)->menuAction()) == "Düzen"; }, 5000));
    EXPECT_EQ(entries(topMenu(*controller, 1)),
              QStringList({"Geri Al", "Yinele", "--", "Kes", "Kopyala", "Yapıştır", "Tümünü Seç"}));
    EXPECT_EQ(shown(topMenu(*controller, 2)->menuAction()), "Araçlar");
    EXPECT_EQ(entries(topMenu(*controller, 2)), QStringList({"Ölç"}));
    EXPECT_EQ(shown(named(controller->windowsMenu(), "vornMenu.minimize")), "Küçült");
    VornLanguage::setCurrent(before);
}

TEST(VornAppMenuController, QuitGoesToTheProgramsHandlerAndTheWindowMenuEndsWithTheProgramsItems)
{
    OffscreenApp app;
    QMainWindow window;
    int quits = 0;
    // Counts runs of the panel item and hides the helper function of the same name in this test.
    int shown = 0;
    VornAppMenuController controller(&window, {.appName = "Tool",
                                               .language = [] { return VornLanguage::en; },
                                               .windowMenuItems = {plainItem("Show Panel", [&] { ++shown; })},
                                               .onQuit = [&] { ++quits; }});
    // The handler decides what quitting means; here it only counts, so the test carries on.
    named(topMenu(controller, 0), "vornMenu.quit")->trigger();
    EXPECT_EQ(quits, 1);
    // The separator comes with the program's own items; without windowMenuItems the menu ends
    // after Close Window.
    EXPECT_EQ(entries(controller.windowsMenu()), QStringList({"Minimize", "Close Window", "--", "Show Panel"}));
    named(controller.windowsMenu(), "Show Panel")->trigger();
    EXPECT_EQ(shown, 1);
}

TEST(VornMenuElement, FillsAPlainMenuKeepingAmpersandsStatesAndSubmenus)
{
    OffscreenApp app;
    QMenu menu;
    int ran = 0;
    // Fills a QMenu directly, with no controller and no opening, so the closures for state and
    // submenu content are read during the call.
    vorn::vornFillMenu(
        menu, {plainItem("R&D", [&] { ++ran; }), VornMenuElement::divider(),
               VornMenuElement::item({.title = [] { return std::string("Off"); }, .isEnabled = [] { return false; }}),
               VornMenuElement::item({.title = [] { return std::string("Gone"); }, .isHidden = [] { return true; }}),
               VornMenuElement::submenu([] { return std::string("More"); },
                                        [] { return std::vector<VornMenuElement>{plainItem("Inner")}; })});
    // The title is given as "R&D", where Qt would take the ampersand for an access key. The helper
    // shows it only if it was doubled on the way into the menu.
    EXPECT_EQ(entries(&menu), QStringList({"R&D", "--", "Off", "Gone", "More"}));
    named(&menu, "R&D")->trigger();
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(named(&menu, "Off")->isEnabled());
    EXPECT_FALSE(named(&menu, "Gone")->isVisible());
    ASSERT_NE(named(&menu, "More")->menu(), nullptr);
    EXPECT_EQ(entries(named(&menu, "More")->menu()), QStringList({"Inner"}));
}

TEST(VornAppKitLauncher, KeepsTheDelegatePutsTheMenuOnTheWindowAndRunsTheEventLoop)
{
    OffscreenApp app;
    QMainWindow window;
    // Only watches the delegate. Ownership passes to run with the unique_ptr below, and the
    // pointer turns null when the delegate is destroyed.
    QPointer<QObject> given = new QObject;
    bool checked = false;
    // run returns only when the loop ends, so the state during the loop has to be checked from
    // inside it. The timer is set beforehand and fires once events are handled.
    QTimer::singleShot(0, [&] {
        checked = vorn::VornAppKitLauncher::delegate() == given.data() &&
                  vorn::VornAppKitLauncher::menuController() != nullptr &&
                  window.menuBar() == vorn::VornAppKitLauncher::menuController()->mainMenu();
        // Ends the loop with a code of its own: 3 here against 1 from the timer below, so the
        // result of run tells which of them stopped it.
        QCoreApplication::exit(3);
    });
    // Ends the loop after 10 seconds if the check did not, so the test fails instead of hanging.
    QTimer::singleShot(10000, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(vorn::VornAppKitLauncher::run(std::unique_ptr<QObject>(given.data()), window,
                                            {.appName = "Tool", .language = [] { return VornLanguage::en; }}),
              3);
    EXPECT_TRUE(checked);
    EXPECT_EQ(vorn::VornAppKitLauncher::delegate(), nullptr);
    EXPECT_TRUE(given.isNull()) << "the delegate is released once the loop ends";
}
