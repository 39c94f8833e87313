/*
 * Decides how many bytes of a result may be kept, from a chosen value or the machine's memory, and
 * counts what a row takes.
 */
#include "VornDBCore/Session/ResultMemoryBudget.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>

namespace vorndb {

namespace {

constexpr std::size_t largestBudget = std::size_t{1} << 30;
std::atomic<std::size_t> chosenBudget{0}; // 0: the machine's

std::size_t machineBudget()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) {
        // sysconf gives -1 for a value it cannot tell.
        return largestBudget;
    }
    // 2 GiB of memory gives 512 MiB; 8 GiB would give 2 GiB and is cut to 1 GiB.
    return std::min(largestBudget, static_cast<std::size_t>(pages) * static_cast<std::size_t>(pageSize) / 4);
}

} // namespace

std::size_t resultMemoryBudget()
{
    const std::size_t chosen = chosenBudget.load(std::memory_order_relaxed);
    if (chosen != 0) {
        return chosen;
    }
    static const std::size_t machine = machineBudget();
    return machine;
}

void setResultMemoryBudget(std::optional<std::size_t> bytes)
{
    // A budget of 0 is stored as 1, because 0 means none was chosen.
    chosenBudget.store(bytes ? std::max<std::size_t>(*bytes, 1) : 0, std::memory_order_relaxed);
}

std::size_t heldBytes(QueryRowRef row)
{
    std::size_t bytes = QueryRows::bytesPerRow + row.values.size() * sizeof(DBCellValue);
    for (const DBCellValue &value : row.values) {
        bytes += value.payloadBytesOutside();
    }
    return bytes;
}

} // namespace vorndb
