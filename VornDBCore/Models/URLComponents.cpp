#include "VornDBCore/Models/URLComponents.h"

#include <algorithm>

namespace vorndb {
namespace {

bool isAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool isUnreserved(char c)
{
    return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool isSubDelimiter(char c)
{
    return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos;
}
bool isPathCharacter(char c)
{
    return isUnreserved(c) || isSubDelimiter(c) || c == ':' || c == '@' || c == '%';
}

int hexValue(char c)
{
    if (isDigit(c)) {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

template <class Allowed> bool consistsOf(std::string_view text, Allowed allowed)
{
    return std::all_of(text.begin(), text.end(), allowed);
}

bool isValidUTF8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t value = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            value = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            value = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            value = lead & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto byte = static_cast<unsigned char>(text[i + k]);
            if ((byte & 0xC0) != 0x80) {
                return false;
            }
            value = (value << 6) | (byte & 0x3F);
        }
        const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
        if (overlong || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

// Percent escapes decoded. A NUL would cut the text short wherever it reaches a C interface
// (a file path, an SQL text), so it is refused like any malformed escape.
std::optional<std::string> percentDecoded(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) {
            return std::nullopt;
        }
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        out += static_cast<char>(high << 4 | low);
        i += 2;
    }
    if (out.find('\0') != std::string::npos || !isValidUTF8(out)) {
        return std::nullopt;
    }
    return out;
}

} // namespace

std::optional<URLComponents> URLComponents::parse(std::string_view text)
{
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || !isAlpha(text[0]) ||
        !consistsOf(text.substr(0, colon),
                    [](char c) { return isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.'; })) {
        return std::nullopt;
    }
    URLComponents components;
    components.scheme = std::string(text.substr(0, colon));
    std::string_view rest = text.substr(colon + 1);

    const auto queryOrFragmentCharacter = [](char c) { return isPathCharacter(c) || c == '/' || c == '?'; };
    if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
        if (!consistsOf(rest.substr(hash + 1), queryOrFragmentCharacter)) {
            return std::nullopt;
        }
        rest = rest.substr(0, hash); // the fragment plays no part
    }
    std::optional<std::string_view> query;
    if (const std::size_t mark = rest.find('?'); mark != std::string_view::npos) {
        query = rest.substr(mark + 1);
        rest = rest.substr(0, mark);
    }

    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        std::string_view authority = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
        if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
            const std::string_view userInfo = authority.substr(0, at);
            if (!consistsOf(userInfo, [](char c) { return isPathCharacter(c) && c != '@'; }) ||
                !percentDecoded(userInfo)) {
                return std::nullopt;
            }
            authority = authority.substr(at + 1);
        }
        std::string_view host = authority;
        if (const std::size_t portColon = authority.rfind(':'); portColon != std::string_view::npos) {
            if (!consistsOf(authority.substr(portColon + 1), isDigit)) {
                return std::nullopt;
            }
            host = authority.substr(0, portColon);
        }
        if (!consistsOf(host, [](char c) { return isUnreserved(c) || isSubDelimiter(c) || c == '%'; })) {
            return std::nullopt;
        }
        components.host = percentDecoded(host);
        if (!components.host) {
            return std::nullopt;
        }
    }

    if (!consistsOf(rest, [](char c) { return isPathCharacter(c) || c == '/'; })) {
        return std::nullopt;
    }
    auto path = percentDecoded(rest);
    if (!path) {
        return std::nullopt;
    }
    components.path = std::move(*path);

    if (query) {
        if (!consistsOf(*query, queryOrFragmentCharacter)) {
            return std::nullopt;
        }
        std::size_t start = 0;
        while (start <= query->size()) {
            const std::size_t end = std::min(query->find('&', start), query->size());
            const std::string_view piece = query->substr(start, end - start);
            const std::size_t equals = piece.find('=');
            auto name = percentDecoded(piece.substr(0, equals));
            std::optional<std::string> value;
            if (equals != std::string_view::npos) {
                value = percentDecoded(piece.substr(equals + 1));
                if (!value) {
                    return std::nullopt;
                }
            }
            if (!name) {
                return std::nullopt;
            }
            components.queryItems.push_back({std::move(*name), std::move(value)});
            start = end + 1;
        }
    }
    return components;
}

} // namespace vorndb
