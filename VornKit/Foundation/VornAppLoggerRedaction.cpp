#include "VornKit/Foundation/VornAppLogger.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <memory>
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
    // Labelled bare values: password=x, access_token: x, API-KEY=x.
    {R"((?i)((?:api[_\-]?key|token|secret|password)\s*[=:]\s*)[^\s,;"']+)", "$1[REDACTED]"},
    // The same labels with quoted values, JSON pairs included: password="x", 'secret': 'x', "token": "x".
    // An unterminated quote is redacted to the end of the text rather than let through.
    {R"((?i)((?:api[_\-]?key|token|secret|password)["']?\s*[=:]\s*")(?:[^"\\]|\\.)*("?))", "$1[REDACTED]$2"},
    {R"((?i)((?:api[_\-]?key|token|secret|password)["']?\s*[=:]\s*')(?:[^'\\]|\\.)*('?))", "$1[REDACTED]$2"},
    // Passwords inside URLs: scheme://user:password@host keeps the user and the host.
    {R"(\b([A-Za-z][A-Za-z0-9+.\-]*://[^\s/:@]*:)[^\s/]+@)", "$1[REDACTED]@"},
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

} // namespace

std::string VornAppLogger::redactSecrets(std::string_view text)
{
    icu::UnicodeString current = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), text.size()));
    for (const auto &rule : compiledRules()) {
        if (!rule.pattern) {
            continue;
        }
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeString replaced;
        {
            // A compiled pattern is shared by all threads; each call has its own matcher.
            std::unique_ptr<icu::RegexMatcher> matcher(rule.pattern->matcher(current, status));
            if (U_FAILURE(status)) {
                continue;
            }
            replaced = matcher->replaceAll(rule.replacement, status);
        }
        if (U_SUCCESS(status)) {
            current = std::move(replaced);
        }
    }
    std::string redacted;
    current.toUTF8String(redacted);
    return redacted;
}

} // namespace vorn
