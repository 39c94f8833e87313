#include "VornDBCLI/HeldBytes.h"

#include "VornDBCLI/BufferedOutput.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <sys/mman.h>

namespace vorndb::cli {

HeldBytes::~HeldBytes()
{
    clear();
}

void HeldBytes::addBlock()
{
    // Blocks double up to a limit, so small results stay small and large ones take few blocks.
    const std::size_t capacity =
        blocks_.empty() ? firstBlockSize : std::min(blocks_.back().capacity * 2, largestBlockSize);
    blocks_.reserve(blocks_.size() + 1); // so recording the block cannot fail once it is mapped
    void *data = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED) {
        throw std::bad_alloc();
    }
    ::madvise(data, capacity, MADV_HUGEPAGE); // only advice: without huge pages the block still works
    blocks_.push_back(Block{static_cast<char *>(data), capacity, 0});
}

void HeldBytes::append(std::string_view bytes)
{
    while (!bytes.empty()) {
        if (blocks_.empty() || blocks_.back().size == blocks_.back().capacity) {
            addBlock();
        }
        Block &block = blocks_.back();
        const std::size_t taken = std::min(bytes.size(), block.capacity - block.size);
        std::memcpy(block.data + block.size, bytes.data(), taken);
        block.size += taken;
        bytes.remove_prefix(taken);
    }
}

void HeldBytes::clear()
{
    for (const Block &block : blocks_) {
        ::munmap(block.data, block.capacity);
    }
    blocks_.clear();
}

void HeldBytes::writeTo(BufferedOutput &out)
{
    for (const Block &block : blocks_) {
        out.write({block.data, block.size});
    }
    clear();
}

} // namespace vorndb::cli
