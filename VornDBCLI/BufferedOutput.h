#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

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

private:
    int fd_;
    std::size_t chunkSize_;
    std::string buffer_;
};

} // namespace vorndb::cli
