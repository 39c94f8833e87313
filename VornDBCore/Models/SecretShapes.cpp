#include "VornDBCore/Models/SecretShapes.h"

#include "VornDBCore/Models/SecretNames.h"
#include "VornKit/Text/ASCIICase.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vorndb {
namespace {

using Run = SecretShapes::Run;

bool isAlnum(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isBase64URL(char c)
{
    return isAlnum(c) || c == '-' || c == '_';
}

// Bytes of tokens, keys and encoded blobs.
bool isTokenByte(char c)
{
    return isAlnum(c) || c == '+' || c == '/' || c == '=' || c == '_' || c == '-' || c == '~';
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::size_t skipWhile(std::string_view text, std::size_t at, bool (*accept)(char))
{
    while (at < text.size() && accept(text[at])) {
        ++at;
    }
    return at;
}

// header.payload.signature, the header being base64url JSON ("eyJ" is '{"'); a run with two dots after
// it is one too, however short its parts.
void jwts(std::string_view text, std::vector<Run> &runs)
{
    // An "eyJ" inside a dotted run already read is part of that run's verdict: each run is read once.
    std::size_t read = 0;
    for (std::size_t at = text.find("eyJ"); at != std::string_view::npos; at = text.find("eyJ", at + 1)) {
        if (at < read || (at > 0 && isBase64URL(text[at - 1]))) {
            continue;
        }
        const std::size_t header = skipWhile(text, at, isBase64URL);
        const std::size_t end = skipWhile(text, at, [](char c) { return isBase64URL(c) || c == '.'; });
        read = end;
        const std::string_view run = text.substr(at, end - at);
        const std::size_t payload = skipWhile(text, std::min(header + 1, text.size()), isBase64URL);
        const bool parts = header - at >= 10 && header < text.size() && text[header] == '.' && payload - header >= 3;
        if (parts || std::count(run.begin(), run.end(), '.') >= 2) {
            runs.push_back({at, end});
        }
    }
}

// A PEM block, to its END line or, cut short, to the end of the text.
void pemBlocks(std::string_view text, std::vector<Run> &runs)
{
    constexpr std::string_view begin = "-----BEGIN";
    constexpr std::string_view end = "-----END ";
    for (std::size_t at = text.find(begin); at != std::string_view::npos; at = text.find(begin, at + 1)) {
        std::size_t stop = text.find(end, at + begin.size());
        if (stop != std::string_view::npos) {
            const std::size_t dashes = text.find("-----", stop + end.size());
            stop = dashes == std::string_view::npos ? text.size() : dashes + 5;
        } else {
            stop = text.size();
        }
        runs.push_back({at, stop});
    }
}

// "Bearer <token>" and "Basic <token>", as an HTTP header or a bare word.
void schemeTokens(std::string_view text, std::vector<Run> &runs)
{
    const std::string lower = vorn::ascii::lowercased(text);
    for (const std::string_view scheme : {std::string_view("bearer"), std::string_view("basic")}) {
        for (std::size_t at = lower.find(scheme); at != std::string::npos; at = lower.find(scheme, at + 1)) {
            const std::size_t after = at + scheme.size();
            if (after >= text.size() || !isBlank(text[after])) {
                continue;
            }
            const std::size_t token = skipWhile(text, after, isBlank);
            const std::size_t tokenEnd = skipWhile(text, token, [](char c) { return isTokenByte(c) || c == '.'; });
            if (tokenEnd - token >= 8) {
                runs.push_back({token, tokenEnd});
            }
        }
    }
}

bool endsAuthority(char c)
{
    return isBlank(c) || c == '/' || c == '?' || c == '#' || c == '\'' || c == '"';
}

// scheme://user:password@host and scheme://token@host: the user part, or its password where it has one
// (the last "@" before the host ends it: a password may hold one). Cut short after the user's colon
// ('postgres://app:' || ...), the password is to be joined on: what follows "://". A colon followed by
// digits only names a port.
void urlCredentials(std::string_view text, std::vector<Run> &runs)
{
    // Every "://" of one run of the text shares the run's end and its last "@": each is found once.
    std::size_t runEnd = 0;
    std::size_t lastAt = std::string_view::npos;
    for (std::size_t at = text.find("://"); at != std::string_view::npos; at = text.find("://", at + 1)) {
        const std::size_t userBegin = at + 3;
        if (userBegin > runEnd) {
            runEnd = userBegin;
            while (runEnd < text.size() && !isBlank(text[runEnd]) && text[runEnd] != '\'' && text[runEnd] != '"') {
                ++runEnd;
            }
            lastAt = text.substr(userBegin, runEnd - userBegin).rfind('@');
            lastAt = lastAt != std::string_view::npos ? userBegin + lastAt : std::string_view::npos;
        }
        std::size_t authorityEnd = userBegin;
        while (authorityEnd < runEnd && !endsAuthority(text[authorityEnd])) {
            ++authorityEnd;
        }
        const std::string_view authority = text.substr(userBegin, authorityEnd - userBegin);
        // An "@" past the host (a password with a "/" in it) still ends a user part: fail closed.
        std::size_t userEnd = authority.rfind('@');
        userEnd = userEnd != std::string_view::npos ? userBegin + userEnd : lastAt;
        if (userEnd != std::string_view::npos && userEnd >= userBegin) {
            const std::string_view user = text.substr(userBegin, userEnd - userBegin);
            const std::size_t colon = user.find(':');
            if (colon != std::string_view::npos && colon + 1 < user.size()) {
                runs.push_back({userBegin + colon + 1, userEnd});
            } else if (!user.empty()) {
                runs.push_back({userBegin, userEnd});
            }
            continue;
        }
        const std::size_t colon = authority.find(':');
        if (colon != std::string_view::npos) {
            const std::string_view port = authority.substr(colon + 1);
            if (port.empty() || port.find_first_not_of("0123456789") != std::string_view::npos) {
                runs.push_back({userBegin, authorityEnd});
            }
        }
    }
}

bool isNameByte(char c)
{
    return isAlnum(c) || c == '_' || c == '-' || c == '.' || static_cast<unsigned char>(c) >= 0x80;
}

// key=value, key: value, "key": "value" and key => value, where the key names a secret (PGPASSWORD=...,
// aws_secret_access_key: ..., "access_token": "...", Password=...;).
void secretPairs(std::string_view text, std::vector<Run> &runs)
{
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c != '=' && c != ':') {
            continue;
        }
        // A colon pairs only as YAML or JSON write it ("key: value", "key":...): in user:1:password it
        // joins the parts of a name.
        const bool quotedKey = at > 0 && (text[at - 1] == '"' || text[at - 1] == '\'');
        if (c == ':' && !quotedKey && (at + 1 >= text.size() || !isBlank(text[at + 1]))) {
            continue;
        }
        std::size_t keyEnd = at;
        while (keyEnd > 0 && (text[keyEnd - 1] == ' ' || text[keyEnd - 1] == '\t')) {
            --keyEnd;
        }
        if (keyEnd > 0 && (text[keyEnd - 1] == '"' || text[keyEnd - 1] == '\'')) {
            --keyEnd;
        }
        std::size_t keyBegin = keyEnd;
        while (keyBegin > 0 && isNameByte(text[keyBegin - 1])) {
            --keyBegin;
        }
        if (keyBegin == keyEnd || !SecretNames::meansSecret(text.substr(keyBegin, keyEnd - keyBegin))) {
            continue;
        }
        std::size_t value = at + 1;
        if (value < text.size() && text[value] == '>') {
            ++value;
        }
        while (value < text.size() && (text[value] == ' ' || text[value] == '\t')) {
            ++value;
        }
        if (value >= text.size()) {
            continue;
        }
        std::size_t end = value;
        if (text[value] == '"' || text[value] == '\'') {
            const std::size_t close = text.find(text[value], value + 1);
            end = close == std::string_view::npos ? text.size() : close;
            ++value;
        } else {
            while (end < text.size() && !isBlank(text[end]) && text[end] != ',' && text[end] != ';' &&
                   text[end] != '&' && text[end] != '"' && text[end] != '\'' && text[end] != '}' && text[end] != ')') {
                ++end;
            }
        }
        if (end > value) {
            runs.push_back({value, end});
        }
    }
}

bool isCanonicalUUID(std::string_view token)
{
    if (token.size() != 36) {
        return false;
    }
    for (std::size_t i = 0; i < token.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const char c = vorn::ascii::lower(token[i]);
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

// Long, mixed and spread out: what keys, hashes and random tokens look like, and words, numbers and
// identifiers do not. Letters and digits alone (hex digests, lower-case keys) must be longer, and without
// words in them unless `wordsAllowed`.
bool looksRandom(std::string_view token, bool wordsAllowed)
{
    constexpr std::size_t shortest = 20;
    if (token.size() < shortest || isCanonicalUUID(token)) {
        return false;
    }
    std::size_t lower = 0;
    std::size_t upper = 0;
    std::size_t digits = 0;
    std::size_t letterRun = 0;
    std::size_t longestLetterRun = 0;
    std::array<std::size_t, 256> counts{};
    for (const char c : token) {
        ++counts[static_cast<unsigned char>(c)];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        lower += c >= 'a' && c <= 'z' ? 1 : 0;
        upper += c >= 'A' && c <= 'Z' ? 1 : 0;
        digits += c >= '0' && c <= '9' ? 1 : 0;
        letterRun = letter ? letterRun + 1 : 0;
        longestLetterRun = std::max(longestLetterRun, letterRun);
    }
    if (digits == 0 || lower + upper == 0) {
        return false;
    }
    constexpr std::size_t longTwoClass = 32;
    constexpr std::size_t wordLetters = 6;
    const bool mixed = lower > 0 && upper > 0;
    if (!mixed && (token.size() < longTwoClass || (!wordsAllowed && longestLetterRun > wordLetters))) {
        return false;
    }
    double entropy = 0;
    for (const std::size_t count : counts) {
        if (count > 0) {
            const double p = static_cast<double>(count) / static_cast<double>(token.size());
            entropy -= p * std::log2(p);
        }
    }
    constexpr double randomBits = 3.0;
    return entropy >= randomBits;
}

bool isSeparator(char c)
{
    return c == '_' || c == '-' || c == '~';
}

// A run judged whole, and else by the parts its separators make (sk_live_<key>): a part holds no words
// of a name around it.
void randomTokens(std::string_view text, std::vector<Run> &runs)
{
    for (std::size_t at = 0; at < text.size();) {
        if (!isTokenByte(text[at])) {
            ++at;
            continue;
        }
        const std::size_t end = skipWhile(text, at, isTokenByte);
        const std::string_view token = text.substr(at, end - at);
        const bool separated = std::any_of(token.begin(), token.end(), isSeparator);
        if (looksRandom(token, !separated)) {
            runs.push_back({at, end});
        } else if (separated) {
            for (std::size_t part = at; part < end;) {
                const std::size_t partEnd =
                    skipWhile(text, part, [](char c) { return isTokenByte(c) && !isSeparator(c); });
                if (looksRandom(text.substr(part, partEnd - part), true)) {
                    runs.push_back({part, partEnd});
                }
                part = partEnd + 1;
            }
        }
        at = end;
    }
}

bool isUserByte(char c)
{
    return isAlnum(c) || c == '_' || c == '$' || c == '#' || c == '.' || c == '-';
}

bool endsWord(char c)
{
    return isBlank(c) || c == '\'' || c == '"' || c == '`';
}

// user/password@db (scott/tiger@//db:1521/svc, scott/tiger@ORCLPDB1, jdbc:oracle:thin:scott/tiger@...)
// and user:password@host without a scheme: the password, up to the "@".
void userPasswords(std::string_view text, std::vector<Run> &runs)
{
    for (std::size_t at = text.find('@'); at != std::string_view::npos; at = text.find('@', at + 1)) {
        if (at + 1 >= text.size() || endsWord(text[at + 1]) || text[at + 1] == '@') {
            continue;
        }
        std::size_t passwordBegin = at;
        while (passwordBegin > 0 && !endsWord(text[passwordBegin - 1]) && text[passwordBegin - 1] != '/' &&
               text[passwordBegin - 1] != ':') {
            --passwordBegin;
        }
        if (passwordBegin == at || passwordBegin < 2) {
            continue;
        }
        const char separator = text[passwordBegin - 1];
        if (separator != '/' && separator != ':') {
            continue;
        }
        std::size_t userBegin = passwordBegin - 1;
        while (userBegin > 0 && isUserByte(text[userBegin - 1])) {
            --userBegin;
        }
        const std::string_view user = text.substr(userBegin, passwordBegin - 1 - userBegin);
        if (user.empty()) {
            continue;
        }
        const char before = userBegin > 0 ? text[userBegin - 1] : ' ';
        const std::string lowerUser = vorn::ascii::lowercased(user);
        // The parts of a path (a/b@c) or a URL, a scoped package (@scope/pkg@1), and addresses after a
        // scheme (mailto:ann@example.com) hold no credential.
        if (before == '/' || before == '@' ||
            (separator == ':' && (before == ':' || lowerUser == "mailto" || lowerUser == "sip" || lowerUser == "sips" ||
                                  lowerUser == "xmpp" || lowerUser == "tel"))) {
            continue;
        }
        runs.push_back({passwordBegin, at});
    }
}

bool allDigits(std::string_view text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// host:port:database:user:password, the port being digits or "*" (a .pgpass line): the password.
void pgpassLines(std::string_view text, std::vector<Run> &runs)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && endsWord(text[pos])) {
            ++pos;
        }
        const std::size_t begin = pos;
        while (pos < text.size() && !endsWord(text[pos])) {
            ++pos;
        }
        const std::string_view word = text.substr(begin, pos - begin);
        if (std::count(word.begin(), word.end(), ':') < 4) {
            continue;
        }
        std::array<std::string_view, 5> fields{};
        std::size_t count = 0;
        std::size_t field = 0;
        for (std::size_t at = 0; at <= word.size() && count < fields.size(); ++at) {
            if (at == word.size() || (word[at] == ':' && (at == 0 || word[at - 1] != '\\'))) {
                fields[count] = count == 4 ? word.substr(field) : word.substr(field, at - field);
                ++count;
                field = at + 1;
            }
        }
        // A run of numbers (10:20:30:40:50) is no such line: a host and a user are names.
        if (count == 5 && std::none_of(fields.begin(), fields.end(), [](auto f) { return f.empty(); }) &&
            (fields[1] == "*" || allDigits(fields[1])) && !allDigits(fields[0]) && !allDigits(fields[3])) {
            const std::size_t password = begin + static_cast<std::size_t>(fields[4].data() - word.data());
            runs.push_back({password, pos});
        }
    }
}

} // namespace

std::vector<SecretShapes::Run> SecretShapes::credentialRuns(std::string_view text)
{
    std::vector<Run> runs;
    jwts(text, runs);
    pemBlocks(text, runs);
    schemeTokens(text, runs);
    urlCredentials(text, runs);
    secretPairs(text, runs);
    if (text.find('@') != std::string_view::npos) {
        userPasswords(text, runs);
    }
    if (text.find(':') != std::string_view::npos) {
        pgpassLines(text, runs);
    }
    randomTokens(text, runs);
    std::sort(runs.begin(), runs.end(),
              [](const Run &a, const Run &b) { return a.begin != b.begin ? a.begin < b.begin : a.end < b.end; });
    runs.erase(std::unique(runs.begin(), runs.end()), runs.end());
    return runs;
}

} // namespace vorndb
