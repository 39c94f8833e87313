/*
 * Pins down the wire format the codec reads and writes through tables of literal bytes and
 * expected results. Decoding has three outcomes: a value with its byte count, nothing yet, or a
 * thrown protocol error. The two helpers sort these out, one unwrapping a value and the other
 * turning a failure into its message. Limits on size and nesting are probed at their exact edges
 * with headers alone, so no large payload is built. The last tests cover the separate splitter
 * that turns a typed line into arguments.
 */
#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/RedisRESPDriver/RESPCodec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vorndb;

namespace {

// The decoded value is dropped, so "no error" covers a complete reply and an incomplete one alike;
// tests that care which it was call the decoder directly.
std::string protocolMessage(std::string_view bytes)
{
    try {
        RESPCodec::decodeNext(bytes);
    } catch (const DatabaseDriverError &error) {
        // The driver error is a variant, and only its protocol alternative carries the text
        // compared here. Another alternative gives a fixed string that matches no expected
        // message, so the comparison fails visibly.
        if (const auto *p = std::get_if<DatabaseDriverError::ProtocolError>(&error.value())) {
            return p->message;
        }
        return "other driver error";
    }
    return "no error";
}

// An absent result is recorded as a failure but does not stop the caller: the default value stands
// in, so the rest of a table still runs.
RESPDecodedValue decoded(std::string_view bytes)
{
    auto result = RESPCodec::decodeNext(bytes);
    EXPECT_TRUE(result.has_value()) << bytes;
    return result.value_or(RESPDecodedValue{});
}

} // namespace

TEST(RESPCodec, EncodesCommandsAsArraysOfBulkStrings)
{
    EXPECT_EQ(RESPCodec::encodeCommand({"PING"}), "*1\r\n$4\r\nPING\r\n");
    // The header "*1\r\n" takes 4 bytes, "$4\r\n" another 4 and "PING\r\n" 6, which makes 14.
    EXPECT_EQ(RESPCodec::encodeCommand({"PING"}).size(), 14u);
    EXPECT_EQ(RESPCodec::encodeCommand({}), "*0\r\n");
    // The length 4 counts a, CR, LF and b. A line break inside an argument needs no escaping
    // because the reader goes by the length.
    EXPECT_EQ(RESPCodec::encodeCommand({"SET", "k", "a\r\nb"}), "*3\r\n$3\r\nSET\r\n$1\r\nk\r\n$4\r\na\r\nb\r\n");
    // Lengths count bytes, not characters: the single letter here is two bytes in UTF-8. An empty
    // argument still gets its own header and line end.
    EXPECT_EQ(RESPCodec::encodeCommand({"", "\xC3\xA9"}), "*2\r\n$0\r\n\r\n$2\r\n\xC3\xA9\r\n");
    // Both strings are built with explicit sizes, since a plain literal would be cut at the zero
    // byte.
    EXPECT_EQ(RESPCodec::encodeBinaryCommand({std::string("\0\xFF", 2)}), std::string("*1\r\n$2\r\n\0\xFF\r\n", 12));
}

TEST(RESPCodec, DecodesEveryReplyKind)
{
    // The consumed count takes in the type byte, headers and line ends, because a caller uses it
    // to find where the next reply starts.
    struct Case {
        std::string bytes;
        RESPValue value;
        std::size_t consumed;
    };
    // A verbatim string loses its four-byte format prefix: "=15" announces "txt:" plus 11
    // characters, and 5 header bytes, 15 of content and 2 of line end make 22 consumed. With only
    // 3 bytes there is no room for a prefix, so "abc" stays whole. Big numbers stay text, as they
    // may not fit an integer. Sets and pushes decode to arrays, and a length of -1 gives null for
    // the aggregate types listed as for strings.
    const std::vector<Case> cases = {
        {"+OK\r\n", RESPValue::simpleString("OK"), 5},
        {"-ERR bad\r\n", RESPValue::error("ERR bad"), 10},
        {":-42\r\n", RESPValue::integer(-42), 6},
        {":+7\r\n", RESPValue::integer(7), 5},
        {"$5\r\nhello\r\n", RESPValue::bulkString("hello"), 11},
        {"$0\r\n\r\n", RESPValue::bulkString(""), 6},
        {"$-1\r\n", RESPValue::null(), 5},
        {"*-1\r\n", RESPValue::null(), 5},
        {"_\r\n", RESPValue::null(), 3},
        {"#t\r\n", RESPValue::boolean(true), 4},
        {"#f\r\n", RESPValue::boolean(false), 4},
        {",1.5\r\n", RESPValue::number(1.5), 6},
        {",INF\r\n", RESPValue::number(std::numeric_limits<double>::infinity()), 6},
        {",-inf\r\n", RESPValue::number(-std::numeric_limits<double>::infinity()), 7},
        {",NaN\r\n", RESPValue::number(std::numeric_limits<double>::quiet_NaN()), 6},
        {"=15\r\ntxt:Some string\r\n", RESPValue::bulkString("Some string"), 22},
        {"=3\r\nabc\r\n", RESPValue::bulkString("abc"), 9},
        {"!21\r\nSYNTAX invalid syntax\r\n", RESPValue::error("SYNTAX invalid syntax"), 28},
        {"(3492890328409238509324850943850943825024385\r\n",
         RESPValue::simpleString("3492890328409238509324850943850943825024385"), 46},
        {"%1\r\n+k\r\n:1\r\n", RESPValue::map({{RESPValue::simpleString("k"), RESPValue::integer(1)}}), 12},
        {"~2\r\n:1\r\n:2\r\n", RESPValue::array({RESPValue::integer(1), RESPValue::integer(2)}), 12},
        {">2\r\n+a\r\n_\r\n", RESPValue::array({RESPValue::simpleString("a"), RESPValue::null()}), 11},
        {"*0\r\n", RESPValue::array({}), 4},
        {"%0\r\n", RESPValue::map({}), 4},
        {"!-1\r\n", RESPValue::null(), 5},
        {"=-1\r\n", RESPValue::null(), 5},
        {"~-1\r\n", RESPValue::null(), 5},
        {">-1\r\n", RESPValue::null(), 5},
        {"%-01\r\n", RESPValue::null(), 6},
        {"*2\r\n*2\r\n:1\r\n:2\r\n:3\r\n",
         RESPValue::array({RESPValue::array({RESPValue::integer(1), RESPValue::integer(2)}), RESPValue::integer(3)}),
         20},
        {"+a\rb\nc\r\n", RESPValue::simpleString("a\rb\nc"), 8},
        // Lengths in every spelling a number may take, short and long.
        {"$005\r\nhello\r\n", RESPValue::bulkString("hello"), 13},
        {"$000000000000000005\r\nhello\r\n", RESPValue::bulkString("hello"), 28},
        {"$0000000000000000000005\r\nhello\r\n", RESPValue::bulkString("hello"), 32},
        {"$+2\r\nhi\r\n", RESPValue::bulkString("hi"), 9},
        // Attributes are read and dropped, wherever they stand; the reply is the value after them.
        {"|1\r\n+key-popularity\r\n*2\r\n$7\r\nkey:123\r\n:90\r\n$2\r\nok\r\n", RESPValue::bulkString("ok"), 51},
        {"*2\r\n|1\r\n+a\r\n+b\r\n:1\r\n|0\r\n:2\r\n", RESPValue::array({RESPValue::integer(1), RESPValue::integer(2)}),
         28},
        {"%1\r\n|1\r\n+a\r\n+b\r\n+k\r\n|1\r\n|1\r\n+x\r\n+y\r\n+c\r\n+d\r\n*1\r\n:1\r\n",
         RESPValue::map({{RESPValue::simpleString("k"), RESPValue::array({RESPValue::integer(1)})}}), 52},
        // Aggregates as map keys and values.
        {"%2\r\n*1\r\n:1\r\n%1\r\n+a\r\n:2\r\n+k\r\n*0\r\n",
         RESPValue::map({{RESPValue::array({RESPValue::integer(1)}),
                          RESPValue::map({{RESPValue::simpleString("a"), RESPValue::integer(2)}})},
                         {RESPValue::simpleString("k"), RESPValue::array({})}}),
         32},
    };
    for (const auto &c : cases) {
        const auto result = decoded(c.bytes);
        // The NaN row passes only because RESPValue's equality takes two NaNs as equal, unlike
        // plain doubles.
        EXPECT_EQ(result.value, c.value) << c.bytes;
        EXPECT_EQ(result.bytesConsumed, c.consumed) << c.bytes;
    }
}

TEST(RESPCodec, IncompleteInputIsAbsentNotAnError)
{
    // Each input is a valid start that more bytes could still complete or condemn. A length is not
    // judged before its line ends, so "$-7" waits here although "$-7\r\n" is refused. An attribute
    // alone, even the empty "|0\r\n", is not a reply, because the value it belongs to has yet to
    // come.
    for (const char *bytes :
         {"", "+OK\r", "+OK", "$5\r\nhel", "$5\r\nhello\r", "*2\r\n:1\r\n", "%1\r\n+k\r\n", "$5", "*", "$-1\r", "*12",
          "$12345678901234567890", "%1\r\n*1\r\n", "|1\r\n+a\r\n+b\r\n", "|0\r\n", "_", "$-7"}) {
        EXPECT_EQ(RESPCodec::decodeNext(bytes), std::nullopt) << bytes;
    }
}

TEST(RESPCodec, MalformedInputFailsWithItsMessage)
{
    // Messages quote the offending text as received, including the trailing space in "1 " and the
    // leading zeros in "-0000002". The twenty nines do not fit 64 bits and are refused rather than
    // clamped. Boolean letters are case-sensitive. An error in a nested element surfaces with that
    // element's own message, not one about the array around it.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {":abc\r\n", "Invalid RESP integer: abc"},
        {":1 \r\n", "Invalid RESP integer: 1 "},
        {":99999999999999999999\r\n", "Invalid RESP integer: 99999999999999999999"},
        {"$x\r\n", "Invalid bulk length: x"},
        {"$5\r\nhelloXY", "Missing CRLF terminator after bulk string"},
        {"#T\r\n", "Invalid RESP3 boolean: T"},
        {",abc\r\n", "Invalid RESP3 double: abc"},
        {",1.5x\r\n", "Invalid RESP3 double: 1.5x"},
        {"*z\r\n", "Invalid array length: z"},
        {"%z\r\n", "Invalid RESP3 map length: z"},
        {"*2\r\n:1\r\n:x\r\n", "Invalid RESP integer: x"},
        // -1 is the only negative length: any other one is malformed, however it is written.
        {"$-7\r\n", "Invalid bulk length: -7"},
        {"!-2\r\n", "Invalid bulk length: -2"},
        {"=-0000002\r\n", "Invalid bulk length: -0000002"},
        {"*-2\r\n", "Invalid array length: -2"},
        {">-3\r\n", "Invalid array length: -3"},
        {"~-9223372036854775808\r\n", "Invalid array length: -9223372036854775808"},
        {"%-2\r\n", "Invalid RESP3 map length: -2"},
        {"|-1\r\n", "Invalid RESP3 attribute length: -1"},
        {"|x\r\n", "Invalid RESP3 attribute length: x"},
        {"*1\r\n$-7\r\n", "Invalid bulk length: -7"},
        // A byte that names no type is refused at once, without waiting for a line end.
        {"hello world\r\n", "Unknown RESP type byte 0x68"},
        {"\r\n", "Unknown RESP type byte 0x0D"},
        {"*2\r\n:1\r\n?", "Unknown RESP type byte 0x3F"},
        {"\xFF", "Unknown RESP type byte 0xFF"},
        {std::string("\0", 1), "Unknown RESP type byte 0x00"},
        {"_x\r\n", "Invalid RESP3 null: x"},
    };
    for (const auto &[bytes, message] : cases) {
        EXPECT_EQ(protocolMessage(bytes), message) << bytes;
    }
}

TEST(RESPCodec, StopsAfterTheFirstReply)
{
    // "+first\r\n" is 8 bytes, and the integer behind it is left for the next call.
    const auto result = decoded("+first\r\n:2\r\n");
    EXPECT_EQ(result.value, RESPValue::simpleString("first"));
    EXPECT_EQ(result.bytesConsumed, 8u);
}

// "no error" in this test means the header was accepted and the decoder is waiting for content. A
// refusal has to come from the header alone, before memory is set aside for the announced size.
TEST(RESPCodec, HugeLengthsAndDeepNestingAreBounded)
{
    EXPECT_EQ(protocolMessage("$9223372036854775807\r\n"), "Reply larger than 512 MiB");
    EXPECT_EQ(protocolMessage("*9223372036854775807\r\n"), "Reply larger than 512 MiB");
    // The count is 2 to the power 62 pairs. Doubled into keys and values it is 2 to the power 63,
    // one past the largest signed 64-bit number, so the limit must hold without relying on that
    // product.
    EXPECT_EQ(protocolMessage("%4611686018427387904\r\n"), "Reply larger than 512 MiB");
    // Every value takes at least three bytes, so the counts of a reply together cannot pass a third of it.
    EXPECT_EQ(protocolMessage("*178956970\r\n"), "no error");
    // 512 MiB is 536870912 bytes, and a third of it is 178956970 with 2 bytes left over, so one
    // more element cannot fit.
    EXPECT_EQ(protocolMessage("*178956971\r\n"), "Reply larger than 512 MiB");
    // Counts add up across levels: 2 + 178956968 is exactly 178956970. The extra "*1" on the next
    // line brings the sum to 178956971.
    EXPECT_EQ(protocolMessage("*2\r\n*178956968\r\n"), "no error");
    EXPECT_EQ(protocolMessage("*2\r\n*178956968\r\n*1\r\n"), "Reply larger than 512 MiB");
    // A map entry counts as two values: 2 + 2 * 89478484 is 178956970, already at the limit. The
    // attribute's pair then goes over, although attributes are dropped from the result.
    EXPECT_EQ(protocolMessage("*2\r\n%89478484\r\n|1\r\n"), "Reply larger than 512 MiB");
    // The whole reply, framing included, may take 512 MiB.
    EXPECT_EQ(protocolMessage("$536870898\r\n"), "no error");
    // The header is 12 bytes and the line end 2, so a length of 536870898 fills 536870912 exactly
    // and this one is a byte over.
    EXPECT_EQ(protocolMessage("$536870899\r\n"), "Reply larger than 512 MiB");

    // Each header opens one level and takes 4 bytes, and so does the innermost integer. 512 levels
    // are accepted, and one further array is refused.
    std::string deep;
    for (int i = 0; i < 512; ++i) {
        deep += "*1\r\n";
    }
    EXPECT_EQ(decoded(deep + ":1\r\n").bytesConsumed, deep.size() + 4);
    EXPECT_EQ(protocolMessage(deep + "*1\r\n:1\r\n"), "Reply nested deeper than 512 levels");
}

TEST(RESPCodec, SplitsCommandLines)
{
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {R"(SET key "hello world")", {"SET", "key", "hello world"}},
        {R"(SET k 'a\nb')", {"SET", "k", "a\\nb"}},
        {R"(SET k "a\nb")", {"SET", "k", "a\nb"}},
        {R"(SET k "a\rb\tc")", {"SET", "k", "a\rb\tc"}},
        {R"(SET k "say \"hi\"")", {"SET", "k", "say \"hi\""}},
        {R"(SET k "back\\slash")", {"SET", "k", "back\\slash"}},
        {R"(SET k "x\q")", {"SET", "k", "xq"}},
        {R"(SET k "end\)", {"SET", "k", "end\\"}},
        {R"(GET a\ b)", {"GET", "a\\", "b"}},
        {R"(SET k "")", {"SET", "k", ""}},
        {R"(SET k '')", {"SET", "k", ""}},
        {R"(SET k "open)", {"SET", "k", "open"}},
        {R"(SET k 'open)", {"SET", "k", "open"}},
        {R"(SET k pre"mid"'post')", {"SET", "k", "premidpost"}},
        {"  GET \t  key   ", {"GET", "key"}},
        {"GET\r\nkey\u00A0x\u2003y", {"GET", "key", "x", "y"}},
        {"", {}},
        {" \t\r\n ", {}},
        {"SET k \"caf\u00E9\" e\u0301", {"SET", "k", "caf\u00E9", "e\u0301"}},
        // A quote with a combining mark is another character, not a quote.
        {"SET k '\u0301x", {"SET", "k", "'\u0301x"}},
        {"\"", {""}},
    };
    for (const auto &[line, arguments] : cases) {
        EXPECT_EQ(RESPCodec::parseCommandLine(line), arguments) << line;
    }
}

TEST(RESPCodec, SplitsLinesThatAreNotUTF8)
{
    // The stray byte becomes the replacement character, so the argument differs from what was
    // typed instead of the line being refused.
    EXPECT_EQ(RESPCodec::parseCommandLine("GET \xFF"), (std::vector<std::string>{"GET", "\uFFFD"}));
}
