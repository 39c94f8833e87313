#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <vector>

namespace vorn {

// One AI provider that the credit gateway offers; every key is required.
struct VornGatewayAIProvider {
    std::string id;
    std::string name;
    std::string description;
    std::string status;
    double priceMultiplier = 1;
    double holdUSD = 0;
    std::vector<std::string> models{};

    bool operator==(const VornGatewayAIProvider &) const = default;
};

void to_json(nlohmann::json &json, const VornGatewayAIProvider &provider);
void from_json(const nlohmann::json &json, VornGatewayAIProvider &provider);

} // namespace vorn
