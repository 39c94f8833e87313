#pragma once

#include <cstddef>

namespace vorndb {

// SQLite's own allocations, process-wide. A value SQLite assembles for a step (a 50 MB text read from its
// overflow pages) lands in a buffer as large as the value; from the size payloads get a mapping of their
// own (PayloadMemory) it gets one too, which the kernel may back with huge pages, since first touching
// tens of megabytes page by page costs several times reading them. Smaller blocks come from the heap.
struct SQLiteMemory {
    // Each block carries its usable size in front of it; 16 keeps the heap's alignment.
    static constexpr std::size_t header = 16;

    // Hands SQLite these allocation functions; only possible before SQLite initialises, so it runs once
    // when the program loads and again, harmlessly, before a session opens. True when SQLite uses them.
    static bool install();
};

} // namespace vorndb
