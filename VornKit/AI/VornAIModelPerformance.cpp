/*
 * Turns a model's speed tier, speed estimates and scores into a JSON object and back, under the
 * same key names in both directions, so a renamed key must change in both functions.
 */
#include "VornKit/AI/VornAIModelPerformance.h"

#include "VornKit/AI/CatalogJSON.h"

namespace vorn {

void to_json(nlohmann::json &json, const VornAIModelPerformance &performance)
{
    using catalogjson::put;
    // This assignment replaces whatever the value held, so it must precede the put calls, whose
    // entries it would otherwise wipe out.
    json = nlohmann::json{{"speedTier", performance.speedTier}};
    put(json, "tokensPerSecEstimate", performance.tokensPerSecEstimate);
    put(json, "ttftMsEstimate", performance.ttftMsEstimate);
    put(json, "qualityScore", performance.qualityScore);
    put(json, "codingScore", performance.codingScore);
    put(json, "agenticScore", performance.agenticScore);
    put(json, "visionScore", performance.visionScore);
    put(json, "reasoningScore", performance.reasoningScore);
}

void from_json(const nlohmann::json &json, VornAIModelPerformance &performance)
{
    using namespace catalogjson;
    requireObject(json, "performance");
    // The whole value is built before the assignment, so a throwing read leaves the target as it
    // was.
    performance = {
        .speedTier = required<std::string>(json, "speedTier"),
        .tokensPerSecEstimate = optional<std::int64_t>(json, "tokensPerSecEstimate"),
        .ttftMsEstimate = optional<std::int64_t>(json, "ttftMsEstimate"),
        .qualityScore = optional<std::int64_t>(json, "qualityScore"),
        .codingScore = optional<std::int64_t>(json, "codingScore"),
        .agenticScore = optional<std::int64_t>(json, "agenticScore"),
        .visionScore = optional<std::int64_t>(json, "visionScore"),
        .reasoningScore = optional<std::int64_t>(json, "reasoningScore"),
    };
}

} // namespace vorn
