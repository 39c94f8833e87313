#pragma once

#include "VornKit/AI/VornAILocalizedText.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>

namespace vorn {

// One provider of the model catalog; every key is required. Its identity is `id`.
struct VornAIProviderSpec {
    std::string id;
    std::string name;
    std::string shortName;
    std::string deployment;
    std::string apiFormat;
    std::string defaultBaseUrl;
    std::string chatPath;
    std::string modelsPath;
    std::string authType;
    std::string authHeader;
    bool requiresApiKey = false;
    std::string apiKeyPrefix;
    std::string website;
    std::string apiKeyUrl;
    std::string docsUrl;
    std::string status;
    std::string accentColor;
    std::int64_t sortOrder = 0;
    VornAILocalizedText description;

    // `deployment` lower-cased is "local"; blanks around it make it remote.
    bool isLocal() const;

    bool operator==(const VornAIProviderSpec &) const = default;
};

void to_json(nlohmann::json &json, const VornAIProviderSpec &provider);
void from_json(const nlohmann::json &json, VornAIProviderSpec &provider);

} // namespace vorn
