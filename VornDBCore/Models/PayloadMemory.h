#pragma once

#include <cstddef>

namespace vorndb {

// Where cells and result rows keep payload bytes. A large payload gets a mapping of its own that the kernel
// may back with huge pages: first touching tens of megabytes page by page costs several times their copy,
// and a 50 MB cell is copied on its way from the engine to a view. Smaller payloads come from the heap.
// A mapping's pages are taken when it is made, as whoever asks for it fills it at once. A payload is
// released with the size it was allocated with.
struct PayloadMemory {
    static constexpr std::size_t mappedFrom = std::size_t{2} << 20;

    static unsigned char *allocate(std::size_t size);
    static void release(unsigned char *payload, std::size_t size) noexcept;
};

} // namespace vorndb
