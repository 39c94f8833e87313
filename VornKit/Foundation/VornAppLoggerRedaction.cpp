#include "VornKit/Foundation/VornAppLogger.h"

#include "VornKit/Text/ASCIICase.h"
#include "VornKit/Text/SecretWords.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {
namespace {

struct Rule {
    const char *pattern;
    const char *replacement;
};

// Applied in this order, each to the whole output of the one before. ICU's \s and \b follow Unicode.
constexpr Rule kRules[] = {
    // Bearer credentials: the word and its white space stay.
    {R"((?i)(bearer\s+)[A-Za-z0-9._\-]{8,})", "$1[REDACTED]"},
    // Secret keys of the OpenAI-compatible chat services.
    {R"(\bsk-[A-Za-z0-9_\-]{10,}\b)", "[REDACTED_KEY]"},
    // Google API keys.
    {R"(\bAIza[0-9A-Za-z\-_]{16,}\b)", "[REDACTED_KEY]"},
};

struct CompiledRule {
    std::unique_ptr<icu::RegexPattern> pattern; // null when it did not compile: the rule is skipped
    icu::UnicodeString replacement;
};

const std::vector<CompiledRule> &compiledRules()
{
    static const std::vector<CompiledRule> rules = [] {
        std::vector<CompiledRule> compiled;
        for (const auto &rule : kRules) {
            UParseError where{};
            UErrorCode status = U_ZERO_ERROR;
            std::unique_ptr<icu::RegexPattern> pattern(
                icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(rule.pattern), 0, where, status));
            if (U_FAILURE(status)) {
                pattern.reset();
            }
            compiled.push_back({std::move(pattern), icu::UnicodeString::fromUTF8(rule.replacement)});
        }
        return compiled;
    }();
    return rules;
}

bool isSchemeByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '.' ||
           c == '-';
}

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The scheme that ends at the "://" found at `separator`, or nothing.
std::string_view schemeBefore(std::string_view text, std::size_t separator)
{
    std::size_t begin = separator;
    while (begin > 0 && isSchemeByte(text[begin - 1])) {
        --begin;
    }
    while (begin < separator && !isLetter(text[begin])) {
        ++begin;
    }
    return text.substr(begin, separator - begin);
}

// Web addresses carry "@" in their paths and queries ("https://host:8443/users?mail=a@b"); database,
// cache and queue URLs hardly ever do.
bool isWebScheme(std::string_view scheme)
{
    const std::string lower = ascii::lowercased(scheme);
    return lower == "http" || lower == "https" || lower == "ws" || lower == "wss";
}

// The start of the next URL (its scheme) in [from, end), or `end`.
std::size_t nextURL(std::string_view text, std::size_t from, std::size_t end)
{
    for (std::size_t separator = text.find("://", from); separator < end; separator = text.find("://", separator + 1)) {
        const std::string_view scheme = schemeBefore(text, separator);
        if (!scheme.empty()) {
            return std::max(from, separator - scheme.size());
        }
    }
    return end;
}

// In a web address, "host:8443/path", "host:443" and "host:8080," name a port, not the start of a
// password; a password there that starts the same way ("12/ab") cannot be told from one and is left.
bool startsWithPort(std::string_view text, std::size_t pos)
{
    std::size_t end = pos;
    unsigned port = 0;
    while (end < text.size() && end - pos < 6 && text[end] >= '0' && text[end] <= '9') {
        port = port * 10 + static_cast<unsigned>(text[end] - '0');
        ++end;
    }
    if (end == pos || port > 65535) {
        return false;
    }
    return end == text.size() || isBlank(text[end]) ||
           std::string_view("/?#,;)]'\"").find(text[end]) != std::string_view::npos;
}

// Passwords inside URLs: scheme://user:password@host keeps the user and the host. A password that
// was not percent-encoded may hold "/", "?", "#", ":", "@" and blanks, so it runs to the last "@" of
// its line before the next URL there (or of the whole line, when a "://" inside the password came
// first). A colon after the host of a database URL with an "@" later on its line is read as a
// password's: better a host name taken than a password kept. Linear in the text: each stretch of a
// line is searched at most twice.
std::string redactURLPasswords(std::string_view text)
{
    std::string out;
    std::size_t copied = 0;
    std::size_t lineEnd = 0;
    std::size_t lastAtOfLine = std::string_view::npos;
    for (std::size_t separator = text.find("://"); separator != std::string_view::npos;
         separator = text.find("://", separator + 1)) {
        const std::string_view scheme = schemeBefore(text, separator);
        if (separator < copied || scheme.empty()) {
            continue;
        }
        std::size_t colon = separator + 3;
        while (colon < text.size() && !isBlank(text[colon]) && text[colon] != '/' && text[colon] != ':' &&
               text[colon] != '@') {
            ++colon;
        }
        if (colon >= text.size() || text[colon] != ':' || (isWebScheme(scheme) && startsWithPort(text, colon + 1))) {
            continue;
        }
        const std::size_t password = colon + 1;
        const auto lastAt = [&](std::size_t end) {
            const std::size_t found = text.substr(password, end - password).rfind('@');
            return found == std::string_view::npos ? found : password + found;
        };
        if (password >= lineEnd) {
            lineEnd = std::min(text.find_first_of("\r\n", password), text.size());
            lastAtOfLine = lastAt(lineEnd);
        }
        std::size_t at = lastAt(nextURL(text, password, lineEnd));
        if (at == std::string_view::npos) {
            at = lastAtOfLine;
        }
        if (at == std::string_view::npos || at <= password) {
            continue;
        }
        out.append(text.substr(copied, password - copied));
        out.append("[REDACTED]");
        copied = at;
        separator = at;
    }
    out.append(text.substr(copied));
    return out;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Values labelled by a name that holds a secret word (password=x, access_token: x, "token": "x",
// SMTP_PASS=x, parola: x, şifre=x): the label stays. A quoted value runs to its closing quote, or to the
// end of the text when none closes it; a bare one to the next blank, comma, semicolon or quote. A Bearer
// credential keeps its word (its own rule took the value).
std::string redactLabelledValues(std::string_view text)
{
    std::string out;
    std::size_t copied = 0;
    for (std::size_t at = text.find_first_of("=:"); at != std::string_view::npos;
         at = text.find_first_of("=:", at + 1)) {
        if (at < copied || (text[at] == ':' && text.substr(at + 1, 2) == "//")) {
            continue;
        }
        std::size_t nameEnd = at;
        while (nameEnd > copied && isSpace(text[nameEnd - 1])) {
            --nameEnd;
        }
        if (nameEnd > copied && (text[nameEnd - 1] == '"' || text[nameEnd - 1] == '\'')) {
            --nameEnd;
        }
        std::size_t nameBegin = nameEnd;
        while (nameBegin > copied && SecretWords::isNameByte(text[nameBegin - 1])) {
            --nameBegin;
        }
        if (nameBegin == nameEnd || !SecretWords::inName(text.substr(nameBegin, nameEnd - nameBegin))) {
            continue;
        }
        std::size_t value = at + 1;
        while (value < text.size() && isSpace(text[value])) {
            ++value;
        }
        if (value >= text.size()) {
            break;
        }
        std::size_t end = value;
        if (text[value] == '"' || text[value] == '\'') {
            const char quote = text[value++];
            end = value;
            while (end < text.size() && text[end] != quote) {
                end += text[end] == '\\' && end + 1 < text.size() ? 2 : 1;
            }
            end = std::min(end, text.size());
        } else {
            const std::string lower = ascii::lowercased(text.substr(value, 7));
            if (lower.starts_with("bearer") && lower.size() == 7 && isBlank(lower[6])) {
                continue;
            }
            while (end < text.size() && !isBlank(text[end]) &&
                   std::string_view(",;\"'").find(text[end]) == std::string_view::npos) {
                ++end;
            }
        }
        if (end == value) {
            continue;
        }
        out.append(text.substr(copied, value - copied));
        out.append("[REDACTED]");
        copied = end;
        at = end > 0 ? end - 1 : 0;
    }
    out.append(text.substr(copied));
    return out;
}

} // namespace

std::string VornAppLogger::redactSecrets(std::string_view text)
{
    icu::UnicodeString current = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), text.size()));
    for (const auto &rule : compiledRules()) {
        if (!rule.pattern) {
            continue;
        }
        UErrorCode status = U_ZERO_ERROR;
        // A compiled pattern is shared by all threads; each call has its own matcher.
        std::unique_ptr<icu::RegexMatcher> matcher(rule.pattern->matcher(current, status));
        if (U_FAILURE(status)) {
            continue;
        }
        // Made by the library, never here: the program then needs none of its data until it is loaded.
        icu::UnicodeString replaced = matcher->replaceAll(rule.replacement, status);
        matcher.reset();
        if (U_SUCCESS(status)) {
            current = std::move(replaced);
        }
    }
    std::string redacted;
    current.toUTF8String(redacted);
    return redactURLPasswords(redactLabelledValues(redacted));
}

} // namespace vorn
