#pragma once

#include "VornKit/AI/VornAIProvider.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace vorn {

// One chosen AI back end with its full chat endpoint URL and model name.
struct VornAIConfig {
    VornAIProvider provider = VornAIProvider::ollamaLocal;
    std::string endpointURL{};
    std::string model{};

    // Absent values become the provider's defaults; given ones, empty texts included, are kept.
    static VornAIConfig make(VornAIProvider provider, std::optional<std::string> endpointURL = std::nullopt,
                             std::optional<std::string> model = std::nullopt);

    bool operator==(const VornAIConfig &) const = default;
};

void to_json(nlohmann::json &json, const VornAIConfig &config);
void from_json(const nlohmann::json &json, VornAIConfig &config);

} // namespace vorn
