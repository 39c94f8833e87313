#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace vorn {

// Whole-file writes that readers never see half done: a temporary file beside the target,
// created with its final mode, flushed, then renamed over the target.
class AtomicFile {
public:
    // Throws std::system_error; the temporary file is removed on every failure.
    static void write(const std::filesystem::path &path, std::string_view bytes, mode_t mode = 0644);
    // The same for a file made in pieces: `produce` hands each piece to the `append` it is given, which
    // writes it at once, so the whole text is never held. What `produce` throws leaves the target as it was.
    using Append = std::function<void(std::string_view piece)>;
    static void writeInPieces(const std::filesystem::path &path, const std::function<void(const Append &append)> &produce,
                              mode_t mode = 0644);

    // Creates the folder and its missing parents with the given mode (existing ones are kept as they are).
    static void createDirectories(const std::filesystem::path &folder, mode_t mode = 0755);

    // The bytes of a regular file of at most `limit` bytes; nothing for anything else. Opened without
    // blocking, so a pipe or device put in the file's place cannot hold the reader.
    static std::optional<std::string> readRegular(const std::filesystem::path &path, std::size_t limit);

    // The whole file into `bytes`. "missing" when it (or a folder on its way) is not there, "unreadable"
    // when it is there but cannot be read, so a caller can keep such a file before replacing it.
    enum class ReadOutcome { read, missing, unreadable };
    static ReadOutcome readAll(const std::filesystem::path &path, std::string &bytes);
};

} // namespace vorn
