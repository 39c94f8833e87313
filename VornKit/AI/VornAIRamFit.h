#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vorn {

// How a local model fits the machine's memory; `cloud` when no rating applies.
enum class VornAIRamFit : std::uint8_t { comfortable, tight, exceeds, cloud };

std::string_view rawValue(VornAIRamFit fit);
// Exact, letter case included.
std::optional<VornAIRamFit> vornAIRamFitFromRawValue(std::string_view raw);

} // namespace vorn
