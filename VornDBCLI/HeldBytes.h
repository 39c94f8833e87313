#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vorndb::cli {

class BufferedOutput;

// Output kept back until it may be printed, in blocks that never move or get copied as more arrives.
// Large blocks ask for huge pages: touching fresh memory a 4 KiB page at a time is what makes holding
// a hundred megabytes slow, above all on a virtual machine. Past `memoryBudget` bytes the rest goes to
// a private temporary file (unnamed, readable by this user only, gone when closed) in `spillFolder`,
// so a result of any size holds a bounded amount of memory; when no such file can be made or written,
// append() throws CLIFailure saying so.
class HeldBytes {
public:
    static constexpr std::size_t defaultMemoryBudget = std::size_t{2} << 20;
    // What goes to the temporary file at once; a piece this large is written there without a copy.
    static constexpr std::size_t spillWriteSize = std::size_t{256} << 10;

    // The folder is $TMPDIR, else /tmp, when none is given.
    explicit HeldBytes(std::size_t memoryBudget = defaultMemoryBudget, std::filesystem::path spillFolder = {});
    ~HeldBytes();
    HeldBytes(const HeldBytes &) = delete;
    HeldBytes &operator=(const HeldBytes &) = delete;

    void append(std::string_view bytes);
    void clear();
    // Hands everything to `out` without copying it into the output buffer, then holds nothing.
    void writeTo(BufferedOutput &out);
    // Bytes held in the temporary file.
    std::size_t spilled() const { return spilled_; }

private:
    struct Block {
        char *data;
        std::size_t capacity;
        std::size_t size;
    };

    static constexpr std::size_t firstBlockSize = std::size_t{64} << 10;
    static constexpr std::size_t largestBlockSize = std::size_t{8} << 20;

    void addBlock();
    void spill(std::string_view bytes);
    void flushSpill();
    void writeSpill(std::string_view bytes);
    [[noreturn]] void failSpill(const char *what, int error) const;

    std::size_t memoryBudget_;
    std::filesystem::path spillFolder_;
    std::size_t held_ = 0; // in memory
    std::vector<Block> blocks_;
    int spillFd_ = -1;
    std::string spillBuffer_;
    std::size_t spilled_ = 0; // in the file and on their way to it
};

} // namespace vorndb::cli
