#include "VornDBCLI/HeldBytes.h"

#include "VornDBCLI/BufferedOutput.h"
#include "VornDBCLI/CLIFailure.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace vorndb::cli {

namespace {

std::filesystem::path defaultSpillFolder()
{
    const char *folder = std::getenv("TMPDIR");
    return folder != nullptr && *folder != '\0' ? std::filesystem::path(folder) : std::filesystem::path("/tmp");
}

// An unnamed file only this user can read: never linked into the folder, or unlinked at once where the
// file system cannot make unnamed files.
int privateTemporaryFile(const std::filesystem::path &folder)
{
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR)) {
        return fd;
    }
    std::string name = (folder / "vorndb-output-XXXXXX").string();
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) {
        ::unlink(name.c_str());
    }
    return fd;
}

} // namespace

HeldBytes::HeldBytes(std::size_t memoryBudget, std::filesystem::path spillFolder)
    : memoryBudget_(memoryBudget), spillFolder_(spillFolder.empty() ? defaultSpillFolder() : std::move(spillFolder))
{
}

HeldBytes::~HeldBytes()
{
    clear();
    if (spillFd_ >= 0) {
        ::close(spillFd_);
    }
}

void HeldBytes::failSpill(const char *what, int error) const
{
    throw CLIFailure("The output passed " + std::to_string(memoryBudget_ >> 20) +
                         " MiB and could not be kept in a temporary file in " + spillFolder_.string() + " (" + what +
                         ": " + std::strerror(error) + "); set TMPDIR to a folder with room, or narrow the query",
                     1);
}

void HeldBytes::spill(std::string_view bytes)
{
    // Gathered into large writes: a row at a time, the system calls would cost more than the rows.
    spilled_ += bytes.size();
    if (spillBuffer_.empty() && bytes.size() >= spillWriteSize) {
        writeSpill(bytes);
        return;
    }
    spillBuffer_.append(bytes);
    if (spillBuffer_.size() >= spillWriteSize) {
        flushSpill();
    }
}

void HeldBytes::flushSpill()
{
    if (spillBuffer_.empty()) {
        return;
    }
    writeSpill(spillBuffer_);
    spillBuffer_.clear();
}

void HeldBytes::writeSpill(std::string_view pending)
{
    if (spillFd_ < 0) {
        spillFd_ = privateTemporaryFile(spillFolder_);
        if (spillFd_ < 0) {
            failSpill("create", errno);
        }
    }
    while (!pending.empty()) {
        const ssize_t written = ::write(spillFd_, pending.data(), pending.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            failSpill("write", written < 0 ? errno : ENOSPC);
        }
        pending.remove_prefix(static_cast<std::size_t>(written));
    }
}

void HeldBytes::addBlock()
{
    // Blocks double up to a limit, so small results stay small and large ones take few blocks.
    // None larger than the budget leaves room for: a huge page past it would be resident yet mostly unused.
    std::size_t mapped = 0;
    for (const Block &block : blocks_) {
        mapped += block.capacity;
    }
    const std::size_t room = memoryBudget_ > mapped ? memoryBudget_ - mapped : 0;
    const std::size_t capacity =
        blocks_.empty() ? firstBlockSize
                        : std::min({blocks_.back().capacity * 2, largestBlockSize,
                                    std::max(firstBlockSize, (room + firstBlockSize - 1) / firstBlockSize * firstBlockSize)});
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
    // Once spilling, everything after goes to the file, so the order stays memory, then file.
    if (spilled_ > 0 || held_ + bytes.size() > memoryBudget_) {
        const std::size_t kept =
            spilled_ > 0 ? 0 : std::min(bytes.size(), memoryBudget_ - std::min(held_, memoryBudget_));
        const std::string_view rest = bytes.substr(kept);
        bytes = bytes.substr(0, kept);
        spill(rest);
    }
    held_ += bytes.size();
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
    held_ = 0;
    spillBuffer_.clear();
    if (spillFd_ >= 0 && spilled_ > 0) {
        // Kept open and emptied, for the next result of a script.
        if (::ftruncate(spillFd_, 0) != 0 || ::lseek(spillFd_, 0, SEEK_SET) != 0) {
            ::close(spillFd_);
            spillFd_ = -1;
        }
    }
    spilled_ = 0;
}

void HeldBytes::writeTo(BufferedOutput &out)
{
    flushSpill();
    for (const Block &block : blocks_) {
        out.write({block.data, block.size});
    }
    if (spilled_ > 0) {
        out.writeFile(spillFd_, spilled_, [this](int error) { failSpill("read", error); });
    }
    clear();
}

} // namespace vorndb::cli
