#pragma once

#include <cstdint>

namespace vorn {

// The account's overall state for badges and colours, as the credits store derives it.
enum class VornCreditsHealthStatus : std::uint8_t { disconnected, healthy, warning, critical };

} // namespace vorn
