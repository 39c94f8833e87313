#include "VornDBCore/Models/PayloadMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <new>

namespace vorndb {
namespace {

constexpr std::size_t hugePage = std::size_t{2} << 20;

std::size_t pageRounded(std::size_t size)
{
    static const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return (size + page - 1) / page * page;
}

} // namespace

unsigned char *PayloadMemory::allocate(std::size_t size)
{
    if (size < mappedFrom) {
        return static_cast<unsigned char *>(::operator new(size));
    }
    // Mapped with a huge page's slack and trimmed to start on a huge-page boundary: only whole aligned
    // huge pages inside a mapping can be backed by one.
    const std::size_t length = pageRounded(size);
    void *mapped = ::mmap(nullptr, length + hugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        throw std::bad_alloc();
    }
    const auto base = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t start = (base + hugePage - 1) / hugePage * hugePage;
    if (start > base) {
        ::munmap(mapped, start - base);
    }
    if (const std::uintptr_t end = base + length + hugePage; end > start + length) {
        ::munmap(reinterpret_cast<void *>(start + length), end - (start + length));
    }
    auto *payload = reinterpret_cast<unsigned char *>(start);
    // Only advice: without huge pages the mapping is an ordinary one.
    ::madvise(payload, length, MADV_HUGEPAGE);
    // Filled right after, so its pages are taken now, in one call: faulting them in one by one costs far
    // more on a virtual machine, and huge pages come more reliably this way. Older kernels refuse the
    // advice, and the pages then come as they are touched.
    ::madvise(payload, length, MADV_POPULATE_WRITE);
    return payload;
}

void PayloadMemory::release(unsigned char *payload, std::size_t size) noexcept
{
    if (payload == nullptr) {
        return;
    }
    if (size < mappedFrom) {
        ::operator delete(payload);
        return;
    }
    ::munmap(payload, pageRounded(size));
}

} // namespace vorndb
