/*
 * Splits a URL by cutting delimiters off in a fixed order: scheme, fragment, query, authority,
 * then what is left as the path. Each part is checked for allowed characters while still encoded
 * and decoded only after it has been split, so an escaped delimiter stays data. The first part
 * that fails ends the parse with nothing, and no partly filled result gets out.
 */
#include "VornDBCore/Models/URLComponents.h"

#include "VornKit/Platform/HttpURL.h"

#include <algorithm>
#include <charconv>
#include <system_error>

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
// The percent sign is let through here; whether a proper escape follows it is left to
// percentDecoded.
bool isPathCharacter(char c)
{
    return isUnreserved(c) || isSubDelimiter(c) || c == ':' || c == '@' || c == '%';
}

template <class Allowed> bool consistsOf(std::string_view text, Allowed allowed)
{
    // Empty text passes, so an empty host, path, query or port gets through this check.
    return std::all_of(text.begin(), text.end(), allowed);
}

// Percent escapes decoded. A NUL would cut the text short wherever it reaches a C interface
// (a file path, an SQL text), so it is refused like any malformed escape.
std::optional<std::string> percentDecoded(std::string_view text)
{
    auto decoded = vorn::percentDecoded(text);
    // For example, "a%00b" decodes to three characters with a NUL in the middle and is refused.
    if (decoded && decoded->find('\0') != std::string::npos) {
        return std::nullopt;
    }
    return decoded;
}

} // namespace

std::optional<URLComponents> URLComponents::parse(std::string_view text)
{
    const std::size_t colon = text.find(':');
    // The order matters: once a colon is known to exist, text is not empty and text[0] can be
    // read.
    if (colon == std::string_view::npos || colon == 0 || !isAlpha(text[0]) ||
        !consistsOf(text.substr(0, colon),
                    [](char c) { return isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.'; })) {
        return std::nullopt;
    }
    URLComponents components;
    components.scheme = std::string(text.substr(0, colon));
    std::string_view rest = text.substr(colon + 1);

    const auto queryOrFragmentCharacter = [](char c) { return isPathCharacter(c) || c == '/' || c == '?'; };
    // The fragment goes first because it may itself hold a question mark: in "x:/p#a?b" there is
    // no query. Its characters are still checked.
    if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
        if (!consistsOf(rest.substr(hash + 1), queryOrFragmentCharacter)) {
            return std::nullopt;
        }
        rest = rest.substr(0, hash); // the fragment plays no part
    }
    // Kept optional so that "x:/p?" (an empty query) differs from "x:/p" (none).
    std::optional<std::string_view> query;
    if (const std::size_t mark = rest.find('?'); mark != std::string_view::npos) {
        query = rest.substr(mark + 1);
        rest = rest.substr(0, mark);
    }

    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        std::string_view authority = rest.substr(0, slash);
        // Without a slash the authority takes all that is left and the path is empty.
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
        // The last at sign ends the user part, and the check below refuses any other one before
        // it, so an at sign in a password has to be written as %40.
        if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
            const std::string_view userInfo = authority.substr(0, at);
            if (!consistsOf(userInfo, [](char c) { return isPathCharacter(c) && c != '@'; })) {
                return std::nullopt;
            }
            // The first colon separates user from password, so "u:a:b@h" gives the password "a:b".
            // A colon inside the user name must be escaped.
            const std::size_t userColon = userInfo.find(':');
            components.user = percentDecoded(userInfo.substr(0, userColon));
            if (!components.user) {
                return std::nullopt;
            }
            if (userColon != std::string_view::npos) {
                components.password = percentDecoded(userInfo.substr(userColon + 1));
                if (!components.password) {
                    return std::nullopt;
                }
            }
            authority = authority.substr(at + 1);
        }
        std::string_view host = authority;
        if (const std::size_t portColon = authority.rfind(':'); portColon != std::string_view::npos) {
            const std::string_view digits = authority.substr(portColon + 1);
            // Checked before from_chars, which would accept a leading minus sign.
            if (!consistsOf(digits, isDigit)) {
                return std::nullopt;
            }
            // "h:" is accepted and leaves the port unset.
            if (!digits.empty()) {
                std::int64_t port = 0;
                const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
                // With digits alone, this fails when the number does not fit in 64 bits.
                if (error != std::errc() || end != digits.data() + digits.size()) {
                    return std::nullopt;
                }
                components.port = port;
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

    // Without "//" the path is everything after the scheme's colon, up to a query or fragment:
    // "x:a@b" has the path "a@b" and no host.
    if (!consistsOf(rest, [](char c) { return isPathCharacter(c) || c == '/'; })) {
        return std::nullopt;
    }
    // After decoding, an escaped slash (%2F) looks the same as a written one.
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
        // The bound is inclusive so that a trailing empty piece counts: "a=1&" has size 4, the
        // first piece ends at 3, and start 4 still yields an item with an empty name. The next
        // start, 5, ends the loop.
        while (start <= query->size()) {
            const std::size_t end = std::min(query->find('&', start), query->size());
            const std::string_view piece = query->substr(start, end - start);
            const std::size_t equals = piece.find('=');
            auto name = percentDecoded(piece.substr(0, equals));
            std::optional<std::string> value;
            // "a" leaves the value absent, while "a=" gives an empty one. Later equals signs stay
            // in the value.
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
