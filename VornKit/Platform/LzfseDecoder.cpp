/*
 * Decompresses an LZFSE stream held in memory into one string. For each block, decode reads a
 * four-byte magic, checks the sizes the header declares, grows the output by exactly that much and
 * hands the payload to a plain copy, decodeLzvn or decodeFse. All three write through an
 * OutputWindow, which bounds the writes and the match distances, and a block must fill its window
 * exactly. Both FSE header forms become one FseBlockHeader, whose literals are decoded whole
 * before the match triples that use them. Bad input leaves through fail as an LzfseError.
 */
#include "VornKit/Platform/LzfseDecoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vorn {
namespace {

[[noreturn]] void fail(const char *what)
{
    throw LzfseError(std::string("corrupt LZFSE stream: ") + what);
}

// Packs the tag as a little-endian load would see it, so "bvx$" becomes 0x24787662. The cast to an
// unsigned byte comes first, so that no character is sign-extended over the others.
constexpr std::uint32_t blockMagic(const char (&tag)[5])
{
    return std::uint32_t(std::uint8_t(tag[0])) | std::uint32_t(std::uint8_t(tag[1])) << 8 |
           std::uint32_t(std::uint8_t(tag[2])) << 16 | std::uint32_t(std::uint8_t(tag[3])) << 24;
}

constexpr std::uint32_t endOfStreamMagic = blockMagic("bvx$");
constexpr std::uint32_t rawMagic = blockMagic("bvx-");
constexpr std::uint32_t fseV1Magic = blockMagic("bvx1");
constexpr std::uint32_t fseV2Magic = blockMagic("bvx2");
constexpr std::uint32_t lzvnMagic = blockMagic("bvxn");

// A language pack is a few hundred kilobytes; anything declaring more is hostile or broken.
constexpr std::size_t maxOutputBytes = std::size_t(1) << 30;

template <typename T> T loadLittleEndian(const std::uint8_t *p)
{
    // Copied rather than dereferenced, because p need not be aligned for T. The caller must have
    // made sure that sizeof(T) bytes are there.
    T value;
    std::memcpy(&value, p, sizeof value);
    if constexpr (std::endian::native == std::endian::big) {
        T swapped = 0;
        for (std::size_t i = 0; i < sizeof value; ++i) {
            swapped = T(swapped << 8) | T((value >> (8 * i)) & 0xff);
        }
        value = swapped;
    }
    return value;
}

std::uint64_t field(std::uint64_t packed, int offset, int width)
{
    // The width must stay below 64, or the shift that builds the mask is undefined.
    return (packed >> offset) & ((std::uint64_t(1) << width) - 1);
}

// Front-to-back reader over the whole input.
class Input {
public:
    explicit Input(std::string_view bytes)
        : pos_(reinterpret_cast<const std::uint8_t *>(bytes.data())), end_(pos_ + bytes.size())
    {
    }

    const std::uint8_t *take(std::size_t n, const char *what)
    {
        // Compares with what is left instead of adding to pos_ first, so a huge n cannot carry the
        // pointer past the end. The bytes returned still belong to the caller of decode.
        if (n > std::size_t(end_ - pos_)) {
            fail(what);
        }
        const std::uint8_t *start = pos_;
        pos_ += n;
        return start;
    }
    std::uint32_t u32(const char *what) { return loadLittleEndian<std::uint32_t>(take(4, what)); }
    std::size_t remaining() const { return std::size_t(end_ - pos_); }

private:
    const std::uint8_t *pos_;
    const std::uint8_t *end_;
};

// Most runs are short: fixed eight-byte moves beat a library call. When the source overlaps the
// destination, each move reads only bytes already written as long as the distance is at least eight.
void copyShort(std::uint8_t *to, const std::uint8_t *from, std::size_t length, std::size_t distance)
{
    std::size_t i = 0;
    // With a distance below eight, a wide move would read bytes not yet written. Going byte by
    // byte makes the match repeat itself: distance 1 and length 5 write the last byte five times.
    if (distance >= 8) {
        for (; i + 8 <= length; i += 8) {
            std::memcpy(to + i, from + i, 8);
        }
    }
    for (; i < length; ++i) {
        to[i] = from[i];
    }
}

// The part of the output one block may write. Matches may reach back into earlier blocks.
struct OutputWindow {
    // Start of the whole output, not of this block, so that distances are measured against
    // everything decoded so far.
    std::uint8_t *begin;
    std::uint8_t *pos;
    std::uint8_t *end;

    void copyLiterals(const std::uint8_t *from, std::size_t length)
    {
        if (length > std::size_t(end - pos)) {
            fail("block writes past its declared size");
        }
        if (length >= 64) {
            std::memcpy(pos, from, length);
        } else {
            // Literals come from the input or from a separate buffer and do not overlap the
            // output; the 8 only selects the eight-byte moves.
            copyShort(pos, from, length, 8);
        }
        pos += length;
    }

    void copyMatch(std::size_t distance, std::size_t length)
    {
        // Must come before the distance test: an FSE triple may carry literals only, at a point
        // where no distance has been set yet.
        if (length == 0) {
            return;
        }
        if (length > std::size_t(end - pos)) {
            fail("block writes past its declared size");
        }
        // A distance of 0 arrives here when a block asks to repeat a distance before it has named
        // one.
        if (distance == 0 || distance > std::size_t(pos - begin)) {
            fail("match distance reaches before the output");
        }
        const std::uint8_t *from = pos - distance;
        // memcpy needs ranges that do not overlap, which holds only when the distance is at least
        // the length.
        if (distance >= length && length >= 64) {
            std::memcpy(pos, from, length);
        } else {
            copyShort(pos, from, length, distance);
        }
        pos += length;
    }
};

// ---- LZVN ---------------------------------------------------------------------------------------

void decodeLzvn(const std::uint8_t *src, const std::uint8_t *srcEnd, OutputWindow &out)
{
    // Begins at 0, which copyMatch refuses, and does not carry over from the block before.
    std::size_t previousDistance = 0;
    for (;;) {
        const std::size_t available = std::size_t(srcEnd - src);
        if (available == 0) {
            fail("LZVN block ends without its end marker");
        }
        const std::uint8_t op = src[0];
        std::size_t opLength = 1;
        std::size_t literals = 0;
        std::size_t matchLength = 0;
        std::size_t distance = previousDistance;
        // Index 0 is the opcode itself, so operands start at 1. Each one is checked here because
        // the length test further down comes after they are read.
        auto operand = [&](std::size_t index) -> std::size_t {
            if (index >= available) {
                fail("LZVN block truncated");
            }
            return src[index];
        };

        if (op >= 0xf0) { // match with the previous distance
            // The long form adds 16 to its operand because the short form reaches 15: 0xf0 0x05 is
            // a match of 21, 0xf3 one of 3. The literal opcodes below count the same way.
            matchLength = op == 0xf0 ? operand(1) + 16 : op & 0x0f;
            opLength = op == 0xf0 ? 2 : 1;
        } else if (op >= 0xe0) { // literals only
            literals = op == 0xe0 ? operand(1) + 16 : op & 0x0f;
            opLength = op == 0xe0 ? 2 : 1;
        } else if (op >= 0xd0) {
            fail("undefined LZVN opcode");
        } else if (op >= 0xa0 && op < 0xc0) { // medium distance
            const std::size_t low = operand(1);
            const std::size_t high = operand(2);
            // The match length is split over two bytes. For 0xa9 0x16 0x01 there is one literal,
            // the match is ((1 << 2) | 2) + 3 = 9 and the distance is 5 | 1 << 6 = 69.
            literals = (op >> 3) & 3;
            matchLength = (((op & 7u) << 2) | (low & 3)) + 3;
            distance = (low >> 2) | (high << 6);
            opLength = 3;
        } else {
            // The top two bits count the literals, the next three the match length less 3, and the
            // low three choose how the distance is given.
            literals = op >> 6;
            matchLength = ((op >> 3) & 7u) + 3;
            switch (op & 7) {
            case 6:
                if (op == 0x06) { // end of stream, padded to eight bytes
                    if (available < 8) {
                        fail("LZVN block truncated");
                    }
                    if (available != 8) {
                        fail("LZVN block has bytes after its end marker");
                    }
                    return;
                }
                // Without literals, the repeat-distance form is not a match: two of its opcodes do
                // nothing and the others are refused.
                if (op < 0x40) {
                    if (op != 0x0e && op != 0x16) {
                        fail("undefined LZVN opcode");
                    }
                    literals = matchLength = 0; // no-op
                }
                break; // otherwise a match with the previous distance
            case 7:
                distance = operand(1) | operand(2) << 8;
                opLength = 3;
                break;
            default:
                // Eleven bits, high part in the opcode: 0x4a 0x10 means one literal, a match of 4
                // and a distance of 2 * 256 + 16 = 528.
                distance = (std::size_t(op & 7) << 8) | operand(1);
                opLength = 2;
                break;
            }
        }

        // The operands have been checked already; this guards the literals that follow them in the
        // payload.
        if (opLength + literals > available) {
            fail("LZVN block truncated");
        }
        src += opLength;
        out.copyLiterals(src, literals);
        src += literals;
        if (matchLength > 0) {
            out.copyMatch(distance, matchLength);
            previousDistance = distance;
        }
    }
}

// ---- FSE ----------------------------------------------------------------------------------------

constexpr int literalSymbols = 256, lSymbols = 20, mSymbols = 20, dSymbols = 64;
// Each count must be a power of two, since spreadStates takes the number of state bits from its
// trailing zeros.
constexpr int literalStates = 1024, lStates = 64, mStates = 64, dStates = 256;
constexpr int frequencyCount = lSymbols + mSymbols + dSymbols + literalSymbols;

// What both header forms are turned into, so that decodeFse need not know which it was. The
// readers keep counts and payload sizes below 1 << 20 and the two bit counts within -7 to 0.
// States and frequencies are still unchecked at that point; the table and decode functions check
// them.
struct FseBlockHeader {
    std::uint32_t rawBytes = 0;
    std::uint32_t literalCount = 0;
    std::uint32_t matchCount = 0;
    std::uint32_t literalPayloadBytes = 0;
    std::uint32_t lmdPayloadBytes = 0;
    // Zero, or minus the number of unused top bits in the last byte of the stream;
    // BackwardBitReader starts from it.
    int literalBits = 0;
    int lmdBits = 0;
    std::array<std::uint32_t, 4> literalState{};
    std::uint32_t lState = 0, mState = 0, dState = 0;
    // In stream order: L, M, D, then literal frequencies.
    std::array<std::uint16_t, frequencyCount> frequencies{};

    const std::uint16_t *lFrequencies() const { return frequencies.data(); }
    const std::uint16_t *mFrequencies() const { return lFrequencies() + lSymbols; }
    const std::uint16_t *dFrequencies() const { return mFrequencies() + mSymbols; }
    const std::uint16_t *literalFrequencies() const { return dFrequencies() + dSymbols; }
};

// One value of the variable-length code for table frequencies; `bits` holds at least its 14 bits.
std::uint16_t decodeFrequency(std::uint32_t bits, int &length)
{
    static constexpr std::int8_t lengths[32] = {2, 3, 2, 5, 2, 3, 2, 8, 2, 3, 2, 5, 2, 3, 2, 14,
                                                2, 3, 2, 5, 2, 3, 2, 8, 2, 3, 2, 5, 2, 3, 2, 14};
    // Indexed by the low five bits, so a short code fills several slots. -1 stands where the value
    // comes from further bits instead.
    static constexpr std::int8_t values[32] = {0, 2, 1, 4, 0, 3, 1, -1, 0, 2, 1, 5, 0, 3, 1, -1,
                                               0, 2, 1, 6, 0, 3, 1, -1, 0, 2, 1, 7, 0, 3, 1, -1};
    const std::uint32_t low = bits & 31;
    length = lengths[low];
    if (length == 8) {
        // Bits 4 to 7 hold the value less 8. For 0x37 the low five bits are 23, the length is 8
        // and the result is 8 + 3 = 11.
        return std::uint16_t(8 + ((bits >> 4) & 0x0f));
    }
    if (length == 14) {
        // Ten bits from bit 4 upwards cover 24 to 1047, enough for one symbol to own all 1024
        // literal states.
        return std::uint16_t(24 + ((bits >> 4) & 0x3ff));
    }
    return std::uint16_t(values[low]);
}

FseBlockHeader readV2Header(Input &in)
{
    constexpr std::size_t fixedBytes = 28; // after the magic
    const std::uint8_t *fixed = in.take(fixedBytes, "block header truncated");
    FseBlockHeader h;
    h.rawBytes = loadLittleEndian<std::uint32_t>(fixed);
    const auto p0 = loadLittleEndian<std::uint64_t>(fixed + 4);
    const auto p1 = loadLittleEndian<std::uint64_t>(fixed + 12);
    const auto p2 = loadLittleEndian<std::uint64_t>(fixed + 20);
    h.literalCount = std::uint32_t(field(p0, 0, 20));
    h.literalPayloadBytes = std::uint32_t(field(p0, 20, 20));
    h.matchCount = std::uint32_t(field(p0, 40, 20));
    // Stored as 0 to 7 and shifted to -7 to 0, the range the bit reader expects.
    h.literalBits = int(field(p0, 60, 3)) - 7;
    for (int i = 0; i < 4; ++i) {
        h.literalState[std::size_t(i)] = std::uint32_t(field(p1, 10 * i, 10));
    }
    h.lmdPayloadBytes = std::uint32_t(field(p1, 40, 20));
    h.lmdBits = int(field(p1, 60, 3)) - 7;
    const std::uint64_t headerBytes = field(p2, 0, 32); // counted from the magic
    h.lState = std::uint32_t(field(p2, 32, 10));
    h.mState = std::uint32_t(field(p2, 42, 10));
    h.dState = std::uint32_t(field(p2, 52, 10));

    if (headerBytes < 4 + fixedBytes) {
        fail("block header size too small");
    }
    // The size includes the magic and the fixed part, both already consumed, so only the rest is
    // taken. That leaves the input at the start of the payload.
    const std::size_t tableBytes = std::size_t(headerBytes - 4 - fixedBytes);
    const std::uint8_t *src = in.take(tableBytes, "block header truncated");
    const std::uint8_t *srcEnd = src + tableBytes;
    std::uint32_t accum = 0;
    int accumBits = 0;
    for (auto &frequency : h.frequencies) {
        // Holds at least 25 bits while bytes last, more than the longest code of 14.
        while (src < srcEnd && accumBits + 8 <= 32) {
            accum |= std::uint32_t(*src++) << accumBits;
            accumBits += 8;
        }
        int length = 0;
        frequency = decodeFrequency(accum, length);
        // Past the last byte the accumulator reads as zeros, so a code counts only if its full
        // length was really loaded.
        if (length > accumBits) {
            fail("frequency table truncated");
        }
        accum >>= length;
        accumBits -= length;
    }
    // Padding of less than one byte may remain; a whole unused byte means the declared header size
    // and the table disagree.
    if (accumBits >= 8 || src != srcEnd) {
        fail("frequency table has trailing bytes");
    }
    return h;
}

FseBlockHeader readV1Header(Input &in)
{
    constexpr std::size_t bytesAfterMagic = 768; // fixed layout, padded to four bytes
    const std::uint8_t *p = in.take(bytesAfterMagic, "block header truncated");
    // Offsets are counted from the magic, which has already been consumed, hence the 4 taken off.
    auto u32 = [&](std::size_t offset) { return loadLittleEndian<std::uint32_t>(p + offset - 4); };
    auto u16 = [&](std::size_t offset) { return loadLittleEndian<std::uint16_t>(p + offset - 4); };
    FseBlockHeader h;
    h.rawBytes = u32(4);
    h.literalCount = u32(12);
    h.matchCount = u32(16);
    h.literalPayloadBytes = u32(20);
    h.lmdPayloadBytes = u32(24);
    h.literalBits = std::int32_t(u32(28));
    for (std::size_t i = 0; i < 4; ++i) {
        h.literalState[i] = u16(32 + 2 * i);
    }
    h.lmdBits = std::int32_t(u32(40));
    h.lState = u16(44);
    h.mState = u16(46);
    h.dState = u16(48);
    // The 360 frequencies end at offset 770, which leaves two bytes of padding before the payload.
    for (std::size_t i = 0; i < h.frequencies.size(); ++i) {
        h.frequencies[i] = u16(50 + 2 * i);
    }
    // The packed form holds these in 20 bits; larger values cannot describe a real block.
    constexpr std::uint32_t limit = 1u << 20;
    if (h.literalCount >= limit || h.matchCount >= limit || h.literalPayloadBytes >= limit ||
        h.lmdPayloadBytes >= limit || h.literalBits < -7 || h.literalBits > 0 || h.lmdBits < -7 || h.lmdBits > 0) {
        fail("block header out of range");
    }
    return h;
}

// Reads an FSE bit stream from its end towards its start; the encoder wrote it forwards.
class BackwardBitReader {
public:
    BackwardBitReader(const std::uint8_t *begin, const std::uint8_t *end, int finalBits) : begin_(begin)
    {
        // With finalBits 0 it loads seven full bytes, 56 bits. With -3 it loads eight, of which 64
        // - 3 = 61 bits count and the top three must be zero. Either way refill finds at least
        // seven bytes from pos_ to the end.
        const std::size_t initialBytes = finalBits == 0 ? 7 : 8;
        if (std::size_t(end - begin) < initialBytes) {
            fail("bit stream too short");
        }
        pos_ = end - initialBytes;
        std::uint64_t accum = 0;
        for (std::size_t i = initialBytes; i-- > 0;) {
            accum = accum << 8 | pos_[i];
        }
        accum_ = accum;
        bits_ = int(8 * initialBytes) + finalBits;
        if (bits_ < 56 || bits_ >= 64 || (accum_ >> bits_) != 0) {
            fail("bit stream has a bad start");
        }
    }

    // Tops the accumulator up to at least 56 bits (enough for four literals or one L, M, D triple),
    // or to what is left near the stream's start; pull() catches a stream that really runs dry.
    void refill()
    {
        // Holding at most 63 bits keeps each shift by bits_ defined. With 30 bits left, (63 - 30)
        // >> 3 = 4 bytes come in and make 62.
        const int bytes = int(std::min<std::ptrdiff_t>((63 - bits_) >> 3, pos_ - begin_));
        if (bytes == 0) {
            return;
        }
        pos_ -= bytes;
        // Safe to load eight: pos_ + 8 <= previous pos_ + 7, which never passes the stream's end.
        const std::uint64_t incoming = loadLittleEndian<std::uint64_t>(pos_);
        const int newBits = 8 * bytes;
        accum_ = (accum_ << newBits) | (incoming & ((std::uint64_t(1) << newBits) - 1));
        bits_ += newBits;
    }

    std::uint32_t pull(int n)
    {
        if (n > bits_) {
            fail("bit stream underflow");
        }
        // Bits above bits_ are kept clear, so the shift leaves just the n bits asked for, and 0
        // when n is 0.
        bits_ -= n;
        const std::uint64_t result = accum_ >> bits_;
        accum_ &= (std::uint64_t(1) << bits_) - 1;
        return std::uint32_t(result);
    }

private:
    const std::uint8_t *begin_;
    const std::uint8_t *pos_ = nullptr;
    std::uint64_t accum_ = 0;
    int bits_ = 0;
};

// Spreads the symbols over the states: each symbol owns `frequency` consecutive states, in symbol
// order. Calls emit(symbol, bits, delta) per state; the next state is delta plus `bits` read bits.
template <typename Emit> void spreadStates(const std::uint16_t *frequencies, int symbolCount, int stateCount, Emit emit)
{
    int total = 0;
    for (int s = 0; s < symbolCount; ++s) {
        total += frequencies[s];
    }
    // The tables are indexed by state and need exactly one entry for each. A matching total also
    // keeps f at or below stateCount, so k cannot go negative.
    if (total != stateCount) {
        fail("frequency table does not fill its states");
    }
    const int stateBits = std::countr_zero(unsigned(stateCount));
    for (int s = 0; s < symbolCount; ++s) {
        const int f = frequencies[s];
        if (f == 0) {
            continue;
        }
        // k is the shift that brings f into [stateCount, 2 * stateCount).
        const int k = stateBits - (int(std::bit_width(unsigned(f))) - 1);
        const int wide = ((2 * stateCount) >> k) - f; // states that read k bits; the rest read k - 1
        // With 64 states and f = 3, k is 5 and wide is 1: the first state reads 5 bits and goes to
        // 32 to 63, the other two read 4 bits and go to 0 to 15 and 16 to 31. Together they reach
        // each state once, so a next state is in range by construction.
        for (int j = 0; j < f; ++j) {
            if (j < wide) {
                emit(s, k, ((f + j) << k) - stateCount);
            } else {
                // Not reached when k is 0, because then f and wide both equal stateCount.
                emit(s, k - 1, (j - wide) << (k - 1));
            }
        }
    }
}

// One entry per state: the literal that state stands for, and how to reach the next state.
struct LiteralEntry {
    std::int16_t delta;
    std::uint8_t bits;
    std::uint8_t symbol;
};

// One entry per state for L, M or D. The decoded value is base plus extraBits bits read from the
// stream.
struct ValueEntry {
    std::int16_t delta;
    std::uint8_t stateBits;
    std::uint8_t extraBits;
    std::uint32_t base;
};

// Two parallel arrays indexed by symbol, not owned; each must have an entry for every symbol of
// the table built from it.
struct ValueCode {
    const std::uint8_t *extraBits;
    const std::uint32_t *base;
};

constexpr std::uint8_t lExtraBits[lSymbols] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 5, 8};
// Each base follows the last value of the symbol before: symbol 16 has 2 extra bits and covers 16
// to 19, so symbol 17 starts at 20.
constexpr std::uint32_t lBase[lSymbols] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 20, 28, 60};
constexpr std::uint8_t mExtraBits[mSymbols] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 5, 8, 11};
constexpr std::uint32_t mBase[mSymbols] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 24, 56, 312};

// Distances: four symbols per extra-bit width, widths 0 (twice over) up to 15.
constexpr auto dExtraBits = [] {
    std::array<std::uint8_t, dSymbols> bits{};
    for (int s = 4; s < dSymbols; ++s) {
        bits[std::size_t(s)] = std::uint8_t(s / 4);
    }
    return bits;
}();
constexpr auto dBase = [] {
    std::array<std::uint32_t, dSymbols> base{};
    for (std::size_t s = 1; s < base.size(); ++s) {
        // Continues right after the previous symbol's range: symbol 4 has base 4 and one extra
        // bit, so symbol 5 has base 6. Symbol 0 yields 0, which decodeFse reads as a repeat.
        base[s] = base[s - 1] + (std::uint32_t(1) << dExtraBits[s - 1]);
    }
    return base;
}();

// 312 + 2048 - 1 = 2359, the bound checkFseHeader uses for one match.
constexpr std::uint32_t maxMatchLength = mBase[mSymbols - 1] + (1u << mExtraBits[mSymbols - 1]) - 1;

std::vector<ValueEntry> valueTable(const std::uint16_t *frequencies, int symbolCount, int stateCount, ValueCode code)
{
    std::vector<ValueEntry> table;
    table.reserve(std::size_t(stateCount));
    // spreadStates emits in ascending state order, so appending puts each entry at the index of
    // its state.
    spreadStates(frequencies, symbolCount, stateCount, [&](int symbol, int bits, int delta) {
        table.push_back({std::int16_t(delta), std::uint8_t(bits), code.extraBits[symbol], code.base[symbol]});
    });
    return table;
}

std::uint32_t decodeValue(const std::vector<ValueEntry> &table, std::uint32_t &state, BackwardBitReader &in)
{
    const ValueEntry &e = table[state];
    // The state bits come before the extra bits in reading order; swapping the two pulls would
    // garble both.
    const std::uint32_t stateBits = in.pull(e.stateBits);
    const std::uint32_t extra = in.pull(e.extraBits);
    state = std::uint32_t(e.delta + int(stateBits));
    return e.base + extra;
}

std::vector<std::uint8_t> decodeLiterals(const FseBlockHeader &h, const std::uint8_t *payload)
{
    std::vector<LiteralEntry> table;
    table.reserve(literalStates);
    spreadStates(h.literalFrequencies(), literalSymbols, literalStates, [&](int symbol, int bits, int delta) {
        table.push_back({std::int16_t(delta), std::uint8_t(bits), std::uint8_t(symbol)});
    });

    std::array<std::uint32_t, 4> state = h.literalState;
    // Only the starting states come from the input and need a check; the table keeps later ones in
    // range.
    for (const std::uint32_t s : state) {
        if (s >= literalStates) {
            fail("literal state out of range");
        }
    }
    // Literals come in groups of four, one per interleaved state.
    std::vector<std::uint8_t> literals((std::size_t(h.literalCount) + 3) & ~std::size_t(3));
    BackwardBitReader in(payload, payload + h.literalPayloadBytes, h.literalBits);
    for (std::size_t i = 0; i < literals.size(); i += 4) {
        // One refill serves the whole group: four states read at most 10 bits each, 40 in all.
        in.refill();
        for (std::size_t lane = 0; lane < 4; ++lane) {
            const LiteralEntry &e = table[state[lane]];
            literals[i + lane] = e.symbol;
            state[lane] = std::uint32_t(e.delta + int(in.pull(e.bits)));
        }
    }
    return literals;
}

void decodeFse(const FseBlockHeader &h, const std::uint8_t *payload, OutputWindow &out)
{
    const std::vector<std::uint8_t> literals = decodeLiterals(h, payload);
    const auto lTable = valueTable(h.lFrequencies(), lSymbols, lStates, {lExtraBits, lBase});
    const auto mTable = valueTable(h.mFrequencies(), mSymbols, mStates, {mExtraBits, mBase});
    const auto dTable = valueTable(h.dFrequencies(), dSymbols, dStates, {dExtraBits.data(), dBase.data()});
    std::uint32_t lState = h.lState, mState = h.mState, dState = h.dState;
    // Checked once before the loop, as decodeValue indexes the tables with these states directly.
    if (lState >= lStates || mState >= mStates || dState >= dStates) {
        fail("match state out of range");
    }

    // The match stream lies directly behind the literal stream, and each has its own reader
    // starting from its own end.
    const std::uint8_t *lmd = payload + h.literalPayloadBytes;
    BackwardBitReader in(lmd, lmd + h.lmdPayloadBytes, h.lmdBits);
    std::size_t literalPos = 0;
    std::size_t distance = 0; // none yet: a match needs one first
    for (std::uint32_t i = 0; i < h.matchCount; ++i) {
        // One triple takes at most 54 bits, state and extra bits together: 6 + 8 for L, 6 + 11 for
        // M and 8 + 15 for D.
        in.refill();
        // L, M and D share one bit stream, so they must be decoded in this order, and their
        // literals are written before the match.
        const std::size_t literalLength = decodeValue(lTable, lState, in);
        const std::size_t matchLength = decodeValue(mTable, mState, in);
        const std::size_t newDistance = decodeValue(dTable, dState, in);
        if (newDistance != 0) { // zero repeats the previous distance
            distance = newDistance;
        }
        if (literalLength > literals.size() - literalPos) {
            fail("match uses more literals than the block holds");
        }
        out.copyLiterals(literals.data() + literalPos, literalLength);
        literalPos += literalLength;
        out.copyMatch(distance, matchLength);
    }
}

// ---- stream -------------------------------------------------------------------------------------

// Checked as soon as a header is read, before its payload is looked for or any memory is reserved.
void checkDeclaredSize(const std::string &output, std::uint64_t blockBytes)
{
    // The limit covers the whole stream, not one block. As each growth passes this check first,
    // output never exceeds the limit and the subtraction cannot wrap.
    if (blockBytes > maxOutputBytes - output.size()) {
        fail("declared size too large");
    }
}

OutputWindow growOutput(std::string &output, std::size_t blockBytes)
{
    const std::size_t start = output.size();
    // May move the string's storage, so a window from an earlier block is no longer valid and the
    // pointers are taken afterwards.
    output.resize(start + blockBytes);
    auto *begin = reinterpret_cast<std::uint8_t *>(output.data());
    return {begin, begin + start, begin + start + blockBytes};
}

void checkFseHeader(const FseBlockHeader &h)
{
    // The margin of three allows for literals padded to a full group of four.
    if (h.literalCount > std::uint64_t(h.rawBytes) + 3) {
        fail("more literals than output");
    }
    // Keeps a tiny block from reserving a large output: one match and no literals can account for
    // at most 2359 bytes.
    if (h.rawBytes > std::uint64_t(h.literalCount) + std::uint64_t(h.matchCount) * maxMatchLength) {
        fail("declared size larger than the block can produce");
    }
}

} // namespace

std::string LzfseDecoder::decode(std::string_view compressed)
{
    Input in(compressed);
    std::string output;
    for (;;) {
        const std::uint32_t magic = in.u32("stream ends without an end-of-stream block");
        OutputWindow window{};
        switch (magic) {
        // The only successful way out; bytes after this block are not looked at.
        case endOfStreamMagic: return output;
        case rawMagic: {
            const std::uint32_t rawBytes = in.u32("block header truncated");
            checkDeclaredSize(output, rawBytes);
            // Tested before the output grows, so a truncated block costs no memory.
            if (rawBytes > in.remaining()) {
                fail("raw block truncated");
            }
            window = growOutput(output, rawBytes);
            window.copyLiterals(in.take(rawBytes, "raw block truncated"), rawBytes);
            break;
        }
        case lzvnMagic: {
            const std::uint32_t rawBytes = in.u32("block header truncated");
            const std::uint32_t payloadBytes = in.u32("block header truncated");
            checkDeclaredSize(output, rawBytes);
            const std::uint8_t *payload = in.take(payloadBytes, "LZVN block truncated");
            // No LZVN opcode expands one byte to more than 136.
            if (rawBytes > std::uint64_t(payloadBytes) * 136) {
                // The densest opcode is 0xf0 with operand 255, which makes 271 bytes out of two,
                // or 135.5 for each.
                fail("declared size larger than the block can produce");
            }
            window = growOutput(output, rawBytes);
            decodeLzvn(payload, payload + payloadBytes, window);
            break;
        }
        case fseV1Magic:
        case fseV2Magic: {
            const FseBlockHeader header = magic == fseV2Magic ? readV2Header(in) : readV1Header(in);
            checkDeclaredSize(output, header.rawBytes);
            checkFseHeader(header);
            const std::uint8_t *payload =
                in.take(std::size_t(header.literalPayloadBytes) + header.lmdPayloadBytes, "FSE block truncated");
            window = growOutput(output, header.rawBytes);
            decodeFse(header, payload, window);
            break;
        }
        default: fail("unknown block type");
        }
        // The decoders advance pos through the reference they are given. Without this check, a
        // short block would leave resize's zero bytes in the result.
        if (window.pos != window.end) {
            fail("block is shorter than its declared size");
        }
    }
}

} // namespace vorn
