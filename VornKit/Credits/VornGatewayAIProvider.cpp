/*
 * Converts one AI provider entry to and from a JSON object. The JSON library finds both functions
 * through the namespace of their argument, so they must stay in vorn beside the struct; lists of
 * providers are converted through them element by element.
 */
#include "VornKit/Credits/VornGatewayAIProvider.h"

#include "VornKit/Credits/CreditsJSON.h"

namespace vorn {

void to_json(nlohmann::json &json, const VornGatewayAIProvider &provider)
{
    json = nlohmann::json{{"id", provider.id},
                          {"name", provider.name},
                          {"description", provider.description},
                          {"status", provider.status},
                          {"price_multiplier", provider.priceMultiplier},
                          {"hold_usd", provider.holdUSD},
                          {"models", provider.models}};
}

void from_json(const nlohmann::json &json, VornGatewayAIProvider &provider)
{
    using creditsjson::required;
    // Designated initializers must follow the order in which the struct declares its members. A
    // new field needs a line here and in to_json.
    provider = VornGatewayAIProvider{
        .id = required<std::string>(json, "id"),
        .name = required<std::string>(json, "name"),
        .description = required<std::string>(json, "description"),
        .status = required<std::string>(json, "status"),
        .priceMultiplier = required<double>(json, "price_multiplier"),
        .holdUSD = required<double>(json, "hold_usd"),
        .models = required<std::vector<std::string>>(json, "models"),
    };
}

} // namespace vorn
