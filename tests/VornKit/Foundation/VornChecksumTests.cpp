/*
 * Checks the SHA-256 of whole files and the cheaper fingerprint that hashes only a file's size,
 * head and tail. The tests write files into a temporary folder and compare the results with known
 * digests, or with a digest that OpenSSL takes in one call over the bytes that should have been
 * hashed. The last two tests cover failures: file errors that must name their path, and sizes that
 * are refused.
 */
#include "VornKit/Foundation/VornChecksum.h"
#include "support/TestSupport.h"

#include <openssl/evp.h>

#include <limits>
#include <sys/stat.h>
#include <unistd.h>

using vorn::VornChecksum;
using vorn::test::TempDir;
using vorn::test::writeFile;

namespace {

// An independent one-shot digest to compare against.
std::string digestOf(const std::string &bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr), 1);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        static constexpr char kHex[] = "0123456789abcdef";
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0x0F];
    }
    return hex;
}

// Low byte first, and eight bytes whatever the size: 24 gives 0x18 and then seven zeros.
std::string littleEndian(std::uint64_t size)
{
    std::string bytes;
    for (int i = 0; i < 8; ++i) {
        bytes += static_cast<char>((size >> (8 * i)) & 0xFF);
    }
    return bytes;
}

// i * 31 alone would repeat every 256 bytes, so blocks of 4096 would all be alike and a swapped or
// twice-read block could go unnoticed. i / 251 shifts the values every 251 bytes and breaks that
// repeat.
std::string pattern(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 31 + i / 251) & 0xFF);
    }
    return bytes;
}

} // namespace

TEST(VornChecksum, Sha256OfKnownVectors)
{
    TempDir dir;
    // The empty file has a digest too and is no error. The 56-byte text leaves no room for
    // SHA-256's padding in its first 64-byte block, so it needs a second one.
    const std::pair<std::string, std::string> cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto &[content, expected] : cases) {
        writeFile(dir / "file", content);
        EXPECT_EQ(VornChecksum::sha256(dir / "file"), expected) << content.size();
    }
}

TEST(VornChecksum, Sha256DoesNotDependOnTheChunkSize)
{
    TempDir dir;
    const auto content = pattern(3'000'001);
    writeFile(dir / "file", content);
    const auto expected = digestOf(content);
    // The sizes sit around the file's 3,000,001 bytes: 7 leaves a last chunk of 4 bytes, 1,000,000
    // leaves a single byte, then come the exact length and one more. The largest value passes only
    // if no buffer of that size is asked for.
    for (std::int64_t chunk :
         {std::int64_t{7}, std::int64_t{4096}, std::int64_t{1'000'000}, std::int64_t{3'000'001},
          std::int64_t{3'000'002}, std::int64_t{1} << 22, std::numeric_limits<std::int64_t>::max()}) {
        EXPECT_EQ(VornChecksum::sha256(dir / "file", chunk), expected) << chunk;
    }
    writeFile(dir / "small", content.substr(0, 5000)); // byte by byte only on a small file
    EXPECT_EQ(VornChecksum::sha256(dir / "small", 1), digestOf(content.substr(0, 5000)));
}

TEST(VornChecksum, PartialFingerprintHashesSizeHeadAndTail)
{
    TempDir dir;
    struct Case {
        std::size_t size;
        std::int64_t sample;
        std::string expectedInput; // what the fingerprint must hash
    };
    const auto content = pattern(3'000'000);
    const auto head = [&](std::size_t size, std::size_t n) { return content.substr(0, std::min(size, n)); };
    // Needs n <= size: the subtraction is unsigned and would wrap, and substr would then throw.
    const auto tail = [&](std::size_t size, std::size_t n) { return content.substr(size - n, n); };
    // With 24 bytes and a sample of 16 the head is bytes 0 to 15 and the tail 8 to 23, so bytes 8
    // to 15 go into the hash twice.
    const Case cases[] = {
        {0, 16, littleEndian(0)},
        {10, 16, littleEndian(10) + head(10, 16)},
        {16, 16, littleEndian(16) + head(16, 16)},                // not larger: content once
        {24, 16, littleEndian(24) + head(24, 16) + tail(24, 16)}, // overlapping samples, both hashed
        {100, 10, littleEndian(100) + head(100, 10) + tail(100, 10)},
        {3'000'000, 1'200'000, littleEndian(3'000'000) + head(3'000'000, 1'200'000) + tail(3'000'000, 1'200'000)},
    };
    for (const auto &c : cases) {
        writeFile(dir / "file", content.substr(0, c.size));
        EXPECT_EQ(VornChecksum::partialFingerprint(dir / "file", c.sample), digestOf(c.expectedInput)) << c.size;
    }
}

TEST(VornChecksum, PartialFingerprintIgnoresTheMiddleButNotTheSize)
{
    TempDir dir;
    writeFile(dir / "a", std::string(16, 'h') + std::string(100, 'x') + std::string(16, 't'));
    writeFile(dir / "b", std::string(16, 'h') + std::string(100, 'y') + std::string(16, 't'));
    writeFile(dir / "c", std::string(16, 'h') + std::string(101, 'x') + std::string(16, 't'));
    // a and b are both 132 bytes long and differ only between the samples. c has the same head and
    // tail but 133 bytes, so only the hashed size sets it apart.
    const auto a = VornChecksum::partialFingerprint(dir / "a", 16);
    EXPECT_EQ(a, VornChecksum::partialFingerprint(dir / "b", 16));
    EXPECT_NE(a, VornChecksum::partialFingerprint(dir / "c", 16));
    EXPECT_NE(VornChecksum::sha256(dir / "a"), VornChecksum::sha256(dir / "b"));
}

TEST(VornChecksum, FileFailuresCarryThePath)
{
    TempDir dir;
    const auto expectFileError = [](auto &&call, const std::filesystem::path &path, std::errc code) {
        try {
            call();
            ADD_FAILURE() << "expected a file error for " << path;
        } catch (const std::filesystem::filesystem_error &error) {
            EXPECT_EQ(error.path1(), path);
            EXPECT_EQ(error.code(), std::make_error_code(code)) << error.what();
        }
    };
    const auto missing = dir / "missing";
    expectFileError([&] { VornChecksum::sha256(missing); }, missing, std::errc::no_such_file_or_directory);
    expectFileError([&] { VornChecksum::partialFingerprint(missing); }, missing, std::errc::no_such_file_or_directory);
    // On Linux a folder can be opened for reading, so checking the open alone would not report
    // this one.
    expectFileError([&] { VornChecksum::sha256(dir.path()); }, dir.path(), std::errc::is_a_directory);

    writeFile(dir / "locked", "secret");
    ::chmod((dir / "locked").c_str(), 0);
    if (::geteuid() != 0) { // root reads it anyway
        expectFileError([&] { VornChecksum::sha256(dir / "locked"); }, dir / "locked", std::errc::permission_denied);
    }
}

TEST(VornChecksum, RefusesSizesOfZeroOrLess)
{
    TempDir dir;
    writeFile(dir / "file", "abc");
    // The number is the chunk size for one call and the sample size for the other. The file exists
    // and is readable, so the refusal comes from the number.
    for (std::int64_t size : {0, -1}) {
        EXPECT_THROW(VornChecksum::sha256(dir / "file", size), std::invalid_argument);
        EXPECT_THROW(VornChecksum::partialFingerprint(dir / "file", size), std::invalid_argument);
    }
}
