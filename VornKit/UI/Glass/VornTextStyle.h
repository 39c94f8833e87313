#pragma once

#include <QFont>

namespace vorn {

// The design's text styles, in design points (one point is one device-independent pixel).
enum class VornTextStyle { title2, headline, callout, caption, caption2 };

// The system font at `points` design points. Qt sizes fonts in typographic points, which it
// draws at 96/72 pixels each, so the size is scaled by 72/96 to land on the design's pixels.
QFont vornSystemFont(double points, QFont::Weight weight = QFont::Normal);
QFont vornFont(VornTextStyle style);
QFont vornFont(VornTextStyle style, QFont::Weight weight);
// A fixed-pitch face at `points` design points: the system's fixed font when it really is one, else
// the first installed face that is.
QFont vornMonospacedFont(double points, QFont::Weight weight = QFont::Normal);

} // namespace vorn
