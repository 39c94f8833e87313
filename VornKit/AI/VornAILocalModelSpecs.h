/*
 * Holds what is known about running a model locally, keeping an unknown fact distinct from zero,
 * false or empty text.
 */
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorn {

// Facts for running a catalog model on the user's machine; every one optional.
struct VornAILocalModelSpecs {
    std::optional<double> parameterSizeB{};
    std::optional<double> activeParametersB{};
    std::optional<std::string> architecture{};
    std::optional<std::string> quantizationDefault{};
    // An absent list and an empty one are different values, also for operator==.
    std::optional<std::vector<std::string>> quantizations{};
    std::optional<double> minRamGb{};
    std::optional<double> recommendedRamGb{};
    std::optional<double> diskSizeGb{};
    // The one whole number among the numeric facts; the others may carry fractions.
    std::optional<std::int64_t> kvCacheMbPer4k{};
    std::optional<bool> appleSiliconOptimized{};
    std::optional<std::string> ollamaTag{};
    std::optional<std::string> lmStudioId{};
    std::optional<std::string> mlxRepo{};
    std::optional<std::string> huggingFaceRepo{};

    bool operator==(const VornAILocalModelSpecs &) const = default;
};

// The JSON library finds this pair by argument-dependent lookup, so it must stay in the type's
// namespace.
void to_json(nlohmann::json &json, const VornAILocalModelSpecs &specs);
void from_json(const nlohmann::json &json, VornAILocalModelSpecs &specs);

} // namespace vorn
