#pragma once

#include <QRect>
#include <QSize>

class QScreen;

namespace vorn {

// The screen a thing at `area` (global coordinates) is on: the one holding its centre, else the nearest
// one, so an icon in a panel at the very edge still finds its screen.
QScreen *vornScreenFor(const QRect &area);

// The frame of a popup of `size` opened for something at `anchor` (global coordinates): centred under it
// `gap` away, above it where below does not fit, and always inside the available geometry of the
// anchor's screen.
QRect vornPopupFrame(const QRect &anchor, QSize size, int gap);
// The same within `available`, the free area of the screen it opens on.
QRect vornPopupFrame(const QRect &anchor, QSize size, int gap, const QRect &available);

} // namespace vorn
