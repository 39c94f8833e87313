/*
 * Keeps a tray icon, its menu and a popover in step with the studio's view model. Signals from the
 * connections and the settings lead to renderStatusItem, which reads the state afresh and derives
 * tint, badge and tool tip from it. The menu is refilled from quickActions whenever it is about to
 * show, and the popover is built for each showing. Menu actions open the studio window before they
 * ask the view model for a panel, sheet or connection. Without a system tray the icon pointer
 * stays null, which the methods using it check.
 */
#include "VornDB/App/MenuBarDBController.h"

#include "VornDB/App/TrayIcons.h"
#include "VornDB/ViewModel/DBStudioViewModel.h"
#include "VornDB/Views/MenuBarDBPopoverView.h"
#include "VornKit/Localization/VornText.h"
#include "VornKit/UI/Glass/VornDisplayText.h"
#include "VornKit/UI/Panels/VornPopupPlacement.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

namespace vorndb {

MenuBarDBController::MenuBarDBController(DBStudioViewModel &model, std::function<void()> onOpenStudio,
                                         std::function<void()> onQuit, QObject *parent)
    : QObject(parent), model_(model), onOpenStudio_(std::move(onOpenStudio)), onQuit_(std::move(onQuit)),
      menu_(new QMenu())
{
    menu_->setObjectName("trayMenu");
    // Refilling at each showing picks up changed connections and a changed language, so the menu
    // needs no subscription of its own.
    QObject::connect(menu_, &QMenu::aboutToShow, this, &MenuBarDBController::rebuildContextMenu);
    rebuildContextMenu(); // a tray that asks for the menu before showing it gets a filled one
    // Leaving here keeps statusItem_ null and makes no subscriptions; the menu and the popover can
    // still be used.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        return;
    }
    statusItem_ = new QSystemTrayIcon(this);
    // The icon does not own the menu: the destructor deletes it, after tearDown has removed the
    // icon that points to it.
    statusItem_->setContextMenu(menu_);
    QObject::connect(statusItem_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) {
            togglePopover();
        }
    });
    const auto render = [this] { renderStatusItem(); };
    subscriptions_ << QObject::connect(&model_.connections(), &StudioConnections::connectionStateChanged, this, render)
                   << QObject::connect(&model_.context(), &StudioContext::settingsChanged, this, render);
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
    // isVisible() only tells that show() was called, so the tray itself is asked again: it may
    // have gone since.
    return statusItem_ != nullptr && statusItem_->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

QString MenuBarDBController::statusTitle(const DBStudioViewModel &model)
{
    const std::size_t tunnels = model.connections().activeTunnels().size();
    // Open tunnels win over the active connection: two tunnels give " SSH·2" whatever engine is
    // connected. The leading space lets toolTip append the result straight to "VornDB".
    if (tunnels > 0) {
        return QString::fromUtf8(" SSH\u00b7") + QString::number(tunnels);
    }
    const auto active = model.connections().activeConnection();
    return active ? " " + QString::fromUtf8(shortTag(active->engine)) : QString();
}

QString MenuBarDBController::toolTip(const DBStudioViewModel &model)
{
    const auto language = model.context().language();
    const auto active = model.connections().activeConnection();
    const std::size_t tunnels = model.connections().activeTunnels().size();
    // With no connection and two tunnels the English text reads "VornDB SSH·2 · Idle · 2 SSH
    // tunnels"; with nothing open it is "VornDB · Idle · 0 SSH tunnels".
    const std::string count = std::to_string(tunnels);
    return "VornDB" + statusTitle(model) +
           QString::fromStdString(
               " \u00b7 " + (active ? active->name : vorn::vornText("Idle", "Hazır", std::nullopt, language)) +
               " \u00b7 " + vorn::vornText(count + " SSH tunnels", count + " SSH tüneli", std::nullopt, language));
}

void MenuBarDBController::renderStatusItem()
{
    if (statusItem_ == nullptr) {
        return;
    }
    // Same precedence as statusTitle, tunnels before connection, so tint and badge cannot
    // disagree. The badge drops the title's leading space.
    const TrayState state = !model_.connections().activeTunnels().empty() ? TrayState::tunnelled
                            : model_.connections().activeConnection()     ? TrayState::connected
                                                                          : TrayState::idle;
    statusItem_->setIcon(trayIcon(state, statusTitle(model_).trimmed()));
    statusItem_->setToolTip(vorn::vornPlainToolTip(toolTip(model_)));
}

void MenuBarDBController::togglePopover()
{
    if (popover_ != nullptr && popover_->isVisible()) {
        closePopover();
    } else {
        showPopover();
    }
}

void MenuBarDBController::showPopover(std::optional<QRect> anchor)
{
    if (popover_ != nullptr && popover_->isVisible()) {
        return;
    }
    // Built anew on every showing, so its height is measured again.
    auto *popover = new QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint);
    popover->setObjectName("trayPopover");
    // Closing by any route, a click outside included, deletes the widget, and the QPointer
    // popover_ then turns null by itself. Until that happens the popover exists but is hidden,
    // hence the visibility tests beside the null tests.
    popover->setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(popover);
    layout->setContentsMargins(0, 0, 0, 0);
    // WA_DeleteOnClose deletes later, from the event loop, so this callback can close the popover
    // it runs in and still go on to open the studio.
    layout->addWidget(new MenuBarDBPopoverView(model_.context(), model_.connections(), model_.discovery(), [this] {
        closePopover();
        openStudio();
    }));
    // A hint of 600 becomes 420 and one of 100 becomes 180. The minimum size hint comes last and
    // may exceed the fixed width and the maximum height.
    const int height = std::clamp(popover->sizeHint().height(), popoverMinimumHeight, popoverMaximumHeight);
    const QSize size = QSize(popoverWidth, height).expandedTo(popover->minimumSizeHint());

    // Next to the icon when the tray says where it is, else the given area, else the pointer; on the
    // screen of whichever it is, even when that is a panel at the screen's very edge.
    const QRect icon = statusItem_ != nullptr ? statusItem_->geometry() : QRect();
    // The empty QRect used when there is no icon is not valid, so the choice falls through to the
    // anchor, then to a 1 by 1 area at the pointer.
    const QRect area = icon.isValid() ? icon : anchor.value_or(QRect(QCursor::pos(), QSize(1, 1)));
    const QRect frame = vorn::vornPopupFrame(area, size, popoverGap);
    popover->resize(frame.size());
    popover->move(frame.topLeft());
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
    // The connections would end with this object anyway; cutting them here matters when tearDown
    // is called earlier. A second call finds nothing left to remove.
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

void MenuBarDBController::openStudio()
{
    if (onOpenStudio_) {
        onOpenStudio_();
    }
}

void MenuBarDBController::rebuildContextMenu()
{
    menu_->clear();
    vorn::vornFillMenu(*menu_, quickActions());
}

std::vector<vorn::VornMenuElement> MenuBarDBController::quickActions()
{
    using vorn::VornMenuElement;
    // Titles are closures that read the language when asked, not when the list is built. They keep
    // bare pointers, so pass string literals, and they hold `this`, so the elements must not be
    // used after the controller is gone.
    const auto text = [this](const char *en, const char *tr) {
        return [this, en, tr] { return vorn::vornText(en, tr, std::nullopt, model_.context().language()); };
    };
    std::vector<VornMenuElement> elements;
    elements.push_back(VornMenuElement::item(
        {.title = text("Quick Open SQLite / DuckDB\u2026", "Hızlı SQLite / DuckDB Aç\u2026"), .action = [this] {
             openStudio();
             model_.discovery().presentOpenSQLitePanel();
         }}));
    elements.push_back(
        VornMenuElement::item({.title = text("New Connection\u2026", "Yeni Bağlantı\u2026"), .action = [this] {
                                   openStudio();
                                   // Cleared before the sheet is shown, so that a profile from an
                                   // earlier edit is not carried into a new connection.
                                   model_.setEditingConnection(std::nullopt);
                                   model_.setShowConnectionEditorSheet(true);
                               }}));
    elements.push_back(VornMenuElement::item(
        {.title = text("Discover Local & VornServe DBs\u2026", "Yerel & VornServe DB'leri Keşfet\u2026"),
         .action = [this] {
             openStudio();
             model_.discovery().setShowDiscoverySheet(true);
             model_.discovery().runLocalDiscovery();
         }}));
    const auto &connections = model_.connections().connections();
    if (!connections.empty()) {
        elements.push_back(VornMenuElement::divider());
    }
    // Takes the first entries in the list's own order: of eight connections, indexes 0 to 4 get a
    // row.
    for (std::size_t index = 0; index < connections.size() && index < recentConnectionLimit; ++index) {
        const auto &profile = connections[index];
        const std::string title = "[" + std::string(shortTag(profile.engine)) + "] " + profile.name;
        elements.push_back(VornMenuElement::item({.title = [title] { return title; },
                                                  .action =
                                                      [this, id = profile.id] {
                                                          // The row keeps only the id and looks the profile up
                                                          // when clicked: an edited profile connects with its
                                                          // current values, and for one deleted meanwhile
                                                          // nothing happens, not even the studio opening.
                                                          const auto &saved = model_.connections().connections();
                                                          const auto found = std::find_if(
                                                              saved.begin(), saved.end(),
                                                              [&](const auto &entry) { return entry.id == id; });
                                                          if (found == saved.end()) {
                                                              return;
                                                          }
                                                          openStudio();
                                                          model_.connections().connect(*found);
                                                      }}));
    }
    elements.push_back(VornMenuElement::divider());
    elements.push_back(VornMenuElement::item(
        {.title = text("Open VornDB Studio", "VornDB Stüdyoyu Aç"), .action = [this] { openStudio(); }}));
    elements.push_back(VornMenuElement::item({.title = text("Quit VornDB", "VornDB'den Çık"), .action = [this] {
                                                  if (onQuit_) {
                                                      onQuit_();
                                                  }
                                              }}));
    return elements;
}

} // namespace vorndb
