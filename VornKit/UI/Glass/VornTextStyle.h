#pragma once

#include <QFont>

namespace vorn {

// The design's text styles, in design points (one point is one device-independent pixel):
// title2 17, title3 15, headline 13 semibold, body 13, control 12.5 (button labels), callout 12,
// code 11.5 (SQL shown whole), caption 11, caption2 10, tag 9.5 (engine and environment tags).
enum class VornTextStyle { title2, title3, headline, body, control, callout, code, caption, caption2, tag };

// The system font at `points` design points. Qt sizes fonts in typographic points, which it
// draws at 96/72 pixels each, so the size is scaled by 72/96 to land on the design's pixels.
QFont vornSystemFont(double points, QFont::Weight weight = QFont::Normal);
QFont vornFont(VornTextStyle style);
QFont vornFont(VornTextStyle style, QFont::Weight weight);
// A fixed-pitch face at `points` design points: the system's fixed font when it really is one, else
// the first installed face that is.
QFont vornMonospacedFont(double points, QFont::Weight weight = QFont::Normal);
QFont vornMonospacedFont(VornTextStyle style, QFont::Weight weight = QFont::Normal);

} // namespace vorn
