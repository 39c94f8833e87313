#pragma once

#include "VornDB/App/QtDialogTranslation.h"
#include "VornDB/ViewModel/StudioContext.h"
#include "VornKit/Suite/VornSuiteCommandBus.h"

#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

class QMainWindow;

namespace vorn {
class VornAppMenuController;
}

namespace vorndb {

class ConnectionStore;
class DBStudioViewModel;
class DBStudioWindowController;
class MenuBarDBController;

// Owns what lives for the whole run (the store, the one view model, the window controller, the tray agent
// and the listeners) and turns the program's life events and menu commands into view-model calls.
class VornDBAppDelegate : public QObject {
    Q_OBJECT

public:
    // The program reads its saved settings on a worker; tests that set them up first may read them at once.
    explicit VornDBAppDelegate(SettingsRead read = SettingsRead::now);
    ~VornDBAppDelegate() override;

    DBStudioViewModel &viewModel() const { return *viewModel_; }
    DBStudioWindowController *windowController() const { return studioWindowController_; }
    MenuBarDBController *menuBarController() const { return menuBarController_; }

    // Launch: log, window controller, tray agent, view-model callbacks, listeners, then the window unless
    // the studio starts in the tray only (and a tray exists to start in). Without a tray the window shows
    // at once, with the default settings until the saved ones land; with one, it waits for them.
    void applicationDidFinishLaunching();
    void openStudioWindow();
    // Files and links the desktop or a later start hands over.
    void openURIs(const QStringList &uris);
    // Listeners off, sessions, tunnels and tile ended (a bounded wait), tray gone.
    void applicationWillTerminate();
    // Every way to quit comes here (the menus, Ctrl+Q, SIGTERM): the window closes for good and the event
    // loop ends, whatever a tray would otherwise keep.
    void quit();
    // A quit the user asked for (the menus, Ctrl+Q, the tray): staged changes are asked about first, in the
    // window.
    void requestQuit();

    // The studio's menu commands.
    void menuOpenStudio();
    void menuOpenSettings();
    void menuNewConnection();
    void menuOpenFile();
    void menuOpenDiscovery();
    void menuNewQueryTab();
    void menuRunActiveQuery();
    void menuFormatSQL();
    void menuRefresh();
    // The tray's popover and quick actions, from the window: under the header's button, or under the pointer.
    void menuShowQuickAccess();

    // The kit's menu bar on the studio window; its titles follow the language.
    vorn::VornAppMenuController *mainMenuController() const { return mainMenuController_; }
    // Qt's own dialog texts, following the interface language.
    const QtDialogTranslation &qtDialogTranslation() const { return *qtDialogTranslation_; }
    // The menu bar and the header's quick-access button on a studio window (the screens furnish their own).
    void furnishWindow(QMainWindow &window);

private:
    void registerSuiteCommandBus();
    bool trayIsShown() const;
    void applyTaskBarPolicy(bool hide);

    std::unique_ptr<ConnectionStore> store_;
    std::unique_ptr<DBStudioViewModel> viewModel_;
    QtDialogTranslation *qtDialogTranslation_; // a child
    MenuBarDBController *menuBarController_ = nullptr;
    DBStudioWindowController *studioWindowController_ = nullptr;
    vorn::VornAppMenuController *mainMenuController_ = nullptr; // owned by the window
    std::optional<vorn::VornSuiteCommandBus::Token> suiteCommandObserver_;
    std::optional<vorn::VornSuiteSessionBus::Token> vornServeRegistryObserver_;
    bool hiddenFromTaskBar_ = false;
    bool terminated_ = false;
};

} // namespace vorndb
