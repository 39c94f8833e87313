#pragma once

// Strict JSON decoding shared by the model records: a missing required key, a value of the wrong
// type or an integer out of range fails the whole record with a nlohmann::json exception.

#include "VornDBCore/Models/StoreDate.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

namespace vorndb::modeljson {

using Json = nlohmann::json;

// Throws the JSON library's own error type, so callers need to catch only nlohmann::json::exception.
[[noreturn]] void fail(const std::string &message);

// JSON integers only: a fraction, a Boolean or a number beyond the 64-bit range fails.
std::int64_t int64Value(const Json &value);
int intValue(const Json &value);

template <class T> T decode(const Json &value)
{
    if constexpr (std::is_same_v<T, std::int64_t>) {
        return int64Value(value);
    } else if constexpr (std::is_same_v<T, int>) {
        return intValue(value);
    } else if constexpr (std::is_same_v<T, Date>) {
        return storeDateFromJSON(value);
    } else if constexpr (std::is_same_v<T, double>) {
        if (!value.is_number()) {
            fail("Expected a number, found " + std::string(value.type_name()) + ".");
        }
        return value.get<double>();
    } else {
        return value.get<T>();
    }
}

template <class T> T required(const Json &object, const char *key)
{
    return decode<T>(object.at(key));
}

// A missing key and a null both read as absent.
template <class T> std::optional<T> optional(const Json &object, const char *key)
{
    if (!object.is_object()) {
        fail("Expected an object, found " + std::string(object.type_name()) + ".");
    }
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return std::nullopt;
    }
    return decode<T>(*it);
}

// Absent values are left out, never written as null.
template <class T> void putOptional(Json &object, const char *key, const std::optional<T> &value)
{
    if constexpr (std::is_same_v<T, Date>) {
        if (value) {
            object[key] = storeDateJSON(*value);
        }
    } else if (value) {
        object[key] = *value;
    }
}

} // namespace vorndb::modeljson
