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
    std::string_view pending = buffer_;
    while (!pending.empty()) {
        const ssize_t written = ::write(fd_, pending.data(), pending.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int code = errno;
            buffer_.clear();
            throw OutputError(std::string("Cannot write the output: ") + std::strerror(code));
        }
        pending.remove_prefix(static_cast<std::size_t>(written));
    }
    buffer_.clear();
}

} // namespace vorndb::cli
