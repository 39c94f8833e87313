/*
 * Converts a catalog origin to and from its text name, for direct callers and for nlohmann JSON.
 * The JSON hooks use the same two lookups, which share one table, so text written by to_json reads
 * back as the same value.
 */
#include "VornKit/AI/VornAICatalogOrigin.h"

#include "VornKit/AI/CatalogJSON.h"

#include <array>

namespace vorn {
namespace {
// Indexed by the enumerator's number, so the order must match the enum: localCache is 1 and gives
// "localCache".
constexpr std::array<std::string_view, 3> kRawValues = {"remote", "localCache", "bundled"};
}

std::string_view rawValue(VornAICatalogOrigin origin)
{
    return kRawValues[static_cast<std::size_t>(origin)];
}

std::optional<VornAICatalogOrigin> vornAICatalogOriginFromRawValue(std::string_view raw)
{
    for (std::size_t index = 0; index < kRawValues.size(); ++index) {
        if (kRawValues[index] == raw) {
            return static_cast<VornAICatalogOrigin>(index);
        }
    }
    return std::nullopt;
}

void to_json(nlohmann::json &json, const VornAICatalogOrigin &origin)
{
    json = std::string(rawValue(origin));
}

void from_json(const nlohmann::json &json, VornAICatalogOrigin &origin)
{
    const auto raw = catalogjson::decode<std::string>(json, "origin");
    const auto parsed = vornAICatalogOriginFromRawValue(raw);
    if (!parsed) {
        catalogjson::fail(json, "origin", "\"remote\", \"localCache\" or \"bundled\"");
    }
    origin = *parsed;
}

} // namespace vorn
