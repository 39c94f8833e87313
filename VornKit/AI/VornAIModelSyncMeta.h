#pragma once

#include "VornKit/AI/VornAICatalogOrigin.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace vorn {

// The catalog's synchronisation state, kept in "sync-meta.json". Times are ISO-8601 in UTC without
// fractional seconds, kept as text.
struct VornAIModelSyncMeta {
    std::optional<std::string> etag{};
    std::optional<std::string> lastSyncedAt{};
    std::optional<std::string> lastCheckedAt{};
    std::string sourceUrl;
    std::optional<std::string> catalogVersion{};
    VornAICatalogOrigin origin = VornAICatalogOrigin::bundled;

    // Any violation gives nothing.
    static std::optional<VornAIModelSyncMeta> decode(std::string_view text);
    // Indented, keys sorted.
    std::string encoded() const;

    bool operator==(const VornAIModelSyncMeta &) const = default;
};

void to_json(nlohmann::json &json, const VornAIModelSyncMeta &meta);
void from_json(const nlohmann::json &json, VornAIModelSyncMeta &meta);

} // namespace vorn
