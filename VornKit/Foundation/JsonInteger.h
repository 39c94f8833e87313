#pragma once

#include <cstdint>

#include <nlohmann/json_fwd.hpp>

namespace vorn {

// A signed 64-bit integer from JSON, strictly: a whole number in range (a float only when it is
// integral, like 100.0). Booleans, fractions and texts throw nlohmann::json::type_error naming `key`.
std::int64_t jsonInt64(const nlohmann::json &value, const char *key);

} // namespace vorn
