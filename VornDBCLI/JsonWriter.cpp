#include "VornDBCLI/JsonWriter.h"

#include "VornKit/Text/Utf8.h"

#include <array>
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

void appendEscape(std::string &out, unsigned char byte)
{
    switch (byte) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '/': out += "\\/"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: break;
    }
    constexpr const char *digits = "0123456789abcdef";
    const char escaped[] = {'\\', 'u', '0', '0', digits[byte >> 4], digits[byte & 0xF]};
    out.append(escaped, sizeof escaped);
}

} // namespace

void JsonWriter::appendString(std::string &out, std::string_view text)
{
    out += '"';
    std::size_t runStart = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const std::uint8_t byteClass = kByteClasses[byte];
        if (byteClass == 0) {
            ++i;
            continue;
        }
        if (byteClass == 2) {
            std::size_t consumed = 0;
            if (const std::size_t length = vorn::utf8::sequenceLengthAt(text.substr(i), consumed); length > 0) {
                i += length;
                continue;
            }
            out.append(text.data() + runStart, i - runStart);
            out += kReplacement;
            i += consumed;
            runStart = i;
            continue;
        }
        out.append(text.data() + runStart, i - runStart);
        appendEscape(out, byte);
        runStart = ++i;
    }
    out.append(text.data() + runStart, text.size() - runStart);
    out += '"';
}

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
    hasMember_.push_back(false);
}

void JsonWriter::endObject()
{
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
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out_.append(digits, end);
}

void JsonWriter::number(double value)
{
    if (!std::isfinite(value)) {
        throw JsonEncodingError("Unable to encode a non-finite number as JSON.");
    }
    separate();
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out_.append(digits, end);
}

void JsonWriter::boolean(bool value)
{
    separate();
    out_ += value ? "true" : "false";
}

} // namespace vorndb::cli
