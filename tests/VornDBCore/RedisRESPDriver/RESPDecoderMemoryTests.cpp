// What a reply holds in memory, measured by the heap itself and by the decoded tree's own sizes, against
// the bytes that came over the wire.
#include "VornDBCore/RedisRESPDriver/RESPDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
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
// counts over 9000 times.
constexpr std::size_t wireMultiple = 16;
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

struct Measured {
    std::size_t peakHeap = 0;
    std::size_t treeBytes = 0;
    bool complete = false;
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
        for (std::size_t at = 0; at < wire.size(); at += piece) {
            buffer.append(wire, at, piece);
            const auto reply = decoder.decode(buffer);
            measured.peakHeap = std::max(measured.peakHeap, heapInUse() - std::min(before, heapInUse()));
            if (reply) {
                measured.complete = true;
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
        bool complete;
    };
    const std::size_t count = 550'000;
    std::string nestedHeaders;
    for (std::size_t level = 0; level < RESPDecoder::maxDepth; ++level) {
        nestedHeaders += "*300000\r\n";
    }
    const std::vector<Case> cases = {
        {"nulls in an array", repeated("*" + std::to_string(count) + "\r\n", "_\r\n", count), 65536, true},
        {"null pairs in a map", repeated("%" + std::to_string(count) + "\r\n", "_\r\n_\r\n", count), 65536, true},
        {"empty strings in a set", repeated("~" + std::to_string(count) + "\r\n", "+\r\n", count), 65536, true},
        {"huge counts nested, then nulls", repeated(nestedHeaders, "_\r\n", 8000), 65536, false},
    };
    for (const auto &c : cases) {
        const Measured measured = decodeMeasuring(c.wire, c.piece);
        EXPECT_EQ(measured.complete, c.complete) << c.name;
        const std::size_t bound = wireMultiple * c.wire.size() + RESPDecoder::expansionSlack + allocatorSlack;
        RecordProperty(std::string(c.name) + " heap per wire byte",
                       std::to_string(static_cast<double>(measured.peakHeap) / static_cast<double>(c.wire.size())));
        EXPECT_LE(measured.peakHeap, bound)
            << c.name << ": " << measured.peakHeap << " heap bytes for " << c.wire.size() << " wire bytes";
        EXPECT_LE(measured.treeBytes, bound) << c.name;
    }
}
