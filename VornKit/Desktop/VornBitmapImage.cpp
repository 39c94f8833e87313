/*
 * Checks that a bitmap's buffer fits its stated size and turns the pixels into brightness values
 * from 0 to 1. The conversion validates first, so its loops can index the buffer without further
 * checks.
 */
#include "VornKit/Desktop/VornBitmapImage.h"

#include <stdexcept>

namespace vorn {

void VornBitmapImage::validate() const
{
    if (width < 0 || height < 0) {
        throw std::invalid_argument("image size is negative");
    }
    // Widened before multiplying, so that a large image does not overflow int. A 3×2 rgba8 image
    // needs 3 * 2 * 4 = 24 bytes.
    const std::size_t expected = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * bytesPerPixel();
    if (pixels.size() != expected) {
        throw std::invalid_argument("image pixel buffer does not match its size");
    }
}

std::vector<float> VornBitmapImage::grayscale() const
{
    validate();
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::vector<float> gray(count);
    if (format == PixelFormat::gray8) {
        for (std::size_t i = 0; i < count; ++i) {
            gray[i] = static_cast<float>(pixels[i]) / 255.0f;
        }
        return gray;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t *rgba = &pixels[i * 4];
        gray[i] = (0.299f * static_cast<float>(rgba[0]) + 0.587f * static_cast<float>(rgba[1]) +
                   0.114f * static_cast<float>(rgba[2])) /
                  255.0f;
    }
    return gray;
}

} // namespace vorn
