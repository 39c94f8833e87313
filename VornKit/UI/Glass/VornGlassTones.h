#pragma once

#include <QColor>

namespace vorn {

// Tones a view picks by what it marks rather than by where it sits: one per kind in a series (an engine,
// a value's type) and the inks of the small marks drawn for the desktop's panel, which sit on the panel's
// own colour rather than on the glass.
struct VornGlassTones {
    VornGlassTones() = delete;

    // A series, each tone told apart from its neighbours on the dark glass.
    static const QColor &periwinkle();
    static const QColor &sky();
    static const QColor &apricot();
    static const QColor &rose();
    static const QColor &butter();
    static const QColor &mint();
    static const QColor &orchid();
    static const QColor &lavender();

    // Marks on the desktop's panel.
    static const QColor &panelInk();        // a mark on a dark panel
    static const QColor &panelPlate();      // a dark plate under a light mark
    static const QColor &inkOnTint();       // a mark on the tunnel tint
    static const QColor &tunnelTint();      // what a tunnelled connection is marked with
    static const QColor &symbolRimShadow(); // the dark rim that keeps a symbol legible on any panel
};

} // namespace vorn
