/*
 * Picks the list for a language, or the other one when that is empty, and converts the pair to and
 * from JSON.
 */
#include "VornKit/AI/VornAILocalizedList.h"

#include "VornKit/AI/CatalogJSON.h"

namespace vorn {

const std::vector<std::string> &VornAILocalizedList::resolved(VornLanguage language) const
{
    const auto &preferred = language == VornLanguage::tr ? tr : en;
    const auto &other = language == VornLanguage::tr ? en : tr;
    // With both lists empty the result is an empty list. The reference points into this object and
    // must not outlive it.
    return preferred.empty() ? other : preferred;
}

void to_json(nlohmann::json &json, const VornAILocalizedList &list)
{
    json = nlohmann::json{{"tr", list.tr}, {"en", list.en}};
}

void from_json(const nlohmann::json &json, VornAILocalizedList &list)
{
    using namespace catalogjson;
    requireObject(json, "localized list");
    list = {required<std::vector<std::string>>(json, "tr"), required<std::vector<std::string>>(json, "en")};
}

} // namespace vorn
