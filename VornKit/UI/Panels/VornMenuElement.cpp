#include "VornKit/UI/Panels/VornMenuElement.h"

#include "VornKit/Localization/VornText.h"

namespace vorn {

VornMenuElement VornMenuElement::languageSubmenu(std::function<VornLanguage()> current,
                                                 std::function<void(VornLanguage)> onSelect)
{
    auto title = [current] { return vornText("Language", "Dil", current()); };
    auto items = [current, onSelect] {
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
                            onSelect(VornLanguage::systemResolved());
                        }
                    });
                },
        }));
        entries.push_back(divider());
        for (const VornLanguage entry : VornLanguage::sortedCases()) {
            const bool marked = !following && entry == language;
            entries.push_back(item({
                .title = [entry, marked] { return std::string(marked ? "✓ " : "") + entry.displayName(); },
                .action =
                    [entry, onSelect] {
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

} // namespace vorn
