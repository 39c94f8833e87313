/*
 * Converts memory ratings to their stored names and back through one table.
 */
#include "VornKit/AI/VornAIRamFit.h"

#include <array>

namespace vorn {
namespace {
// The position is the enum value in both directions; keep the enum's order.
constexpr std::array<std::string_view, 4> kRawValues = {"comfortable", "tight", "exceeds", "cloud"};
}

std::string_view rawValue(VornAIRamFit fit)
{
    return kRawValues[static_cast<std::size_t>(fit)];
}

std::optional<VornAIRamFit> vornAIRamFitFromRawValue(std::string_view raw)
{
    for (std::size_t index = 0; index < kRawValues.size(); ++index) {
        if (kRawValues[index] == raw) {
            return static_cast<VornAIRamFit>(index);
        }
    }
    return std::nullopt;
}

} // namespace vorn
