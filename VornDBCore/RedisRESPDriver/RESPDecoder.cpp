#include "VornDBCore/RedisRESPDriver/RESPDecoder.h"

#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/RedisRESPDriver/RESPNumber.h"
#include "VornKit/Text/Hex.h"
#include "VornKit/Text/Utf8.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace vorndb {
namespace {

[[noreturn]] void fail(std::string message)
{
    throw DatabaseDriverError::protocolError(std::move(message));
}

bool isType(char type)
{
    switch (type) {
    case '+':
    case '-':
    case ':':
    case ',':
    case '#':
    case '_':
    case '(':
    case '$':
    case '!':
    case '=':
    case '*':
    case '>':
    case '~':
    case '%':
    case '|': return true;
    default: return false;
    }
}

bool hasCount(char type)
{
    switch (type) {
    case '$':
    case '!':
    case '=':
    case '*':
    case '>':
    case '~':
    case '%':
    case '|': return true;
    default: return false;
    }
}

std::string hexByte(char byte)
{
    const auto value = static_cast<unsigned char>(byte);
    return {'0', 'x', vorn::hexDigit(value >> 4, true), vorn::hexDigit(value, true)};
}

// Reads the header line of a length or count as servers write it, "<digits>\r\n" or "-1\r\n", from the
// byte after the type without searching for the line end first. False for anything else, including
// a line not all there yet: the general path decides those.
bool readPlainCount(std::string_view buffer, std::size_t from, std::int64_t &count, std::size_t &next)
{
    const char *const start = buffer.data() + from;
    const char *const end = buffer.data() + buffer.size();
    if (end - start >= 4 && std::memcmp(start, "-1\r\n", 4) == 0) {
        count = -1;
        next = from + 4;
        return true;
    }
    // Eighteen digits cannot overflow; longer numbers take the general path.
    const char *const limit = start + std::min<std::ptrdiff_t>(end - start, 18);
    std::int64_t value = 0;
    const char *at = start;
    for (; at < limit && static_cast<unsigned char>(*at - '0') < 10; ++at) {
        value = value * 10 + (*at - '0');
    }
    if (at == start || end - at < 2 || at[0] != '\r' || at[1] != '\n') {
        return false;
    }
    count = value;
    next = static_cast<std::size_t>(at + 2 - buffer.data());
    return true;
}

// The first CR LF at or after `from`, or npos. A CR as the very last byte may still get its LF.
std::size_t findCRLF(std::string_view buffer, std::size_t from)
{
    while (from < buffer.size()) {
        const void *hit = std::memchr(buffer.data() + from, '\r', buffer.size() - from);
        if (hit == nullptr) {
            return std::string_view::npos;
        }
        const auto cr = static_cast<std::size_t>(static_cast<const char *>(hit) - buffer.data());
        if (cr + 1 < buffer.size() && buffer[cr + 1] == '\n') {
            return cr;
        }
        if (cr + 1 == buffer.size()) {
            return std::string_view::npos;
        }
        from = cr + 1;
    }
    return std::string_view::npos;
}

void checkSize(std::size_t end)
{
    if (end > RESPDecoder::maxReplyBytes) {
        fail("Reply larger than 512 MiB");
    }
}

// Text as the program shows it; replies are nearly always ASCII, which needs no repair.
void assignText(std::string &out, std::string_view bytes)
{
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        out.assign(bytes);
    } else {
        out = vorn::utf8::repaired(bytes);
    }
}

} // namespace

void RESPDecoder::reset()
{
    reply_ = RESPValue();
    stack_.clear();
    attributes_.clear();
    bulk_.reset();
    position_ = 0;
    lineSearchFrom_ = 0;
    held_ = 0;
    used_ = 0;
    declaredValues_ = 0;
    push_ = false;
    consumed_ = 0;
    wasPush_ = false;
}

std::optional<RESPValue> RESPDecoder::decode(std::string_view buffer)
{
    while (true) {
        if (bulk_) {
            if (buffer.size() - bulk_->payloadStart < bulk_->length + 2) {
                return std::nullopt;
            }
            const PendingBulk bulk = *bulk_;
            bulk_.reset();
            if (finishBulk(buffer, bulk)) {
                return takeReply();
            }
            continue;
        }
        if (position_ >= buffer.size()) {
            return std::nullopt;
        }
        const char type = buffer[position_];
        if (!isType(type)) {
            fail("Unknown RESP type byte " + hexByte(type));
        }
        std::optional<std::int64_t> count;
        std::string_view rawLine;
        std::size_t next = 0;
        if (std::int64_t plain = 0;
            hasCount(type) && type != '|' && readPlainCount(buffer, position_ + 1, plain, next)) {
            count = plain;
        } else {
            const std::size_t lineStart = position_ + 1;
            const std::size_t cr = findCRLF(buffer, std::max(lineStart, lineSearchFrom_));
            if (cr == std::string_view::npos) {
                // Resume at a trailing CR, which may be the start of the terminator.
                lineSearchFrom_ = std::max(lineStart, buffer.size() - (buffer.back() == '\r' ? 1 : 0));
                checkSize(buffer.size());
                return std::nullopt;
            }
            next = cr + 2;
            rawLine = buffer.substr(lineStart, cr - lineStart);
            if (hasCount(type)) {
                count = readRESPNumber(rawLine);
            }
        }
        checkSize(next);
        lineSearchFrom_ = 0;
        position_ = next;
        const auto line = [&] { return vorn::utf8::repaired(rawLine); };

        switch (type) {
        case '+':
        case '(': {
            std::string &text = nextSlot().storage_.emplace<RESPValue::SimpleString>().text;
            assignText(text, rawLine);
            chargeText(text);
            break;
        }
        case '-': {
            std::string &text = nextSlot().storage_.emplace<RESPValue::Error>().text;
            assignText(text, rawLine);
            chargeText(text);
            break;
        }
        case ':': {
            const auto number = readRESPNumber(rawLine);
            if (!number) {
                fail("Invalid RESP integer: " + line());
            }
            nextSlot().storage_.emplace<std::int64_t>(*number);
            break;
        }
        case ',': {
            const auto number = readRESPDouble(rawLine);
            if (!number) {
                fail("Invalid RESP3 double: " + line());
            }
            nextSlot().storage_.emplace<double>(*number);
            break;
        }
        case '#':
            if (rawLine != "t" && rawLine != "f") {
                fail("Invalid RESP3 boolean: " + line());
            }
            nextSlot().storage_.emplace<bool>(rawLine == "t");
            break;
        case '_':
            if (!rawLine.empty()) {
                fail("Invalid RESP3 null: " + line());
            }
            nextSlot();
            break;
        case '$':
        case '!':
        case '=': {
            // -1 is the one null length; any other negative one is a broken or hostile header.
            if (!count || *count < -1) {
                fail("Invalid bulk length: " + line());
            }
            if (*count < 0) {
                nextSlot();
                break;
            }
            const auto size = static_cast<std::uint64_t>(*count);
            if (size > maxReplyBytes) {
                fail("Reply larger than 512 MiB");
            }
            checkSize(next + static_cast<std::size_t>(size) + 2);
            const PendingBulk bulk{type, next, static_cast<std::size_t>(size)};
            if (buffer.size() - next < size + 2) {
                bulk_ = bulk;
                return std::nullopt;
            }
            // The payload is there already, as it mostly is.
            if (finishBulk(buffer, bulk)) {
                return takeReply();
            }
            continue;
        }
        case '|':
            if (!count || *count < 0) {
                fail("Invalid RESP3 attribute length: " + line());
            }
            if (*count > 0) {
                openAggregate(type, *count, buffer.size() - next);
            }
            continue; // the value it annotates follows
        case '*':
        case '>':
        case '~':
        case '%': {
            if (!count || *count < -1) {
                fail((type == '%' ? "Invalid RESP3 map length: " : "Invalid array length: ") + line());
            }
            if (type == '>' && stack_.empty()) {
                push_ = true; // out-of-band data, not an answer
            }
            if (*count < 0) {
                nextSlot();
                break;
            }
            if (*count == 0) {
                RESPValue &slot = nextSlot();
                if (type == '%') {
                    slot.storage_.emplace<RESPValue::Map>();
                } else {
                    slot.storage_.emplace<RESPValue::Array>();
                }
                break;
            }
            openAggregate(type, *count, buffer.size() - next);
            continue;
        }
        default: break; // not a type: refused above
        }
        if (valueDone()) {
            return takeReply();
        }
    }
}

RESPValue &RESPDecoder::nextSlot()
{
    if (stack_.empty()) {
        return reply_;
    }
    Frame &top = stack_.back();
    if (top.elements != nullptr) {
        if (top.elements->size() == top.elements->capacity()) {
            grow(*top.elements, top.remaining);
        }
        charge(sizeof(RESPValue));
        return top.elements->emplace_back();
    }
    if (top.keyDone) {
        return top.entries->back().value;
    }
    if (top.entries->size() == top.entries->capacity()) {
        grow(*top.entries, top.remaining);
    }
    charge(sizeof(RESPMapEntry));
    return top.entries->emplace_back().key;
}

template <class Elements> void RESPDecoder::grow(Elements &elements, std::int64_t remaining)
{
    using Element = typename Elements::value_type;
    const std::size_t size = elements.size();
    // Doubling while the bytes decoded leave room, but never into more than half that room, which the
    // values after it may need. Without room it still grows by an eighth, so that a long aggregate is
    // moved a bounded number of times while the bound on what arrives refuses a reply that keeps on.
    const std::size_t room = spareBytes() / 2 / sizeof(Element);
    const std::size_t step = std::max(std::clamp<std::size_t>(room, 1, std::max<std::size_t>(size, 4)), size / 8);
    const std::size_t capacity = size + std::min(step, static_cast<std::size_t>(remaining));
    held_ += (capacity - elements.capacity()) * sizeof(Element);
    elements.reserve(capacity);
}

// At most half the room left, so that counts nested in one another cannot each claim the same room.
template <class Elements> void RESPDecoder::reserveAhead(Elements &elements, std::int64_t count, std::size_t fit)
{
    using Element = typename Elements::value_type;
    const std::size_t reserved = std::min({static_cast<std::size_t>(count), fit, spareBytes() / 2 / sizeof(Element)});
    held_ += reserved * sizeof(Element);
    elements.reserve(reserved);
}

std::size_t RESPDecoder::spareBytes() const
{
    // Bytes received but not decoded yet earn nothing: they may belong to values that need the room.
    const std::size_t allowed = maxExpansion * position_ + expansionSlack;
    return allowed > held_ ? allowed - held_ : 0;
}

void RESPDecoder::charge(std::size_t bytes)
{
    // What arrived, not what was reserved: the same reply is refused however its bytes are split.
    used_ += bytes;
    if (used_ > maxExpansion * position_ + expansionSlack) {
        fail("Reply would hold more than " + std::to_string(maxExpansion) + " times its size in memory");
    }
}

void RESPDecoder::chargeText(const std::string &text)
{
    // Short text lives inside the value, whose storage is counted already.
    if (text.capacity() > std::string().capacity()) {
        held_ += text.capacity() + 1;
        charge(text.capacity() + 1);
    }
}

bool RESPDecoder::valueDone()
{
    while (!stack_.empty()) {
        Frame &top = stack_.back();
        if (top.entries != nullptr) {
            top.keyDone = !top.keyDone;
            if (top.keyDone) {
                return false;
            }
        }
        if (--top.remaining > 0) {
            return false;
        }
        const bool attribute = top.attribute;
        stack_.pop_back();
        if (attribute) {
            return false;
        }
    }
    return true;
}

bool RESPDecoder::finishBulk(std::string_view buffer, const PendingBulk &bulk)
{
    const std::size_t end = bulk.payloadStart + bulk.length;
    if (buffer[end] != '\r' || buffer[end + 1] != '\n') {
        fail("Missing CRLF terminator after bulk string");
    }
    std::string_view payload = buffer.substr(bulk.payloadStart, bulk.length);
    position_ = end + 2;
    RESPValue &slot = nextSlot();
    if (bulk.type == '!') {
        std::string &text = slot.storage_.emplace<RESPValue::Error>().text;
        assignText(text, payload);
        chargeText(text);
    } else {
        if (bulk.type == '=' && payload.size() >= 4) {
            payload.remove_prefix(4); // the format, such as "txt:"
        }
        std::string &bytes = slot.storage_.emplace<RESPValue::BulkString>().bytes;
        bytes.assign(payload);
        chargeText(bytes);
    }
    return valueDone();
}

void RESPDecoder::openAggregate(char type, std::int64_t count, std::size_t unread)
{
    if (stack_.size() >= maxDepth) {
        fail("Reply nested deeper than 512 levels");
    }
    const bool keyed = type == '%' || type == '|';
    // Every value takes at least three bytes, so larger counts, alone or together, can never fit.
    const auto values = static_cast<std::uint64_t>(count) * (keyed ? 2U : 1U);
    if (static_cast<std::uint64_t>(count) > maxReplyBytes || values > maxReplyBytes / 3 - declaredValues_) {
        fail("Reply larger than 512 MiB");
    }
    declaredValues_ += values;
    Frame frame;
    frame.remaining = count;
    // Each value takes at least three bytes, so the bytes already received bound what to reserve.
    if (keyed) {
        frame.attribute = type == '|';
        frame.entries = frame.attribute ? &attributes_.emplace_back() : &nextSlot().storage_.emplace<RESPValue::Map>();
        reserveAhead(*frame.entries, count, unread / 6);
    } else {
        frame.elements = &nextSlot().storage_.emplace<RESPValue::Array>();
        reserveAhead(*frame.elements, count, unread / 3);
    }
    stack_.push_back(frame);
}

std::optional<RESPValue> RESPDecoder::takeReply()
{
    std::optional<RESPValue> reply(std::move(reply_));
    const std::size_t consumed = position_;
    const bool push = push_;
    reset();
    consumed_ = consumed;
    wasPush_ = push;
    return reply;
}

} // namespace vorndb
