#include "VornKit/Foundation/VornChecksum.h"
#include "VornKit/Text/Hex.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace vorn {
namespace {

using std::filesystem::path;

// Reads never need more than this at once; larger chunks and samples are fed in pieces, which
// gives the same digest.
constexpr std::int64_t kMaxBuffer = 1 << 20;

std::filesystem::filesystem_error fileError(const char *what, const path &file, int error)
{
    return std::filesystem::filesystem_error(what, file, std::error_code(error, std::generic_category()));
}

void requirePositive(std::int64_t size, const char *what)
{
    if (size <= 0) {
        throw std::invalid_argument(std::string(what) + " must be positive");
    }
}

// An open file, closed on every path; a failure to close is ignored.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const path &file) : file_(file)
    {
        do {
            fd_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        } while (fd_ < 0 && errno == EINTR);
        if (fd_ < 0) {
            throw fileError("cannot open file", file, errno);
        }
    }
    ~ReadOnlyFile() { ::close(fd_); }
    ReadOnlyFile(const ReadOnlyFile &) = delete;
    ReadOnlyFile &operator=(const ReadOnlyFile &) = delete;

    std::int64_t size() const
    {
        struct stat info {};
        if (::fstat(fd_, &info) != 0) {
            throw fileError("cannot read file attributes", file_, errno);
        }
        return static_cast<std::int64_t>(info.st_size);
    }

    void seek(std::int64_t offset)
    {
        if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
            throw fileError("cannot seek in file", file_, errno);
        }
    }

    // Some bytes into the buffer; 0 only at the end of the file.
    std::size_t read(std::vector<unsigned char> &buffer, std::size_t count)
    {
        while (true) {
            const auto n = ::read(fd_, buffer.data(), std::min(count, buffer.size()));
            if (n >= 0) {
                return static_cast<std::size_t>(n);
            }
            if (errno != EINTR) {
                throw fileError("cannot read file", file_, errno);
            }
        }
    }

private:
    path file_;
    int fd_ = -1;
};

class Sha256 {
public:
    Sha256() : context_(EVP_MD_CTX_new(), &EVP_MD_CTX_free)
    {
        if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1) {
            throw std::runtime_error("SHA-256 is not available");
        }
    }

    void update(const unsigned char *bytes, std::size_t count)
    {
        if (count > 0 && EVP_DigestUpdate(context_.get(), bytes, count) != 1) {
            throw std::runtime_error("SHA-256 update failed");
        }
    }

    // Feeds up to `count` bytes from the file's position; less when the file ends first.
    void feed(ReadOnlyFile &file, std::int64_t count, std::vector<unsigned char> &buffer)
    {
        while (count > 0) {
            const auto n = file.read(buffer, static_cast<std::size_t>(std::min<std::int64_t>(count, kMaxBuffer)));
            if (n == 0) {
                return;
            }
            update(buffer.data(), n);
            count -= static_cast<std::int64_t>(n);
        }
    }

    std::string hexDigest()
    {
        std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(context_.get(), digest.data(), &length) != 1) {
            throw std::runtime_error("SHA-256 finish failed");
        }
        return hexText(std::span<const std::uint8_t>(digest.data(), length));
    }

private:
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context_;
};

} // namespace

std::string VornChecksum::sha256Of(std::string_view bytes)
{
    Sha256 digest;
    digest.update(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
    return digest.hexDigest();
}

std::string VornChecksum::sha256(const path &file, std::int64_t chunkSize)
{
    requirePositive(chunkSize, "chunk size");
    ReadOnlyFile input(file);
    Sha256 hash;
    std::vector<unsigned char> buffer(static_cast<std::size_t>(std::min(chunkSize, kMaxBuffer)));
    while (true) {
        const auto n = input.read(buffer, buffer.size());
        if (n == 0) {
            break;
        }
        hash.update(buffer.data(), n);
    }
    return hash.hexDigest();
}

std::string VornChecksum::partialFingerprint(const path &file, std::int64_t sampleBytes)
{
    requirePositive(sampleBytes, "sample size");
    ReadOnlyFile input(file);
    // The size of the opened file, so that size and samples describe the same file.
    const std::int64_t size = input.size();
    Sha256 hash;
    std::array<unsigned char, 8> sizeBytes{};
    for (std::size_t i = 0; i < sizeBytes.size(); ++i) {
        sizeBytes[i] = static_cast<unsigned char>(static_cast<std::uint64_t>(size) >> (8 * i));
    }
    hash.update(sizeBytes.data(), sizeBytes.size());

    std::vector<unsigned char> buffer(static_cast<std::size_t>(std::min(sampleBytes, kMaxBuffer)));
    hash.feed(input, sampleBytes, buffer);
    if (sampleBytes < size) {
        input.seek(size - sampleBytes);
        hash.feed(input, sampleBytes, buffer);
    }
    return hash.hexDigest();
}

} // namespace vorn
