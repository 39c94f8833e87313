/*
 * Holds a JSON-like value as a variant and converts it in two ways. The plain way maps JSON values
 * directly and accepts whatever it is given, turning kinds it has no case for into null. The coded
 * way wraps each value in an object named after its case; reading it is strict and throws an error
 * carrying the path to the bad spot. Both ways recurse through arrays and objects. The scalar
 * accessors then offer loose readings of a value, with nullopt where a kind has no such reading.
 */
#include "VornKit/Agent/AnySendableValue.h"

#include "VornKit/Text/DecimalInteger.h"
#include "VornKit/Text/UnicodeText.h"

#include <charconv>
#include <cmath>

namespace vorn {
namespace {

using Json = nlohmann::json;
using DecodingError = AnySendableValueDecodingError;

// 2^63 is exact as a double, while 2^63 - 1 is not, so the upper bound is tested with "<" against
// this value.
constexpr double twoTo63 = 9223372036854775808.0;

// Must hold before a double is cast to int64_t: the cast is undefined for NaN, infinities and
// values outside the range.
bool inInt64Range(double x)
{
    return std::isfinite(x) && x >= -twoTo63 && x < twoTo63;
}

// Whole numbers beyond the 64-bit range in exponent form, so they never read as an integer text.
std::string shortestText(double x)
{
    // Examples: 1e20 is whole and gives "1e+20", while 0.5 takes the general form and gives "0.5".
    char buffer[64];
    const bool whole = std::isfinite(x) && std::trunc(x) == x;
    const auto result = whole ? std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific)
                              : std::to_chars(buffer, buffer + sizeof buffer, x);
    return std::string(buffer, result.ptr);
}

std::string joinedPath(const std::string &path, const std::string &key)
{
    return path.empty() ? key : path + "." + key;
}

constexpr const char *caseNames[] = {"string", "number", "bool", "array", "object", "null"};

AnySendableValue decode(const Json &json, const std::string &path);

// Tells a missing payload from a null one by error kind. The result refers into `inner`, so it
// lives only as long as the JSON being decoded.
const Json &payloadOf(const Json &inner, const std::string &path)
{
    const auto found = inner.find("_0");
    if (found == inner.end()) {
        throw DecodingError(DecodingError::Kind::keyNotFound, path, "No value associated with key \"_0\".");
    }
    if (found->is_null()) {
        throw DecodingError(DecodingError::Kind::valueNotFound, joinedPath(path, "_0"),
                            "Expected a value but found null instead.");
    }
    return *found;
}

[[noreturn]] void mismatch(const std::string &path, const char *expected)
{
    throw DecodingError(DecodingError::Kind::typeMismatch, path,
                        std::string("Expected to decode ") + expected + " but found another type instead.");
}

// Extends the path at each level before descending. For {"array":{"_0":[{"number":{"_0":"x"}}]}}
// the path grows from "array" to "array._0", "array._0.0" and "array._0.0.number", and the
// mismatch is reported at "array._0.0.number._0".
AnySendableValue decode(const Json &json, const std::string &path)
{
    if (!json.is_object()) {
        mismatch(path, "a keyed container");
    }
    const char *caseName = nullptr;
    int present = 0;
    // Only known case names are counted. An unrelated extra key is ignored, but two case names
    // together, or none, are rejected.
    for (const char *name : caseNames) {
        if (json.contains(name)) {
            caseName = name;
            ++present;
        }
    }
    if (present != 1) {
        throw DecodingError(DecodingError::Kind::typeMismatch, path, "Invalid number of keys found, expected one.");
    }
    const std::string casePath = joinedPath(path, caseName);
    const Json &inner = json.at(caseName);
    if (!inner.is_object()) {
        mismatch(casePath, "a keyed container");
    }
    const std::string_view name = caseName;
    // Null carries no "_0", so it has to return before the payload is looked up; its content must
    // still be an object.
    if (name == "null") {
        return AnySendableValue::null();
    }
    const Json &payload = payloadOf(inner, casePath);
    const std::string payloadPath = joinedPath(casePath, "_0");
    if (name == "string") {
        if (!payload.is_string()) {
            mismatch(payloadPath, "String");
        }
        return AnySendableValue::string(payload.get<std::string>());
    }
    if (name == "number") {
        // Integers are accepted too and become doubles, so those beyond 2^53 in size may be
        // rounded.
        if (!payload.is_number()) {
            mismatch(payloadPath, "Double");
        }
        return AnySendableValue::number(payload.get<double>());
    }
    if (name == "bool") {
        // No coercion here: a payload of 0 or 1 is a mismatch, not a bool.
        if (!payload.is_boolean()) {
            mismatch(payloadPath, "Bool");
        }
        return AnySendableValue::boolean(payload.get<bool>());
    }
    if (name == "array") {
        if (!payload.is_array()) {
            mismatch(payloadPath, "an unkeyed container");
        }
        AnySendableValue::Array items;
        for (std::size_t i = 0; i < payload.size(); ++i) {
            items.push_back(decode(payload[i], joinedPath(payloadPath, std::to_string(i))));
        }
        return AnySendableValue::array(std::move(items));
    }
    // The name can only be "object" by now, as the other five cases have returned.
    if (!payload.is_object()) {
        mismatch(payloadPath, "a keyed container");
    }
    AnySendableValue::Object members;
    for (const auto &[key, member] : payload.items()) {
        members.emplace(key, decode(member, joinedPath(payloadPath, key)));
    }
    return AnySendableValue::object(std::move(members));
}

} // namespace

// Strings, booleans and numbers are copied, containers are converted member by member. The JSON
// type decides, so true becomes a bool and 1 a number.
AnySendableValue AnySendableValue::fromFoundation(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::string: return string(value.get<std::string>());
    case Json::value_t::boolean: return boolean(value.get<bool>());
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return number(value.get<double>());
    case Json::value_t::array: {
        Array items;
        items.reserve(value.size());
        for (const Json &item : value) {
            items.push_back(fromFoundation(item));
        }
        return array(std::move(items));
    }
    case Json::value_t::object: return object(anySendableObjectFromFoundation(value));
    // Covers null, binary and discarded values.
    default: return null();
    }
}

Json AnySendableValue::toFoundation() const
{
    return std::visit(
        [](const auto &payload) -> Json {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, Array>) {
                Json items = Json::array();
                for (const auto &item : payload) {
                    items.push_back(item.toFoundation());
                }
                return items;
            } else if constexpr (std::is_same_v<T, Object>) {
                // The namespace is spelled out because the member function of the same name would
                // hide the free one that takes a map.
                return vorn::toFoundation(payload);
            } else if constexpr (std::is_same_v<T, Null>) {
                return nullptr;
            } else if constexpr (std::is_same_v<T, double>) {
                return Json(static_cast<double>(payload)); // never an integer, even for whole numbers
            } else {
                return Json(payload);
            }
        },
        storage_);
}

std::optional<std::string> AnySendableValue::stringValue() const
{
    if (const auto *text = as<std::string>()) {
        return *text;
    }
    if (const auto *x = as<double>()) {
        // The range test comes first, since the cast below relies on it.
        if (inInt64Range(*x) && std::trunc(*x) == *x) {
            return std::to_string(static_cast<std::int64_t>(*x)); // -0 gives "0"
        }
        return shortestText(*x);
    }
    if (const auto *b = as<bool>()) {
        return *b ? "true" : "false";
    }
    return std::nullopt;
}

// A string always gives an answer: "YES" is true, and anything outside the three accepted words,
// the empty string included, is false rather than nullopt. Numbers give nullopt, even 0 and 1.
std::optional<bool> AnySendableValue::boolValue() const
{
    if (const auto *text = as<std::string>()) {
        const std::string lower = UnicodeText::lowercased(*text);
        return lower == "true" || lower == "1" || lower == "yes";
    }
    if (const auto *b = as<bool>()) {
        return *b;
    }
    return std::nullopt;
}

// Numbers are cut toward zero, so 2.9 gives 2 and -2.9 gives -2. NaN, infinities and numbers
// outside the 64-bit range give nullopt, as do booleans, containers and null.
std::optional<std::int64_t> AnySendableValue::intValue() const
{
    if (const auto *text = as<std::string>()) {
        return decimalInteger(*text);
    }
    if (const auto *x = as<double>()) {
        if (inInt64Range(*x)) {
            return static_cast<std::int64_t>(std::trunc(*x));
        }
    }
    return std::nullopt;
}

bool AnySendableValue::operator==(const AnySendableValue &other) const
{
    return storage_ == other.storage_; // doubles compare as numbers: NaN equals nothing, -0 == 0
}

// The JSON library finds this by argument-dependent lookup, which is also how the nested items and
// members below get converted when they are assigned to a Json.
void to_json(Json &json, const AnySendableValue &value)
{
    std::visit(
        [&json](const auto &payload) {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, std::string>) {
                // A braced pair that starts with a string is read as an object member, so the
                // nested braces build {"string":{"_0":...}}.
                json = Json{{"string", {{"_0", payload}}}};
            } else if constexpr (std::is_same_v<T, double>) {
                // The library would otherwise dump such a number as null, which decoding rejects
                // as a missing value.
                if (!std::isfinite(payload)) {
                    throw std::domain_error("a number that is not finite has no JSON form");
                }
                json = Json{{"number", {{"_0", payload}}}};
            } else if constexpr (std::is_same_v<T, bool>) {
                json = Json{{"bool", {{"_0", payload}}}};
            } else if constexpr (std::is_same_v<T, AnySendableValue::Array>) {
                Json items = Json::array();
                for (const auto &item : payload) {
                    items.push_back(item);
                }
                json = Json{{"array", {{"_0", std::move(items)}}}};
            } else if constexpr (std::is_same_v<T, AnySendableValue::Object>) {
                Json members = Json::object();
                for (const auto &[key, member] : payload) {
                    members[key] = member;
                }
                json = Json{{"object", {{"_0", std::move(members)}}}};
            } else {
                // The empty object is explicit because decoding requires an object under "null".
                json = Json{{"null", Json::object()}};
            }
        },
        value.storage());
}

void from_json(const Json &json, AnySendableValue &value)
{
    // The assignment happens only after decoding has succeeded, so a throw leaves `value` as it
    // was.
    value = decode(json, "");
}

// Input that is not an object gives an empty map instead of an error.
AnySendableObject anySendableObjectFromFoundation(const Json &object)
{
    AnySendableObject members;
    if (object.is_object()) {
        for (const auto &[key, member] : object.items()) {
            members.emplace(key, AnySendableValue::fromFoundation(member));
        }
    }
    return members;
}

Json toFoundation(const AnySendableObject &object)
{
    // Starting from an object makes an empty map come out as {} and not as null.
    Json members = Json::object();
    for (const auto &[key, member] : object) {
        members[key] = member.toFoundation();
    }
    return members;
}

} // namespace vorn
