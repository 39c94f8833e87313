#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorndb {

// One "name=value" or "name" piece of a URL query, percent-decoded ("+" stays a plus sign).
struct URLQueryItem {
    std::string name;
    std::optional<std::string> value; // absent when the piece has no "="

    bool operator==(const URLQueryItem &) const = default;
};

// A URL split into its parts (RFC 3986), without resolving it against a base. Strict: characters
// a URL may not hold, malformed percent escapes, and escapes that decode to invalid UTF-8 or to a
// NUL character make the whole text unusable.
struct URLComponents {
    std::string scheme;              // as written
    std::optional<std::string> host; // present when written with "//", even when empty; decoded
    std::string path;                // decoded
    std::vector<URLQueryItem> queryItems;

    static std::optional<URLComponents> parse(std::string_view text);
};

} // namespace vorndb
