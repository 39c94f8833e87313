#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vorn {

// SHA-256 digests of files as 64 lower-case hexadecimal digits. File failures are thrown as
// std::filesystem::filesystem_error carrying the path; a size of 0 or less is refused with
// std::invalid_argument, since it would hash nothing of the file.
class VornChecksum {
public:
    // The whole file, read `chunkSize` bytes at a time.
    static std::string sha256(const std::filesystem::path &file, std::int64_t chunkSize = 1 << 20);
    // The bytes held in memory.
    static std::string sha256Of(std::string_view bytes);

    // A cheap fingerprint: the size (8 bytes, little-endian), the first `sampleBytes` bytes, and,
    // when the file is larger than that, its last `sampleBytes` bytes. Equal size, head and tail give
    // equal fingerprints whatever lies between.
    static std::string partialFingerprint(const std::filesystem::path &file, std::int64_t sampleBytes = 1 << 20);
};

} // namespace vorn
