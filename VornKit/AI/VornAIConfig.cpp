/*
 * Fills the gaps in an AI configuration from the provider's defaults and converts it to and from
 * JSON, where reading needs all three keys.
 */
#include "VornKit/AI/VornAIConfig.h"

#include <nlohmann/json.hpp>

namespace vorn {

VornAIConfig VornAIConfig::make(VornAIProvider provider, std::optional<std::string> endpointURL,
                                std::optional<std::string> model)
{
    return VornAIConfig{
        .provider = provider,
        .endpointURL = endpointURL ? std::move(*endpointURL) : defaultEndpoint(provider),
        .model = model ? std::move(*model) : std::string(defaultModel(provider)),
    };
}

void to_json(nlohmann::json &json, const VornAIConfig &config)
{
    json = nlohmann::json{{"provider", config.provider}, {"endpointURL", config.endpointURL}, {"model", config.model}};
}

void from_json(const nlohmann::json &json, VornAIConfig &config)
{
    // at() throws for a missing key, and the new value is complete before it is assigned, so a
    // failed read leaves config as it was.
    config = VornAIConfig{
        .provider = json.at("provider").get<VornAIProvider>(),
        .endpointURL = json.at("endpointURL").get<std::string>(),
        .model = json.at("model").get<std::string>(),
    };
}

} // namespace vorn
