#include "VornDBCore/RedisRESPDriver/RESPDecoder.h"

#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/RedisRESPDriver/RESPNumber.h"
#include "VornKit/Foundation/Utf8.h"

#include <algorithm>
#include <cstring>

namespace vorndb {
namespace {

[[noreturn]] void fail(std::string message)
{
    throw DatabaseDriverError::protocolError(std::move(message));
}

bool hasHeaderLine(char type)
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
    case '%': return true;
    default: return false;
    }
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

} // namespace

void RESPDecoder::reset()
{
    stack_.clear();
    bulk_.reset();
    position_ = 0;
    lineSearchFrom_ = 0;
    consumed_ = 0;
}

std::optional<RESPValue> RESPDecoder::decode(std::string_view buffer)
{
    while (true) {
        if (bulk_) {
            if (buffer.size() - bulk_->payloadStart < bulk_->length + 2) {
                return std::nullopt;
            }
            if (auto reply = finishBulk(buffer)) {
                return reply;
            }
            continue;
        }
        if (position_ >= buffer.size()) {
            return std::nullopt;
        }
        const char type = buffer[position_];
        const std::size_t lineStart = hasHeaderLine(type) ? position_ + 1 : position_;
        const std::size_t cr = findCRLF(buffer, std::max(lineStart, lineSearchFrom_));
        if (cr == std::string_view::npos) {
            // Resume at a trailing CR, which may be the start of the terminator.
            lineSearchFrom_ = std::max(lineStart, buffer.size() - (buffer.back() == '\r' ? 1 : 0));
            checkSize(buffer.size());
            return std::nullopt;
        }
        const std::size_t next = cr + 2;
        checkSize(next);
        lineSearchFrom_ = 0;
        const std::string_view rawLine = buffer.substr(lineStart, cr - lineStart);
        const auto line = [&] { return vorn::utf8::repaired(rawLine); };

        std::optional<RESPValue> value;
        switch (type) {
        case '+':
        case '(': value = RESPValue::simpleString(line()); break;
        case '-': value = RESPValue::error(line()); break;
        case ':': {
            const auto number = readRESPNumber(rawLine);
            if (!number) {
                fail("Invalid RESP integer: " + line());
            }
            value = RESPValue::integer(*number);
            break;
        }
        case ',': {
            const auto number = readRESPDouble(rawLine);
            if (!number) {
                fail("Invalid RESP3 double: " + line());
            }
            value = RESPValue::number(*number);
            break;
        }
        case '#':
            if (rawLine != "t" && rawLine != "f") {
                fail("Invalid RESP3 boolean: " + line());
            }
            value = RESPValue::boolean(rawLine == "t");
            break;
        case '_': value = RESPValue::null(); break;
        case '$':
        case '!':
        case '=': {
            const auto length = readRESPNumber(rawLine);
            if (!length) {
                fail("Invalid bulk length: " + line());
            }
            if (*length < 0) {
                value = RESPValue::null();
                break;
            }
            const auto size = static_cast<std::uint64_t>(*length);
            if (size > maxReplyBytes) {
                fail("Reply larger than 512 MiB");
            }
            checkSize(next + static_cast<std::size_t>(size) + 2);
            bulk_ = PendingBulk{type, next, static_cast<std::size_t>(size)};
            position_ = next;
            if (buffer.size() - next >= size + 2) {
                // The payload is there already, as it mostly is.
                if (auto reply = finishBulk(buffer)) {
                    return reply;
                }
            }
            continue;
        }
        case '*':
        case '>':
        case '~':
        case '%': {
            const auto count = readRESPNumber(rawLine);
            if (!count) {
                fail((type == '%' ? "Invalid RESP3 map length: " : "Invalid array length: ") + line());
            }
            position_ = next;
            if (*count < 0) {
                value = RESPValue::null();
            } else if (*count == 0) {
                value = type == '%' ? RESPValue::map({}) : RESPValue::array({});
            } else {
                openAggregate(type, *count, buffer.size() - next);
                continue;
            }
            break;
        }
        default: value = RESPValue::simpleString(line()); break;
        }
        position_ = next;
        if (auto reply = deliver(std::move(*value))) {
            return reply;
        }
    }
}

std::optional<RESPValue> RESPDecoder::finishBulk(std::string_view buffer)
{
    const PendingBulk bulk = *bulk_;
    const std::size_t end = bulk.payloadStart + bulk.length;
    if (buffer[end] != '\r' || buffer[end + 1] != '\n') {
        fail("Missing CRLF terminator after bulk string");
    }
    std::string_view payload = buffer.substr(bulk.payloadStart, bulk.length);
    bulk_.reset();
    position_ = end + 2;
    if (bulk.type == '!') {
        return deliver(RESPValue::error(vorn::utf8::repaired(payload)));
    }
    if (bulk.type == '=' && payload.size() >= 4) {
        payload.remove_prefix(4); // the format, such as "txt:"
    }
    return deliver(RESPValue::bulkString(std::string(payload)));
}

void RESPDecoder::openAggregate(char type, std::int64_t count, std::size_t available)
{
    if (stack_.size() >= maxDepth) {
        fail("Reply nested deeper than 512 levels");
    }
    const bool isMap = type == '%';
    // Every element takes at least two bytes, so a larger count can never fit in one reply.
    const auto values = static_cast<std::uint64_t>(count) * (isMap ? 2U : 1U);
    if (static_cast<std::uint64_t>(count) > maxReplyBytes || values > maxReplyBytes / 2) {
        fail("Reply larger than 512 MiB");
    }
    Frame frame;
    frame.isMap = isMap;
    frame.remaining = count;
    // Reserve only what the bytes already received can hold.
    const std::size_t room = std::min<std::size_t>(static_cast<std::size_t>(count), available / (isMap ? 4 : 2));
    if (isMap) {
        frame.entries.reserve(room);
    } else {
        frame.elements.reserve(room);
    }
    stack_.push_back(std::move(frame));
}

std::optional<RESPValue> RESPDecoder::deliver(RESPValue &&value)
{
    while (!stack_.empty()) {
        Frame &top = stack_.back();
        if (top.isMap) {
            if (!top.pendingKey) {
                top.pendingKey = std::move(value);
                return std::nullopt;
            }
            top.entries.push_back(RESPMapEntry{std::move(*top.pendingKey), std::move(value)});
            top.pendingKey.reset();
        } else {
            top.elements.push_back(std::move(value));
        }
        if (--top.remaining > 0) {
            return std::nullopt;
        }
        value = top.isMap ? RESPValue::map(std::move(top.entries)) : RESPValue::array(std::move(top.elements));
        stack_.pop_back();
    }
    consumed_ = position_;
    const std::size_t consumed = consumed_;
    reset();
    consumed_ = consumed;
    return std::optional<RESPValue>(std::move(value));
}

} // namespace vorndb
