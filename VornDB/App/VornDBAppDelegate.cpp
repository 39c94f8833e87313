#include "VornDB/App/VornDBAppDelegate.h"

#include "VornDB/App/DBStudioWindowController.h"
#include "VornDB/App/MenuBarDBController.h"
#include "VornDB/App/QtStudioPlatform.h"
#include "VornDB/App/StudioOpenRouting.h"
#include "VornDB/App/TaskBarPresence.h"
#include "VornDB/ViewModel/DBStudioViewModel.h"
#include "VornDBCore/Store/ConnectionStore.h"
#include "VornKit/Foundation/VornAppLogger.h"
#include "VornKit/Foundation/VornAppVersion.h"
#include "VornKit/Localization/VornText.h"
#include "VornKit/UI/Desktop/VornAppActivationDelegate.h"
#include "VornKit/UI/Desktop/VornBackgroundWork.h"
#include "VornKit/UI/Desktop/VornDBusSuiteBus.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QSystemTrayIcon>
#include <QTimer>

#include <chrono>

namespace vorndb {

namespace {

constexpr const char *registryReloadNotification = "com.halvanon.vornserve.reloadRegistry";
constexpr std::chrono::milliseconds suiteCommandPickUpDelay{350};

// Sends an edit command to the focused widget's slot of that name, as a text field has them.
void sendToFocus(const char *slot)
{
    if (QWidget *focus = QApplication::focusWidget()) {
        QMetaObject::invokeMethod(focus, slot);
    }
}

} // namespace

VornDBAppDelegate::VornDBAppDelegate()
    : store_(std::make_unique<ConnectionStore>()), viewModel_(std::make_unique<DBStudioViewModel>(*store_))
{
}

VornDBAppDelegate::~VornDBAppDelegate()
{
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

    studioWindowController_ = new DBStudioWindowController(
        *viewModel_, [this] { return trayIsShown(); },
        [this](QMainWindow &window) { buildMainMenu(*window.menuBar()); });
    viewModel_->setPlatform(std::make_shared<QtStudioPlatform>(
        [this]() -> QWidget * { return studioWindowController_ ? studioWindowController_->window() : nullptr; }));
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        menuBarController_ = new MenuBarDBController(*viewModel_, [this] { openStudioWindow(); });
    }
    applyTaskBarPolicy(viewModel_->settings().hideDockIcon);
    viewModel_->onHideDockIconChanged = [this](bool hide) { applyTaskBarPolicy(hide); };
    viewModel_->onOpenStudioRequested = [this] { openStudioWindow(); };
    registerSuiteCommandBus();
    // Without a tray there would be nothing to show the window from: it shows whatever the setting says.
    if (!viewModel_->settings().startInMenuBarOnly || !trayIsShown()) {
        openStudioWindow();
    }
}

void VornDBAppDelegate::openStudioWindow()
{
    if (studioWindowController_ != nullptr) {
        studioWindowController_->showWindow();
        if (hiddenFromTaskBar_) { // the window manager forgets it while the window is hidden
            setListedInTaskBar(*studioWindowController_->window(), false);
        }
    }
}

void VornDBAppDelegate::openURIs(const QStringList &uris)
{
    openHandedOverURIs(*viewModel_, uris, [this] { openStudioWindow(); });
}

void VornDBAppDelegate::applicationWillTerminate()
{
    if (terminated_) {
        return;
    }
    terminated_ = true;
    if (suiteCommandObserver_) {
        vorn::VornSuiteCommandBus::shared().stopListening(*suiteCommandObserver_);
        suiteCommandObserver_.reset();
    }
    if (vornServeRegistryObserver_) {
        vorn::VornSuiteSessionBus::shared()->removeObserver(*vornServeRegistryObserver_);
        vornServeRegistryObserver_.reset();
    }
    viewModel_->prepareForTermination();
    if (menuBarController_ != nullptr) {
        menuBarController_->tearDown();
    }
}

void VornDBAppDelegate::registerSuiteCommandBus()
{
    // Other suite programs reach the studio over the session bus; without one, only this process can.
    vorn::VornDBusSuiteBus::installShared();
    // A command that started the program waits until the launch has settled, as its sender expects.
    QTimer::singleShot(suiteCommandPickUpDelay, this, [this] {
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
                if (viewModel_->showDiscoverySheet()) {
                    viewModel_->runLocalDiscovery();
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
    viewModel_->setEditingConnection(std::nullopt);
    viewModel_->setShowConnectionEditorSheet(true);
}

void VornDBAppDelegate::menuOpenFile()
{
    openStudioWindow();
    viewModel_->presentOpenSQLitePanel();
}

void VornDBAppDelegate::menuOpenDiscovery()
{
    openStudioWindow();
    viewModel_->setShowDiscoverySheet(true);
    viewModel_->runLocalDiscovery();
}

void VornDBAppDelegate::menuNewQueryTab()
{
    openStudioWindow();
    viewModel_->addQueryTab(std::nullopt, "");
    viewModel_->setWorkspaceMode(WorkspaceMode::sql);
}

void VornDBAppDelegate::menuRunActiveQuery()
{
    openStudioWindow();
    switch (viewModel_->workspaceMode()) {
    case WorkspaceMode::sql: viewModel_->requestRunActiveSQL(); break;
    case WorkspaceMode::data: viewModel_->loadCurrentTablePage(); break;
    default: break;
    }
}

void VornDBAppDelegate::menuFormatSQL()
{
    openStudioWindow();
    viewModel_->formatActiveSQL();
}

void VornDBAppDelegate::menuRefresh()
{
    const auto active = viewModel_->activeConnection();
    if (active && viewModel_->hasRedisClient(active->id)) {
        viewModel_->refreshRedisKeys();
    } else {
        viewModel_->refreshSchema();
    }
}

void VornDBAppDelegate::buildMainMenu(QMenuBar &menuBar)
{
    const vorn::VornLanguage language = viewModel_->language();
    const auto text = [language](const char *en, const char *tr) {
        return QString::fromStdString(vorn::vornText(en, tr, std::nullopt, language));
    };
    const auto add = [](QMenu *menu, const QString &title, const QKeySequence &keys, auto action) {
        // Doubled: a lone "&" is a menu's access-key mark and would vanish from "Settings & Drivers".
        QAction *item = menu->addAction(QString(title).replace(u'&', QStringLiteral("&&")));
        item->setShortcut(keys);
        QObject::connect(item, &QAction::triggered, menu, action);
        return item;
    };
    const auto edit = [](const char *slot) { return [slot] { sendToFocus(slot); }; };

    QMenu *app = menuBar.addMenu("VornDB");
    add(app, text("Settings & Drivers\u2026", "Ayarlar & Sürücüler\u2026"), QKeySequence(Qt::CTRL | Qt::Key_Comma),
        [this] { menuOpenSettings(); });
    app->addSeparator();
    add(app, text("Quit VornDB", "VornDB'den Çık"), QKeySequence(Qt::CTRL | Qt::Key_Q),
        [] { QCoreApplication::quit(); });

    QMenu *editMenu = menuBar.addMenu(text("Edit", "Düzen"));
    add(editMenu, text("Undo", "Geri Al"), QKeySequence(Qt::CTRL | Qt::Key_Z), edit("undo"));
    add(editMenu, text("Redo", "Yinele"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), edit("redo"));
    editMenu->addSeparator();
    add(editMenu, text("Cut", "Kes"), QKeySequence(Qt::CTRL | Qt::Key_X), edit("cut"));
    add(editMenu, text("Copy", "Kopyala"), QKeySequence(Qt::CTRL | Qt::Key_C), edit("copy"));
    add(editMenu, text("Paste", "Yapıştır"), QKeySequence(Qt::CTRL | Qt::Key_V), edit("paste"));
    add(editMenu, text("Select All", "Tümünü Seç"), QKeySequence(Qt::CTRL | Qt::Key_A), edit("selectAll"));

    QMenu *database = menuBar.addMenu(text("Database", "Veritabanı"));
    add(database, text("Open VornDB Studio", "VornDB Stüdyoyu Aç"), QKeySequence(Qt::CTRL | Qt::Key_0),
        [this] { menuOpenStudio(); });
    database->addSeparator();
    add(database, text("New Connection\u2026", "Yeni Bağlantı\u2026"), QKeySequence(Qt::CTRL | Qt::Key_N),
        [this] { menuNewConnection(); });
    add(database, text("Open SQLite / DuckDB / SQL File\u2026", "SQLite / DuckDB / SQL Dosyası Aç\u2026"),
        QKeySequence(Qt::CTRL | Qt::Key_O), [this] { menuOpenFile(); });
    add(database, text("Discover Local & VornServe DBs\u2026", "Yerel & VornServe DB'leri Keşfet\u2026"),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D), [this] { menuOpenDiscovery(); });
    database->addSeparator();
    add(database, text("New SQL Query Tab", "Yeni SQL Sorgu Sekmesi"), QKeySequence(Qt::CTRL | Qt::Key_T),
        [this] { menuNewQueryTab(); });
    add(database, text("Run Active Query", "Aktif Sorguyu Çalıştır"), QKeySequence(Qt::CTRL | Qt::Key_Return),
        [this] { menuRunActiveQuery(); });
    add(database, text("Format Active SQL", "Aktif SQL'i Biçimlendir"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F),
        [this] { menuFormatSQL(); });
    add(database, text("Refresh Schema & Data", "Şema & Veriyi Yenile"), QKeySequence(Qt::CTRL | Qt::Key_R),
        [this] { menuRefresh(); });

    QMenu *windowMenu = menuBar.addMenu(text("Window", "Pencere"));
    QWidget *window = menuBar.window();
    add(windowMenu, text("Minimize", "Küçült"), QKeySequence(Qt::CTRL | Qt::Key_M),
        [window] { window->showMinimized(); });
    add(windowMenu, text("Close Window", "Pencereyi Kapat"), QKeySequence(Qt::CTRL | Qt::Key_W),
        [window] { window->close(); });
}

} // namespace vorndb
