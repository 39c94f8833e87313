/*
 * Ties the studio together: it owns the store and view model, creates the window and tray
 * controllers at launch, and connects them with the platform services, the suite's buses and the
 * menus. Commands from the menus, the tray and other programs end in calls on the view model, and
 * all menu commands but the refresh bring the window up first. The controllers exist from
 * applicationDidFinishLaunching on, so code that can run earlier tests them for null. Leaving goes
 * through requestQuit, which may ask, then quit, which ends the event loop.
 */
#include "VornDB/App/VornDBAppDelegate.h"

#include "VornDB/App/DBStudioWindowController.h"
#include "VornDB/App/MenuBarDBController.h"
#include "VornDB/App/QtStudioPlatform.h"
#include "VornDB/App/StudioOpenRouting.h"
#include "VornDB/App/TaskBarPresence.h"
#include "VornDB/ViewModel/DBStudioViewModel.h"
#include "VornDBCore/Store/ConnectionStore.h"
#include "VornKit/Feedback/VornFeedbackService.h"
#include "VornKit/Foundation/VornAppLogger.h"
#include "VornKit/Foundation/VornAppVersion.h"
#include "VornKit/Localization/VornText.h"
#include "VornKit/UI/Desktop/VornAppActivationDelegate.h"
#include "VornKit/UI/Desktop/VornBackgroundWork.h"
#include "VornKit/UI/Desktop/VornDBusSuiteBus.h"
#include "VornKit/UI/Panels/VornAppMenuController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMainWindow>
#include <QTimer>

#include <chrono>

namespace vorndb {

namespace {

constexpr const char *registryReloadNotification = "com.halvanon.vornserve.reloadRegistry";
constexpr std::chrono::milliseconds suiteCommandPickUpDelay{350};

} // namespace

VornDBAppDelegate::VornDBAppDelegate(SettingsRead read)
    : store_(std::make_unique<ConnectionStore>()), viewModel_(std::make_unique<DBStudioViewModel>(*store_, read)),
      qtDialogTranslation_(new QtDialogTranslation(this))
{
    // The signal tells of later changes, so the function is also called once by hand to set the
    // starting language.
    const auto followLanguage = [this] { qtDialogTranslation_->follow(viewModel_->context().language()); };
    connect(&viewModel_->context(), &StudioContext::settingsChanged, qtDialogTranslation_, followLanguage);
    followLanguage();
}

VornDBAppDelegate::~VornDBAppDelegate()
{
    // Termination comes first because it still uses the tray controller. Both controllers hold on
    // to the view model given to them, so they are deleted here, before the members are destroyed.
    applicationWillTerminate();
    delete studioWindowController_;
    delete menuBarController_;
}

void VornDBAppDelegate::applicationDidFinishLaunching()
{
    vorn::vornWriteDefaultsInBackground(); // the window's frame and the language: each write waits on the disk
    const auto version = vorn::VornAppVersion::current("1.0.0", "100");
    const std::string system = vorn::VornAppActivationDelegate::operatingSystemPrettyName();
    vorn::VornAppLogger::shared("VornDB").log(vorn::VornLogLevel::info, "lifecycle",
                                              "VornDB " + version.detailedDisplay() + " launched (Linux" +
                                                  (system.empty() ? "" : " " + system) + ")");

    // The tray controller doesn't exist yet, so the window gets a function to ask about the tray:
    // it answers false until the tray controller is made and shown.
    studioWindowController_ = new DBStudioWindowController(
        *viewModel_, [this] { return trayIsShown(); }, [this](QMainWindow &window) { furnishWindow(window); });
    connect(studioWindowController_, &DBStudioWindowController::closedForGood, this, [this] { quit(); });
    // The window is looked up when a dialog needs its parent, not captured now, so the platform
    // holds no pointer that could go stale.
    viewModel_->context().setPlatform(std::make_shared<QtStudioPlatform>(
        [this]() -> QWidget * { return studioWindowController_ ? studioWindowController_->window() : nullptr; }));
    // Made with or without a tray: without one, the window offers its popover and quick actions.
    menuBarController_ = new MenuBarDBController(
        *viewModel_, [this] { openStudioWindow(); }, [this] { requestQuit(); });
    // Applied with the settings as they stand now, then again when the setting changes and once
    // the saved settings have loaded.
    applyTaskBarPolicy(viewModel_->context().settings().hideDockIcon);
    viewModel_->onHideDockIconChanged = [this](bool hide) { applyTaskBarPolicy(hide); };
    viewModel_->onOpenStudioRequested = [this] { openStudioWindow(); };
    // The question on leaving staged edits is asked in the window, wherever the leaving started (the tray's
    // quit or quick connect, say).
    connect(&viewModel_->leaveQuestion(), &StudioLeaveQuestion::questionChanged, this, [this] {
        // The signal carries no value: a question that has just been cleared also lands here and
        // must not bring the window up.
        if (viewModel_->leaveQuestion().question()) {
            openStudioWindow();
        }
    });
    registerSuiteCommandBus();
    // Without a tray there would be nothing to show the window from: it shows whatever the setting says.
    if (!trayIsShown()) {
        openStudioWindow();
    }
    // The saved settings may arrive after launch has returned, so whatever depends on them waits
    // in this callback.
    viewModel_->context().whenSettingsLoaded([this] {
        applyTaskBarPolicy(viewModel_->context().settings().hideDockIcon);
        // The callback can run late, so it does not count on the window controller still being
        // there.
        if (studioWindowController_ == nullptr) {
            return;
        }
        // The frame is restored before the window is shown below, so that it doesn't appear in one
        // place and then jump to another.
        studioWindowController_->restoreSavedFrame();
        // With startInMenuBarOnly set and a tray shown, the window stays hidden; with the setting
        // off, or with no tray to open it from, it is shown.
        if (!viewModel_->context().settings().startInMenuBarOnly || !trayIsShown()) {
            openStudioWindow();
        }
    });
}

void VornDBAppDelegate::openStudioWindow()
{
    if (studioWindowController_ != nullptr) {
        studioWindowController_->showWindow();
        // applyTaskBarPolicy decides the flag; repeating the request after each show is what keeps
        // it in force.
        if (hiddenFromTaskBar_) { // the window manager forgets it while the window is hidden
            setListedInTaskBar(*studioWindowController_->window(), false);
        }
    }
}

// The window is shown through a callback, so a hand-over with no usable file or link leaves it as
// it was.
void VornDBAppDelegate::openURIs(const QStringList &uris)
{
    openHandedOverURIs(*viewModel_, uris, [this] { openStudioWindow(); });
}

void VornDBAppDelegate::applicationWillTerminate()
{
    // The destructor calls this again after a normal end, and the flag makes the second call do
    // nothing. It also stops the delayed bus registration from starting afterwards.
    if (terminated_) {
        return;
    }
    terminated_ = true;
    // Still empty if the program ends before the pick-up delay has passed, since listening starts
    // only then.
    if (suiteCommandObserver_) {
        vorn::VornSuiteCommandBus::shared().stopListening(*suiteCommandObserver_);
        suiteCommandObserver_.reset();
    }
    if (vornServeRegistryObserver_) {
        vorn::VornSuiteSessionBus::shared()->removeObserver(*vornServeRegistryObserver_);
        vornServeRegistryObserver_.reset();
    }
    // Both observers are gone by now, so no new suite command or registry notice is taken up while
    // the view model closes its work.
    viewModel_->prepareForTermination();
    if (menuBarController_ != nullptr) {
        menuBarController_->tearDown();
    }
}

// Ends the program without asking. Paths on which staged edits could still be lost start at
// requestQuit instead.
void VornDBAppDelegate::quit()
{
    if (studioWindowController_ != nullptr) {
        studioWindowController_->closeForQuit();
    }
    // Not QCoreApplication::quit(): that gives up while any top-level window stays visible, and the icon
    // an embedding tray has docked is one, so the program ran on.
    QCoreApplication::exit(0);
}

void VornDBAppDelegate::requestQuit()
{
    // quit is handed over as the continuation, so the program goes on running while the question
    // is open.
    viewModel_->leaveQuestion().askBeforeLeaving(StudioLeaveQuestion::Leaving::quit, [this] { quit(); });
}

void VornDBAppDelegate::registerSuiteCommandBus()
{
    // Other suite programs reach the studio over the session bus; without one, only this process can.
    vorn::VornDBusSuiteBus::installShared();
    // A command that started the program waits until the launch has settled, as its sender expects.
    QTimer::singleShot(suiteCommandPickUpDelay, this, [this] {
        // The program may be ending within the delay. A listener started after
        // applicationWillTerminate would not be stopped, because that method does its work once.
        if (terminated_) {
            return;
        }
        suiteCommandObserver_ = vorn::VornSuiteCommandBus::shared().startListening(
            vorn::VornSuiteApp::vornDB,
            [this](const vorn::VornSuiteCommandEnvelope &envelope) { viewModel_->handleSuiteCommand(envelope); });
    });
    vornServeRegistryObserver_ =
        vorn::VornSuiteSessionBus::shared()->observe(registryReloadNotification, [this](const std::string &) {
            // Without the session bus it comes on the poster's thread: re-checked and run on the GUI thread.
            QMetaObject::invokeMethod(this, [this] {
                // A registry change matters here while the discovery sheet is showing; otherwise
                // it is passed over, and menuOpenDiscovery runs a new discovery when the sheet is
                // next opened from the menu.
                if (viewModel_->discovery().showDiscoverySheet()) {
                    viewModel_->discovery().runLocalDiscovery();
                }
            });
        });
}

bool VornDBAppDelegate::trayIsShown() const
{
    return menuBarController_ != nullptr && menuBarController_->isShown();
}

// "Hide from the task bar" means something only while the tray can bring the window back.
void VornDBAppDelegate::applyTaskBarPolicy(bool hide)
{
    // For example, hide set to true without a tray gives false, and the window stays listed. The
    // result is kept because openStudioWindow needs it again at the next show.
    hiddenFromTaskBar_ = hide && trayIsShown();
    if (studioWindowController_ != nullptr && studioWindowController_->window() != nullptr) {
        setListedInTaskBar(*studioWindowController_->window(), !hiddenFromTaskBar_);
    }
}

void VornDBAppDelegate::menuOpenStudio()
{
    openStudioWindow();
}

void VornDBAppDelegate::menuOpenSettings()
{
    openStudioWindow();
    viewModel_->setShowSettingsSheet(true);
}

void VornDBAppDelegate::menuNewConnection()
{
    openStudioWindow();
    // Clearing the edited connection first makes the editor open for a new one, not for the
    // connection edited last.
    viewModel_->setEditingConnection(std::nullopt);
    viewModel_->setShowConnectionEditorSheet(true);
}

void VornDBAppDelegate::menuOpenFile()
{
    openStudioWindow();
    viewModel_->discovery().presentOpenSQLitePanel();
}

void VornDBAppDelegate::menuOpenDiscovery()
{
    openStudioWindow();
    viewModel_->discovery().setShowDiscoverySheet(true);
    viewModel_->discovery().runLocalDiscovery();
}

void VornDBAppDelegate::menuNewQueryTab()
{
    openStudioWindow();
    viewModel_->workbench().addQueryTab(std::nullopt, "");
    viewModel_->context().setWorkspaceMode(WorkspaceMode::sql);
}

void VornDBAppDelegate::menuRunActiveQuery()
{
    openStudioWindow();
    // In the SQL workspace this runs the query, in the data workspace it reloads the current table
    // page, and in other workspaces it does no more than show the window.
    switch (viewModel_->context().workspaceMode()) {
    case WorkspaceMode::sql: viewModel_->workbench().requestRunActiveSQL(); break;
    case WorkspaceMode::data: viewModel_->browser().loadCurrentTablePage(); break;
    default: break;
    }
}

void VornDBAppDelegate::menuFormatSQL()
{
    openStudioWindow();
    viewModel_->workbench().formatActiveSQL();
}

void VornDBAppDelegate::menuRefresh()
{
    // Works on whichever workspace is active and leaves a hidden window hidden, unlike the other
    // menu commands.
    viewModel_->refreshActiveWorkspace();
}

void VornDBAppDelegate::menuShowQuickAccess()
{
    openStudioWindow();
    QMainWindow *window = studioWindowController_ != nullptr ? studioWindowController_->window() : nullptr;
    auto *button = window != nullptr ? window->findChild<QAbstractButton *>("quickAccessButton") : nullptr;
    // Stays empty when the window has no visible quick access button; the popover is then shown
    // without an anchor.
    std::optional<QRect> anchor;
    if (button != nullptr && button->isVisible()) {
        // The popover is placed on the screen, so the button's corner is converted from its own
        // coordinates to global ones.
        anchor = QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
    }
    menuBarController_->showPopover(anchor);
}

// Builds the menu bar for a window and connects its quick access button. The window controller
// receives this as a callback, and it can run before the tray controller exists.
void VornDBAppDelegate::furnishWindow(QMainWindow &window)
{
    using vorn::VornMenuElement;
    // Returns a function, not a text, so that retitle can ask again after a language change. It
    // keeps the two bare pointers, so pass string literals, which outlive the menu.
    const auto text = [this](const char *en, const char *tr) {
        return [this, en, tr] { return vorn::vornText(en, tr, std::nullopt, viewModel_->context().language()); };
    };
    const auto item = [](VornMenuElement::Title title, QKeySequence keys, std::function<void()> action) {
        return VornMenuElement::item({.title = std::move(title), .shortcut = keys, .action = std::move(action)});
    };
    std::vector<VornMenuElement> database = {
        item(text("Open VornDB Studio", "VornDB Stüdyoyu Aç"), QKeySequence(Qt::CTRL | Qt::Key_0),
             [this] { menuOpenStudio(); }),
        VornMenuElement::divider(),
        item(text("New Connection\u2026", "Yeni Bağlantı\u2026"), QKeySequence(Qt::CTRL | Qt::Key_N),
             [this] { menuNewConnection(); }),
        item(text("Open SQLite / DuckDB / SQL File\u2026", "SQLite / DuckDB / SQL Dosyası Aç\u2026"),
             QKeySequence(Qt::CTRL | Qt::Key_O), [this] { menuOpenFile(); }),
        item(text("Discover Local & VornServe DBs\u2026", "Yerel & VornServe DB'leri Keşfet\u2026"),
             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D), [this] { menuOpenDiscovery(); }),
        VornMenuElement::divider(),
        item(text("New SQL Query Tab", "Yeni SQL Sorgu Sekmesi"), QKeySequence(Qt::CTRL | Qt::Key_T),
             [this] { menuNewQueryTab(); }),
        item(text("Run Active Query", "Aktif Sorguyu Çalıştır"), QKeySequence(Qt::CTRL | Qt::Key_Return),
             [this] { menuRunActiveQuery(); }),
        item(text("Format Active SQL", "Aktif SQL'i Biçimlendir"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F),
             [this] { menuFormatSQL(); }),
        item(text("Refresh Schema & Data", "Şema & Veriyi Yenile"), QKeySequence(Qt::CTRL | Qt::Key_R),
             [this] { menuRefresh(); }),
    };
    // The quick actions are given as a function too, so they are fetched from the tray controller
    // when asked for, not fixed while the menu is being built.
    std::vector<VornMenuElement> windowItems = {
        item(text("Quick Access\u2026", "Hızlı Erişim\u2026"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K),
             [this] { menuShowQuickAccess(); }),
        VornMenuElement::submenu(text("Quick Actions", "Hızlı İşlemler"),
                                 [this] {
                                     // None before launch, as in a window furnished for pictures.
                                     return menuBarController_ != nullptr ? menuBarController_->quickActions()
                                                                          : std::vector<VornMenuElement>{};
                                 }),
    };
    // The menu controller gets the window as its first argument, and both item lists are moved in,
    // so neither may be used below this point.
    mainMenuController_ = new vorn::VornAppMenuController(
        &window, {.appName = "VornDB",
                  .language = [this] { return viewModel_->context().language(); },
                  .settingsTitle = text("Settings & Drivers\u2026", "Ayarlar & Sürücüler\u2026"),
                  .onOpenSettings = [this] { menuOpenSettings(); },
                  .customMenus = {vorn::VornCustomMenu(text("Database", "Veritabanı"), std::move(database))},
                  .closeWindowShortcut = QKeySequence(Qt::CTRL | Qt::Key_W),
                  .windowMenuItems = std::move(windowItems),
                  .onQuit = [this] { requestQuit(); }});
    // The saved language lands after the menu bar is made, before the window first shows.
    connect(&viewModel_->context(), &StudioContext::settingsChanged, mainMenuController_,
            &vorn::VornAppMenuController::retitle);
    // The link goes through the platform, so the desktop (or a test's stand-in) opens it.
    mainMenuController_->setFeedbackHandler(
        [this](const std::string &appName, const vorn::VornAppVersion &version, vorn::VornLanguage language) {
            // Without a configured address there is nothing to open, so the user gets a message
            // and the browser is not tried.
            if (!vorn::VornFeedbackService::isConfigured(std::nullopt)) {
                viewModel_->context().showToast(vorn::VornFeedbackService::missingAddressText(language), true);
                return;
            }
            std::string link;
            const bool opened = vorn::VornFeedbackService::openInBrowser(
                appName, version, vorn::VornFeedbackKind::feature, language, std::nullopt, [&](const std::string &url) {
                    // The link is kept outside the callback so that the failure message can show
                    // it if the browser doesn't open.
                    link = url;
                    StudioPlatform *platform = viewModel_->context().platform();
                    // A missing platform counts as a failed opening and leads to the same message.
                    return platform != nullptr && platform->openURL(url);
                });
            if (!opened) {
                viewModel_->context().showToast(vorn::VornFeedbackService::browserFailedText(link, language), true);
            }
        });
    // The button is found by its object name, which must match the one menuShowQuickAccess looks
    // for; a window without it still gets its menus.
    if (auto *button = window.findChild<QAbstractButton *>("quickAccessButton")) {
        connect(button, &QAbstractButton::clicked, this, [this] { menuShowQuickAccess(); });
    }
}

} // namespace vorndb
