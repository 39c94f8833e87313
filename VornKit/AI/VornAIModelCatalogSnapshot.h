#pragma once

#include "VornKit/AI/VornAIDiscoveredLocalModel.h"
#include "VornKit/AI/VornAIModelCatalogDocument.h"
#include "VornKit/AI/VornAIModelSyncMeta.h"

#include <vector>

namespace vorn {

// The whole catalog state in one value, for whoever needs the three together.
struct VornAIModelCatalogSnapshot {
    VornAIModelCatalogDocument document;
    VornAIModelSyncMeta meta;
    std::vector<VornAIDiscoveredLocalModel> discoveredLocalModels;

    bool operator==(const VornAIModelCatalogSnapshot &) const = default;
};

} // namespace vorn
