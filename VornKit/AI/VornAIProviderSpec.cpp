/*
 * Converts one catalog provider to and from JSON and tells whether it runs locally. Both
 * directions name the same keys, and no member is optional, so an object written here carries
 * every key that reading asks for.
 */
#include "VornKit/AI/VornAIProviderSpec.h"

#include "VornKit/AI/CatalogJSON.h"
#include "VornKit/Text/UnicodeText.h"

namespace vorn {

bool VornAIProviderSpec::isLocal() const
{
    // The same test as in VornAIModelSpec::isLocal(); change both together, or a provider and its
    // models may disagree about being local.
    return UnicodeText::lowercased(deployment) == "local";
}

void to_json(nlohmann::json &json, const VornAIProviderSpec &provider)
{
    // A new member needs its key here and in from_json(). If it is added just to the reader,
    // objects written by this function can no longer supply it.
    json = nlohmann::json{
        {"id", provider.id},
        {"name", provider.name},
        {"shortName", provider.shortName},
        {"deployment", provider.deployment},
        {"apiFormat", provider.apiFormat},
        {"defaultBaseUrl", provider.defaultBaseUrl},
        {"chatPath", provider.chatPath},
        {"modelsPath", provider.modelsPath},
        {"authType", provider.authType},
        {"authHeader", provider.authHeader},
        {"requiresApiKey", provider.requiresApiKey},
        {"apiKeyPrefix", provider.apiKeyPrefix},
        {"website", provider.website},
        {"apiKeyUrl", provider.apiKeyUrl},
        {"docsUrl", provider.docsUrl},
        {"status", provider.status},
        {"accentColor", provider.accentColor},
        {"sortOrder", provider.sortOrder},
        {"description", provider.description},
    };
}

void from_json(const nlohmann::json &json, VornAIProviderSpec &provider)
{
    using namespace catalogjson;
    // Comes before the key lookups below, which expect an object.
    requireObject(json, "provider");
    // The new value is complete before it replaces the old one, so an exception midway leaves
    // `provider` unchanged. The designators have to keep the struct's declaration order.
    provider = {
        .id = required<std::string>(json, "id"),
        .name = required<std::string>(json, "name"),
        .shortName = required<std::string>(json, "shortName"),
        .deployment = required<std::string>(json, "deployment"),
        .apiFormat = required<std::string>(json, "apiFormat"),
        .defaultBaseUrl = required<std::string>(json, "defaultBaseUrl"),
        .chatPath = required<std::string>(json, "chatPath"),
        .modelsPath = required<std::string>(json, "modelsPath"),
        .authType = required<std::string>(json, "authType"),
        .authHeader = required<std::string>(json, "authHeader"),
        .requiresApiKey = required<bool>(json, "requiresApiKey"),
        .apiKeyPrefix = required<std::string>(json, "apiKeyPrefix"),
        .website = required<std::string>(json, "website"),
        .apiKeyUrl = required<std::string>(json, "apiKeyUrl"),
        .docsUrl = required<std::string>(json, "docsUrl"),
        .status = required<std::string>(json, "status"),
        .accentColor = required<std::string>(json, "accentColor"),
        .sortOrder = required<std::int64_t>(json, "sortOrder"),
        .description = required<VornAILocalizedText>(json, "description"),
    };
}

} // namespace vorn
