#include "VornDBCore/Store/SecretRedactorParts.h"

#include "VornKit/Text/ASCIICase.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vorndb::secrets {
namespace {

bool isAlnum(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isBase64(char c)
{
    return isAlnum(c) || c == '+' || c == '/' || c == '=';
}

bool isTokenByte(char c)
{
    return isBase64(c) || c == '_' || c == '-' || c == '.' || c == '~';
}

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// 8-4-4-4-12 hexadecimal digits: an identifier that many rows carry, not a key.
bool isUUID(std::string_view text)
{
    if (text.size() != 36) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !isHex(text[i])) {
            return false;
        }
    }
    return true;
}

// Bits per character of a run, by the frequency of its bytes.
double entropy(std::string_view run)
{
    std::array<unsigned, 256> counts{};
    for (const char c : run) {
        ++counts[static_cast<unsigned char>(c)];
    }
    double bits = 0;
    for (const unsigned count : counts) {
        if (count != 0) {
            const double p = static_cast<double>(count) / static_cast<double>(run.size());
            bits -= p * std::log2(p);
        }
    }
    return bits;
}

// A generated key or token: a long run of base64 bytes that mixes lower case, upper case and digits, or a
// longer one of letters and digits (hexadecimal keys), whose bytes vary as random ones do.
bool looksRandom(std::string_view run)
{
    if (run.size() < 20 || isUUID(run)) {
        return false;
    }
    bool lower = false;
    bool upper = false;
    bool digit = false;
    for (const char c : run) {
        lower = lower || (c >= 'a' && c <= 'z');
        upper = upper || (c >= 'A' && c <= 'Z');
        digit = digit || (c >= '0' && c <= '9');
    }
    const bool mixed = lower && upper && digit;
    const bool longKey = run.size() >= 32 && digit && (lower || upper);
    return (mixed || longKey) && entropy(run) >= 3.0;
}

// A JSON Web Token: three base64url parts, the first starting as an encoded "{\"".
bool isJWT(std::string_view run)
{
    return run.starts_with("eyJ") && std::count(run.begin(), run.end(), '.') >= 2;
}

// "Basic dXNlcjpwYXNz": an authorization header's value.
bool basicCredentials(std::string_view text, std::size_t wordEnd)
{
    std::size_t pos = wordEnd;
    if (pos >= text.size() || (text[pos] != ' ' && text[pos] != '\t')) {
        return false;
    }
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) {
        ++pos;
    }
    std::size_t end = pos;
    while (end < text.size() && isBase64(text[end])) {
        ++end;
    }
    return end - pos >= 8;
}

// A URL with a user part (scheme://token@host, scheme://user:password@host) or one cut after the user's
// colon, its password to be joined on ('postgres://app:' || ...). A colon followed by digits only names a
// port.
bool urlWithCredentials(std::string_view text)
{
    for (std::size_t scheme = text.find("://"); scheme != std::string_view::npos;
         scheme = text.find("://", scheme + 3)) {
        const std::size_t begin = scheme + 3;
        const std::size_t runEnd = std::min(text.find_first_of(" \t\r\n'\"", begin), text.size());
        const std::string_view run = text.substr(begin, runEnd - begin);
        if (run.find('@') != std::string_view::npos) {
            return true;
        }
        const std::string_view authority = run.substr(0, run.find_first_of("/?#"));
        const std::size_t colon = authority.find(':');
        if (colon != std::string_view::npos) {
            const std::string_view port = authority.substr(colon + 1);
            if (port.empty() || port.find_first_not_of("0123456789") != std::string_view::npos) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

bool credentialShaped(std::string_view text)
{
    if (text.find("-----BEGIN") != std::string_view::npos || urlWithCredentials(text)) {
        return true;
    }
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (!isTokenByte(text[pos])) {
            ++pos;
            continue;
        }
        const std::size_t begin = pos;
        while (pos < text.size() && isTokenByte(text[pos])) {
            ++pos;
        }
        const std::string_view run = text.substr(begin, pos - begin);
        if (isJWT(run) || (is(run, "BASIC") && basicCredentials(text, pos))) {
            return true;
        }
        // Separators split the run into the parts a random key is looked for in: sk_live_<key>.
        std::size_t part = 0;
        while (part < run.size()) {
            const std::size_t partEnd = std::min(run.find_first_of("_-.~", part), run.size());
            if (looksRandom(run.substr(part, partEnd - part))) {
                return true;
            }
            part = partEnd + 1;
        }
    }
    return false;
}

bool namesKeyFunction(std::string_view word, SQLDialect dialect)
{
    static constexpr std::string_view functions[] = {"AES_ENCRYPT",
                                                     "AES_DECRYPT",
                                                     "DES_ENCRYPT",
                                                     "DES_DECRYPT",
                                                     "PGP_SYM_ENCRYPT",
                                                     "PGP_SYM_DECRYPT",
                                                     "PGP_SYM_ENCRYPT_BYTEA",
                                                     "PGP_SYM_DECRYPT_BYTEA",
                                                     "PGP_PUB_DECRYPT",
                                                     "PGP_PUB_DECRYPT_BYTEA",
                                                     "HMAC",
                                                     "ENCRYPT_IV",
                                                     "DECRYPT_IV",
                                                     "CRYPT",
                                                     "OLD_PASSWORD",
                                                     "ENCRYPT",
                                                     "DECRYPT"};
    // MySQL's ENCODE and DECODE take a password; elsewhere the second argument names a format.
    return std::any_of(std::begin(functions), std::end(functions),
                       [&](std::string_view upper) { return is(word, upper); }) ||
           (dialect == SQLDialect::mysql && (is(word, "ENCODE") || is(word, "DECODE")));
}

} // namespace vorndb::secrets
