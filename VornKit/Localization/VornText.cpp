/*
 * Both functions end in the shared store's resolve, and a count text is looked up by the chosen
 * English noun alone, since the number is put in front only after the lookup.
 */
#include "VornKit/Localization/VornText.h"

#include "VornKit/Localization/VornLocalizationStore.h"

namespace vorn {

std::string vornText(std::string_view en, std::string_view tr, std::optional<std::string_view> key,
                     VornLanguage language)
{
    return VornLocalizationStore::shared().resolve(key, en, tr, language);
}

std::string vornCountText(long long count, std::string_view enOne, std::string_view enMany, std::string_view tr,
                          VornLanguage language)
{
    // Zero and negative counts take enMany.
    const std::string_view en = count == 1 ? enOne : enMany;
    return std::to_string(count) + " " + vornText(en, tr, std::nullopt, language);
}

} // namespace vorn
