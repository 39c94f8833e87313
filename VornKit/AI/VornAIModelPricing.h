#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace vorn {

// A catalog model's prices in one currency, each per one million tokens.
struct VornAIModelPricing {
    std::string currency;
    std::optional<double> inputPer1M{};
    std::optional<double> outputPer1M{};
    std::optional<double> cachedInputPer1M{};
    std::optional<double> cacheWritePer1M{};
    std::optional<double> batchInputPer1M{};
    std::optional<double> batchOutputPer1M{};
    bool freeTierAvailable = false;

    // Input and output each absent or zero; the other prices and the free tier play no part.
    bool isFree() const;

    bool operator==(const VornAIModelPricing &) const = default;
};

void to_json(nlohmann::json &json, const VornAIModelPricing &pricing);
void from_json(const nlohmann::json &json, VornAIModelPricing &pricing);

} // namespace vorn
