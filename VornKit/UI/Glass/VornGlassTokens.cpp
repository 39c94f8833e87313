/*
 * Makes the colours the glass look is built from. Two helpers create a colour from a hex value and
 * fade an existing one, and each token is a function returning a reference to one shared constant.
 * The focus ring colours are served the same way, one of them borrowed from a token.
 */
#include "VornKit/UI/Glass/VornGlassTokens.h"

namespace vorn {

QColor vornColor(std::uint32_t hex, double opacity)
{
    // Takes red, green and blue from the high byte down: 0x3EE6A8 gives 62, 230 and 168.
    QColor color(static_cast<int>((hex >> 16) & 0xFFU), static_cast<int>((hex >> 8) & 0xFFU),
                 static_cast<int>(hex & 0xFFU));
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

QColor vornOpacity(QColor color, double opacity)
{
    // Multiplies rather than replaces the alpha, so a colour already at 0.50 faded by 0.45 ends
    // near 0.225. The parameter is a copy, so the caller's colour is unchanged.
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

// Function-local statics: made on first use, then shared and immutable.
#define VORN_TOKEN(name, value)                                                                                        \
    const QColor &VornGlassTokens::name()                                                                              \
    {                                                                                                                  \
        static const QColor color = value;                                                                             \
        return color;                                                                                                  \
    }

// The references stay valid until static destruction at program exit.
VORN_TOKEN(surface1, vornColor(0xFFFFFF, 0.06))
VORN_TOKEN(surface2, vornColor(0xFFFFFF, 0.10))
VORN_TOKEN(surface3, vornColor(0xFFFFFF, 0.16))
VORN_TOKEN(borderSubtle, vornColor(0xFFFFFF, 0.14))
VORN_TOKEN(borderStrong, vornColor(0xFFFFFF, 0.28))
VORN_TOKEN(textPrimary, vornColor(0xFFFFFF, 0.96))
VORN_TOKEN(textSecondary, vornColor(0xFFFFFF, 0.72))
VORN_TOKEN(textMuted, vornColor(0xFFFFFF, 0.50))
VORN_TOKEN(success, vornColor(0x3EE6A8))
VORN_TOKEN(warning, vornColor(0xFFB84D))
VORN_TOKEN(danger, vornColor(0xFF647C))
VORN_TOKEN(accentViolet, vornColor(0xA98BFF))
VORN_TOKEN(accentCyan, vornColor(0x38E8FF))

#undef VORN_TOKEN

const QColor &VornGlassMetrics::focusRing()
{
    return VornGlassTokens::accentCyan();
}

const QColor &VornGlassMetrics::focusRingOnLight()
{
    // Black at 0.55, since the cyan ring is meant for dark surfaces.
    static const QColor ring = QColor::fromRgbF(0, 0, 0, 0.55F);
    return ring;
}

} // namespace vorn
