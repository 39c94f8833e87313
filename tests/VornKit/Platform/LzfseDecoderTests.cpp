/*
 * Holds the decoder to exact output for good streams and to LzfseError for broken ones. Compressed
 * fixtures are compared byte for byte with their JSON twins, while small streams are built by hand
 * from a four-letter block tag, little-endian sizes and a payload. Truncation and single-byte
 * damage are then applied to the fixtures to cover failures that no hand-made case names.
 */
#include "VornKit/Platform/LzfseDecoder.h"
#include "support/TestSupport.h"

#include <random>

using vorn::LzfseDecoder;
using vorn::LzfseError;

namespace {

std::string fixtureBytes(const std::string &name)
{
    return vorn::test::readFile(vorn::test::fixture("lzfse/" + name));
}

// Corrupt input may decode to something or fail with LzfseError; anything else escapes and fails.
void decodeOrReject(const std::string &bytes)
{
    try {
        (void)LzfseDecoder::decode(bytes);
    } catch (const LzfseError &) {
    }
}

// Lowest byte first, as the block headers store sizes: le32(10) gives 0a 00 00 00. The brace list
// makes a string of four chars, so zero bytes count as content and do not end it.
std::string le32(std::uint32_t v)
{
    return {char(v & 0xff), char(v >> 8 & 0xff), char(v >> 16 & 0xff), char(v >> 24 & 0xff)};
}

} // namespace

TEST(LzfseDecoder, DecodesEveryVectorToItsJsonTwin)
{
    const struct {
        const char *compressed;
        const char *json;
    } vectors[] = {
        {"tiny.json.lzfse", "tiny.json"},         // raw block
        {"ja-flat.json.lzfse", "ja-flat.json"},   // raw block, multi-byte UTF-8
        {"de-small.json.lzfse", "de-small.json"}, // LZVN
        {"noise.json.lzfse", "noise.json"},       // one FSE block, packed header
        {"noise-v1.json.lzfse", "noise.json"},    // the same block with the unpacked header
        {"de-large.json.lzfse", "de-large.json"}, // several FSE blocks, matches across them
    };
    for (const auto &v : vectors) {
        SCOPED_TRACE(v.compressed);
        EXPECT_EQ(LzfseDecoder::decode(fixtureBytes(v.compressed)), fixtureBytes(v.json));
    }
}

TEST(LzfseDecoder, MatchesReachBackIntoEarlierBlocksAndMayOverlapThemselves)
{
    // LZVN: copy eight bytes from four back (overlapping), then the end marker.
    const std::string lzvn = std::string("\x28\x04", 2) + std::string("\x06\0\0\0\0\0\0\0", 8);
    // The LZVN header declares 8 bytes of output from a 10-byte payload: 2 for the match, 8 for
    // the marker. The first four copied bytes come from the raw block, the next four from what
    // this same match has just written, which gives 4 + 8 = 12 bytes in all.
    const std::string stream = "bvx-" + le32(4) + "abcd" + "bvxn" + le32(8) + le32(10) + lzvn + "bvx$";
    EXPECT_EQ(LzfseDecoder::decode(stream), "abcdabcdabcd");
}

TEST(LzfseDecoder, RejectsBrokenStreams)
{
    const std::string tiny = fixtureBytes("tiny.json.lzfse");
    // The explicit length keeps the seven zeros; a plain C string would end at the first one.
    const std::string eos("\x06\0\0\0\0\0\0\0", 8);
    // Opcode e2 carries two literal bytes. With 4 bytes declared the block ends too early; with 2
    // declared the output is complete, yet the absent marker still makes it invalid.
    const struct {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"empty input", ""},
        {"truncated vector", fixtureBytes("corrupt-truncated.json.lzfse")},
        {"no end-of-stream block", tiny.substr(0, tiny.size() - 4)},
        {"unknown block type", "bvx?" + le32(0) + "bvx$"},
        {"raw block longer than the input", "bvx-" + le32(100) + "{}bvx$"},
        {"declared total above 1 GiB", "bvx-" + le32((1u << 30) + 1) + "bvx$"},
        {"LZVN match before any output", "bvxn" + le32(4) + le32(10) + std::string("\x08\x01", 2) + eos + "bvx$"},
        {"LZVN block shorter than declared", "bvxn" + le32(4) + le32(11) + std::string("\xe2xy", 3) + eos + "bvx$"},
        {"LZVN block without its end marker", "bvxn" + le32(2) + le32(3) + std::string("\xe2xy", 3) + "bvx$"},
        {"undefined LZVN opcode", "bvxn" + le32(2) + le32(9) + std::string("\xd0", 1) + eos + "bvx$"},
        {"FSE header cut short", "bvx2" + le32(10) + std::string(8, '\0')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW((void)LzfseDecoder::decode(c.bytes), LzfseError);
    }
}

TEST(LzfseDecoder, EveryTruncationFails)
{
    for (const char *name : {"de-small.json.lzfse", "noise.json.lzfse"}) {
        const std::string whole = fixtureBytes(name);
        // Length 0 is the empty input, and the full length is left out because that stream is
        // valid. A cut exactly between two blocks must fail too, as the end-of-stream block is
        // gone.
        for (std::size_t length = 0; length < whole.size(); ++length) {
            SCOPED_TRACE(std::string(name) + " cut to " + std::to_string(length));
            EXPECT_THROW((void)LzfseDecoder::decode(whole.substr(0, length)), LzfseError);
        }
    }
}

TEST(LzfseDecoder, SurvivesSingleByteCorruption)
{
    // A fixed seed, so that a failing position can be met again on the next run.
    std::mt19937 random(20261213);
    for (const char *name : {"de-small.json.lzfse", "noise.json.lzfse", "de-large.json.lzfse"}) {
        const std::string whole = fixtureBytes(name);
        std::uniform_int_distribution<std::size_t> position(0, whole.size() - 1);
        // Starts at 1 because XOR with 0 would leave the byte as it was and test nothing.
        std::uniform_int_distribution<int> flip(1, 255);
        for (int round = 0; round < 150; ++round) {
            std::string damaged = whole;
            const std::size_t at = position(random);
            damaged[at] = char(damaged[at] ^ flip(random));
            SCOPED_TRACE(std::string(name) + " byte " + std::to_string(at));
            decodeOrReject(damaged);
        }
    }
}
