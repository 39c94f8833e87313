// What a reply holds in memory, measured by the heap itself and by the decoded tree's own sizes, against
// the bytes that came over the wire.
#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/RedisRESPDriver/RESPDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#if defined(__SANITIZE_ADDRESS__)
#define VORN_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORN_TEST_ASAN 1
#endif
#endif

#ifdef VORN_TEST_ASAN
#include <sanitizer/allocator_interface.h>
#else
#include <malloc.h>
#endif

using namespace vorndb;

namespace {

// Before the decoder bounded what it reserves these replies held 25 times their size, and the nested
// counts over 9000 times; before it bounded what they hold, a long run of nulls 13 times.
constexpr std::size_t wireMultiple = RESPDecoder::maxExpansion;
constexpr std::size_t allocatorSlack = 1024 * 1024;

std::size_t heapInUse()
{
#ifdef VORN_TEST_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// The bytes a decoded tree owns, from its containers' capacities.
std::size_t footprint(const RESPValue &value)
{
    const auto text = [](const std::string &s) {
        return s.capacity() > std::string().capacity() ? s.capacity() + 1 : 0;
    };
    if (const auto *elements = std::get_if<RESPValue::Array>(&value.storage())) {
        std::size_t bytes = elements->capacity() * sizeof(RESPValue);
        for (const RESPValue &element : *elements) {
            bytes += footprint(element);
        }
        return bytes;
    }
    if (const auto *entries = std::get_if<RESPValue::Map>(&value.storage())) {
        std::size_t bytes = entries->capacity() * sizeof(RESPMapEntry);
        for (const RESPMapEntry &entry : *entries) {
            bytes += footprint(entry.key) + footprint(entry.value);
        }
        return bytes;
    }
    if (const auto *bulk = std::get_if<RESPValue::BulkString>(&value.storage())) {
        return text(bulk->bytes);
    }
    if (const auto *simple = std::get_if<RESPValue::SimpleString>(&value.storage())) {
        return text(simple->text);
    }
    return 0;
}

std::string repeated(const std::string &header, const std::string &element, std::size_t count)
{
    std::string wire = header;
    wire.reserve(header.size() + element.size() * count);
    for (std::size_t i = 0; i < count; ++i) {
        wire += element;
    }
    return wire;
}

enum class Outcome { complete, incomplete, refused };

struct Measured {
    std::size_t peakHeap = 0;
    std::size_t treeBytes = 0;
    Outcome outcome = Outcome::incomplete;
};

// Feeds `wire` in pieces as the transport does, noting the most the heap held after any piece.
Measured decodeMeasuring(const std::string &wire, std::size_t piece)
{
    std::string buffer;
    buffer.reserve(wire.size());
    Measured measured;
    const std::size_t before = heapInUse();
    {
        RESPDecoder decoder;
        for (std::size_t at = 0; at < wire.size() && measured.outcome == Outcome::incomplete; at += piece) {
            buffer.append(wire, at, piece);
            std::optional<RESPValue> reply;
            try {
                reply = decoder.decode(buffer);
            } catch (const DatabaseDriverError &error) {
                EXPECT_NE(std::string(error.what()).find("times its size in memory"), std::string::npos)
                    << error.what();
                measured.outcome = Outcome::refused;
            }
            measured.peakHeap = std::max(measured.peakHeap, heapInUse() - std::min(before, heapInUse()));
            if (reply) {
                measured.outcome = Outcome::complete;
                measured.treeBytes = footprint(*reply);
            }
        }
    }
    return measured;
}

} // namespace

TEST(RESPDecoderMemory, SmallValuesHoldASmallMultipleOfTheirWireSize)
{
    struct Case {
        const char *name;
        std::string wire;
        std::size_t piece;
        Outcome outcome;
    };
    const std::size_t count = 550'000;
    // Past the floor: replies of the tiniest values would take 13 times their size and are refused on
    // the way; those of real commands' values take up to 8 times and are taken whole.
    const std::size_t many = 3'000'000;
    const std::size_t past = 1'000'000;
    std::string nestedHeaders;
    for (std::size_t level = 0; level < RESPDecoder::maxDepth; ++level) {
        nestedHeaders += "*300000\r\n";
    }
    const auto header = [](char type, std::size_t n) { return type + std::to_string(n) + "\r\n"; };
    const std::vector<Case> cases = {
        {"nulls in an array", repeated(header('*', count), "_\r\n", count), 65536, Outcome::complete},
        {"null pairs in a map", repeated(header('%', count), "_\r\n_\r\n", count), 65536, Outcome::complete},
        {"empty strings in a set", repeated(header('~', count), "+\r\n", count), 65536, Outcome::complete},
        {"huge counts nested, then nulls", repeated(nestedHeaders, "_\r\n", 8000), 65536, Outcome::incomplete},
        {"millions of nulls", repeated(header('*', many), "_\r\n", many), 65536, Outcome::refused},
        {"a million null pairs in a map", repeated(header('%', many / 2), "_\r\n_\r\n", many / 2), 1 << 20,
         Outcome::refused},
        {"a million RESP2 nulls", repeated(header('*', past), "$-1\r\n", past), 65536, Outcome::complete},
        {"a million short names", repeated(header('*', past), "$5\r\nuser1\r\n", past), 1 << 20, Outcome::complete},
        {"a million small integers", repeated(header('*', past), ":12\r\n", past), 65536, Outcome::complete},
    };
    for (const auto &c : cases) {
        const Measured measured = decodeMeasuring(c.wire, c.piece);
        EXPECT_EQ(measured.outcome, c.outcome) << c.name;
        // An aggregate may hold an eighth beyond the values in it.
        const std::size_t bound = (wireMultiple * c.wire.size() + RESPDecoder::expansionSlack) * 9 / 8 + allocatorSlack;
        RecordProperty(std::string(c.name) + " heap per wire byte",
                       std::to_string(static_cast<double>(measured.peakHeap) / static_cast<double>(c.wire.size())));
        EXPECT_LE(measured.peakHeap, bound)
            << c.name << ": " << measured.peakHeap << " heap bytes for " << c.wire.size() << " wire bytes";
        EXPECT_LE(measured.treeBytes, bound) << c.name;
    }
}
