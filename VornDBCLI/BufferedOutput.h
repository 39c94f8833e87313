#pragma once

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unistd.h>

namespace vorndb::cli {

// Standard output could not take what was written (a closed pipe, a full disk).
class OutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Output gathered in one large buffer and handed to a file descriptor in big writes, so printing a
// million rows costs a few hundred system calls and no per-value stream overhead.
class BufferedOutput {
public:
    static constexpr std::size_t defaultChunkSize = std::size_t{1} << 20;

    explicit BufferedOutput(int fd, std::size_t chunkSize = defaultChunkSize);
    BufferedOutput(const BufferedOutput &) = delete;
    BufferedOutput &operator=(const BufferedOutput &) = delete;

    // Callers append to the buffer directly and call flushIfFull() at convenient points.
    std::string &buffer() { return buffer_; }
    void append(std::string_view text) { buffer_ += text; }
    void flushIfFull()
    {
        if (buffer_.size() >= chunkSize_) {
            flush();
        }
    }
    void flush(); // throws OutputError
    // Writes what is pending and then `text` itself, for large blocks not worth copying; throws OutputError.
    void write(std::string_view text);
    // Writes what is pending, then the first `size` bytes of the file `fd` (read with pread, its offset left
    // alone), passed inside the kernel where it can so they never come through this process; throws
    // OutputError, or whatever `readFailed(errno)` throws when the file cannot be read.
    template <typename ReadFailed> void writeFile(int fd, std::size_t size, ReadFailed readFailed);

private:
    void writeAll(std::string_view text);
    // The bytes sent so far; stops early where the kernel cannot send from `fd` to this output.
    std::size_t sendFile(int fd, std::size_t size);

    int fd_;
    std::size_t chunkSize_;
    std::string buffer_;
};

template <typename ReadFailed> void BufferedOutput::writeFile(int fd, std::size_t size, ReadFailed readFailed)
{
    flush();
    std::size_t offset = sendFile(fd, size);
    // Otherwise through the buffer, in its memory already had, so a failure to get more cannot cut the output.
    const std::size_t chunk = buffer_.capacity();
    while (offset < size) {
        buffer_.resize(std::min(chunk, size - offset));
        const ssize_t got = ::pread(fd, buffer_.data(), buffer_.size(), static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            const int error = got < 0 ? errno : EIO;
            buffer_.clear();
            readFailed(error);
            return;
        }
        buffer_.resize(static_cast<std::size_t>(got));
        flush();
        offset += static_cast<std::size_t>(got);
    }
}

} // namespace vorndb::cli
