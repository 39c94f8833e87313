#include "VornDBCore/Store/SecretRedactor.h"

#include "VornDBCore/Store/SecretRedactorParts.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace vorndb {
namespace {

using secrets::Span;

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Unicode White_Space characters other than ASCII ones, by their UTF-8 length at `pos` (0 if none).
std::size_t unicodeBlankLength(std::string_view text, std::size_t pos)
{
    const auto byte = [&](std::size_t i) {
        return pos + i < text.size() ? static_cast<unsigned char>(text[pos + i]) : 0u;
    };
    if (byte(0) == 0xC2 && (byte(1) == 0x85 || byte(1) == 0xA0)) {
        return 2;
    }
    if (byte(0) == 0xE1 && byte(1) == 0x9A && byte(2) == 0x80) {
        return 3;
    }
    if (byte(0) == 0xE2 && byte(1) == 0x80 &&
        ((byte(2) >= 0x80 && byte(2) <= 0x8A) || byte(2) == 0xA8 || byte(2) == 0xA9 || byte(2) == 0xAF)) {
        return 3;
    }
    if (byte(0) == 0xE2 && byte(1) == 0x81 && byte(2) == 0x9F) {
        return 3;
    }
    if (byte(0) == 0xE3 && byte(1) == 0x80 && byte(2) == 0x80) {
        return 3;
    }
    return 0;
}

struct Token {
    Span span;
    std::string value;
};

// The Redis console's tokenizer: blanks separate, single quotes keep everything, double quotes
// take backslash escapes, touching pieces form one token.
std::vector<Token> redisTokens(std::string_view line)
{
    std::vector<Token> tokens;
    std::optional<Token> token;
    char quote = 0;
    std::size_t pos = 0;
    while (pos < line.size()) {
        const char c = line[pos];
        if (quote == 0) {
            const std::size_t blank = isBlank(c) ? 1 : unicodeBlankLength(line, pos);
            if (blank > 0) {
                if (token) {
                    token->span.end = pos;
                    tokens.push_back(std::move(*token));
                    token.reset();
                }
                pos += blank;
                continue;
            }
            if (!token) {
                token = Token{{pos, pos}, {}};
            }
            if (c == '\'' || c == '"') {
                quote = c;
            } else {
                token->value += c;
            }
            ++pos;
        } else if (c == quote) {
            quote = 0;
            ++pos;
        } else if (quote == '"' && c == '\\' && pos + 1 < line.size()) {
            token->value += line[pos + 1];
            pos += 2;
        } else {
            token->value += c;
            ++pos;
        }
    }
    if (token) {
        token->span.end = line.size();
        tokens.push_back(std::move(*token));
    }
    return tokens;
}

} // namespace

std::string SecretRedactor::redactRedisCommand(std::string_view commandLine)
{
    const std::vector<Token> tokens = redisTokens(commandLine);
    if (tokens.empty()) {
        return std::string(commandLine);
    }
    const auto redactAfter = [&](std::size_t keyword, std::size_t count) {
        const std::size_t first = keyword + 1;
        const std::size_t last = std::min(tokens.size(), first + count);
        if (first >= last) {
            return std::string(commandLine);
        }
        return secrets::replaced(commandLine, {{tokens[first].span.begin, tokens[last - 1].span.end}});
    };
    const auto is = [](const Token &token, std::string_view upper) { return secrets::is(token.value, upper); };
    if (is(tokens[0], "AUTH")) {
        return redactAfter(0, tokens.size());
    }
    if (is(tokens[0], "HELLO")) {
        for (std::size_t i = 1; i < tokens.size(); ++i) {
            if (is(tokens[i], "AUTH")) {
                // The user name and the password each become a marker: one marker for both would be read
                // as the user name when the kept history is saved again, and the next word taken.
                std::vector<Span> spans;
                for (std::size_t arg = i + 1; arg < std::min(tokens.size(), i + 3); ++arg) {
                    spans.push_back(tokens[arg].span);
                }
                return secrets::replaced(commandLine, spans);
            }
        }
    }
    return std::string(commandLine);
}

} // namespace vorndb
