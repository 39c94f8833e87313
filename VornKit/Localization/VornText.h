#pragma once

#include "VornKit/Localization/VornLanguage.h"

#include <optional>
#include <string>
#include <string_view>

namespace vorn {

// The one function through which every user-visible text is chosen. Call sites give the English and
// the Turkish text; other languages come from language packs; the English text is the lookup key.
std::string vornText(std::string_view en, std::string_view tr, std::optional<std::string_view> key,
                     VornLanguage language);

inline std::string vornText(std::string_view en, std::string_view tr)
{
    return vornText(en, tr, std::nullopt, VornLanguage::current());
}

inline std::string vornText(std::string_view en, std::string_view tr, VornLanguage language)
{
    return vornText(en, tr, std::nullopt, language);
}

// A count followed by its noun: English takes the singular for exactly one ("1 row", "2 rows"); Turkish keeps
// the noun singular after every number ("2 satır").
std::string vornCountText(long long count, std::string_view enOne, std::string_view enMany, std::string_view tr,
                          VornLanguage language);

} // namespace vorn
