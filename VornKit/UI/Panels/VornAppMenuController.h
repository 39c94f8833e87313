#pragma once

#include "VornKit/Foundation/VornAppVersion.h"
#include "VornKit/Platform/NotificationCenter.h"
#include "VornKit/UI/Panels/VornMenuElement.h"

#include <QObject>

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;

namespace vorn {

// A main window's whole menu bar from a few declared values: the program menu, an optional File
// menu, Edit, custom menus and Window, always last. Texts follow `language` each time a menu
// opens, and every title at once when the kit's language changes; items built from closures are
// retitled, hidden and enabled then, and their enabled states also follow the focus so that a
// skipped shortcut reaches the text field.
class VornAppMenuController : public QObject {
    Q_OBJECT
public:
    struct Configuration {
        std::string appName{};
        std::function<VornLanguage()> language{};
        VornMenuElement::Title settingsTitle{};       // absent: "Settings…"
        std::function<void()> onOpenSettings{};       // absent: no Settings item
        std::vector<VornMenuElement> fileMenuItems{}; // empty: no File menu
        std::optional<VornEditMenuOverrides> editOverrides{};
        std::vector<VornCustomMenu> customMenus{};
        QKeySequence closeWindowShortcut{};
        std::vector<VornMenuElement> windowMenuItems{}; // after Minimize and Close Window
        std::function<void()> onQuit{};                 // absent: the application is asked to quit
    };
    using FeedbackHandler =
        std::function<void(const std::string &appName, const VornAppVersion &version, VornLanguage language)>;

    // Installs the menu bar on `window`, which owns it and this controller.
    VornAppMenuController(QMainWindow *window, Configuration configuration);
    ~VornAppMenuController() override;

    QMenuBar *mainMenu() const { return mainMenu_; }
    QMenu *windowsMenu() const { return windowsMenu_; }
    // The Feedback item's action; the item is hidden until one is set.
    void setFeedbackHandler(FeedbackHandler handler)
    {
        feedbackHandler_ = std::move(handler);
        revalidateAll();
    }

    // For a language the kit's notification does not announce (the program's own setting, read after the
    // menu bar was made): the titles follow it at once rather than when their menu first opens.
    void retitle() { retitleAll(); }
    // What opening a menu does: retitle, and rebuild a declared submenu or revalidate the items.
    void menuNeedsUpdate(QMenu *menu);
    // Entries in the tables of closures; a rebuilt submenu leaves none of its discarded items behind.
    std::size_t registeredClosureCount() const;

private:
    struct ItemBinding {
        VornMenuElement::Title title{};
        VornMenuElement::Check isEnabled{};
        VornMenuElement::Check isHidden{};
        bool skipWhenEditingText = false;
        std::function<void()> action{};
    };
    // An item that goes to the focused widget's slot of that name, or to the program.
    struct StandardItem {
        VornMenuElement::Title title{};
        std::function<bool()> isAvailable{};
    };

    QMenu *addTopLevelMenu(VornMenuElement::Title title);
    QAction *addBoundItem(QMenu *menu, ItemBinding binding, const QKeySequence &shortcut, const char *name);
    QAction *addStandardItem(QMenu *menu, VornMenuElement::Title title, const QKeySequence &shortcut, const char *name,
                             std::function<void()> action, std::function<bool()> isAvailable);
    void populateApplicationMenu(QMenu *menu);
    void populateEditMenu(QMenu *menu);
    void populateWindowMenu(QMenu *menu);
    void appendElements(const std::vector<VornMenuElement> &elements, QMenu *menu);
    void unregisterBindings(QMenu *menu);
    void validate(QAction *action);
    void revalidateAll();
    void retitleAll();
    VornMenuElement::Title text(const char *en, const char *tr) const;

    static bool isTextInputFocused();
    static bool focusHasSlot(const char *slot);
    static void sendToFocus(const char *slot);

    Configuration configuration_;
    QMainWindow *window_;
    QMenuBar *mainMenu_;
    QMenu *windowsMenu_ = nullptr;
    FeedbackHandler feedbackHandler_;
    std::unordered_map<QAction *, ItemBinding> itemBindings_;
    std::unordered_map<QAction *, StandardItem> standardItems_;
    std::unordered_map<QAction *, VornMenuElement::Check> hiddenChecks_;
    std::unordered_map<QAction *, VornMenuElement::Title> titleUpdaters_;
    std::unordered_map<QMenu *, VornMenuElement::Title> menuTitleUpdaters_;
    std::unordered_map<QMenu *, std::function<std::vector<VornMenuElement>()>> dynamicSubmenuBuilders_;
    std::vector<QMenu *> topLevelMenus_;
    NotificationObservation languageObservation_;
};

} // namespace vorn
