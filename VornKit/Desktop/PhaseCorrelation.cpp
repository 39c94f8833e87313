/*
 * Finds how far one image is shifted against another by comparing the phases of their spectra.
 * Both are shrunk by one common factor, windowed and laid into zero grids of equal size; the two
 * transforms are combined, transformed back, and the strongest cell gives the shift. Grid sides
 * are powers of two because the transform handles no other length.
 */
#include "VornKit/Desktop/PhaseCorrelation.h"

#include "VornKit/Desktop/ImageResampling.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace vorn {
namespace {

using Complex = std::complex<double>;

constexpr int largestSide = 512;

// In-place iterative radix-2 transform; `values.size()` is a power of two.
void fft(std::vector<Complex> &values, bool inverse)
{
    const std::size_t n = values.size();
    // Puts the values in bit-reversed order, with j counting from the top bit down. For n = 8,
    // index 1 swaps with 4 and 3 with 6; the i < j test keeps a pair from being swapped back.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) {
            j ^= bit;
        }
        j ^= bit;
        if (i < j) {
            std::swap(values[i], values[j]);
        }
    }
    // Joins neighbouring transforms of half the length until one spans all values. The inverse
    // only turns the angle the other way and is not divided by n, which leaves the place of a peak
    // unchanged.
    for (std::size_t length = 2; length <= n; length <<= 1) {
        const double angle = 2 * std::numbers::pi / static_cast<double>(length) * (inverse ? 1 : -1);
        const Complex step(std::cos(angle), std::sin(angle));
        for (std::size_t start = 0; start < n; start += length) {
            Complex twiddle(1);
            for (std::size_t k = 0; k < length / 2; ++k) {
                const Complex even = values[start + k];
                const Complex odd = values[start + k + length / 2] * twiddle;
                values[start + k] = even + odd;
                values[start + k + length / 2] = even - odd;
                twiddle *= step;
            }
        }
    }
}

// Cells lie row by row, which lets fft2d copy a whole row from the address of its first cell.
struct Grid {
    std::size_t width;
    std::size_t height;
    std::vector<Complex> cells;
    Complex &at(std::size_t x, std::size_t y) { return cells[y * width + x]; }
};

// Transforms the rows and then the columns of that result, each through a scratch line because fft
// works on a whole vector.
void fft2d(Grid &grid, bool inverse)
{
    std::vector<Complex> line(grid.width);
    for (std::size_t y = 0; y < grid.height; ++y) {
        std::copy_n(&grid.at(0, y), grid.width, line.begin());
        fft(line, inverse);
        std::copy(line.begin(), line.end(), &grid.at(0, y));
    }
    line.resize(grid.height);
    for (std::size_t x = 0; x < grid.width; ++x) {
        for (std::size_t y = 0; y < grid.height; ++y) {
            line[y] = grid.at(x, y);
        }
        fft(line, inverse);
        for (std::size_t y = 0; y < grid.height; ++y) {
            grid.at(x, y) = line[y];
        }
    }
}

// Rounds up: 300 becomes 512, while 512 stays as it is.
std::size_t powerOfTwoAtLeast(std::size_t value)
{
    std::size_t power = 1;
    while (power < value) {
        power <<= 1;
    }
    return power;
}

// The plane with its mean removed and a Hann window applied, so that the image borders do not
// correlate with each other, placed at the top left of a zero grid.
Grid windowedGrid(const std::vector<float> &plane, int width, int height, std::size_t gridWidth, std::size_t gridHeight)
{
    double mean = 0;
    for (const float value : plane) {
        mean += value;
    }
    // The plane must not be empty; phaseCorrelationOffset returns before this for empty images.
    mean /= static_cast<double>(plane.size());
    // The weight is 0 at both borders and rises towards the middle. A side of one pixel gets 1, as
    // size - 1 would be a division by zero.
    const auto hann = [](int i, int size) {
        return size < 2 ? 1.0 : 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / (size - 1));
    };
    Grid grid{gridWidth, gridHeight, std::vector<Complex>(gridWidth * gridHeight)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double value =
                plane[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] -
                mean;
            grid.at(static_cast<std::size_t>(x), static_cast<std::size_t>(y)) =
                value * hann(x, width) * hann(y, height);
        }
    }
    return grid;
}

struct Plane {
    std::vector<float> values;
    int width;
    int height;
};

// Division drops the remainder, and the minimum of 1 keeps a thin image from vanishing: 2000 by 3
// at factor 4 becomes 500 by 1.
Plane shrunk(const VornBitmapImage &image, int factor)
{
    const int width = std::max(1, image.width / factor);
    const int height = std::max(1, image.height / factor);
    if (factor == 1) {
        return {image.grayscale(), width, height};
    }
    return {resampledPlane(image.grayscale(), image.width, image.height, width, height), width, height};
}

} // namespace

VornVector phaseCorrelationOffset(const VornBitmapImage &from, const VornBitmapImage &to)
{
    from.validate();
    to.validate();
    if (from.isEmpty() || to.isEmpty()) {
        return {};
    }
    // The longest of all four sides sets one factor, so both images keep the same scale. It rounds
    // up: 512 gives 1, 513 gives 2 and 1920 gives 4.
    const int side = std::max({from.width, from.height, to.width, to.height});
    const int factor = (side + largestSide - 1) / largestSide;
    const Plane a = shrunk(from, factor);
    const Plane b = shrunk(to, factor);
    const std::size_t gridWidth = powerOfTwoAtLeast(static_cast<std::size_t>(std::max(a.width, b.width)));
    const std::size_t gridHeight = powerOfTwoAtLeast(static_cast<std::size_t>(std::max(a.height, b.height)));

    Grid first = windowedGrid(a.values, a.width, a.height, gridWidth, gridHeight);
    Grid second = windowedGrid(b.values, b.width, b.height, gridWidth, gridHeight);
    fft2d(first, false);
    fft2d(second, false);
    // The normalised cross-power spectrum keeps only the phase difference, whose inverse is a peak
    // at the displacement.
    for (std::size_t i = 0; i < first.cells.size(); ++i) {
        const Complex product = second.cells[i] * std::conj(first.cells[i]);
        const double magnitude = std::abs(product);
        // Cells with next to no energy become zero; dividing by their magnitude would blow
        // rounding noise up to full strength or divide by zero.
        second.cells[i] = magnitude > 1e-12 ? product / magnitude : Complex(0);
    }
    fft2d(second, true);

    std::size_t peak = 0;
    for (std::size_t i = 1; i < second.cells.size(); ++i) {
        if (second.cells[i].real() > second.cells[peak].real()) {
            peak = i;
        }
    }
    // A flat image is all but zero once its mean is removed, so its products vanish and no peak
    // rises above this threshold.
    if (second.cells[peak].real() <= 1e-9) {
        return {};
    }
    // The transform is cyclic, so a negative shift shows up at the far end: in a grid of 512,
    // index 509 means -3.
    const auto unwrapped = [](std::size_t index, std::size_t size) {
        const auto signedIndex = static_cast<long long>(index);
        return index > size / 2 ? signedIndex - static_cast<long long>(size) : signedIndex;
    };
    const long long x = unwrapped(peak % gridWidth, gridWidth);
    const long long y = unwrapped(peak / gridWidth, gridHeight);
    // Image rows run downwards; the answer's y axis points up.
    return {static_cast<double>(x * factor), static_cast<double>(-y * factor)};
}

} // namespace vorn
