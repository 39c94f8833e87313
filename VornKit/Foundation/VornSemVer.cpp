/*
 * Parses, bumps, compares and serializes three-part versions. Parsing yields an optional, and the
 * throwing variant is a thin wrapper around it. The transition check builds on bumping: it
 * computes the one version the requested kind leads to and accepts nothing else, then sorts a
 * refusal into downgrade, multi-step jump or wrong kind.
 */
#include "VornKit/Foundation/VornSemVer.h"

#include "VornKit/Foundation/JsonInteger.h"
#include "VornKit/Foundation/VornSemVerError.h"
#include "VornKit/Text/DecimalInteger.h"
#include "VornKit/Text/UnicodeText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <vector>

namespace vorn {
namespace {

constexpr auto kMax = std::numeric_limits<std::int64_t>::max();

// One part as a signed 64-bit integer reads it: an optional sign, then ASCII digits only.
// Negative values are not versions, though "-0" reads as 0.
std::optional<std::int64_t> parseComponent(std::string_view part)
{
    const auto value = decimalInteger(part);
    if (value && *value < 0) {
        return std::nullopt;
    }
    return value;
}

// Signed overflow is undefined behaviour in C++, so the limit is tested before adding; `component`
// serves only the message.
std::int64_t plusOne(std::int64_t value, const char *component)
{
    if (value == kMax) {
        throw std::overflow_error(std::string("Version component ") + component +
                                  " is at the largest 64-bit value and cannot be bumped.");
    }
    return value + 1;
}

// Exact even for components far outside the parser's range: unsigned wrap-around yields the true
// difference whenever `to` is above `from`.
bool atLeastTwoAbove(std::int64_t from, std::int64_t to)
{
    // The `to > from` test must come first: from 3 to 2 the unsigned difference wraps to the
    // largest 64-bit value and would pass as a big jump.
    return to > from && static_cast<std::uint64_t>(to) - static_cast<std::uint64_t>(from) >= 2;
}

} // namespace

VornSemVer::VornSemVer(std::int64_t majorValue, std::int64_t minorValue, std::int64_t patchValue)
    : major(std::max<std::int64_t>(majorValue, 0)), minor(std::max<std::int64_t>(minorValue, 0)),
      patch(std::max<std::int64_t>(patchValue, 0))
{
}

std::optional<VornSemVer> VornSemVer::parsing(std::string_view text)
{
    auto rest = UnicodeText::trimmed(text);
    // Removes a single letter, so "vv1.2.3" still fails on its first part "v1".
    if (!rest.empty() && (rest.front() == 'v' || rest.front() == 'V')) {
        rest.remove_prefix(1);
    }
    std::vector<std::string_view> parts;
    // Each dot ends a part, even an empty one: "1.2.3." gives four parts and is refused by the
    // count below.
    while (true) {
        const auto dot = rest.find('.');
        parts.push_back(rest.substr(0, dot));
        if (dot == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(dot + 1);
    }
    if (parts.size() != 3) {
        return std::nullopt;
    }
    const auto first = parseComponent(parts[0]);
    const auto second = parseComponent(parts[1]);
    const auto third = parseComponent(parts[2]);
    if (!first || !second || !third) {
        return std::nullopt;
    }
    return VornSemVer(*first, *second, *third);
}

VornSemVer VornSemVer::parse(std::string_view text)
{
    if (auto version = parsing(text)) {
        return *version;
    }
    throw VornSemVerError::invalidFormat(std::string(text));
}

VornSemVer VornSemVer::bumped(VornVersionBumpKind kind) const
{
    // A bump resets the components below it: 1.4.7 becomes 1.5.0 for minor and 2.0.0 for major. A
    // build bump leaves the version alone, so for that kind a transition must end where it began.
    switch (kind) {
    case VornVersionBumpKind::build: return VornSemVer(major, minor, patch);
    case VornVersionBumpKind::patch: return VornSemVer(major, minor, plusOne(patch, "patch"));
    case VornVersionBumpKind::minor: return VornSemVer(major, plusOne(minor, "minor"), 0);
    case VornVersionBumpKind::major: return VornSemVer(plusOne(major, "major"), 0, 0);
    }
    return *this;
}

void VornSemVer::validateTransition(const VornSemVer &from, const VornSemVer &to, VornVersionBumpKind kind)
{
    // Comes before the other checks so that a lower target is reported as a downgrade whatever
    // `kind` is.
    if (to < from) {
        throw VornSemVerError::downgradeNotAllowed(from.description(), to.description());
    }
    // A bump past the largest value has no result, so it cannot match `to`: the transition is refused below.
    std::optional<VornSemVer> expected;
    try {
        expected = from.bumped(kind);
    } catch (const std::overflow_error &) {
    }
    if (expected && to == *expected) {
        return;
    }
    // Judges only the highest component that differs. From 1.2.3, 1.4.0 is a multi-step jump since
    // minor rises by two, while 2.5.0 is not, as major rises by one; it is refused as an
    // unexpected bump instead.
    const bool multiStep = atLeastTwoAbove(from.major, to.major) ||
                           (to.major == from.major && atLeastTwoAbove(from.minor, to.minor)) ||
                           (to.major == from.major && to.minor == from.minor && atLeastTwoAbove(from.patch, to.patch));
    if (multiStep) {
        throw VornSemVerError::multiStepJumpBlocked(from.description(), to.description());
    }
    throw VornSemVerError::unexpectedBumpKind(kind, from.description(), to.description());
}

std::string VornSemVer::description() const
{
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

void to_json(nlohmann::json &json, const VornSemVer &version)
{
    json = {{"major", version.major}, {"minor", version.minor}, {"patch", version.patch}};
}

void from_json(const nlohmann::json &json, VornSemVer &version)
{
    // Assigns the fields directly because the constructor would turn negatives into 0; `at` throws
    // when a key is absent.
    version.major = jsonInt64(json.at("major"), "major");
    version.minor = jsonInt64(json.at("minor"), "minor");
    version.patch = jsonInt64(json.at("patch"), "patch");
}

} // namespace vorn

std::size_t std::hash<vorn::VornSemVer>::operator()(const vorn::VornSemVer &version) const noexcept
{
    std::size_t seed = 0;
    for (auto component : {version.major, version.minor, version.patch}) {
        // Mixing in the shifted seed makes the position of a component count, so 1.2.3 and 3.2.1
        // are not bound to collide.
        seed ^= std::hash<std::int64_t>{}(component) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    }
    return seed;
}
