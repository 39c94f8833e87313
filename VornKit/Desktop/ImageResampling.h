#pragma once

#include <vector>

namespace vorn {

// Area-average resampling of a grayscale plane (row by row). Every target cell averages the
// source pixels it covers, and at least the one under its centre, so it also enlarges.
std::vector<float> resampledPlane(const std::vector<float> &plane, int width, int height, int targetWidth,
                                  int targetHeight);

} // namespace vorn
