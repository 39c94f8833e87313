/*
 * Builds a window's menu bar from a configuration and keeps its texts and states current through
 * closures. Adding an item or menu stores its closures in tables keyed by the action or menu
 * pointer; opening a menu, a focus change or a language notification looks them up and runs them
 * again. Declared submenus are rebuilt from their builder each time they open, so their items'
 * entries have to be erased before the actions are deleted. Edit commands go to the focused widget
 * by slot name, or to an override the program gave.
 */
#include "VornKit/UI/Panels/VornAppMenuController.h"

#include "VornKit/Localization/VornText.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace vorn {
namespace {

// A menu reads a lone "&" as the mark of its access key: "Feedback & Ideas" would lose it.
QString menuText(const std::string &text)
{
    return QString::fromStdString(text).replace(u'&', QStringLiteral("&&"));
}

} // namespace

VornAppMenuController::VornAppMenuController(QMainWindow *window, Configuration configuration)
    : QObject(window), configuration_(std::move(configuration)), window_(window), mainMenu_(new QMenuBar(window))
{
    // Set before any title is made, since the title closures call language() without checking it.
    if (!configuration_.language) {
        configuration_.language = [] { return VornLanguage::current(); };
    }
    mainMenu_->setObjectName(QStringLiteral("vornMainMenu"));

    QMenu *application = mainMenu_->addMenu(menuText(configuration_.appName));
    application->setObjectName(QStringLiteral("vornApplicationMenu"));
    connect(application, &QMenu::aboutToShow, this, [this, application] { menuNeedsUpdate(application); });
    populateApplicationMenu(application);

    if (!configuration_.fileMenuItems.empty()) {
        QMenu *file = addTopLevelMenu(text("File", "Dosya"));
        file->setObjectName(QStringLiteral("vornFileMenu"));
        appendElements(configuration_.fileMenuItems, file);
    }
    QMenu *edit = addTopLevelMenu(text("Edit", "Düzen"));
    edit->setObjectName(QStringLiteral("vornEditMenu"));
    populateEditMenu(edit);
    for (const VornCustomMenu &custom : configuration_.customMenus) {
        appendElements(custom.elements, addTopLevelMenu(custom.title));
    }
    windowsMenu_ = addTopLevelMenu(text("Window", "Pencere"));
    windowsMenu_->setObjectName(QStringLiteral("vornWindowMenu"));
    populateWindowMenu(windowsMenu_);

    window->setMenuBar(mainMenu_);
    // An item with skipWhenEditingText has to be off as soon as a text field gets the focus,
    // because a disabled action's shortcut does not fire and the key is then free for the field.
    connect(qApp, &QApplication::focusChanged, this, &VornAppMenuController::revalidateAll);
    // The menu bar shows its titles all the time, so a new language retitles them at once.
    languageObservation_ = NotificationObservation(NotificationCenter::defaultCenter(),
                                                   VornLanguage::didChangeNotification, [this](const Notification &) {
                                                       // Queued, so the retitling waits for the event loop
                                                       // of the controller's thread; Qt drops the call if
                                                       // the controller is destroyed first.
                                                       QMetaObject::invokeMethod(
                                                           this, [this] { retitleAll(); }, Qt::QueuedConnection);
                                                   });
    // Adding a bound item applies its title and isHidden but not isEnabled; this pass gives the
    // enabled states their first values.
    revalidateAll();
}

VornAppMenuController::~VornAppMenuController() = default;

VornMenuElement::Title VornAppMenuController::text(const char *en, const char *tr) const
{
    // Keeps the two pointers, not copies of the texts, so callers must pass literals or other
    // strings that outlive the closure. The language is asked for at each call.
    return [this, en, tr] { return vornText(en, tr, configuration_.language()); };
}

QMenu *VornAppMenuController::addTopLevelMenu(VornMenuElement::Title title)
{
    QMenu *menu = mainMenu_->addMenu(menuText(title()));
    menuTitleUpdaters_[menu] = std::move(title);
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { menuNeedsUpdate(menu); });
    topLevelMenus_.push_back(menu);
    return menu;
}

// Stores the item's behaviour in itemBindings_ under the action's pointer. The trigger looks the
// binding up again instead of capturing it, so an item whose binding was erased does nothing.
QAction *VornAppMenuController::addBoundItem(QMenu *menu, ItemBinding binding, const QKeySequence &shortcut,
                                             const char *name)
{
    QAction *action = menu->addAction(menuText(binding.title()));
    action->setShortcut(shortcut);
    if (name != nullptr) {
        action->setObjectName(QString::fromLatin1(name));
    }
    if (binding.isHidden) {
        action->setVisible(!binding.isHidden());
    }
    connect(action, &QAction::triggered, this, [this, action] {
        const auto found = itemBindings_.find(action);
        if (found != itemBindings_.end() && found->second.action) {
            // A copy: the action may rebuild the menu that holds this binding.
            const auto run = found->second.action;
            run();
        }
    });
    itemBindings_[action] = std::move(binding);
    return action;
}

QAction *VornAppMenuController::addStandardItem(QMenu *menu, VornMenuElement::Title title, const QKeySequence &shortcut,
                                                const char *name, std::function<void()> action,
                                                std::function<bool()> isAvailable)
{
    QAction *item = menu->addAction(menuText(title()));
    item->setShortcut(shortcut);
    item->setObjectName(QString::fromLatin1(name));
    connect(item, &QAction::triggered, this, std::move(action));
    // A standard item's title is looked up in titleUpdaters_ and its availability in
    // standardItems_, so it needs an entry in both, and unregisterBindings clears both.
    titleUpdaters_[item] = title;
    standardItems_[item] = StandardItem{std::move(title), std::move(isAvailable)};
    return item;
}

void VornAppMenuController::populateApplicationMenu(QMenu *menu)
{
    if (configuration_.onOpenSettings) {
        VornMenuElement::Title title =
            configuration_.settingsTitle ? configuration_.settingsTitle : text("Settings…", "Ayarlar…");
        addBoundItem(menu, {.title = std::move(title), .action = configuration_.onOpenSettings},
                     QKeySequence(Qt::CTRL | Qt::Key_Comma), "vornMenu.settings");
        menu->addSeparator();
    }
    addBoundItem(menu,
                 {.title = text("Send Feedback & Ideas…", "Geri Bildirim & Fikir Gönder…"),
                  // An item that would do nothing is not offered.
                  .isHidden = [this] { return !feedbackHandler_; },
                  .action =
                      [this] {
                          if (feedbackHandler_) {
                              feedbackHandler_(configuration_.appName, VornAppVersion::current("1.0.0", "100"),
                                               configuration_.language());
                          }
                      }},
                 QKeySequence(), "vornMenu.feedback");
    menu->addSeparator();
    addStandardItem(
        menu,
        [this] {
            return vornText("Quit " + configuration_.appName, configuration_.appName + " Uygulamasından Çık",
                            configuration_.language());
        },
        QKeySequence(Qt::CTRL | Qt::Key_Q), "vornMenu.quit",
        [this] {
            if (configuration_.onQuit) {
                configuration_.onQuit();
            } else {
                QCoreApplication::quit();
            }
        },
        {});
}

void VornAppMenuController::populateEditMenu(QMenu *menu)
{
    const std::optional<VornEditMenuOverrides> &overrides = configuration_.editOverrides;
    // A command with an override goes to a focused text field while one has the focus, else to
    // the program; without one it goes to the focused widget's slot of that name.
    const auto command = [&](const char *en, const char *tr, const QKeySequence &shortcut, const char *slot,
                             const std::function<void()> &override, const std::function<bool()> &can) {
        // The add functions copy this name into a QString, so it may be local. The closures keep
        // the slot pointer itself, which therefore has to be a literal.
        const std::string name = std::string("vornMenu.") + slot;
        if (!override) {
            addStandardItem(
                menu, text(en, tr), shortcut, name.c_str(), [slot] { sendToFocus(slot); },
                [slot] { return focusHasSlot(slot); });
            return;
        }
        // With a text field focused the item is enabled whatever the program's check says: if
        // canUndo returns false, Undo is grey over a canvas but active in a QLineEdit.
        addBoundItem(menu,
                     {.title = text(en, tr),
                      .isEnabled = [can] { return isTextInputFocused() || !can || can(); },
                      .action =
                          [slot, override] {
                              if (isTextInputFocused()) {
                                  sendToFocus(slot);
                              } else {
                                  override();
                              }
                          }},
                     shortcut, name.c_str());
    };
    // Absent overrides are read as an empty set, which sends each command down the focus path. The
    // closures copy the functions they use, so this local object need not outlive the call.
    const VornEditMenuOverrides none;
    const VornEditMenuOverrides &given = overrides ? *overrides : none;
    command("Undo", "Geri Al", QKeySequence(Qt::CTRL | Qt::Key_Z), "undo", given.undo, given.canUndo);
    command("Redo", "Yinele", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), "redo", given.redo, given.canRedo);
    menu->addSeparator();
    command("Cut", "Kes", QKeySequence(Qt::CTRL | Qt::Key_X), "cut", given.cut, {});
    command("Copy", "Kopyala", QKeySequence(Qt::CTRL | Qt::Key_C), "copy", given.copy, {});
    command("Paste", "Yapıştır", QKeySequence(Qt::CTRL | Qt::Key_V), "paste", given.paste, {});
    if (given.duplicate) {
        addBoundItem(menu, {.title = text("Duplicate", "Çoğalt"), .action = given.duplicate},
                     QKeySequence(Qt::CTRL | Qt::Key_D), "vornMenu.duplicate");
    }
    command("Select All", "Tümünü Seç", QKeySequence(Qt::CTRL | Qt::Key_A), "selectAll", given.selectAll, {});
}

void VornAppMenuController::populateWindowMenu(QMenu *menu)
{
    // Asked at each trigger, so the commands act on whichever of the program's windows is active,
    // a dialog included. With none active they fall back to the window that carries the menu bar.
    const auto activeWindow = [this]() -> QWidget * {
        QWidget *active = QApplication::activeWindow();
        return active != nullptr ? active : window_;
    };
    addStandardItem(menu, text("Minimize", "Küçült"), QKeySequence(Qt::CTRL | Qt::Key_M), "vornMenu.minimize",
                    [activeWindow] { activeWindow()->showMinimized(); }, {});
    addStandardItem(menu, text("Close Window", "Pencereyi Kapat"), configuration_.closeWindowShortcut,
                    "vornMenu.closeWindow", [activeWindow] { activeWindow()->close(); }, {});
    if (!configuration_.windowMenuItems.empty()) {
        menu->addSeparator();
        appendElements(configuration_.windowMenuItems, menu);
    }
}

void VornAppMenuController::appendElements(const std::vector<VornMenuElement> &elements, QMenu *menu)
{
    for (const VornMenuElement &element : elements) {
        if (const auto *item = std::get_if<VornMenuElement::Item>(&element.value)) {
            addBoundItem(menu,
                         {.title = item->title,
                          .isEnabled = item->isEnabled,
                          .isHidden = item->isHidden,
                          .skipWhenEditingText = item->skipWhenEditingText,
                          .action = item->action},
                         item->shortcut, nullptr);
        } else if (const auto *divider = std::get_if<VornMenuElement::Divider>(&element.value)) {
            QAction *separator = menu->addSeparator();
            // Only a divider with a check is registered. revalidateAll does not visit
            // hiddenChecks_, so the divider's visibility is refreshed when its menu opens, not on
            // focus changes.
            if (divider->isHidden) {
                separator->setVisible(!divider->isHidden());
                hiddenChecks_[separator] = divider->isHidden;
            }
        } else if (const auto *submenu = std::get_if<VornMenuElement::Submenu>(&element.value)) {
            auto *child = new QMenu(menuText(submenu->title()), menu);
            connect(child, &QMenu::aboutToShow, this, [this, child] { menuNeedsUpdate(child); });
            // A submenu has three entries: its title under the menu and again under the menu's
            // action, so that validating the parent menu retitles it too, and its builder.
            menuTitleUpdaters_[child] = submenu->title;
            titleUpdaters_[child->menuAction()] = submenu->title;
            dynamicSubmenuBuilders_[child] = submenu->items;
            // The builder also runs now, not just on opening, so the items and their shortcuts
            // exist before the submenu is first shown.
            appendElements(submenu->items(), child);
            menu->addMenu(child);
        }
    }
}

// Erases the entries of a menu's items and, by recursion, of the submenus below. The menu's own
// title and builder stay, since the menu is kept and refilled. Must run while the actions still
// exist: a leftover key would make revalidateAll touch a deleted action.
void VornAppMenuController::unregisterBindings(QMenu *menu)
{
    for (QAction *action : menu->actions()) {
        itemBindings_.erase(action);
        standardItems_.erase(action);
        hiddenChecks_.erase(action);
        titleUpdaters_.erase(action);
        if (QMenu *child = action->menu()) {
            unregisterBindings(child);
            menuTitleUpdaters_.erase(child);
            dynamicSubmenuBuilders_.erase(child);
        }
    }
}

void VornAppMenuController::menuNeedsUpdate(QMenu *menu)
{
    if (const auto title = menuTitleUpdaters_.find(menu); title != menuTitleUpdaters_.end()) {
        menu->setTitle(menuText(title->second()));
    }
    if (const auto builder = dynamicSubmenuBuilders_.find(menu); builder != dynamicSubmenuBuilders_.end()) {
        const auto build = builder->second;
        unregisterBindings(menu);
        // Gathered before clear(), which removes the actions through which the child menus are
        // reached but does not delete the menus themselves.
        std::vector<QMenu *> discarded;
        for (QAction *action : menu->actions()) {
            if (QMenu *child = action->menu()) {
                discarded.push_back(child);
            }
        }
        menu->clear();
        for (QMenu *child : discarded) {
            child->deleteLater();
        }
        appendElements(build(), menu);
        return;
    }
    for (QAction *action : menu->actions()) {
        validate(action);
    }
}

// Brings one action up to date from the tables. A bound item is handled wholly by its binding;
// other actions take whatever of title, visibility and availability they have an entry for.
void VornAppMenuController::validate(QAction *action)
{
    if (const auto bound = itemBindings_.find(action); bound != itemBindings_.end()) {
        const ItemBinding &binding = bound->second;
        action->setText(menuText(binding.title()));
        const bool hidden = binding.isHidden && binding.isHidden();
        action->setVisible(!hidden);
        // Hidden and skipped items are switched off without asking isEnabled. For example, an item
        // on the Delete key with skipWhenEditingText is off while a QLineEdit has the focus, so
        // the key deletes text there.
        if (hidden || (binding.skipWhenEditingText && isTextInputFocused())) {
            action->setEnabled(false);
            return;
        }
        action->setEnabled(!binding.isEnabled || binding.isEnabled());
        return;
    }
    if (const auto title = titleUpdaters_.find(action); title != titleUpdaters_.end()) {
        action->setText(menuText(title->second()));
    }
    if (const auto hidden = hiddenChecks_.find(action); hidden != hiddenChecks_.end()) {
        action->setVisible(!hidden->second());
    }
    if (const auto standard = standardItems_.find(action); standard != standardItems_.end()) {
        action->setEnabled(!standard->second.isAvailable || standard->second.isAvailable());
    }
}

// The program's checks and titles run while these tables are being iterated, so they must not add
// or remove menu items, which could invalidate the loop.
void VornAppMenuController::revalidateAll()
{
    for (const auto &[action, binding] : itemBindings_) {
        validate(action);
    }
    for (const auto &[action, standard] : standardItems_) {
        validate(action);
    }
}

// Covers menus, submenu actions and standard items from the two title tables; bound items keep
// their titles in their bindings and are retitled by the revalidation at the end.
void VornAppMenuController::retitleAll()
{
    for (const auto &[menu, title] : menuTitleUpdaters_) {
        menu->setTitle(menuText(title()));
    }
    for (const auto &[action, title] : titleUpdaters_) {
        action->setText(menuText(title()));
    }
    revalidateAll();
}

std::size_t VornAppMenuController::registeredClosureCount() const
{
    // One thing can count more than once: a bound item adds 1, a standard item 2 and a submenu 3,
    // so a submenu holding two bound items adds 5.
    return itemBindings_.size() + standardItems_.size() + hiddenChecks_.size() + titleUpdaters_.size() +
           menuTitleUpdaters_.size() + dynamicSubmenuBuilders_.size();
}

bool VornAppMenuController::isTextInputFocused()
{
    // With no focus the pointer is null, and qobject_cast of null gives null, so the answer is
    // false. A read-only field counts as text input too.
    const QWidget *focus = QApplication::focusWidget();
    return qobject_cast<const QLineEdit *>(focus) != nullptr || qobject_cast<const QTextEdit *>(focus) != nullptr ||
           qobject_cast<const QPlainTextEdit *>(focus) != nullptr;
}

bool VornAppMenuController::focusHasSlot(const char *slot)
{
    const QWidget *focus = QApplication::focusWidget();
    if (focus == nullptr) {
        return false;
    }
    // The meta-object is searched by full signature, so undo becomes undo(), which a QLineEdit has
    // and a QPushButton has not. Index 0 is valid; -1 means not found.
    const QByteArray signature = QByteArray(slot) + "()";
    return focus->metaObject()->indexOfMethod(signature.constData()) >= 0;
}

void VornAppMenuController::sendToFocus(const char *slot)
{
    if (focusHasSlot(slot)) {
        QMetaObject::invokeMethod(QApplication::focusWidget(), slot);
    }
}

} // namespace vorn
