/*
 * Converts a model's prices to and from a JSON object and derives a free flag from the input and
 * output prices.
 */
#include "VornKit/AI/VornAIModelPricing.h"

#include "VornKit/AI/CatalogJSON.h"

namespace vorn {

bool VornAIModelPricing::isFree() const
{
    // An absent price reads as 0 here: absent input with output 0 is free, while absent input with
    // output 0.4 is not.
    return inputPer1M.value_or(0) == 0 && outputPer1M.value_or(0) == 0;
}

void to_json(nlohmann::json &json, const VornAIModelPricing &pricing)
{
    using catalogjson::put;
    // Starts a new object, so it has to come before the put calls.
    json = nlohmann::json{{"currency", pricing.currency}, {"freeTierAvailable", pricing.freeTierAvailable}};
    put(json, "inputPer1M", pricing.inputPer1M);
    put(json, "outputPer1M", pricing.outputPer1M);
    put(json, "cachedInputPer1M", pricing.cachedInputPer1M);
    put(json, "cacheWritePer1M", pricing.cacheWritePer1M);
    put(json, "batchInputPer1M", pricing.batchInputPer1M);
    put(json, "batchOutputPer1M", pricing.batchOutputPer1M);
}

void from_json(const nlohmann::json &json, VornAIModelPricing &pricing)
{
    using namespace catalogjson;
    requireObject(json, "pricing");
    // Designators must keep the declaration order, which puts freeTierAvailable last.
    pricing = {
        .currency = required<std::string>(json, "currency"),
        .inputPer1M = optional<double>(json, "inputPer1M"),
        .outputPer1M = optional<double>(json, "outputPer1M"),
        .cachedInputPer1M = optional<double>(json, "cachedInputPer1M"),
        .cacheWritePer1M = optional<double>(json, "cacheWritePer1M"),
        .batchInputPer1M = optional<double>(json, "batchInputPer1M"),
        .batchOutputPer1M = optional<double>(json, "batchOutputPer1M"),
        .freeTierAvailable = required<bool>(json, "freeTierAvailable"),
    };
}

} // namespace vorn
