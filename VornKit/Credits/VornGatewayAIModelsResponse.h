#pragma once

#include "VornKit/Credits/VornGatewayAIProvider.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace vorn {

// The gateway's list of AI providers. Every key is required, "credit_unit_micros" included.
struct VornGatewayAIModelsResponse {
    std::int64_t creditUnitMicros = 1000;
    std::vector<VornGatewayAIProvider> providers{};
    std::vector<std::string> aliases{};

    bool operator==(const VornGatewayAIModelsResponse &) const = default;
};

void to_json(nlohmann::json &json, const VornGatewayAIModelsResponse &response);
void from_json(const nlohmann::json &json, VornGatewayAIModelsResponse &response);

} // namespace vorn
