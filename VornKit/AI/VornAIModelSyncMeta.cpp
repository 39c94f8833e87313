/*
 * Turns the catalog's synchronisation state into JSON text and back. decode() checks the nesting,
 * parses, and hands the tree to from_json(); encoded() goes through to_json().
 */
#include "VornKit/AI/VornAIModelSyncMeta.h"

#include "VornKit/AI/CatalogJSON.h"
#include "VornKit/Foundation/JsonNesting.h"

namespace vorn {

std::optional<VornAIModelSyncMeta> VornAIModelSyncMeta::decode(std::string_view text)
{
    // Checked on the raw text, before any tree is built from it.
    if (jsonNestsDeeperThan(text)) {
        return std::nullopt;
    }
    try {
        // Parsing and conversion share one handler, so malformed text and a member of the wrong
        // type both end as nothing.
        return nlohmann::json::parse(text).get<VornAIModelSyncMeta>();
    } catch (const nlohmann::json::exception &) {
        return std::nullopt;
    }
}

std::string VornAIModelSyncMeta::encoded() const
{
    // nlohmann keeps object keys sorted.
    return nlohmann::json(*this).dump(2);
}

void to_json(nlohmann::json &json, const VornAIModelSyncMeta &meta)
{
    using catalogjson::put;
    // Replaces the whole value, so the optional members follow it.
    json = nlohmann::json{{"sourceUrl", meta.sourceUrl}, {"origin", meta.origin}};
    put(json, "etag", meta.etag);
    put(json, "lastSyncedAt", meta.lastSyncedAt);
    put(json, "lastCheckedAt", meta.lastCheckedAt);
    put(json, "catalogVersion", meta.catalogVersion);
}

void from_json(const nlohmann::json &json, VornAIModelSyncMeta &meta)
{
    using namespace catalogjson;
    requireObject(json, "sync state");
    // Assigned after every member has been read; a throw leaves `meta` unchanged.
    meta = {
        .etag = optional<std::string>(json, "etag"),
        .lastSyncedAt = optional<std::string>(json, "lastSyncedAt"),
        .lastCheckedAt = optional<std::string>(json, "lastCheckedAt"),
        .sourceUrl = required<std::string>(json, "sourceUrl"),
        .catalogVersion = optional<std::string>(json, "catalogVersion"),
        .origin = required<VornAICatalogOrigin>(json, "origin"),
    };
}

} // namespace vorn
