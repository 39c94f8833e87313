#pragma once

#include "VornKit/Text/UUIDText.h"

#include <cstdint>
#include <span>
#include <string>

namespace vorn {

// Fills the bytes from the kernel's random source (getrandom(2)), as cryptographic as it gets here.
// Throws std::system_error when the source fails.
void fillSecureRandom(std::span<std::uint8_t> bytes);

// A new random (version 4) UUID from that source, as bytes or as its upper-case text; throws as above.
UUIDBytes randomUUIDBytes();
std::string randomUUIDText();

} // namespace vorn
