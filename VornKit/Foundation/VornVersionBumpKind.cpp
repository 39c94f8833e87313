/*
 * Converts bump kinds to text and back, and to JSON by way of that text. The reverse lookup runs
 * rawValue() over the listed kinds, so a new kind needs both a case in the switch and an entry in
 * the array.
 */
#include "VornKit/Foundation/VornVersionBumpKind.h"

#include <nlohmann/json.hpp>

#include <string>

namespace vorn {

std::string_view rawValue(VornVersionBumpKind kind)
{
    switch (kind) {
    case VornVersionBumpKind::build: return "build";
    case VornVersionBumpKind::patch: return "patch";
    case VornVersionBumpKind::minor: return "minor";
    case VornVersionBumpKind::major: return "major";
    }
    // Reached only by a value outside the enumerators, such as one made by a cast.
    return "build";
}

const std::array<VornVersionBumpKind, 4> &allVersionBumpKinds()
{
    static const std::array<VornVersionBumpKind, 4> cases = {VornVersionBumpKind::build, VornVersionBumpKind::patch,
                                                             VornVersionBumpKind::minor, VornVersionBumpKind::major};
    return cases;
}

std::optional<VornVersionBumpKind> versionBumpKindFromRawValue(std::string_view text)
{
    for (auto kind : allVersionBumpKinds()) {
        // The match is exact, so "Minor" finds nothing.
        if (rawValue(kind) == text) {
            return kind;
        }
    }
    return std::nullopt;
}

void to_json(nlohmann::json &json, const VornVersionBumpKind &kind)
{
    json = std::string(rawValue(kind));
}

void from_json(const nlohmann::json &json, VornVersionBumpKind &kind)
{
    // Throws by itself when the JSON value is not a string.
    const auto text = json.get<std::string>();
    const auto parsed = versionBumpKindFromRawValue(text);
    if (!parsed) {
        throw nlohmann::json::other_error::create(501, "unknown version bump kind '" + text + "'", &json);
    }
    // Assigned last, so a failed read leaves the caller's value as it was.
    kind = *parsed;
}

} // namespace vorn
