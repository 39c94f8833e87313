#pragma once

#include <cstdint>
#include <span>

namespace vorn {

// Fills the bytes from the kernel's random source (getrandom(2)), as cryptographic as it gets here.
// Throws std::system_error when the source fails.
void fillSecureRandom(std::span<std::uint8_t> bytes);

} // namespace vorn
