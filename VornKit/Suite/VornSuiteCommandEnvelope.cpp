/*
 * Turns a suite command into JSON text and back. A new envelope gets a random id and a time cut to
 * whole seconds, is written with its optional fields left out when unset, and is read back
 * strictly: a required field that is missing, mistyped or unknown rejects the whole record. The
 * reader reports this as an empty result, with JSON exceptions caught inside, so callers need
 * handle just one kind of failure.
 */
#include "VornKit/Suite/VornSuiteCommandEnvelope.h"

#include "VornKit/Foundation/SecureRandom.h"
#include "VornKit/Text/ISO8601.h"
#include "VornKit/Text/UUIDText.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace vorn {

namespace {

// An absent key and an explicit null both mean no value, while an empty string is kept as a value.
std::optional<std::string> optionalString(const nlohmann::json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        return std::nullopt;
    }
    return found->get<std::string>(); // any other type throws: the record is not ours
}

} // namespace

std::string suiteTimestampText(std::chrono::system_clock::time_point time)
{
    return iso8601Text(std::chrono::floor<std::chrono::milliseconds>(time));
}

std::optional<std::chrono::system_clock::time_point> parseSuiteTimestamp(std::string_view text)
{
    // Accepts more spellings than suiteTimestampText writes. A time that reads correctly but has
    // no system clock value also gives none.
    const auto time = readISO8601(text, {.offset = true, .lowercase = true, .leapSecond = true});
    return time ? systemClockTime(*time) : std::nullopt;
}

std::string newSuiteCommandID()
{
    return randomUUIDText();
}

VornSuiteCommandEnvelope VornSuiteCommandEnvelope::make(VornSuiteCommandKind kind, VornSuiteApp from, VornSuiteApp to,
                                                        std::optional<std::int32_t> targetPID,
                                                        std::optional<std::string> targetName,
                                                        std::optional<std::string> payload)
{
    return {.id = newSuiteCommandID(),
            .timestamp = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()),
            .sourceApp = from,
            .targetApp = to,
            .kind = kind,
            .targetPID = targetPID,
            .targetName = std::move(targetName),
            .payload = std::move(payload)};
}

std::string VornSuiteCommandEnvelope::toJSON() const
{
    nlohmann::json json = {{"id", id},
                           {"timestamp", suiteTimestampText(timestamp)},
                           {"sourceApp", rawValue(sourceApp)},
                           {"targetApp", rawValue(targetApp)},
                           {"kind", rawValue(kind)}};
    // An unset field gets no key at all, which fromJSON reads back as unset.
    if (targetPID) {
        json["targetPID"] = *targetPID;
    }
    if (targetName) {
        json["targetName"] = *targetName;
    }
    if (payload) {
        json["payload"] = *payload;
    }
    // Bytes that are not valid UTF-8, possible in a name or payload, become replacement
    // characters; the default handler would throw instead. The -1 keeps the text on one line.
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<VornSuiteCommandEnvelope> VornSuiteCommandEnvelope::fromJSON(std::string_view text)
{
    try {
        const auto json = nlohmann::json::parse(text);
        if (!json.is_object()) {
            return std::nullopt;
        }
        VornSuiteCommandEnvelope envelope;
        // `at` throws for a missing key and `get` for a wrong type; both end in the handler below.
        // The id is stored in its canonical form, whatever spelling the text had.
        const auto id = canonicalUUIDText(json.at("id").get<std::string>());
        const auto timestamp = parseSuiteTimestamp(json.at("timestamp").get<std::string>());
        const auto source = suiteAppFromRawValue(json.at("sourceApp").get<std::string>());
        const auto target = suiteAppFromRawValue(json.at("targetApp").get<std::string>());
        const auto kind = suiteCommandKindFromRawValue(json.at("kind").get<std::string>());
        if (!id || !timestamp || !source || !target || !kind) {
            return std::nullopt;
        }
        envelope.id = *id;
        envelope.timestamp = *timestamp;
        envelope.sourceApp = *source;
        envelope.targetApp = *target;
        envelope.kind = *kind;
        if (const auto pid = json.find("targetPID"); pid != json.end() && !pid->is_null()) {
            // A number written as 12.0 is parsed as floating point and is refused, not rounded.
            if (!pid->is_number_integer()) {
                return std::nullopt;
            }
            const auto value = pid->get<std::int64_t>();
            // The signed conversion above can wrap: 18446744073709551615 would become -1 and pass
            // the range test below, so large unsigned values are stopped here.
            if (pid->is_number_unsigned() && pid->get<std::uint64_t>() > std::uint64_t{INT32_MAX}) {
                return std::nullopt;
            }
            // This checks the fit into 32 bits and no more: -5 is accepted here, and the lower
            // limit of 2 is applied by the command bus when sending.
            if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
                return std::nullopt;
            }
            envelope.targetPID = static_cast<std::int32_t>(value);
        }
        envelope.targetName = optionalString(json, "targetName");
        envelope.payload = optionalString(json, "payload");
        return envelope;
    } catch (const nlohmann::json::exception &) {
        return std::nullopt;
    }
}

} // namespace vorn
