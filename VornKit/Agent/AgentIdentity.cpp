/*
 * Supplies identifiers and wall-clock times and converts times to and from ISO-8601 text; the
 * clock is floored to whole milliseconds, so the text form drops nothing of it.
 */
#include "VornKit/Agent/AgentIdentity.h"

#include "VornKit/Foundation/SecureRandom.h"
#include "VornKit/Text/ISO8601.h"

namespace vorn::agent {

std::string newUUIDString()
{
    return randomUUIDText();
}

VornAgentTimestamp now()
{
    return std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
}

std::string isoTimestamp(VornAgentTimestamp moment)
{
    return iso8601Text(moment, ISO8601Fraction::milliseconds);
}

std::optional<VornAgentTimestamp> parseISOTimestamp(std::string_view text)
{
    return readISO8601(text, {.fraction = true});
}

} // namespace vorn::agent
