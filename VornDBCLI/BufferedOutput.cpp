#include "VornDBCLI/BufferedOutput.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace vorndb::cli {

BufferedOutput::BufferedOutput(int fd, std::size_t chunkSize) : fd_(fd), chunkSize_(chunkSize)
{
    buffer_.reserve(chunkSize + chunkSize / 4);
}

void BufferedOutput::flush()
{
    try {
        writeAll(buffer_);
    } catch (const OutputError &) {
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
        pending.remove_prefix(static_cast<std::size_t>(written));
    }
}

} // namespace vorndb::cli
