/*
 * Turns declared entries into QMenu actions and declares the language submenu. vornFillMenu walks
 * the elements in order, calls their title and state closures once, and recurses into submenus.
 * languageSubmenu defers its work to closures, so its title and tick follow the language at the
 * time they are called.
 */
#include "VornKit/UI/Panels/VornMenuElement.h"

#include "VornKit/Localization/VornText.h"

#include <QMenu>

namespace vorn {

VornMenuElement VornMenuElement::languageSubmenu(std::function<VornLanguage()> current,
                                                 std::function<void(VornLanguage)> onSelect)
{
    auto title = [current] { return vornText("Language", "Dil", current()); };
    auto items = [current, onSelect] {
        // Both values are read once per build and copied into the titles, so all entries agree on
        // which one is ticked.
        const bool following = VornLanguage::isFollowingSystem();
        const VornLanguage language = current();
        std::vector<VornMenuElement> entries;
        entries.push_back(item({
            .title =
                [following, language] {
                    return std::string(following ? "✓ " : "") + vornText("System Language", "Sistem Dili", language) +
                           " (" + std::string(VornLanguage::systemResolved().nativeName()) + ")";
                },
            .action =
                [onSelect] {
                    VornLanguage::applyFollowSystem([&] {
                        if (onSelect) {
                            // The callback receives a concrete language here too, the one the
                            // system setting resolves to.
                            onSelect(VornLanguage::systemResolved());
                        }
                    });
                },
        }));
        entries.push_back(divider());
        for (const VornLanguage entry : VornLanguage::sortedCases()) {
            // While the system is followed no language is ticked, even the one in use, so the tick
            // stays on the system entry alone.
            const bool marked = !following && entry == language;
            entries.push_back(item({
                .title = [entry, marked] { return std::string(marked ? "✓ " : "") + entry.displayName(); },
                .action =
                    [entry, onSelect] {
                        // The choice is applied before the callback, so the caller reacts after
                        // the change.
                        VornLanguage::setCurrent(entry);
                        if (onSelect) {
                            onSelect(entry);
                        }
                    },
            }));
        }
        return entries;
    };
    return submenu(std::move(title), std::move(items));
}

// Entries are appended to whatever the menu already holds; nothing is cleared first.
void vornFillMenu(QMenu &menu, const std::vector<VornMenuElement> &elements)
{
    const auto text = [](const std::string &title) {
        // Qt takes a single ampersand as a mnemonic mark, so "Cut & Paste" is passed as "Cut &&
        // Paste".
        return QString::fromStdString(title).replace(u'&', QStringLiteral("&&"));
    };
    for (const VornMenuElement &element : elements) {
        if (const auto *item = std::get_if<VornMenuElement::Item>(&element.value)) {
            const bool hidden = item->isHidden && item->isHidden();
            QAction *action = menu.addAction(text(item->title ? item->title() : std::string()));
            action->setShortcut(item->shortcut);
            action->setVisible(!hidden);
            // A hidden item is disabled as well, without asking isEnabled. A shown item with no
            // isEnabled closure is enabled.
            action->setEnabled(!hidden && (!item->isEnabled || item->isEnabled()));
            if (item->action) {
                // An empty function would throw when called, so it is not connected. With the menu
                // as context, the connection ends when the menu is destroyed.
                QObject::connect(action, &QAction::triggered, &menu, item->action);
            }
        } else if (const auto *divider = std::get_if<VornMenuElement::Divider>(&element.value)) {
            menu.addSeparator()->setVisible(!divider->isHidden || !divider->isHidden());
        } else if (const auto *submenu = std::get_if<VornMenuElement::Submenu>(&element.value)) {
            QMenu *child = menu.addMenu(text(submenu->title ? submenu->title() : std::string()));
            // The child belongs to the parent menu. A submenu without an items closure is still
            // added, but empty.
            vornFillMenu(*child, submenu->items ? submenu->items() : std::vector<VornMenuElement>{});
        }
    }
}

} // namespace vorn
