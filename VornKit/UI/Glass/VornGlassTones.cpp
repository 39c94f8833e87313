/*
 * Supplies a second set of named colours through the same lazily made, shared constants as the
 * glass tokens, and takes one of its tones straight from them.
 */
#include "VornKit/UI/Glass/VornGlassTones.h"

#include "VornKit/UI/Glass/VornGlassTokens.h"

namespace vorn {

// Function-local statics: made on first use, then shared and immutable.
#define VORN_TONE(name, value)                                                                                         \
    const QColor &VornGlassTones::name()                                                                               \
    {                                                                                                                  \
        static const QColor color = value;                                                                             \
        return color;                                                                                                  \
    }

// Commas inside a value are fine only because they sit within a call's parentheses, which keeps
// the value one macro argument. Lavender copies accentViolet on its first use, so it follows that
// token with no concern for initialisation order across source files. symbolRimShadow is the one
// translucent tone, black at 150 of 255, about 0.59.
VORN_TONE(periwinkle, vornColor(0x7CA4FF))
VORN_TONE(sky, vornColor(0x5CC4FF))
VORN_TONE(apricot, vornColor(0xFFA95C))
VORN_TONE(rose, vornColor(0xFF6B9D))
VORN_TONE(butter, vornColor(0xFFE066))
VORN_TONE(mint, vornColor(0x47E6C1))
VORN_TONE(orchid, vornColor(0xF472D0))
VORN_TONE(lavender, VornGlassTokens::accentViolet())

VORN_TONE(panelInk, vornColor(0xECECEC))
VORN_TONE(panelPlate, vornColor(0x0A0A0C))
VORN_TONE(inkOnTint, vornColor(0x0A0E1E))
VORN_TONE(tunnelTint, QColor::fromRgbF(0.49F, 0.64F, 1.0F))
VORN_TONE(symbolRimShadow, QColor(0, 0, 0, 150))

#undef VORN_TONE

} // namespace vorn
