/*
 * Reduces an image to a vector of brightness steps between neighbouring grid cells and measures
 * how far apart two such vectors are. The steps cancel a uniform brightness offset, and the
 * scaling to unit length cancels a uniform contrast factor. Their order is fixed, horizontal steps
 * first and then vertical ones, which lets a comparison pair them by index.
 */
#include "VornKit/Desktop/VornFeaturePrint.h"

#include "VornKit/Desktop/ImageResampling.h"
#include "VornKit/Desktop/VornVisionError.h"

#include <cmath>
#include <stdexcept>

namespace vorn {

VornFeaturePrint VornFeaturePrint::of(const VornBitmapImage &image)
{
    image.validate();
    if (image.isEmpty()) {
        throw VornVisionError::featurePrintFailed();
    }
    constexpr int n = gridSize;
    const std::vector<float> grid = resampledPlane(image.grayscale(), image.width, image.height, n, n);
    const auto at = [&](int x, int y) { return grid[static_cast<std::size_t>(y * n + x)]; };

    VornFeaturePrint print;
    // 32 rows of 31 horizontal steps and 31 rows of 32 vertical ones: 2 * 32 * 31 = 1984 values.
    print.data.reserve(2 * n * (n - 1));
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x + 1 < n; ++x) {
            print.data.push_back(at(x + 1, y) - at(x, y));
        }
    }
    for (int y = 0; y + 1 < n; ++y) {
        for (int x = 0; x < n; ++x) {
            print.data.push_back(at(x, y + 1) - at(x, y));
        }
    }
    // Unit length, so brightness and contrast changes matter little; a flat image keeps the zero vector.
    double norm = 0;
    for (const float value : print.data) {
        norm += static_cast<double>(value) * value;
    }
    norm = std::sqrt(norm);
    // Dividing by a norm this small would blow up rounding noise, or divide by zero.
    if (norm > 1e-9) {
        for (float &value : print.data) {
            value = static_cast<float>(value / norm);
        }
    }
    return print;
}

float VornFeaturePrint::distance(const VornFeaturePrint &other) const
{
    if (data.size() != other.data.size()) {
        throw std::invalid_argument("feature prints of different kinds cannot be compared");
    }
    // Opposite unit vectors are 2 apart; a unit vector and the zero vector of a flat image are 1
    // apart.
    double sum = 0;
    for (std::size_t i = 0; i < data.size(); ++i) {
        const double difference = static_cast<double>(data[i]) - other.data[i];
        sum += difference * difference;
    }
    return static_cast<float>(std::sqrt(sum));
}

} // namespace vorn
