/*
 * Builds requests, unpacks single replies and splits typed console lines. Both encoders share one
 * path, which writes an array header and then each argument as a length, its bytes and CR LF.
 * Decoding hands the buffer to a decoder made for that call, so no state lasts between calls. The
 * console splitter walks user-perceived characters through a three-state quote machine and records
 * the byte span of each argument; the simpler splitter keeps just the values.
 */
#include "VornDBCore/RedisRESPDriver/RESPCodec.h"

#include "VornDBCore/RedisRESPDriver/RESPDecoder.h"
#include "VornKit/Localization/CharacterBreaks.h"
#include "VornKit/Text/Utf8.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace vorndb {
namespace {

void appendHeader(std::string &out, char type, std::size_t number)
{
    out += type;
    out += std::to_string(number);
    out += RESPCodec::crlf;
}

// A user-perceived character is white space when its first code point has the White_Space property.
bool isWhitespace(std::string_view character)
{
    UChar32 codePoint = 0;
    std::int32_t offset = 0;
    U8_NEXT(reinterpret_cast<const std::uint8_t *>(character.data()), offset,
            static_cast<std::int32_t>(character.size()), codePoint);
    // U8_NEXT leaves a negative code point for malformed bytes, which must not reach the property
    // lookup.
    return codePoint >= 0 && u_isUWhiteSpace(codePoint);
}

} // namespace

std::string RESPCodec::encodeCommand(const std::vector<std::string> &arguments)
{
    // Texts are held as UTF-8 already, so their bytes go out as they are.
    return encodeBinaryCommand(arguments);
}

std::string RESPCodec::encodeBinaryCommand(const std::vector<std::string> &arguments)
{
    // An estimate for one allocation: 24 bytes cover `$`, two CR LF pairs and a length of up to 19
    // digits.
    std::size_t size = 16;
    for (const auto &argument : arguments) {
        size += argument.size() + 24;
    }
    std::string out;
    out.reserve(size);
    // {"GET", "k"} becomes "*2\r\n$3\r\nGET\r\n$1\r\nk\r\n"; an empty list becomes "*0\r\n".
    appendHeader(out, '*', arguments.size());
    for (const auto &argument : arguments) {
        appendHeader(out, '$', argument.size());
        out += argument;
        out += crlf;
    }
    return out;
}

std::optional<RESPDecodedValue> RESPCodec::decodeNext(std::string_view bytes)
{
    if (bytes.empty()) {
        return std::nullopt;
    }
    // Since this decoder is dropped on return, an incomplete reply is read again from its first
    // byte next time, so the caller must keep those bytes and append to them.
    RESPDecoder decoder;
    auto value = decoder.decode(bytes);
    if (!value) {
        return std::nullopt;
    }
    return RESPDecodedValue{std::move(*value), decoder.consumed()};
}

std::vector<std::string> RESPCodec::parseCommandLine(std::string_view line)
{
    std::vector<std::string> arguments;
    for (auto &argument : parseCommandLineArguments(line)) {
        arguments.push_back(std::move(argument.value));
    }
    return arguments;
}

std::vector<RESPCodec::LineArgument> RESPCodec::parseCommandLineArguments(std::string_view line)
{
    // Declared at function level because `line`, and every view cut from it, may point into this
    // string until the end.
    std::string repaired;
    if (!vorn::utf8::isValid(line)) {
        repaired = vorn::utf8::repaired(line);
        line = repaired;
    }
    enum class Quote { none, single, double_ };
    std::vector<LineArgument> arguments;
    LineArgument token;
    // Kept apart from the text being empty, so that '' still yields an empty argument.
    bool started = false;
    Quote quote = Quote::none;

    // Read by user-perceived characters: a quote with a combining mark on it is no quote.
    const vorn::CharacterBreaks breaks(line);
    std::vector<std::string_view> characters;
    characters.reserve(breaks.count());
    for (std::size_t start = 0; start < line.size();) {
        std::size_t end = start + 1;
        while (end < line.size() && !breaks.isBoundary(end)) {
            ++end;
        }
        characters.push_back(line.substr(start, end - start));
        start = end;
    }
    // Works because each character is a view into `line`, so the pointer difference is its byte
    // offset.
    const auto offsetOf = [&](std::string_view character) {
        return static_cast<std::size_t>(character.data() - line.data());
    };
    const auto begin = [&](std::string_view character) {
        if (!started) {
            token.begin = offsetOf(character);
            started = true;
        }
    };

    for (std::size_t i = 0; i < characters.size(); ++i) {
        const std::string_view c = characters[i];
        switch (quote) {
        case Quote::none:
            if (c == "'") {
                quote = Quote::single;
                begin(c);
            } else if (c == "\"") {
                quote = Quote::double_;
                begin(c);
            } else if (isWhitespace(c)) {
                if (started) {
                    token.end = offsetOf(c);
                    arguments.push_back(std::move(token));
                    token = {};
                    started = false;
                }
            } else {
                begin(c);
                // Quotes do not end an argument: SET k"a b" gives SET and `ka b`, the second
                // spanning bytes 4 to 10.
                token.value += c;
            }
            break;
        case Quote::single:
            if (c == "'") {
                quote = Quote::none;
            } else {
                token.value += c;
            }
            break;
        case Quote::double_:
            if (c == "\"") {
                // Taking the next character here keeps an escaped quote from closing the string. A
                // backslash that ends the line has nothing to escape and is kept as text.
                quote = Quote::none;
            } else if (c == "\\" && i + 1 < characters.size()) {
                const std::string_view escaped = characters[++i];
                if (escaped == "n") {
                    token.value += '\n';
                } else if (escaped == "r") {
                    token.value += '\r';
                } else if (escaped == "t") {
                    token.value += '\t';
                } else {
                    // Other escapes just lose the backslash: \" gives a quote and \x gives x.
                    token.value += escaped;
                }
            } else {
                token.value += c;
            }
            break;
        }
    }
    // The end of the line closes the last argument, even inside an open quote.
    if (started) {
        token.end = line.size();
        arguments.push_back(std::move(token));
    }
    return arguments;
}

} // namespace vorndb
