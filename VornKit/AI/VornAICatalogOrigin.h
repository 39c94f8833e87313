#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string_view>

namespace vorn {

// Where the catalog document in use came from: the catalog endpoint, "models.json", or the kit.
enum class VornAICatalogOrigin : std::uint8_t { remote, localCache, bundled };

std::string_view rawValue(VornAICatalogOrigin origin);
// Exact, letter case included.
std::optional<VornAICatalogOrigin> vornAICatalogOriginFromRawValue(std::string_view raw);

void to_json(nlohmann::json &json, const VornAICatalogOrigin &origin);
void from_json(const nlohmann::json &json, VornAICatalogOrigin &origin);

} // namespace vorn
