#include "VornDBCore/Models/RedisKeySummary.h"

#include "VornDBCore/Models/ModelJSON.h"

namespace vorndb {

std::string RedisKeySummary::ttlLabel() const
{
    const std::int64_t t = ttlSeconds;
    if (t == -1) {
        return "\u221E";
    }
    if (t < 0) {
        return "\u2014";
    }
    if (t < 60) {
        return std::to_string(t) + "s";
    }
    if (t < 3600) {
        return std::to_string(t / 60) + "m";
    }
    return std::to_string(t / 3600) + "h";
}

void to_json(nlohmann::json &json, const RedisKeySummary &summary)
{
    json = nlohmann::json::object();
    json["key"] = summary.key;
    json["type"] = summary.type;
    json["ttlSeconds"] = summary.ttlSeconds;
    modeljson::putOptional(json, "sizeHint", summary.sizeHint);
}

void from_json(const nlohmann::json &json, RedisKeySummary &summary)
{
    RedisKeySummary decoded;
    decoded.key = modeljson::required<std::string>(json, "key");
    decoded.type = modeljson::required<std::string>(json, "type");
    decoded.ttlSeconds = modeljson::required<std::int64_t>(json, "ttlSeconds");
    decoded.sizeHint = modeljson::optional<std::string>(json, "sizeHint");
    summary = std::move(decoded);
}

} // namespace vorndb
