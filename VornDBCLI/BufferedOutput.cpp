/*
 * Writes output to a file descriptor from a buffer, directly from a text, or from another file
 * through sendfile. write() flushes first to keep the order, but sendFile() leaves the buffer
 * alone, so buffered text has to be flushed before it.
 */
#include "VornDBCLI/BufferedOutput.h"

#include <cerrno>
#include <cstring>
#include <sys/sendfile.h>
#include <unistd.h>

namespace vorndb::cli {

BufferedOutput::BufferedOutput(int fd, std::size_t chunkSize) : fd_(fd), chunkSize_(chunkSize)
{
    // A quarter more than a chunk, so text running somewhat past the chunk size needs no
    // reallocation.
    buffer_.reserve(chunkSize + chunkSize / 4);
}

void BufferedOutput::flush()
{
    try {
        writeAll(buffer_);
    } catch (const OutputError &) {
        // Emptied on failure too, so a later flush does not write the same text again.
        buffer_.clear();
        throw;
    }
    buffer_.clear();
}

void BufferedOutput::write(std::string_view text)
{
    flush();
    writeAll(text);
}

// Returns how much was sent, which may be less than `size`; the caller has to copy the rest. The
// source's own file position does not move.
std::size_t BufferedOutput::sendFile(int fd, std::size_t size)
{
    std::size_t sent = 0;
    auto offset = off_t{0};
    while (sent < size) {
        const ssize_t moved = ::sendfile(fd_, fd, &offset, size - sent);
        if (moved < 0 && errno == EINTR) {
            continue;
        }
        if (moved < 0 && (errno == EINVAL || errno == ENOSYS || errno == EOVERFLOW)) {
            break; // an output sendfile cannot write to (O_APPEND, some terminals): copied instead
        }
        if (moved < 0) {
            throw OutputError(std::string("Cannot write the output: ") + std::strerror(errno));
        }
        if (moved == 0) {
            break; // the file is shorter than said: reading it says why
        }
        sent += static_cast<std::size_t>(moved);
    }
    return sent;
}

void BufferedOutput::writeAll(std::string_view pending)
{
    while (!pending.empty()) {
        const ssize_t written = ::write(fd_, pending.data(), pending.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw OutputError(std::string("Cannot write the output: ") + std::strerror(errno));
        }
        // A write may take only part of the text, so the loop goes on with what is left.
        pending.remove_prefix(static_cast<std::size_t>(written));
    }
}

} // namespace vorndb::cli
