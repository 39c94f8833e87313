#pragma once

#include "VornKit/Foundation/VornVersionBumpKind.h"

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace vorn {

// A MAJOR.MINOR.PATCH version, ordered component by component.
struct VornSemVer {
    std::int64_t major = 0;
    std::int64_t minor = 0;
    std::int64_t patch = 0;

    VornSemVer() = default;
    // Negative components become 0.
    VornSemVer(std::int64_t major, std::int64_t minor, std::int64_t patch);

    // Exactly three non-negative decimal parts after trimming and one optional leading "v"/"V";
    // no value for anything else, pre-release and build suffixes included.
    static std::optional<VornSemVer> parsing(std::string_view text);
    // As `parsing`, but throws VornSemVerError::InvalidFormat carrying the text as given.
    static VornSemVer parse(std::string_view text);

    // Throws std::overflow_error when a component would pass the largest 64-bit value.
    VornSemVer bumped(VornVersionBumpKind kind) const;

    // Allows only `from` itself (build) or `from` bumped by `kind`; throws VornSemVerError otherwise,
    // and std::overflow_error for components so large that the check cannot be computed.
    static void validateTransition(const VornSemVer &from, const VornSemVer &to, VornVersionBumpKind kind);

    std::string description() const;

    bool operator==(const VornSemVer &) const = default;
    std::strong_ordering operator<=>(const VornSemVer &) const = default;
};

// JSON form: {"major", "minor", "patch"}, all required, values kept as they are (negatives too).
void to_json(nlohmann::json &json, const VornSemVer &version);
void from_json(const nlohmann::json &json, VornSemVer &version);

} // namespace vorn

template <> struct std::hash<vorn::VornSemVer> {
    std::size_t operator()(const vorn::VornSemVer &version) const noexcept;
};
