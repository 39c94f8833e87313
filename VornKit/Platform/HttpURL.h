#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorn {

// An absolute http:// or https:// address, taken apart. Other schemes are not addresses here.
struct HttpURL {
    std::string text;   // as given
    std::string scheme; // lower case: "http" or "https"
    std::string host;   // lower case; IPv6 addresses in brackets
    int port = 0;       // the scheme's default when the address names none

    static std::optional<HttpURL> parse(std::string_view text);

    // localhost, 127.0.0.0/8 or [::1]: traffic that never leaves this computer.
    bool isLoopback() const;
    // A host under the reserved ".invalid" name: the stand-in the kit builds in where no real service
    // address is configured. Such an address is never shown or opened.
    bool isPlaceholder() const
    {
        constexpr std::string_view suffix = ".invalid";
        return host == "invalid" || (host.size() > suffix.size() && host.ends_with(suffix));
    }
    bool sameOrigin(const HttpURL &other) const
    {
        return scheme == other.scheme && host == other.host && port == other.port;
    }

    bool operator==(const HttpURL &) const = default;
};

// True when `url` is an address whose host is a placeholder (see HttpURL::isPlaceholder).
inline bool isPlaceholderServiceURL(std::string_view url)
{
    const auto parsed = HttpURL::parse(url);
    return parsed && parsed->isPlaceholder();
}

// The text with every byte escaped as %XX except ASCII letters, digits and the punctuation given.
std::string percentEncoded(std::string_view text, std::string_view keptPunctuation);
// Percent escapes decoded ("+" stays a plus sign); none for a broken escape or bytes that are not UTF-8.
std::optional<std::string> percentDecoded(std::string_view text);

} // namespace vorn
