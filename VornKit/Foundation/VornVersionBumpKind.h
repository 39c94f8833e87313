#pragma once

#include <array>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace vorn {

// The four kinds of version bump, in this order.
enum class VornVersionBumpKind { build, patch, minor, major };

std::string_view rawValue(VornVersionBumpKind kind);
std::optional<VornVersionBumpKind> versionBumpKindFromRawValue(std::string_view rawValue);
const std::array<VornVersionBumpKind, 4> &allVersionBumpKinds();

// JSON form: the raw value; an unknown text fails.
void to_json(nlohmann::json &json, const VornVersionBumpKind &kind);
void from_json(const nlohmann::json &json, VornVersionBumpKind &kind);

} // namespace vorn
