#pragma once

#include "VornKit/AI/VornAIModelSpec.h"
#include "VornKit/AI/VornAIProviderSpec.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// The AI model catalog: providers and models in catalog order, which the look-ups and the filter keep.
struct VornAIModelCatalogDocument {
    std::int64_t schemaVersion = 0;
    std::string catalogVersion;
    std::string updatedAt;
    std::int64_t ttlSeconds = 0;
    std::string source;
    std::vector<VornAIProviderSpec> providers;
    std::vector<VornAIModelSpec> models;

    // Reads a whole document from JSON text; any violation gives nothing (no partial document).
    static std::optional<VornAIModelCatalogDocument> decode(std::string_view text);

    // The first provider whose `id` equals `id` ignoring letter case; `id` is not trimmed.
    std::optional<VornAIProviderSpec> provider(std::string_view id) const;
    // The first model whose id, API model id or one of whose aliases equals `idOrAlias`, trimmed and
    // lower-cased; every model is tried on all three before the next, so an earlier alias wins.
    std::optional<VornAIModelSpec> model(std::string_view idOrAlias) const;
    // The models, in catalog order, that pass every given test; an absent or empty text switches its
    // test off. Provider and deployment ignore letter case; `recommendedFor` is matched exactly.
    std::vector<VornAIModelSpec> filteredModels(std::optional<std::string_view> providerId = std::nullopt,
                                                std::optional<std::string_view> deployment = std::nullopt,
                                                std::optional<std::string_view> recommendedFor = std::nullopt,
                                                bool requiringToolCalling = false, bool requiringVision = false) const;

    bool operator==(const VornAIModelCatalogDocument &) const = default;
};

void to_json(nlohmann::json &json, const VornAIModelCatalogDocument &document);
void from_json(const nlohmann::json &json, VornAIModelCatalogDocument &document);

} // namespace vorn
