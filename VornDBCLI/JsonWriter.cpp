/*
 * Builds JSON text by appending to a string, placing commas and escaping as it goes. Each value or
 * key first passes through one separator step, which relies on a stack with a flag per open
 * container and on a mark that a key was just written. Strings all go through one quoting routine
 * that copies plain runs a word at a time and treats other bytes singly. Begin and end calls must
 * pair up, and inside an object each value must follow its key.
 */
#include "VornDBCLI/JsonWriter.h"

#include "VornKit/Text/Hex.h"
#include "VornKit/Text/Utf8.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace vorndb::cli {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// 0: copy as is; 1: escape; 2: start of a multi-byte sequence.
constexpr std::array<std::uint8_t, 256> makeByteClasses()
{
    std::array<std::uint8_t, 256> classes{};
    for (int byte = 0; byte < 0x20; ++byte) {
        classes[byte] = 1;
    }
    classes['"'] = 1;
    classes['\\'] = 1;
    classes['/'] = 1;
    for (int byte = 0x80; byte < 0x100; ++byte) {
        classes[byte] = 2;
    }
    return classes;
}
constexpr auto kByteClasses = makeByteClasses();

char *writeEscape(char *out, unsigned char byte)
{
    char second = 0;
    switch (byte) {
    case '"': second = '"'; break;
    case '\\': second = '\\'; break;
    case '/': second = '/'; break;
    case '\b': second = 'b'; break;
    case '\f': second = 'f'; break;
    case '\n': second = 'n'; break;
    case '\r': second = 'r'; break;
    case '\t': second = 't'; break;
    // Control bytes without a short form take six bytes, the longest escape, which the caller's
    // room must cover.
    default: {
        const char escaped[] = {'\\', 'u', '0', '0', vorn::hexDigit(byte >> 4), vorn::hexDigit(byte)};
        std::memcpy(out, escaped, sizeof escaped);
        return out + sizeof escaped;
    }
    }
    out[0] = '\\';
    out[1] = second;
    return out + 2;
}

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// Sets the high bit of each zero byte. A 0x01 just above a zero byte is marked too, as the borrow
// turns it into 0xFF.
constexpr std::uint64_t zeroBytes(std::uint64_t word)
{
    return (word - kOnes) & ~word & kHighBits;
}

// A high bit in each byte of the word that cannot be copied as is. Bits above the lowest may be
// wrong (a borrow carries up), so only the lowest one counts.
constexpr std::uint64_t bytesToLookAt(std::uint64_t word)
{
    // Taking 0x20 from a smaller byte sets its high bit: 0x0A gives 0xEA, while 0x41 gives 0x21.
    // Bytes that had the bit already are masked out here and caught by the first term below.
    const std::uint64_t control = (word - 0x20 * kOnes) & ~word & kHighBits;
    // XOR with a character repeated in all eight places turns each match into a zero byte.
    return (word & kHighBits) | control | zeroBytes(word ^ ('"' * kOnes)) | zeroBytes(word ^ ('\\' * kOnes)) |
           zeroBytes(word ^ ('/' * kOnes));
}

} // namespace

void JsonWriter::appendString(std::string &out, std::string_view text)
{
    const std::size_t start = out.size();
    // Grown to the worst case first, so the writer needs no bounds checks, then trimmed to the
    // real end. The data pointer is taken after this, since growing may move the storage.
    out.resize(start + maxStringSize(text.size()));
    char *end = writeString(out.data() + start, text);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

namespace {

enum class InvalidBytes { replace, fail, escape };

char *writeQuoted(char *out, std::string_view text, InvalidBytes invalid);

} // namespace

// With `failOnInvalid`, bad UTF-8 gives null, and the buffer then holds an unfinished string.
char *JsonWriter::writeString(char *out, std::string_view text, bool failOnInvalid)
{
    return writeQuoted(out, text, failOnInvalid ? InvalidBytes::fail : InvalidBytes::replace);
}

char *JsonWriter::writeStringEscapingBytes(char *out, std::string_view text)
{
    return writeQuoted(out, text, InvalidBytes::escape);
}

namespace {

// Needs room for six bytes per byte of text plus the two quotes, and returns the position after
// the closing quote.
char *writeQuoted(char *out, std::string_view text, InvalidBytes invalid)
{
    *out++ = '"';
    const char *at = text.data();
    const char *const end = at + text.size();
    while (at != end) {
        if constexpr (std::endian::native == std::endian::little) {
            // Plain runs eight bytes at a time, each word stored whole and the ends moved past its plain
            // bytes: a word has room, as the rest of the text may take six bytes a byte.
            while (end - at >= 8) {
                std::uint64_t word = 0;
                std::memcpy(&word, at, sizeof word);
                std::memcpy(out, &word, sizeof word);
                const std::uint64_t look = bytesToLookAt(word);
                // The lowest mark is the top bit of its byte, so dividing by 8 gives the count of
                // plain bytes before it: in `abc"defg` it is bit 31, giving 3. Whatever was stored
                // beyond those is overwritten by later writes.
                const auto plain = static_cast<std::size_t>(look == 0 ? 8 : std::countr_zero(look) / 8);
                at += plain;
                out += plain;
                if (plain < 8) {
                    break;
                }
            }
            // Text that ends exactly with a plain word leaves no byte to read below.
            if (at == end) {
                break;
            }
        }
        const auto byte = static_cast<unsigned char>(*at);
        const std::uint8_t byteClass = kByteClasses[byte];
        if (byteClass == 0) {
            *out++ = *at++;
            continue;
        }
        if (byteClass == 1) {
            out = writeEscape(out, byte);
            ++at;
            continue;
        }
        // When no valid sequence starts here, `consumed` is the length of the bad run to step
        // over; it must be at least 1 or the loop would not advance.
        std::size_t consumed = 0;
        const std::string_view rest(at, static_cast<std::size_t>(end - at));
        if (const std::size_t length = vorn::utf8::sequenceLengthAt(rest, consumed); length > 0) {
            std::memcpy(out, at, length);
            out += length;
            at += length;
            continue;
        }
        if (invalid == InvalidBytes::fail) {
            return nullptr;
        }
        if (invalid == InvalidBytes::escape) {
            for (const char *last = at + consumed; at != last; ++at) {
                const auto bad = static_cast<unsigned char>(*at);
                const char escaped[] = {'\\', 'u', 'd', 'c', vorn::hexDigit(bad >> 4), vorn::hexDigit(bad)};
                std::memcpy(out, escaped, sizeof escaped);
                out += sizeof escaped;
            }
            continue;
        }
        // One replacement stands for the whole bad run, not one for each byte.
        std::memcpy(out, kReplacement.data(), kReplacement.size());
        out += kReplacement.size();
        at += consumed;
    }
    *out++ = '"';
    return out;
}

} // namespace

// For `{"a":1,"b":2}`, key `a` finds the flag false and sets it, the value 1 only clears the key
// mark, and key `b` finds the flag true and writes the comma. At the top level the stack is empty
// and no comma is written.
void JsonWriter::separate()
{
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!hasMember_.empty()) {
        if (hasMember_.back()) {
            out_ += ',';
        }
        hasMember_.back() = true;
    }
}

void JsonWriter::beginObject()
{
    separate();
    out_ += '{';
    // Pushed after separating, so that the comma and flag concern the enclosing container and not
    // this new one.
    hasMember_.push_back(false);
}

void JsonWriter::endObject()
{
    // The stack must not be empty here; the enclosing container was already marked when this
    // object began.
    hasMember_.pop_back();
    out_ += '}';
}

void JsonWriter::beginArray()
{
    separate();
    out_ += '[';
    hasMember_.push_back(false);
}

void JsonWriter::endArray()
{
    hasMember_.pop_back();
    out_ += ']';
}

void JsonWriter::key(std::string_view name)
{
    separate();
    appendString(out_, name);
    out_ += ':';
    afterKey_ = true;
}

void JsonWriter::string(std::string_view text)
{
    separate();
    appendString(out_, text);
}

void JsonWriter::integer(std::int64_t value)
{
    separate();
    // Enough for the longest value, the minimum, at 20 characters with its sign.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out_.append(digits, end);
}

void JsonWriter::number(double value)
{
    // Checked before separating, so a refused number leaves no stray comma behind.
    if (!std::isfinite(value)) {
        throw JsonEncodingError("Unable to encode a non-finite number as JSON.");
    }
    separate();
    char digits[32];
    // Gives the shortest digits that read back as the same double, so 1.0 is written as `1`.
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out_.append(digits, end);
}

void JsonWriter::boolean(bool value)
{
    separate();
    out_ += value ? "true" : "false";
}

} // namespace vorndb::cli
