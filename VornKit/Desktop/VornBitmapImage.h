#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorn {

// A bitmap handed to the image services: rows top to bottom, tightly packed, 8 bits per channel.
// The Qt layer converts its images to this form at its edge.
struct VornBitmapImage {
    enum class PixelFormat { gray8, rgba8 };

    int width = 0;
    int height = 0;
    PixelFormat format = PixelFormat::gray8;
    std::vector<std::uint8_t> pixels;

    bool isEmpty() const { return width <= 0 || height <= 0; }
    std::size_t bytesPerPixel() const { return format == PixelFormat::rgba8 ? 4 : 1; }
    // Throws std::invalid_argument when the pixel buffer does not match the size and format.
    void validate() const;
    // Luminance per pixel in 0…1, row by row (Rec. 601 weights; alpha is ignored).
    std::vector<float> grayscale() const;

    bool operator==(const VornBitmapImage &) const = default;
};

} // namespace vorn
