#pragma once

// Reading rules of the model catalog's records: camel-case keys as named; a required key must hold a
// value of its type (null refused); an optional key may be absent or null; one wrong value fails the
// whole read. Writing leaves absent optional fields out.

#include "VornKit/Foundation/JsonInteger.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace vorn::catalogjson {

[[noreturn]] inline void fail(const nlohmann::json &value, const char *key, const char *expected)
{
    throw nlohmann::json::type_error::create(302, std::string("\"") + key + "\" must be " + expected, &value);
}

inline void requireObject(const nlohmann::json &value, const char *record)
{
    if (!value.is_object()) {
        fail(value, record, "an object");
    }
}

template <class T> T decode(const nlohmann::json &value, const char *key)
{
    if constexpr (std::is_same_v<T, std::int64_t>) {
        return jsonInt64(value, key);
    } else if constexpr (std::is_same_v<T, double>) {
        // nlohmann would read true as 1.0.
        if (!value.is_number()) {
            fail(value, key, "a number");
        }
        return value.get<double>();
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!value.is_boolean()) {
            fail(value, key, "a Boolean");
        }
        return value.get<bool>();
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!value.is_string()) {
            fail(value, key, "a string");
        }
        return value.get<std::string>();
    } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
        if (!value.is_array()) {
            fail(value, key, "an array of strings");
        }
        std::vector<std::string> texts;
        texts.reserve(value.size());
        for (const auto &element : value) {
            texts.push_back(decode<std::string>(element, key));
        }
        return texts;
    } else {
        return value.get<T>();
    }
}

template <class T> std::vector<T> decodeArray(const nlohmann::json &value, const char *key)
{
    if (!value.is_array()) {
        fail(value, key, "an array");
    }
    std::vector<T> records;
    records.reserve(value.size());
    for (const auto &element : value) {
        records.push_back(element.get<T>());
    }
    return records;
}

template <class T> std::optional<T> optional(const nlohmann::json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        return std::nullopt;
    }
    return decode<T>(*found, key);
}

inline const nlohmann::json &requiredValue(const nlohmann::json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        throw nlohmann::json::out_of_range::create(403, std::string("key '") + key + "' not found", &object);
    }
    return *found;
}

template <class T> T required(const nlohmann::json &object, const char *key)
{
    return decode<T>(requiredValue(object, key), key);
}

template <class T> void put(nlohmann::json &object, const char *key, const std::optional<T> &value)
{
    if (value) {
        object[key] = *value;
    }
}

} // namespace vorn::catalogjson
