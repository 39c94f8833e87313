#pragma once

#include "VornKit/Localization/VornLanguage.h"

#include <QKeySequence>

class QMenu;

#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace vorn {

// One entry of a declared menu. Its closures run on the GUI thread each time its menu opens.
struct VornMenuElement {
    using Title = std::function<std::string()>;
    using Check = std::function<bool()>;

    struct Item {
        Title title{};
        QKeySequence shortcut{}; // empty for none
        Check isEnabled{};       // absent: enabled
        Check isHidden{};        // absent: shown
        // Disabled while a text field has the focus, so the field receives the shortcut.
        bool skipWhenEditingText = false;
        std::function<void()> action{};
    };
    struct Divider {
        Check isHidden{};
    };
    struct Submenu {
        Title title{};
        // Called again each time the submenu opens.
        std::function<std::vector<VornMenuElement>()> items{};
    };

    std::variant<Item, Divider, Submenu> value;

    static VornMenuElement item(Item item) { return {std::move(item)}; }
    static VornMenuElement divider(Check isHidden = {}) { return {Divider{std::move(isHidden)}}; }
    static VornMenuElement submenu(Title title, std::function<std::vector<VornMenuElement>()> items)
    {
        return {Submenu{std::move(title), std::move(items)}};
    }

    // "Language" / "Dil": the system entry, then every language by English name; the entry in use
    // carries "✓ ".
    static VornMenuElement languageSubmenu(std::function<VornLanguage()> current,
                                           std::function<void(VornLanguage)> onSelect);
};

// Fills a plain menu (one that no menu controller owns, such as a tray icon's) with `elements`, their titles
// and states read now; an "&" in a title stays a character. Submenus are built once, here.
void vornFillMenu(QMenu &menu, const std::vector<VornMenuElement> &elements);

// An extra top-level menu.
struct VornCustomMenu {
    VornMenuElement::Title title{};
    std::vector<VornMenuElement> elements{};

    VornCustomMenu(VornMenuElement::Title menuTitle, std::vector<VornMenuElement> menuElements)
        : title(std::move(menuTitle)), elements(std::move(menuElements))
    {
    }
    VornCustomMenu(const std::string &fixedTitle, std::vector<VornMenuElement> menuElements)
        : VornCustomMenu([fixedTitle] { return fixedTitle; }, std::move(menuElements))
    {
    }
};

// The program's own handlers for the Edit menu's commands. A text field with the focus still gets
// undo, redo, cut, copy, paste and select all; duplicate always goes to the program.
struct VornEditMenuOverrides {
    std::function<void()> undo{};
    std::function<bool()> canUndo{};
    std::function<void()> redo{};
    std::function<bool()> canRedo{};
    std::function<void()> cut{};
    std::function<void()> copy{};
    std::function<void()> paste{};
    std::function<void()> duplicate{};
    std::function<void()> selectAll{};
};

} // namespace vorn
