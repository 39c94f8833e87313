#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace vorndb {

// One row of the Redis key list: the key with its type and remaining time to live.
struct RedisKeySummary {
    std::string key{};
    std::string type{};
    // TTL's convention: -1 no expiry, -2 no such key.
    std::int64_t ttlSeconds = -1;
    std::optional<std::string> sizeHint{};

    const std::string &id() const { return key; }
    // "∞", "—", or whole seconds, minutes or hours ("45s", "1m", "24h"); never translated.
    std::string ttlLabel() const;

    bool operator==(const RedisKeySummary &) const = default;
};

void to_json(nlohmann::json &json, const RedisKeySummary &summary);
void from_json(const nlohmann::json &json, RedisKeySummary &summary);

} // namespace vorndb
