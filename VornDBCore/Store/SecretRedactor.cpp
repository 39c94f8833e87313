#include "VornDBCore/Store/SecretRedactor.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace vorndb {
namespace {

bool isWordByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           static_cast<unsigned char>(c) >= 0x80;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool equalsIgnoringCase(std::string_view text, std::string_view upper)
{
    if (text.size() != upper.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
        if (c != upper[i]) {
            return false;
        }
    }
    return true;
}

// Scans SQL text: words, quoted texts and comments, so keywords inside literals and comments are
// not mistaken for the real ones and an apostrophe in a comment does not start a literal.
class SQLScanner {
public:
    SQLScanner(std::string_view text, bool backslashEscapes) : text_(text), backslashEscapes_(backslashEscapes) {}

    std::size_t position() const { return pos_; }
    bool atEnd() const { return pos_ >= text_.size(); }
    char current() const { return text_[pos_]; }

    void skipBlanksAndComments()
    {
        while (!atEnd()) {
            if (isBlank(current())) {
                ++pos_;
            } else if (text_.substr(pos_, 2) == "--") {
                const auto end = text_.find('\n', pos_);
                pos_ = end == std::string_view::npos ? text_.size() : end + 1;
            } else if (text_.substr(pos_, 2) == "/*") {
                const auto end = text_.find("*/", pos_ + 2);
                pos_ = end == std::string_view::npos ? text_.size() : end + 2;
            } else {
                return;
            }
        }
    }

    // A quoted text from the quote at the current position to its closing quote (a doubled quote
    // and a backslash with the character after it stay inside; an unclosed one runs to the end).
    void skipQuoted()
    {
        const char quote = current();
        ++pos_;
        while (!atEnd()) {
            const char c = current();
            if (c == '\\' && backslashEscapes_ && quote != '`') {
                pos_ += 2;
            } else if (c == quote) {
                ++pos_;
                if (atEnd() || current() != quote) {
                    break;
                }
                ++pos_;
            } else {
                ++pos_;
            }
        }
        if (pos_ > text_.size()) {
            pos_ = text_.size();
        }
    }

    std::string_view word()
    {
        const std::size_t start = pos_;
        while (!atEnd() && isWordByte(current())) {
            ++pos_;
        }
        return text_.substr(start, pos_ - start);
    }

    bool atLiteral() const { return !atEnd() && (current() == '\'' || current() == '"'); }

    void advance() { ++pos_; }

private:
    std::string_view text_;
    bool backslashEscapes_;
    std::size_t pos_ = 0;
};

// After PASSWORD: blanks, an optional "=", blanks, then the literal. A message quoting the keyword
// itself ("near \"PASSWORD\"") has its closing quote right after it, so there a separator is required.
bool moveToPasswordLiteral(SQLScanner &scanner, bool needSeparator)
{
    const std::size_t keywordEnd = scanner.position();
    scanner.skipBlanksAndComments();
    if (needSeparator && scanner.position() == keywordEnd && (scanner.atEnd() || scanner.current() != '=')) {
        return false;
    }
    if (!scanner.atEnd() && scanner.current() == '=') {
        scanner.advance();
        scanner.skipBlanksAndComments();
    }
    return scanner.atLiteral();
}

// After IDENTIFIED: BY, or WITH and a plugin name and then BY, then the literal.
bool moveToIdentifiedLiteral(SQLScanner &scanner)
{
    scanner.skipBlanksAndComments();
    std::string_view next = scanner.word();
    if (equalsIgnoringCase(next, "WITH")) {
        scanner.skipBlanksAndComments();
        if (scanner.atLiteral()) {
            scanner.skipQuoted();
        } else {
            scanner.word();
        }
        scanner.skipBlanksAndComments();
        next = scanner.word();
    }
    if (!equalsIgnoringCase(next, "BY")) {
        return false;
    }
    scanner.skipBlanksAndComments();
    return scanner.atLiteral();
}

struct Span {
    std::size_t begin;
    std::size_t end;
};

std::string replaceSpans(std::string_view text, const std::vector<Span> &spans)
{
    std::string result;
    std::size_t copied = 0;
    for (const Span &span : spans) {
        result.append(text.substr(copied, span.begin - copied));
        result.append(SecretRedactor::marker);
        copied = span.end;
    }
    result.append(text.substr(copied));
    return result;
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

// With `skipLiterals` false the keywords are looked for inside quoted texts as well, for messages
// that quote a piece of a statement with unbalanced quotes.
std::vector<Span> sqlSecrets(std::string_view sql, bool backslashEscapes, bool skipLiterals)
{
    std::vector<Span> secrets;
    SQLScanner scanner(sql, backslashEscapes);
    while (!scanner.atEnd()) {
        scanner.skipBlanksAndComments();
        if (scanner.atEnd()) {
            break;
        }
        const char c = scanner.current();
        if (skipLiterals && (c == '\'' || c == '"' || c == '`')) {
            scanner.skipQuoted();
            continue;
        }
        if (!isWordByte(c)) {
            scanner.advance();
            continue;
        }
        const std::string_view word = scanner.word();
        const bool found = (equalsIgnoringCase(word, "PASSWORD") && moveToPasswordLiteral(scanner, !skipLiterals)) ||
                           (equalsIgnoringCase(word, "IDENTIFIED") && moveToIdentifiedLiteral(scanner));
        if (found) {
            const std::size_t begin = scanner.position();
            scanner.skipQuoted();
            secrets.push_back({begin, scanner.position()});
        }
    }
    return secrets;
}

std::string redactPasswordLiterals(std::string_view text, bool skipLiterals)
{
    // Dialects disagree on whether a backslash escapes a quote; redact what either reading finds.
    std::vector<Span> secrets = sqlSecrets(text, false, skipLiterals);
    const std::vector<Span> escaped = sqlSecrets(text, true, skipLiterals);
    secrets.insert(secrets.end(), escaped.begin(), escaped.end());
    std::sort(secrets.begin(), secrets.end(), [](const Span &a, const Span &b) { return a.begin < b.begin; });
    std::vector<Span> merged;
    for (const Span &span : secrets) {
        if (!merged.empty() && span.begin <= merged.back().end) {
            merged.back().end = std::max(merged.back().end, span.end);
        } else {
            merged.push_back(span);
        }
    }
    return replaceSpans(text, merged);
}

} // namespace

std::string SecretRedactor::redactSQL(std::string_view sql)
{
    return redactPasswordLiterals(sql, true);
}

std::string SecretRedactor::redactMessage(std::string_view message)
{
    return redactPasswordLiterals(message, false);
}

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
        return replaceSpans(commandLine, {{tokens[first].span.begin, tokens[last - 1].span.end}});
    };
    if (equalsIgnoringCase(tokens[0].value, "AUTH")) {
        return redactAfter(0, tokens.size());
    }
    if (equalsIgnoringCase(tokens[0].value, "HELLO")) {
        for (std::size_t i = 1; i < tokens.size(); ++i) {
            if (equalsIgnoringCase(tokens[i].value, "AUTH")) {
                return redactAfter(i, 2);
            }
        }
    }
    return std::string(commandLine);
}

} // namespace vorndb
