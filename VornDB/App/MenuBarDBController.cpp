#include "VornDB/App/MenuBarDBController.h"

#include "VornDB/App/TrayIcons.h"
#include "VornDB/ViewModel/DBStudioViewModel.h"
#include "VornDB/Views/MenuBarDBPopoverView.h"
#include "VornKit/Localization/VornText.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

namespace vorndb {

MenuBarDBController::MenuBarDBController(DBStudioViewModel &model, std::function<void()> onOpenStudio, QObject *parent)
    : QObject(parent), model_(model), onOpenStudio_(std::move(onOpenStudio)), statusItem_(new QSystemTrayIcon(this)),
      menu_(new QMenu())
{
    menu_->setObjectName("trayMenu");
    statusItem_->setContextMenu(menu_);
    QObject::connect(menu_, &QMenu::aboutToShow, this, &MenuBarDBController::rebuildContextMenu);
    QObject::connect(statusItem_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) {
            togglePopover();
        }
    });
    const auto render = [this] { renderStatusItem(); };
    subscriptions_ << QObject::connect(&model_.connections(), &StudioConnections::connectionStateChanged, this, render)
                   << QObject::connect(&model_, &DBStudioViewModel::settingsChanged, this, render);
    rebuildContextMenu(); // a tray that asks for the menu before showing it gets a filled one
    renderStatusItem();
    statusItem_->show();
}

MenuBarDBController::~MenuBarDBController()
{
    tearDown();
    delete menu_;
}

bool MenuBarDBController::isShown() const
{
    return statusItem_ != nullptr && statusItem_->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

QString MenuBarDBController::toolTip(const DBStudioViewModel &model)
{
    const auto language = model.language();
    const auto active = model.connections().activeConnection();
    const std::size_t tunnels = model.connections().activeTunnels().size();
    const std::string count = std::to_string(tunnels);
    return QString::fromStdString(
        "VornDB \u00b7 " + (active ? active->name : vorn::vornText("Idle", "Hazır", std::nullopt, language)) +
        " \u00b7 " + vorn::vornText(count + " SSH tunnels", count + " SSH tüneli", std::nullopt, language));
}

void MenuBarDBController::renderStatusItem()
{
    if (statusItem_ == nullptr) {
        return;
    }
    const TrayState state = !model_.connections().activeTunnels().empty() ? TrayState::tunnelled
                            : model_.connections().activeConnection()     ? TrayState::connected
                                                                          : TrayState::idle;
    statusItem_->setIcon(trayIcon(state));
    statusItem_->setToolTip(toolTip(model_));
}

void MenuBarDBController::togglePopover()
{
    if (popover_ != nullptr && popover_->isVisible()) {
        closePopover();
    } else {
        showPopover();
    }
}

void MenuBarDBController::showPopover()
{
    if (statusItem_ == nullptr || (popover_ != nullptr && popover_->isVisible())) {
        return;
    }
    // Built anew on every showing, so its height is measured again.
    auto *popover = new QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint);
    popover->setObjectName("trayPopover");
    popover->setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(popover);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new MenuBarDBPopoverView(model_, [this] {
        closePopover();
        if (onOpenStudio_) {
            onOpenStudio_();
        }
    }));
    const int height = std::clamp(popover->sizeHint().height(), popoverMinimumHeight, popoverMaximumHeight);
    popover->resize(popoverWidth, height);

    // Under the icon when the tray says where it is, else under the pointer; always on the screen.
    const QRect icon = statusItem_->geometry();
    const QPoint anchor = icon.isValid() ? QPoint(icon.center().x(), icon.bottom() + 4) : QCursor::pos();
    const QScreen *screen = QGuiApplication::screenAt(anchor);
    const QRect available = screen != nullptr ? screen->availableGeometry() : QRect(QPoint(), QSize(1920, 1080));
    QPoint origin(anchor.x() - popoverWidth / 2, anchor.y());
    if (origin.y() + height > available.bottom()) { // a tray at the bottom: above it
        origin.setY((icon.isValid() ? icon.top() : anchor.y()) - height - 4);
    }
    origin.setX(std::clamp(origin.x(), available.left(), std::max(available.left(), available.right() - popoverWidth)));
    origin.setY(std::clamp(origin.y(), available.top(), std::max(available.top(), available.bottom() - height)));
    popover->move(origin);
    popover_ = popover;
    popover->show();
    popover->activateWindow();
}

void MenuBarDBController::closePopover()
{
    if (popover_ != nullptr) {
        popover_->close();
    }
}

void MenuBarDBController::tearDown()
{
    closePopover();
    for (const auto &subscription : subscriptions_) {
        QObject::disconnect(subscription);
    }
    subscriptions_.clear();
    if (statusItem_ != nullptr) {
        statusItem_->hide();
        delete statusItem_;
        statusItem_ = nullptr;
    }
}

void MenuBarDBController::rebuildContextMenu()
{
    menu_->clear();
    const auto language = model_.language();
    const auto text = [language](const char *en, const char *tr) {
        return QString::fromStdString(vorn::vornText(en, tr, std::nullopt, language));
    };
    const auto openStudio = [this] {
        if (onOpenStudio_) {
            onOpenStudio_();
        }
    };
    menu_->addAction(text("Quick Open SQLite / DuckDB\u2026", "Hızlı SQLite / DuckDB Aç\u2026"), this,
                     [this, openStudio] {
                         openStudio();
                         model_.discovery().presentOpenSQLitePanel();
                     });
    menu_->addAction(text("New Connection\u2026", "Yeni Bağlantı\u2026"), this, [this, openStudio] {
        openStudio();
        model_.setEditingConnection(std::nullopt);
        model_.setShowConnectionEditorSheet(true);
    });
    // Doubled after the choice of language: a lone "&" is a menu's access-key mark.
    menu_->addAction(text("Discover Local & VornServe DBs\u2026", "Yerel & VornServe DB'leri Keşfet\u2026")
                         .replace(u'&', QStringLiteral("&&")),
                     this, [this, openStudio] {
                         openStudio();
                         model_.discovery().setShowDiscoverySheet(true);
                         model_.discovery().runLocalDiscovery();
                     });
    const auto &connections = model_.connections().connections();
    if (!connections.empty()) {
        menu_->addSeparator();
    }
    for (std::size_t index = 0; index < connections.size() && index < recentConnectionLimit; ++index) {
        const auto &profile = connections[index];
        const QString title = QString::fromStdString("[" + std::string(shortTag(profile.engine)) + "] " + profile.name);
        menu_->addAction(title, this, [this, openStudio, id = profile.id] {
            const auto &saved = model_.connections().connections();
            const auto found =
                std::find_if(saved.begin(), saved.end(), [&](const auto &entry) { return entry.id == id; });
            if (found == saved.end()) {
                return;
            }
            openStudio();
            model_.connections().connect(*found);
        });
    }
    menu_->addSeparator();
    menu_->addAction(text("Open VornDB Studio", "VornDB Stüdyoyu Aç"), this, openStudio);
    QAction *quit = menu_->addAction(text("Quit VornDB", "VornDB'den Çık"), this, [] { QCoreApplication::quit(); });
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
}

} // namespace vorndb
