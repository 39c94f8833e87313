#pragma once

#include "VornKit/Localization/VornLanguage.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorndb {

// Marks a connection as local, staging or production; the safety rules and badges read it.
enum class EnvironmentTag : std::uint8_t { local, staging, production };

const std::array<EnvironmentTag, 3> &allEnvironmentTags();

// Also the tag's `id`.
std::string_view rawValue(EnvironmentTag tag);
std::optional<EnvironmentTag> environmentTagFromRawValue(std::string_view raw);

std::string displayName(EnvironmentTag tag, vorn::VornLanguage language);
std::string_view shortBadge(EnvironmentTag tag);

void to_json(nlohmann::json &json, const EnvironmentTag &tag);
void from_json(const nlohmann::json &json, EnvironmentTag &tag);

} // namespace vorndb
