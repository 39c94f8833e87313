#pragma once

#include "VornKit/AI/VornAILocalModelSpecs.h"
#include "VornKit/AI/VornAILocalizedList.h"
#include "VornKit/AI/VornAILocalizedText.h"
#include "VornKit/AI/VornAIModelCapabilities.h"
#include "VornKit/AI/VornAIModelModalities.h"
#include "VornKit/AI/VornAIModelPerformance.h"
#include "VornKit/AI/VornAIModelPricing.h"
#include "VornKit/AI/VornAIRamFit.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorn {

// One model of the catalog. Its identity is `id`.
struct VornAIModelSpec {
    std::string id;
    std::string providerId;
    std::string apiModelId;
    std::vector<std::string> aliases;
    std::string displayName;
    std::string family;
    std::string vendor;
    std::string tier;
    std::string deployment;
    std::string status;
    std::optional<std::string> releaseDate{};
    std::optional<std::string> knowledgeCutoff{};
    std::optional<std::string> license{};
    std::int64_t contextWindow = 0;
    std::int64_t maxOutputTokens = 0;
    std::int64_t defaultMaxOutputTokens = 0;
    double defaultTemperature = 0;
    bool supportsTemperature = false;
    bool usesMaxCompletionTokens = false;
    VornAIModelModalities modalities;
    VornAIModelCapabilities capabilities;
    std::vector<std::string> reasoningEffortLevels;
    std::optional<VornAIModelPricing> pricing{};
    std::optional<VornAIModelPerformance> performance{};
    std::optional<VornAILocalModelSpecs> localSpecs{};
    std::vector<std::string> recommendedFor;
    std::vector<std::string> tags;
    std::int64_t sortOrder = 0;
    VornAILocalizedText summary;
    VornAILocalizedList strengths;
    VornAILocalizedList limitations;

    // `deployment` lower-cased is "local"; blanks around it make it remote.
    bool isLocal() const;
    // `hostRamGB` in gigabytes of 2^30 bytes. The machine is compared with the recommended memory
    // first, then the minimum; the two catalog values are never compared with each other.
    VornAIRamFit ramFit(double hostRamGB) const;

    bool operator==(const VornAIModelSpec &) const = default;
};

void to_json(nlohmann::json &json, const VornAIModelSpec &model);
void from_json(const nlohmann::json &json, VornAIModelSpec &model);

} // namespace vorn
