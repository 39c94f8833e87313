#pragma once

#include "VornKit/Localization/VornLanguage.h"

#include <functional>
#include <string>

namespace vorn {

// Whether a language control shows "follow the system" selected. It is re-read from the stored
// preference whenever the control opens, so a change made elsewhere shows on the next opening.
class VornLanguagePickerState {
public:
    VornLanguagePickerState();

    bool isFollowingSystem() const { return isFollowingSystem_; }
    // True when the value changed.
    bool syncFromDefaults();

    // The two choices a user makes, in the order that keeps "system" stored when the owner's
    // callback itself stores a language.
    void chooseSystem(const std::function<void(VornLanguage)> &onSelect);
    void chooseLanguage(VornLanguage language, const std::function<void(VornLanguage)> &onSelect);

    // "System Language (Türkçe)" in `language`, naming the language the system resolves to.
    static std::string systemEntryLabel(VornLanguage language);
    // "Language" / "Dil".
    static std::string languageTitle(VornLanguage language);

private:
    static bool storedFollowsSystem();
    bool isFollowingSystem_;
};

} // namespace vorn
