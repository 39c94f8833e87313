#pragma once

#include "VornKit/Desktop/VornBitmapImage.h"

#include <filesystem>
#include <string>
#include <vector>

namespace vorn::test {

// The font the text images are drawn with (fonts-dejavu-core).
std::filesystem::path textImageFont();

// Dark lines of text on a light ground, drawn with FreeType: each line at `pixelSize`, with a wide
// margin and a line and a half between lines. Throws std::runtime_error when the font cannot be used.
VornBitmapImage renderTextLines(const std::vector<std::string> &lines, int pixelSize);

} // namespace vorn::test
