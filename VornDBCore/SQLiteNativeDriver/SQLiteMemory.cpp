/*
 * Gives SQLite a malloc family that puts a header with the usable size before each block and hands
 * out the address just past it. Freeing, resizing and size queries work from that stored size
 * alone: it gives the block's length and, through one threshold test, whether it came from the
 * heap or from PayloadMemory. The functions are registered once, while the program loads.
 */
#include "VornDBCore/SQLiteNativeDriver/SQLiteMemory.h"

#include "VornDBCore/Models/PayloadMemory.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace vorndb {
namespace {

constexpr std::size_t header = SQLiteMemory::header;

// Must answer alike at allocation and release, since nothing else records a block's origin. The
// header counts: mappedFrom - 16 usable bytes are already mapped.
bool mapped(std::size_t usable)
{
    return usable + header >= PayloadMemory::mappedFrom;
}

void *blockOf(void *prior)
{
    return static_cast<unsigned char *>(prior) - header;
}

std::size_t usableSize(void *prior)
{
    std::size_t usable = 0;
    std::memcpy(&usable, blockOf(prior), sizeof usable);
    return usable;
}

void *labelled(void *block, std::size_t usable)
{
    std::memcpy(block, &usable, sizeof usable);
    return static_cast<unsigned char *>(block) + header;
}

void *allocate(int bytes)
{
    if (bytes <= 0) {
        return nullptr;
    }
    const auto usable = static_cast<std::size_t>(bytes);
    void *block = nullptr;
    if (mapped(usable)) {
        try {
            block = PayloadMemory::allocate(usable + header);
        } catch (const std::bad_alloc &) {
            return nullptr; // SQLite reports SQLITE_NOMEM
        }
    } else {
        block = std::malloc(usable + header);
    }
    return block != nullptr ? labelled(block, usable) : nullptr;
}

void release(void *prior)
{
    if (prior == nullptr) {
        return;
    }
    const std::size_t usable = usableSize(prior);
    if (mapped(usable)) {
        PayloadMemory::release(static_cast<unsigned char *>(blockOf(prior)), usable + header);
    } else {
        std::free(blockOf(prior));
    }
}

void *reallocate(void *prior, int bytes)
{
    if (prior == nullptr) {
        return allocate(bytes);
    }
    if (bytes <= 0) {
        release(prior);
        return nullptr;
    }
    const std::size_t old = usableSize(prior);
    const auto usable = static_cast<std::size_t>(bytes);
    if (!mapped(old) && !mapped(usable)) {
        // realloc carries the old header along, so the new size must be written over it; on
        // failure the old block keeps its label.
        void *block = std::realloc(blockOf(prior), usable + header);
        return block != nullptr ? labelled(block, usable) : nullptr;
    }
    // Across the threshold, or a mapping: a fresh block and the bytes carried over. On failure the old
    // block stays SQLite's, as realloc leaves it.
    void *moved = allocate(bytes);
    if (moved == nullptr) {
        return nullptr;
    }
    // Growing copies only the old bytes, shrinking only as many as the new block holds.
    std::memcpy(moved, prior, std::min(old, usable));
    release(prior);
    return moved;
}

int sizeOf(void *prior)
{
    // The cast cannot overflow: each stored size came from a positive int.
    return prior != nullptr ? static_cast<int>(usableSize(prior)) : 0;
}

int roundedUp(int bytes)
{
    // Next multiple of 8: 13 becomes 20, masked to 16, while 16 stays 16.
    return (bytes + 7) & ~7;
}

int start(void *)
{
    return SQLITE_OK;
}

void stop(void *)
{
}

// SQLite can be set up only before it initialises, and the programs' first call into it may come early:
// installed while the program loads, before anything runs.
[[maybe_unused]] const bool installedOnLoad = SQLiteMemory::install();

} // namespace

bool SQLiteMemory::install()
{
    // The static runs the setup on the first call only; later calls return that first outcome.
    // SQLite copies the method table, so a local one is enough.
    static const bool installed = [] {
        sqlite3_mem_methods methods{};
        methods.xMalloc = allocate;
        methods.xFree = release;
        methods.xRealloc = reallocate;
        methods.xSize = sizeOf;
        methods.xRoundup = roundedUp;
        methods.xInit = start;
        methods.xShutdown = stop;
        methods.pAppData = nullptr;
        return sqlite3_config(SQLITE_CONFIG_MALLOC, &methods) == SQLITE_OK;
    }();
    return installed;
}

} // namespace vorndb
