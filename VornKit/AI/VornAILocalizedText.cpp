/*
 * Picks the text for a language, with the other language as fallback, and converts the pair to and
 * from JSON.
 */
#include "VornKit/AI/VornAILocalizedText.h"

#include "VornKit/AI/CatalogJSON.h"

namespace vorn {

const std::string &VornAILocalizedText::resolved(VornLanguage language) const
{
    const std::string &preferred = language == VornLanguage::tr ? tr : en;
    const std::string &other = language == VornLanguage::tr ? en : tr;
    return preferred.empty() ? other : preferred;
}

void to_json(nlohmann::json &json, const VornAILocalizedText &text)
{
    json = nlohmann::json{{"tr", text.tr}, {"en", text.en}};
}

void from_json(const nlohmann::json &json, VornAILocalizedText &text)
{
    using namespace catalogjson;
    requireObject(json, "localized text");
    // Filled by position, so swapping tr and en in the struct would silently swap the languages.
    text = {required<std::string>(json, "tr"), required<std::string>(json, "en")};
}

} // namespace vorn
