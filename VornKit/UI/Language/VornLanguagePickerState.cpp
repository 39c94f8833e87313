/*
 * Holds the follow-system flag a language control shows, and passes the user's choice to
 * VornLanguage and then to the owner's callback.
 */
#include "VornKit/UI/Language/VornLanguagePickerState.h"

#include "VornKit/Localization/VornText.h"

namespace vorn {

VornLanguagePickerState::VornLanguagePickerState() : isFollowingSystem_(storedFollowsSystem())
{
}

bool VornLanguagePickerState::storedFollowsSystem()
{
    return VornLanguage::isFollowingSystem();
}

bool VornLanguagePickerState::syncFromDefaults()
{
    const bool following = storedFollowsSystem();
    if (following == isFollowingSystem_) {
        return false;
    }
    isFollowingSystem_ = following;
    return true;
}

void VornLanguagePickerState::chooseSystem(const std::function<void(VornLanguage)> &onSelect)
{
    isFollowingSystem_ = true;
    // The lambda borrows onSelect by reference, so it must run before this call returns. The
    // system language is resolved only when it runs.
    VornLanguage::applyFollowSystem([&] {
        if (onSelect) {
            onSelect(VornLanguage::systemResolved());
        }
    });
}

void VornLanguagePickerState::chooseLanguage(VornLanguage language, const std::function<void(VornLanguage)> &onSelect)
{
    VornLanguage::setCurrent(language);
    isFollowingSystem_ = false;
    if (onSelect) {
        onSelect(language);
    }
}

std::string VornLanguagePickerState::systemEntryLabel(VornLanguage language)
{
    // Only the words before the bracket follow the language passed in: Turkish passed on a Turkish
    // system gives Sistem Dili (Türkçe).
    return vornText("System Language", "Sistem Dili", language) + " (" +
           std::string(VornLanguage::systemResolved().nativeName()) + ")";
}

std::string VornLanguagePickerState::languageTitle(VornLanguage language)
{
    return vornText("Language", "Dil", language);
}

} // namespace vorn
