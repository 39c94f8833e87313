#pragma once

#include "VornKit/Localization/VornLanguage.h"

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <vector>

namespace vorn {

// A catalog list of texts in Turkish and English; built Turkish first.
struct VornAILocalizedList {
    std::vector<std::string> tr;
    std::vector<std::string> en;

    // As for a localized text; a list is empty when it has no element.
    const std::vector<std::string> &resolved(VornLanguage language) const;

    bool operator==(const VornAILocalizedList &) const = default;
};

void to_json(nlohmann::json &json, const VornAILocalizedList &list);
void from_json(const nlohmann::json &json, VornAILocalizedList &list);

} // namespace vorn
