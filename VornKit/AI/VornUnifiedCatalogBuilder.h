#pragma once

#include "VornKit/AI/VornAIDiscoveredLocalModel.h"
#include "VornKit/AI/VornAIModelCatalogDocument.h"
#include "VornKit/AI/VornAIModelPricing.h"
#include "VornKit/AI/VornAIRamFit.h"
#include "VornKit/Localization/VornLanguage.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// The filter chips of the model list, in chip order.
enum class VornAIModelFilterCategory : std::uint8_t { all, halvanOn, cloud, local, installed, reasoning, vision };

const std::array<VornAIModelFilterCategory, 7> &allVornAIModelFilterCategories();
std::string_view rawValue(VornAIModelFilterCategory category);
// Exact and case-sensitive.
std::optional<VornAIModelFilterCategory> vornAIModelFilterCategoryFromRawValue(std::string_view raw);
std::string title(VornAIModelFilterCategory category, VornLanguage language);

// One pickable model, whatever its source: the gateway's managed models, the catalog, a local server.
struct VornUnifiedModelRowItem {
    std::string id;
    std::string apiModelId;
    std::string displayName;
    std::string providerId;
    std::string vendor;
    bool isHalvanOnManaged = false;
    bool isManagedAutoRouter = false;
    bool isLocal = false;
    bool isInstalledLocally = false;
    std::int64_t contextWindow = 0;
    std::optional<VornAIModelPricing> pricing{};
    std::optional<double> minRamGb{};
    std::optional<double> recommendedRamGb{};
    std::optional<std::int64_t> localSizeBytes{};
    VornAIRamFit ramFit = VornAIRamFit::cloud;
    bool supportsVision = false;
    bool supportsReasoning = false;
    bool supportsTools = false;
    std::string summaryText; // already in the interface language
    std::vector<std::string> tags;
    std::int64_t sortPriority = 0;
    std::optional<std::string> ollamaTag{}; // sent instead of apiModelId to an Ollama server

    // The category's test, then the trimmed, lower-cased query as a substring of the searchable texts.
    bool matches(VornAIModelFilterCategory category, std::string_view query) const;

    bool operator==(const VornUnifiedModelRowItem &) const = default;
};

struct VornUnifiedCatalogBuilder {
    // Managed models first, then local models the catalog lacks, installed catalog models, cloud models and
    // catalog models meant to run locally; each model once. Reads the machine's memory for the RAM fit.
    static std::vector<VornUnifiedModelRowItem>
    buildRows(const VornAIModelCatalogDocument &document,
              const std::vector<VornAIDiscoveredLocalModel> &discoveredLocal, VornLanguage language);
    // The same with the machine's memory given, in GB of 2^30 bytes.
    static std::vector<VornUnifiedModelRowItem>
    buildRows(const VornAIModelCatalogDocument &document,
              const std::vector<VornAIDiscoveredLocalModel> &discoveredLocal, VornLanguage language, double hostRamGB);
    static double hostRamGB();
};

} // namespace vorn
