/*
 * Exercises the decoder that keeps its place in a reply while bytes are still arriving. The caller
 * owns the buffer: it appends new bytes, calls decode with the reply's start still in front, and
 * drops the consumed bytes only once a value comes back. The tests check that where the bytes are
 * split changes neither values, errors nor push detection, and that resuming keeps the cost
 * linear.
 */
#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/RedisRESPDriver/RESPCodec.h"
#include "VornDBCore/RedisRESPDriver/RESPDecoder.h"

#include <gtest/gtest.h>

#include <time.h>

using namespace vorndb;

namespace {

// Feeds `wire` to one decoder in pieces of `piece` bytes, as the transport does; returns every reply.
std::vector<RESPValue> decodeInPieces(const std::string &wire, std::size_t piece)
{
    std::vector<RESPValue> replies;
    RESPDecoder decoder;
    std::string buffer;
    for (std::size_t at = 0; at < wire.size(); at += piece) {
        // The last append may ask for more than is left; std::string stops at the end of the
        // source.
        buffer.append(wire, at, piece);
        // One piece can finish several replies, so decoding repeats until the decoder asks for
        // more. An unfinished reply stays in the buffer whole, and the next call sees the same
        // start with more behind it.
        while (auto value = decoder.decode(buffer)) {
            buffer.erase(0, decoder.consumed());
            replies.push_back(std::move(*value));
            if (buffer.empty()) {
                break;
            }
        }
    }
    // Leftover bytes would mean that the wire ended inside a reply or that a consumed count was
    // too small.
    EXPECT_TRUE(buffer.empty());
    return replies;
}

double threadSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

} // namespace

TEST(RESPDecoder, AnySplitGivesTheSameReplies)
{
    // Holds eleven replies; the attribute and "+after" count as one. The two-byte string "v\r"
    // puts a CR of content right before the real line end, which catches a search for CR in place
    // of counting.
    const std::string wire =
        "+OK\r\n$5\r\nhello\r\n*3\r\n%1\r\n+k\r\n$2\r\nv\r\r\n_\r\n=8\r\ntxt:abcd\r\n"
        ":-9\r\n,2.5\r\n#t\r\n(12\r\n!3\r\nbad\r\n|1\r\n+a\r\n*1\r\n:1\r\n+after\r\n*-1\r\n$0\r\n\r\n";
    const auto whole = decodeInPieces(wire, wire.size());
    ASSERT_EQ(whole.size(), 11u);
    EXPECT_EQ(whole[2],
              RESPValue::array({RESPValue::map({{RESPValue::simpleString("k"), RESPValue::bulkString("v\r")}}),
                                RESPValue::null(), RESPValue::bulkString("abcd")}));
    // Pieces of one byte part each CR from its LF and cut through lengths and attributes.
    for (std::size_t piece = 1; piece < 12; ++piece) {
        EXPECT_EQ(decodeInPieces(wire, piece), whole) << "pieces of " << piece;
    }
}

TEST(RESPDecoder, TellsPushMessagesFromReplies)
{
    // Only the outermost value decides, after attributes are skipped: a push inside an array or an
    // attribute does not count, while a null or empty push does.
    const std::vector<std::pair<std::string, bool>> cases = {
        {">2\r\n+message\r\n+x\r\n", true},
        {">-1\r\n", true},
        {">0\r\n", true},
        {"|1\r\n+a\r\n+b\r\n>1\r\n+x\r\n", true},
        {"*1\r\n>1\r\n+x\r\n", false}, // inside a reply it is only an element
        {"|1\r\n>1\r\n+k\r\n+v\r\n+x\r\n", false},
        {"+x\r\n", false},
    };
    for (const auto &[wire, push] : cases) {
        RESPDecoder decoder;
        ASSERT_TRUE(decoder.decode(wire)) << wire;
        EXPECT_EQ(decoder.wasPush(), push) << wire;
        EXPECT_EQ(decoder.consumed(), wire.size()) << wire;
    }
    RESPDecoder decoder;
    const std::string wire = ">1\r\n+x\r\n+OK\r\n";
    ASSERT_TRUE(decoder.decode(wire));
    EXPECT_TRUE(decoder.wasPush());
    // The same decoder goes on with the next reply, so the push mark must be cleared when a new
    // one starts.
    EXPECT_EQ(decoder.decode(std::string_view(wire).substr(decoder.consumed())), RESPValue::simpleString("OK"));
    EXPECT_FALSE(decoder.wasPush());
}

TEST(RESPDecoder, FailsTheSameWayWhenSplit)
{
    RESPDecoder decoder;
    std::string buffer = "*2\r\n$3\r\nab";
    EXPECT_EQ(decoder.decode(buffer), std::nullopt);
    // The c completes the three announced bytes, and XY then stands where the line end belongs.
    buffer += "cXY";
    EXPECT_THROW(decoder.decode(buffer), DatabaseDriverError);
}

// Large replies arriving in 64 KiB pieces are decoded in time linear in their size; decoding the
// buffer from its start after every piece would take minutes here.
TEST(RESPDecoder, LargeRepliesInSmallPiecesDecodeInLinearTime)
{
    // That is 1600 pieces of 64 KiB. Rereading from the start each time would cover about 50 MiB
    // per piece on average, some 80 GiB in total.
    const std::size_t size = 100u * 1024 * 1024;
    std::string bulk = "$" + std::to_string(size) + "\r\n";
    bulk.append(size, 'x');
    bulk += "\r\n";

    // The second shape stresses element count instead of length: each element is 5 + 94 + 2 = 101
    // bytes, about 20 MB altogether.
    std::string many = "*200000\r\n";
    for (int i = 0; i < 200000; ++i) {
        many += "$94\r\n";
        many.append(94, static_cast<char>('a' + i % 26));
        many += "\r\n";
    }

    // The processor time of this thread, so a machine busy with other tests does not count against it.
    const double started = threadSeconds();
    const auto bulkReplies = decodeInPieces(bulk, 65536);
    const auto manyReplies = decodeInPieces(many, 65536);
    const double seconds = threadSeconds() - started;

    ASSERT_EQ(bulkReplies.size(), 1u);
    ASSERT_EQ(std::get<RESPValue::BulkString>(bulkReplies[0].storage()).bytes.size(), size);
    ASSERT_EQ(manyReplies.size(), 1u);
    ASSERT_EQ(manyReplies[0].arrayValue()->size(), 200000u);
    EXPECT_LT(seconds, 20.0);
}
