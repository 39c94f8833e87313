/*
 * Builds the settings' defaults, limits the page size, derives the AI configuration and converts
 * the settings to JSON and back. Defaults are the members' own initial values plus the current
 * language, and limiting happens in make alone, so a caller who wants the page size in range
 * passes values through it.
 */
#include "VornDBCore/Models/VornDBSettings.h"

#include "VornDBCore/Models/ModelJSON.h"

#include <algorithm>

namespace vorndb {

VornDBSettings VornDBSettings::defaults()
{
    VornDBSettings settings;
    settings.language = vorn::VornLanguage::current();
    return settings;
}

VornDBSettings VornDBSettings::make(VornDBSettings values)
{
    // Zero or a negative size becomes the minimum and a huge one the maximum; the other fields
    // pass unchanged.
    values.defaultPageSize = std::clamp(values.defaultPageSize, minimumPageSize, maximumPageSize);
    return values;
}

vorn::VornAIConfig VornDBSettings::aiConfig() const
{
    return vorn::VornAIConfig::make(aiProvider, aiEndpoint, aiModel);
}

void to_json(nlohmann::json &json, const VornDBSettings &settings)
{
    // The library reads this list as an object because each entry is a pair starting with a
    // string; one entry of another shape would turn it into an array.
    json = nlohmann::json{
        {"language", settings.language},
        {"defaultPageSize", settings.defaultPageSize},
        {"confirmDestructiveOnLocal", settings.confirmDestructiveOnLocal},
        {"alwaysConfirmProd", settings.alwaysConfirmProd},
        {"aiProvider", settings.aiProvider},
        {"aiEndpoint", settings.aiEndpoint},
        {"aiModel", settings.aiModel},
        {"startInMenuBarOnly", settings.startInMenuBarOnly},
        {"hideDockIcon", settings.hideDockIcon},
    };
}

void from_json(const nlohmann::json &json, VornDBSettings &settings)
{
    using namespace modeljson;
    // at() throws when the language key is missing. settings is assigned only after every field
    // has been read, so an exception leaves it as it was.
    settings = VornDBSettings{
        .language = vorn::VornLanguage::fromJSON(json.at("language")),
        .defaultPageSize = required<std::int64_t>(json, "defaultPageSize"),
        .confirmDestructiveOnLocal = required<bool>(json, "confirmDestructiveOnLocal"),
        .alwaysConfirmProd = required<bool>(json, "alwaysConfirmProd"),
        .aiProvider = required<vorn::VornAIProvider>(json, "aiProvider"),
        .aiEndpoint = required<std::string>(json, "aiEndpoint"),
        .aiModel = required<std::string>(json, "aiModel"),
        .startInMenuBarOnly = required<bool>(json, "startInMenuBarOnly"),
        .hideDockIcon = required<bool>(json, "hideDockIcon"),
    };
}

} // namespace vorndb
