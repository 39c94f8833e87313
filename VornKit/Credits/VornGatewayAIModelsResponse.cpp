/*
 * Converts the gateway's model list to and from JSON, leaving each provider entry to the
 * conversions declared for VornGatewayAIProvider.
 */
#include "VornKit/Credits/VornGatewayAIModelsResponse.h"

#include "VornKit/Credits/CreditsJSON.h"

namespace vorn {

void to_json(nlohmann::json &json, const VornGatewayAIModelsResponse &response)
{
    json = nlohmann::json{{"credit_unit_micros", response.creditUnitMicros},
                          {"providers", response.providers},
                          {"aliases", response.aliases}};
}

void from_json(const nlohmann::json &json, VornGatewayAIModelsResponse &response)
{
    using creditsjson::required;
    // One provider entry that throws while being read fails the whole list, and `response` then
    // keeps its former content instead of a partial one.
    response = VornGatewayAIModelsResponse{
        .creditUnitMicros = required<std::int64_t>(json, "credit_unit_micros"),
        .providers = required<std::vector<VornGatewayAIProvider>>(json, "providers"),
        .aliases = required<std::vector<std::string>>(json, "aliases"),
    };
}

} // namespace vorn
