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

// The fixed measures of the glass look, in design points (one point is one device-independent pixel).
// Views and kit widgets take their gaps, insets, radii, lines and fades from here, never from literals.
struct VornGlassMetrics {
    // The spacing scale: gaps between items and insets inside containers.
    static constexpr int spacingNone = 0;
    static constexpr int spacing3xs = 1;
    static constexpr int spacing2xs = 2;
    static constexpr int spacingXs = 4;
    static constexpr int spacingS = 6;
    static constexpr int spacingM = 8;
    static constexpr int spacingL = 10;
    static constexpr int spacingXl = 12;
    static constexpr int spacing2xl = 14;
    static constexpr int spacing3xl = 18;
    static constexpr int spacing4xl = 20;
    static constexpr int spacing5xl = 24;
    static constexpr int spacing6xl = 32;

    // Corner radii; a capsule takes half its height instead.
    static constexpr qreal radiusSmall = 4;  // tags, check boxes
    static constexpr qreal radiusMedium = 6; // fields
    static constexpr qreal radiusLarge = 8;  // buttons, rows, boxes
    static constexpr qreal radiusXl = 12;    // cards
    static constexpr qreal radiusSheet = 16; // the drop frame

    // Line widths.
    static constexpr qreal borderThin = 0.8;  // a tag's or capsule's edge
    static constexpr qreal border = 1;        // the glass shape's edge
    static constexpr qreal borderHeavy = 2.5; // the drop frame's dashes

    // Fades: a pressed or disabled control drawn whole at an opacity, and a tone's tints under its text.
    static constexpr qreal pressedOpacity = 0.78;
    static constexpr qreal disabledOpacity = 0.45;
    static constexpr qreal washOpacity = 0.10;  // a whole area tinted (the drop target)
    static constexpr qreal tintFaint = 0.12;    // a warning box
    static constexpr qreal tintOpacity = 0.16;  // a tag's or capsule's fill in its tone
    static constexpr qreal tintStrong = 0.22;   // a selected row, a placeholder mark
    static constexpr qreal tintEdge = 0.45;     // a tag's edge in its tone
    static constexpr qreal shadeOpacity = 0.24; // black under a header
    static constexpr qreal wellOpacity = 0.35;  // black under code

    // Keyboard focus: a ring in the accent, this wide, drawn inside the control's edge.
    static const QColor &focusRing();
    static const QColor &focusRingOnLight(); // on the light primary button
    static constexpr qreal focusRingWidth = 2;

    // The studio's unified header.
    static constexpr int headerHeight = 52;
    static constexpr int headerSidePadding = 14;
    static constexpr int headerVerticalPadding = 8;
};

} // namespace vorn
