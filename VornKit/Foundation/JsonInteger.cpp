/*
 * Narrows a JSON number to a signed 64-bit integer by testing how the parser stored it, and falls
 * through to one throw for everything else.
 */
#include "VornKit/Foundation/JsonInteger.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <string>

namespace vorn {

std::int64_t jsonInt64(const nlohmann::json &value, const char *key)
{
    constexpr double kLimit = 9223372036854775808.0; // 2^63
    if (value.is_number_unsigned()) {
        // Unsigned values are tested first because is_number_integer also holds for them;
        // 9223372036854775808 fails here and throws.
        if (value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return value.get<std::int64_t>();
        }
    } else if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    } else if (value.is_number_float()) {
        const double number = value.get<double>();
        // NaN fails the first test and infinity the range.
        if (std::trunc(number) == number && number >= -kLimit && number < kLimit) {
            return static_cast<std::int64_t>(number);
        }
    }
    throw nlohmann::json::type_error::create(302, std::string("\"") + key + "\" must be a 64-bit integer", &value);
}

} // namespace vorn
