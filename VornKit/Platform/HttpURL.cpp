/*
 * Takes addresses apart with libcurl's URL parser and converts text to and from percent escapes.
 * parse fills an HttpURL only when scheme, host and port are all usable, and lowercases scheme and
 * host so that later comparisons can be plain string equality. The two percent functions work on
 * bytes and do not depend on parse.
 */
#include "VornKit/Platform/HttpURL.h"

#include "VornKit/Text/ASCIICase.h"
#include "VornKit/Text/Hex.h"
#include "VornKit/Text/Utf8.h"

#include <curl/curl.h>

#include <algorithm>
#include <arpa/inet.h>
#include <charconv>
#include <memory>

namespace vorn {
namespace {

struct UrlDeleter {
    void operator()(CURLU *url) const { curl_url_cleanup(url); }
};
struct CurlTextDeleter {
    void operator()(char *text) const { curl_free(text); }
};

// One component as a copy, or nothing when the address lacks it. libcurl allocates the text, so it
// must go back through curl_free, which the owner does even if the copy throws.
std::optional<std::string> part(CURLU *url, CURLUPart which, unsigned flags = 0)
{
    char *raw = nullptr;
    if (curl_url_get(url, which, &raw, flags) != CURLUE_OK || raw == nullptr) {
        return std::nullopt;
    }
    std::unique_ptr<char, CurlTextDeleter> owned(raw);
    return std::string(raw);
}

} // namespace

std::optional<HttpURL> HttpURL::parse(std::string_view text)
{
    if (text.empty()) {
        return std::nullopt;
    }
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url) {
        return std::nullopt;
    }
    const std::string owned(text);
    // With no flags set, libcurl does not guess a scheme, so "example.com" alone is refused.
    if (curl_url_set(url.get(), CURLUPART_URL, owned.c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
    auto scheme = part(url.get(), CURLUPART_SCHEME);
    auto host = part(url.get(), CURLUPART_HOST);
    auto port = part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || !host || !port || host->empty()) {
        return std::nullopt;
    }
    HttpURL result{.text = owned, .scheme = ascii::lowercased(*scheme), .host = ascii::lowercased(*host)};
    if (result.scheme != "http" && result.scheme != "https") {
        return std::nullopt;
    }
    const auto [end, error] = std::from_chars(port->data(), port->data() + port->size(), result.port);
    if (error != std::errc{} || end != port->data() + port->size()) {
        return std::nullopt;
    }
    return result;
}

bool HttpURL::isLoopback() const
{
    // Only the text of the host is examined; no name is looked up.
    if (host == "localhost" || host == "[::1]") {
        return true;
    }
    in_addr address{};
    if (::inet_pton(AF_INET, host.c_str(), &address) == 1) {
        return (ntohl(address.s_addr) >> 24) == 127;
    }
    return false;
}

std::string percentEncoded(std::string_view text, std::string_view keptPunctuation)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // char may be signed; as an unsigned byte, the first half of "é" is 0xC3 and shifts to 12
        // rather than to a negative number.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
            keptPunctuation.find(c) != std::string_view::npos) {
            out += c;
        } else {
            out += '%';
            out += hexDigit(byte >> 4, true);
            out += hexDigit(byte, true);
        }
    }
    return out;
}

std::optional<std::string> percentDecoded(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must be present: "%4" has size 2, and 0 + 2 reaches it, so it is refused,
        // while "%41" passes and gives "A".
        if (i + 2 >= text.size()) {
            return std::nullopt;
        }
        const int high = hexDigitValue(text[i + 1]);
        const int low = hexDigitValue(text[i + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        out += static_cast<char>(high << 4 | low);
        // Steps over the two digits; the loop's own increment then moves on to the next character.
        i += 2;
    }
    // Checked on the finished text because one character can span several escapes: "%C3%A9" is
    // valid only as a pair.
    if (!utf8::isValid(out)) {
        return std::nullopt;
    }
    return out;
}

} // namespace vorn
