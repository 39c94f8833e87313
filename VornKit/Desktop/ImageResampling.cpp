/*
 * Resizes a plane of gray values by giving each target cell the plain mean of a block of whole
 * source pixels.
 */
#include "VornKit/Desktop/ImageResampling.h"

#include <algorithm>
#include <cstddef>

namespace vorn {

std::vector<float> resampledPlane(const std::vector<float> &plane, int width, int height, int targetWidth,
                                  int targetHeight)
{
    std::vector<float> target(static_cast<std::size_t>(targetWidth) * static_cast<std::size_t>(targetHeight));
    // Gives the half-open range of source pixels for a cell: 10 pixels over 4 cells make 0-2, 2-5,
    // 5-7 and 7-10, without gap or overlap. When enlarging, 2 pixels over 4 cells would leave some
    // ranges empty, so the end is at least one past the beginning and the division below never
    // meets a zero count.
    const auto span = [](int cell, int cells, int size) {
        const int begin = static_cast<int>(static_cast<long long>(cell) * size / cells);
        const int end = static_cast<int>(static_cast<long long>(cell + 1) * size / cells);
        return std::pair{begin, std::max(end, begin + 1)};
    };
    for (int ty = 0; ty < targetHeight; ++ty) {
        const auto [y0, y1] = span(ty, targetHeight, height);
        for (int tx = 0; tx < targetWidth; ++tx) {
            const auto [x0, x1] = span(tx, targetWidth, width);
            double sum = 0;
            for (int y = y0; y < y1; ++y) {
                for (int x = x0; x < x1; ++x) {
                    sum += plane[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                 static_cast<std::size_t>(x)];
                }
            }
            target[static_cast<std::size_t>(ty) * static_cast<std::size_t>(targetWidth) +
                   static_cast<std::size_t>(tx)] = static_cast<float>(sum / ((y1 - y0) * (x1 - x0)));
        }
    }
    return target;
}

} // namespace vorn
