/*
 * Defines a plain value whose absent figures stay distinct from zero, with its JSON hooks in the
 * same namespace so that nlohmann::json finds them by argument-dependent lookup.
 */
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace vorn {

// A catalog model's speed label and its optional speed and score estimates.
struct VornAIModelPerformance {
    std::string speedTier;
    std::optional<std::int64_t> tokensPerSecEstimate{};
    std::optional<std::int64_t> ttftMsEstimate{};
    std::optional<std::int64_t> qualityScore{};
    std::optional<std::int64_t> codingScore{};
    std::optional<std::int64_t> agenticScore{};
    std::optional<std::int64_t> visionScore{};
    std::optional<std::int64_t> reasoningScore{};

    // Two absent figures are equal, but an absent one differs from a stored 0.
    bool operator==(const VornAIModelPerformance &) const = default;
};

void to_json(nlohmann::json &json, const VornAIModelPerformance &performance);
void from_json(const nlohmann::json &json, VornAIModelPerformance &performance);

} // namespace vorn
