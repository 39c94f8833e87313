#pragma once

#include <cstdint>
#include <optional>

namespace vorn {

// Where this display keeps the modifiers that have no fixed X bit.
struct X11ModifierMasks {
    unsigned super = 0;
    unsigned alt = 0;
    unsigned numLock = 0;
};

// The X key symbol of a virtual key code; none for codes without a key on a PC keyboard.
std::optional<unsigned long> x11KeySym(std::uint32_t virtualKeyCode);

// The X modifier state a hot key's modifier bits ask for (left and right keys alike). Caps lock
// is left out, since every hot key is grabbed with and without the lock keys; bits outside the
// modifier keys, or a modifier this display lacks, give none.
std::optional<unsigned> x11ModifierState(std::uint32_t carbonModifiers, const X11ModifierMasks &masks);

} // namespace vorn
