#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace vorndb::cli {

class BufferedOutput;

// Output kept back until it may be printed, in blocks that never move or get copied as more arrives.
// Large blocks ask for huge pages: touching fresh memory a 4 KiB page at a time is what makes holding
// a hundred megabytes slow, above all on a virtual machine.
class HeldBytes {
public:
    HeldBytes() = default;
    ~HeldBytes();
    HeldBytes(const HeldBytes &) = delete;
    HeldBytes &operator=(const HeldBytes &) = delete;

    void append(std::string_view bytes);
    void clear();
    // Hands everything to `out` without copying it into the output buffer, then holds nothing.
    void writeTo(BufferedOutput &out);

private:
    struct Block {
        char *data;
        std::size_t capacity;
        std::size_t size;
    };

    static constexpr std::size_t firstBlockSize = std::size_t{64} << 10;
    static constexpr std::size_t largestBlockSize = std::size_t{8} << 20;

    void addBlock();

    std::vector<Block> blocks_;
};

} // namespace vorndb::cli
