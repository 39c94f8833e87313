#pragma once

#include <QColor>

#include <cstdint>

namespace vorn {

// An sRGB colour from 0xRRGGBB; bits above the low 24 are ignored.
QColor vornColor(std::uint32_t hex, double opacity = 1.0);

// `color` seen through `opacity` (0...1): its own alpha scaled, as a faded opaque colour or a faded glass white.
QColor vornOpacity(QColor color, double opacity);

// The fixed colours of the dark glass look. Surfaces, borders and texts are white at an opacity,
// laid over a palette ground; the status and accent colours are opaque.
struct VornGlassTokens {
    static const QColor &surface1();
    static const QColor &surface2();
    static const QColor &surface3();
    static const QColor &borderSubtle();
    static const QColor &borderStrong();
    static const QColor &textPrimary();
    static const QColor &textSecondary();
    static const QColor &textMuted();
    static const QColor &success();
    static const QColor &warning();
    static const QColor &danger();
    static const QColor &accentViolet();
    static const QColor &accentCyan();
};

} // namespace vorn
