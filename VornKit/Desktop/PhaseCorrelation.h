#pragma once

#include "VornKit/Desktop/VornBitmapImage.h"
#include "VornKit/Desktop/VornVector.h"

namespace vorn {

// The whole-pixel translation of the content of `to` relative to `from`, found by phase
// correlation: dx to the right, dy upwards. Images larger than 512 pixels are shrunk first, and the
// answer is then a multiple of the shrink factor. An empty image or one without structure gives
// (0, 0), as there is nothing to align.
VornVector phaseCorrelationOffset(const VornBitmapImage &from, const VornBitmapImage &to);

} // namespace vorn
