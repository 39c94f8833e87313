/*
 * Reads JSON numbers into the models' integer types without ever changing their value: intValue
 * builds on int64Value, and both report failure through fail.
 */
#include "VornDBCore/Models/ModelJSON.h"

#include <limits>

namespace vorndb::modeljson {

void fail(const std::string &message)
{
    throw Json::other_error::create(501, message, nullptr);
}

std::int64_t int64Value(const Json &value)
{
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        return value.get<std::int64_t>();
    }
    // The parser stores a literal without a minus sign as unsigned, so 5 comes here and -5 above;
    // 9223372036854775808 is one too large.
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            fail("Number " + value.dump() + " does not fit a signed 64-bit integer.");
        }
        return static_cast<std::int64_t>(unsignedValue);
    }
    // 1.5 is quoted in the message, but a string is named only by its type.
    fail("Expected an integer, found " + (value.is_number() ? value.dump() : std::string(value.type_name())) + ".");
}

int intValue(const Json &value)
{
    const std::int64_t wide = int64Value(value);
    if (wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max()) {
        fail("Number " + value.dump() + " does not fit a 32-bit integer.");
    }
    return static_cast<int>(wide);
}

} // namespace vorndb::modeljson
