/*
 * Reads typed fields out of a JSON object and throws a nlohmann exception on the first one that
 * does not fit. Each required reader looks its key up with at(), which throws for a missing key,
 * and then checks the type before converting. The optional readers ask present() first and then
 * use the required reader, so both follow the same type rules. The exceptions are meant to be
 * caught by decode and encode, which turn them into an empty result.
 */
#include "VornKit/Suite/VornSuiteJsonFields.h"

#include "VornKit/Foundation/JsonInteger.h"
#include "VornKit/Suite/VornSuiteCommandEnvelope.h"

#include <cmath>
#include <limits>

namespace vorn::suitejson {

namespace {

// Derives from nlohmann::json::exception, the type decode catches, so one bad field rejects the
// whole record.
[[noreturn]] void wrongType(const nlohmann::json &value, const char *key)
{
    throw nlohmann::json::type_error::create(302, std::string("\"") + key + "\" has the wrong type", &value);
}

std::int32_t toInt32(const nlohmann::json &value, const char *key)
{
    const auto number = jsonInt64(value, key);
    // Checked before narrowing: 2147483648 throws here instead of becoming -2147483648.
    if (number < std::numeric_limits<std::int32_t>::min() || number > std::numeric_limits<std::int32_t>::max()) {
        wrongType(value, key);
    }
    return static_cast<std::int32_t>(number);
}

double toReal(const nlohmann::json &value, const char *key)
{
    // Integers count as numbers too, so 3 is read as 3.0; booleans and numeric strings are
    // refused.
    if (!value.is_number()) {
        wrongType(value, key);
    }
    return value.get<double>();
}

} // namespace

bool present(const nlohmann::json &object, const char *key)
{
    const auto found = object.find(key);
    // A null value counts as absent, which is what lets the optional readers accept it.
    return found != object.end() && !found->is_null();
}

std::chrono::system_clock::time_point date(const nlohmann::json &object, const char *key)
{
    const auto &value = object.at(key);
    if (!value.is_string()) {
        wrongType(value, key);
    }
    // A string that is no valid timestamp is reported in the same way as a value that is not a
    // string.
    const auto parsed = parseSuiteTimestamp(value.get_ref<const std::string &>());
    if (!parsed) {
        wrongType(value, key);
    }
    return *parsed;
}

std::int64_t int64(const nlohmann::json &object, const char *key)
{
    return jsonInt64(object.at(key), key);
}

std::int32_t int32(const nlohmann::json &object, const char *key)
{
    return toInt32(object.at(key), key);
}

double real(const nlohmann::json &object, const char *key)
{
    return toReal(object.at(key), key);
}

bool flag(const nlohmann::json &object, const char *key)
{
    const auto &value = object.at(key);
    // No conversion from numbers or text: 1 and "true" both throw.
    if (!value.is_boolean()) {
        wrongType(value, key);
    }
    return value.get<bool>();
}

std::string text(const nlohmann::json &object, const char *key)
{
    const auto &value = object.at(key);
    if (!value.is_string()) {
        wrongType(value, key);
    }
    return value.get<std::string>();
}

std::vector<std::string> texts(const nlohmann::json &object, const char *key)
{
    const auto &value = object.at(key);
    if (!value.is_array()) {
        wrongType(value, key);
    }
    std::vector<std::string> result;
    for (const auto &item : value) {
        if (!item.is_string()) {
            // One item of another type rejects the whole list, so a caller never gets a partial
            // one. An empty array gives an empty vector.
            wrongType(item, key);
        }
        result.push_back(item.get<std::string>());
    }
    return result;
}

std::vector<std::int32_t> int32s(const nlohmann::json &object, const char *key)
{
    const auto &value = object.at(key);
    if (!value.is_array()) {
        wrongType(value, key);
    }
    std::vector<std::int32_t> result;
    for (const auto &item : value) {
        // Each item gets the same range check as a single int32 field, and the error names the key
        // of the array.
        result.push_back(toInt32(item, key));
    }
    return result;
}

std::optional<std::int64_t> optionalInt64(const nlohmann::json &object, const char *key)
{
    // Only absence gives none; a value that is present but wrong still throws out of int64.
    return present(object, key) ? std::optional(int64(object, key)) : std::nullopt;
}

std::optional<double> optionalReal(const nlohmann::json &object, const char *key)
{
    return present(object, key) ? std::optional(real(object, key)) : std::nullopt;
}

std::optional<bool> optionalFlag(const nlohmann::json &object, const char *key)
{
    return present(object, key) ? std::optional(flag(object, key)) : std::nullopt;
}

std::optional<std::string> optionalText(const nlohmann::json &object, const char *key)
{
    return present(object, key) ? std::optional(text(object, key)) : std::nullopt;
}

double finite(double value)
{
    // The JSON library writes NaN and infinity as null, which optionalReal would later read as
    // absent; throwing makes encode give up the record instead.
    if (!std::isfinite(value)) {
        throw nlohmann::json::other_error::create(501, "a real that is not finite cannot be written", nullptr);
    }
    return value;
}

std::string dateText(std::chrono::system_clock::time_point time)
{
    // Whole seconds only, so a time with a fraction does not come back equal through date().
    return suiteTimestampText(time);
}

} // namespace vorn::suitejson
