#pragma once

#include "VornKit/AI/VornAIModelSpec.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vorn {

// A model installed on a local Ollama or LM Studio server, matched with the catalog where it can be.
// Its identity is `id`: "ollama/" or "lmstudio/" and the server's name for the model.
struct VornAIDiscoveredLocalModel {
    std::string id;
    std::string providerId; // "ollama" or "lmstudio"
    std::string apiModelId;
    std::string displayName;
    std::optional<std::int64_t> sizeBytes{}; // Ollama only
    std::optional<VornAIModelSpec> catalogMatch{};

    bool operator==(const VornAIDiscoveredLocalModel &) const = default;
};

} // namespace vorn
