#pragma once

#include "VornKit/Localization/VornLanguage.h"

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace vorn {

// One catalog text in Turkish and English; built Turkish first.
struct VornAILocalizedText {
    std::string tr;
    std::string en;

    // Turkish for a Turkish interface, English for every other; the other side when that one is empty.
    const std::string &resolved(VornLanguage language) const;

    bool operator==(const VornAILocalizedText &) const = default;
};

void to_json(nlohmann::json &json, const VornAILocalizedText &text);
void from_json(const nlohmann::json &json, VornAILocalizedText &text);

} // namespace vorn
