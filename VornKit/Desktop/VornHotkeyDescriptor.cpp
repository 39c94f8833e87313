/*
 * Converts a hotkey descriptor to and from a JSON object with two required whole-number fields.
 */
#include "VornKit/Desktop/VornHotkeyDescriptor.h"

#include "VornKit/Foundation/JsonInteger.h"

#include <nlohmann/json.hpp>

#include <limits>
#include <string>

namespace vorn {
namespace {

std::uint32_t uint32Value(const nlohmann::json &object, const char *key)
{
    // A missing key throws here. The number is taken as 64 bits first, so that -1 or 4294967296 is
    // refused below and does not wrap to 4294967295 or 0.
    const nlohmann::json &value = object.at(key);
    const std::int64_t number = jsonInt64(value, key);
    if (number < 0 || number > std::numeric_limits<std::uint32_t>::max()) {
        throw nlohmann::json::type_error::create(302, std::string("\"") + key + "\" must fit in 32 bits", &value);
    }
    return static_cast<std::uint32_t>(number);
}

} // namespace

void to_json(nlohmann::json &json, const VornHotkeyDescriptor &descriptor)
{
    json = {{"keyCode", descriptor.keyCode}, {"carbonModifiers", descriptor.carbonModifiers}};
}

void from_json(const nlohmann::json &json, VornHotkeyDescriptor &descriptor)
{
    descriptor = {uint32Value(json, "keyCode"), uint32Value(json, "carbonModifiers")};
}

} // namespace vorn
