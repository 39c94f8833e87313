#pragma once

// Decoding rules of the account service's answers: explicit snake-case keys; a missing key and a
// null are the same for optional fields; a present value of the wrong type fails the whole answer.

#include "VornKit/Foundation/JsonInteger.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

namespace vorn::creditsjson {

template <class T> T decode(const nlohmann::json &value, const char *key)
{
    if constexpr (std::is_same_v<T, std::int64_t>) {
        return jsonInt64(value, key);
    } else if constexpr (std::is_same_v<T, double>) {
        if (!value.is_number()) {
            throw nlohmann::json::type_error::create(302, std::string("\"") + key + "\" must be a number", &value);
        }
        return value.get<double>();
    } else {
        return value.get<T>();
    }
}

template <class T> std::optional<T> optional(const nlohmann::json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        return std::nullopt;
    }
    return decode<T>(*found, key);
}

template <class T> T required(const nlohmann::json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        throw nlohmann::json::out_of_range::create(403, std::string("key '") + key + "' not found", &object);
    }
    return decode<T>(*found, key);
}

template <class T> void put(nlohmann::json &object, const char *key, const std::optional<T> &value)
{
    if (value) {
        object[key] = *value;
    }
}

} // namespace vorn::creditsjson
