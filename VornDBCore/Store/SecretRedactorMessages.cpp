#include "VornDBCore/Store/SecretRedactor.h"

#include "VornDBCore/SQLTools/SQLScanner.h"
#include "VornDBCore/Store/SecretRedactorParts.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>

namespace vorndb {
namespace {

using secrets::Span;
using Kind = SQLScanner::SegmentKind;

// A message quotes statement text without saying whose lexer reads it: strings in '...', "...",
// E'...' and $tag$...$tag$, with and without backslash escapes.
constexpr std::array<SQLLexicalRules, 2> messageReadings{
    SQLLexicalRules{.escapeStringPrefix = true, .doubleQuotedStrings = true, .dollarQuotes = true},
    SQLLexicalRules{
        .backslashEscapes = true, .escapeStringPrefix = true, .doubleQuotedStrings = true, .dollarQuotes = true}};

bool isQuoted(Kind kind)
{
    return kind == Kind::string || kind == Kind::dollarQuoted || kind == Kind::quotedIdentifier;
}

// The first segment at or after `pos` that is no blank or comment. It is looked for only a little way
// ahead: every keyword of a long message must not read the same long comment to its end again.
std::optional<SQLScanner::Segment> codeAt(std::string_view text, std::size_t pos, const SQLLexicalRules &rules)
{
    constexpr std::size_t reach = 256;
    const std::string_view ahead = text.substr(pos, reach);
    SQLScanner skipper(ahead, rules);
    while (const auto segment = skipper.next()) {
        if (segment->kind == Kind::blank || segment->kind == Kind::lineComment || segment->kind == Kind::blockComment) {
            if (segment->end == ahead.size() && ahead.size() == reach) {
                return std::nullopt;
            }
            continue;
        }
        // Read again without the limit: a literal runs as far as it runs.
        SQLScanner whole(text.substr(pos + segment->begin), rules);
        auto code = whole.next();
        if (!code) {
            return std::nullopt;
        }
        code->begin += pos + segment->begin;
        code->end += pos + segment->begin;
        return code;
    }
    return std::nullopt;
}

bool isWord(std::string_view text, const SQLScanner::Segment &segment, std::string_view upper)
{
    return segment.kind == Kind::word && secrets::is(segment.in(text), upper);
}

std::optional<Span> literalAt(std::string_view text, std::size_t pos, const SQLLexicalRules &rules)
{
    auto segment = codeAt(text, pos, rules);
    if (segment && segment->kind == Kind::word) {
        if (segment->end < text.size() && (text[segment->end] == '\'' || text[segment->end] == '"')) {
            segment = codeAt(text, segment->end, rules); // an introducer: N'x', _utf8mb4'x'
        }
    }
    if (segment && isQuoted(segment->kind)) {
        return Span{segment->begin, segment->end};
    }
    return std::nullopt;
}

// After a word naming a secret: an optional "=" or "(", then the literal. A message quoting the keyword itself ("near
// \"PASSWORD\"") has its closing quote right after it, so a separator is required.
std::optional<Span> afterPassword(std::string_view text, std::size_t keywordEnd, const SQLLexicalRules &rules)
{
    const auto next = codeAt(text, keywordEnd, rules);
    if (!next) {
        return std::nullopt;
    }
    const char c = text[next->begin];
    if (c == '=' || c == '(') {
        return literalAt(text, next->end, rules);
    }
    return next->begin == keywordEnd ? std::nullopt : literalAt(text, next->begin, rules);
}

// After IDENTIFIED: BY, or WITH or VIA and a plugin name and then BY, AS or USING; then the literal.
std::optional<Span> afterIdentified(std::string_view text, std::size_t keywordEnd, const SQLLexicalRules &rules)
{
    auto next = codeAt(text, keywordEnd, rules);
    if (next && (isWord(text, *next, "WITH") || isWord(text, *next, "VIA"))) {
        const auto plugin = codeAt(text, next->end, rules);
        next = plugin ? codeAt(text, plugin->end, rules) : std::nullopt;
    }
    if (!next) {
        return std::nullopt;
    }
    if (!isWord(text, *next, "BY") && !isWord(text, *next, "AS") && !isWord(text, *next, "USING")) {
        return std::nullopt;
    }
    return literalAt(text, next->end, rules);
}

// Where the message repeats the whole statement (MariaDB's client prints each statement it sends
// between two rules of dashes): there the statement's own secrets are known exactly, so they are
// added to `spans` and the repeats are given back.
std::vector<Span> wholeStatementRepeats(std::string_view message, std::string_view sql,
                                        const std::vector<Span> &secrets, std::vector<Span> &spans)
{
    std::size_t begin = 0;
    std::size_t end = sql.size();
    const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    const auto trim = [&] {
        while (begin < end && blank(sql[begin])) {
            ++begin;
        }
        while (end > begin && blank(sql[end - 1])) {
            --end;
        }
    };
    trim();
    if (end > begin && sql[end - 1] == ';') {
        --end;
        trim();
    }
    std::vector<Span> repeats;
    const std::string_view statement = sql.substr(begin, end - begin);
    if (statement.empty()) {
        return repeats;
    }
    for (std::size_t at = message.find(statement); at != std::string_view::npos;
         at = message.find(statement, at + statement.size())) {
        repeats.push_back({at, at + statement.size()});
        for (const Span &secret : secrets) {
            const std::size_t from = std::max(secret.begin, begin);
            const std::size_t to = std::min(secret.end, end);
            if (from < to) {
                spans.push_back({at + from - begin, at + to - begin});
            }
        }
    }
    return repeats;
}

// Outside the repeats of the whole statement: everything from the first quote of the message to the
// end of its last one (to the end of the message when there is only one), and the statement lines
// that PostgreSQL's and DuckDB's clients echo under an error ("LINE 3: ..."), which may be cut to
// start or end inside a literal.
std::vector<Span> quotedAndEchoed(std::string_view message, const std::vector<Span> &repeats)
{
    std::vector<Span> spans;
    constexpr SQLLexicalRules dollarTags{.dollarQuotes = true};
    std::optional<std::size_t> first;
    std::size_t last = 0;
    std::size_t count = 0;
    auto nextRepeat = repeats.begin();
    for (std::size_t pos = 0; pos < message.size();) {
        if (nextRepeat != repeats.end() && pos >= nextRepeat->begin) {
            pos = std::max(pos, nextRepeat->end);
            ++nextRepeat;
            continue;
        }
        const char c = message[pos];
        std::size_t end = 0;
        if (c == '\'' || c == '"' || c == '`') {
            end = pos + 1;
        } else if (c == '$') {
            // Read on its own: a closing tag right after the body's last word is a tag all the same.
            const SQLScanner tag(message.substr(pos), dollarTags);
            if (const auto tagEnd = tag.dollarTagEnd(0)) {
                end = pos + *tagEnd;
            }
        }
        if (end == 0) {
            ++pos;
            continue;
        }
        if (!first) {
            first = pos;
        }
        last = end;
        pos = end;
        ++count;
    }
    if (first) {
        spans.push_back({*first, count > 1 ? last : message.size()});
    }
    for (std::size_t line = 0; line < message.size();) {
        std::size_t lineEnd = message.find('\n', line);
        if (lineEnd == std::string_view::npos) {
            lineEnd = message.size();
        }
        const std::string_view text = message.substr(line, lineEnd - line);
        if (text.starts_with("LINE ")) {
            const std::size_t digitsEnd = text.find_first_not_of("0123456789", 5);
            if (digitsEnd != 5 && digitsEnd != std::string_view::npos && text[digitsEnd] == ':') {
                const Span echo{line + digitsEnd + (text.substr(digitsEnd, 2) == ": " ? 2 : 1), lineEnd};
                const bool whole = std::any_of(repeats.begin(), repeats.end(), [&](const Span &repeat) {
                    return repeat.begin <= echo.begin && echo.end <= repeat.end;
                });
                if (!whole) {
                    spans.push_back(echo);
                }
            }
        }
        line = lineEnd + 1;
    }
    return spans;
}

// The text a statement's literal holds, without its quotes or dollar tags.
std::string_view bodyOf(std::string_view literal)
{
    if (literal.starts_with('$')) {
        const std::size_t tagEnd = literal.find('$', 1) + 1;
        const std::string_view tag = literal.substr(0, tagEnd);
        std::string_view body = literal.substr(tagEnd);
        if (body.ends_with(tag)) {
            body.remove_suffix(tag.size());
        }
        return body;
    }
    const std::size_t open = literal.find_first_of("'\"`[");
    if (open == std::string_view::npos) {
        return literal;
    }
    std::string_view body = literal.substr(open + 1);
    const char close = literal[open] == '[' ? ']' : literal[open];
    if (!body.empty() && body.back() == close) {
        body.remove_suffix(1);
    }
    return body;
}

// Wherever the message repeats a secret of the statement. Short ones are left to the other rules: a
// two-letter secret would mask every such pair of letters in the message.
void addRepeats(std::string_view message, std::string_view secret, std::vector<Span> &spans)
{
    constexpr std::size_t shortest = 4;
    if (secret.size() < shortest || SecretRedactor::marker.find(secret) != std::string_view::npos) {
        return;
    }
    for (std::size_t at = message.find(secret); at != std::string_view::npos; at = message.find(secret, at + 1)) {
        spans.push_back({at, at + secret.size()});
    }
}

bool isLetterOrDigit(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The word that ends right before `end` (blanks skipped), or an empty view.
std::string_view wordBefore(std::string_view line, std::size_t end)
{
    while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t')) {
        --end;
    }
    std::size_t begin = end;
    while (begin > 0 && isLetterOrDigit(line[begin - 1])) {
        --begin;
    }
    return line.substr(begin, end - begin);
}

// The labels of a message's parts ("ERROR:  ...", "DETAIL:  ...") and of where it happened ("at line
// 3: ..."): what follows their colon is the message, not a value.
bool labelsMessage(std::string_view word)
{
    static constexpr std::string_view labels[] = {"ERROR", "DETAIL", "HINT", "CONTEXT",   "WARNING", "NOTICE", "FATAL",
                                                  "PANIC", "LOG",    "INFO", "STATEMENT", "QUERY",   "Error",  "LINE"};
    return word.empty() || (word.back() >= '0' && word.back() <= '9') ||
           std::find(std::begin(labels), std::end(labels), word) != std::end(labels);
}

// Whether the quoted run opening at `open` of a line is a value of a row rather than a name: after a
// colon ("for type integer: \"x\"", "Incorrect integer value: 'x'", "column n: \"x\""), or after "value",
// "entry", "string", "token", "literal" or "Duplicate key".
bool quotesValue(std::string_view line, std::size_t open)
{
    std::size_t end = open;
    while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t')) {
        --end;
    }
    if (end > 0 && line[end - 1] == ':') {
        return !labelsMessage(wordBefore(line, end - 1));
    }
    const std::string_view word = wordBefore(line, open);
    if (secrets::is(word, "VALUE") || secrets::is(word, "ENTRY") || secrets::is(word, "STRING") ||
        secrets::is(word, "TOKEN") || secrets::is(word, "LITERAL")) {
        return true;
    }
    return secrets::is(word, "KEY") && secrets::is(wordBefore(line, end - word.size()), "DUPLICATE");
}

// The values in one line of a server's message; `lineEnd` bounds the line and `messageEnd` the message
// (a value that holds a line break runs on past its line).
void rowValuesInLine(std::string_view message, std::size_t lineBegin, std::size_t lineEnd, std::vector<Span> &spans)
{
    const std::string_view line = message.substr(lineBegin, lineEnd - lineBegin);
    const auto lastClosingParen = [&](std::size_t from) {
        const std::size_t close = line.rfind(')');
        return close != std::string_view::npos && close >= from ? lineBegin + close : message.size();
    };
    // Key (api_key)=(sk_live_...) already exists; Failing row contains (1, sk_live_..., null).
    if (const std::size_t key = line.find("Key ("); key != std::string_view::npos) {
        if (const std::size_t values = line.find(")=(", key); values != std::string_view::npos) {
            spans.push_back({lineBegin + values + 3, lastClosingParen(values + 3)});
        }
    }
    if (const std::size_t row = line.find("Failing row contains ("); row != std::string_view::npos) {
        const std::size_t begin = row + std::string_view("Failing row contains (").size();
        spans.push_back({lineBegin + begin, lastClosingParen(begin)});
    }
    for (std::size_t pos = 0; pos < line.size(); ++pos) {
        const char quote = line[pos];
        if (quote != '\'' && quote != '"') {
            continue;
        }
        if (!quotesValue(line, pos)) {
            const std::size_t close = line.find(quote, pos + 1);
            if (close == std::string_view::npos) {
                break;
            }
            pos = close;
            continue;
        }
        // A value may hold its own quotes: it runs to the last quote of its kind on the line, except where
        // a name follows it in quotes of that kind (MariaDB's "Duplicate entry 'x' for key 'k'").
        std::size_t close = line.rfind(quote);
        if (const std::size_t forKey = line.rfind(std::string(1, quote) + " for key ");
            forKey != std::string_view::npos && forKey > pos) {
            close = forKey;
        }
        if (close == std::string_view::npos || close <= pos) {
            spans.push_back({lineBegin + pos + 1, message.size()});
            return;
        }
        spans.push_back({lineBegin + pos + 1, lineBegin + close});
        pos = close;
    }
}

} // namespace

namespace secrets {

std::vector<Span> rowValuesInMessage(std::string_view message)
{
    std::vector<Span> spans;
    for (std::size_t line = 0; line < message.size();) {
        std::size_t lineEnd = message.find('\n', line);
        if (lineEnd == std::string_view::npos) {
            lineEnd = message.size();
        }
        // An echoed statement line is the statement's, which has rules of its own.
        if (!message.substr(line, lineEnd - line).starts_with("LINE ")) {
            rowValuesInLine(message, line, lineEnd, spans);
        }
        line = lineEnd + 1;
    }
    return spans;
}

std::vector<Span> keywordLiteralsInMessage(std::string_view message)
{
    std::vector<Span> spans;
    for (const SQLLexicalRules &rules : messageReadings) {
        std::size_t pos = 0;
        while (pos < message.size()) {
            if (!SQLScanner::isWordByte(message[pos])) {
                ++pos;
                continue;
            }
            const std::size_t begin = pos;
            while (pos < message.size() && SQLScanner::isWordByte(message[pos])) {
                ++pos;
            }
            const std::string_view word = message.substr(begin, pos - begin);
            std::optional<Span> literal;
            if (secrets::namesSecret(word)) {
                literal = afterPassword(message, pos, rules);
            } else if (secrets::is(word, "IDENTIFIED")) {
                literal = afterIdentified(message, pos, rules);
            }
            if (literal) {
                spans.push_back(*literal);
            }
        }
    }
    return spans;
}

std::string redactedMessage(std::string_view message, std::string_view sql, const SQLSecrets &found)
{
    std::vector<Span> spans;
    if (found.setsPassword) {
        const std::vector<Span> repeats = wholeStatementRepeats(message, sql, found.spans, spans);
        const std::vector<Span> quoted = quotedAndEchoed(message, repeats);
        spans.insert(spans.end(), quoted.begin(), quoted.end());
    } else {
        spans = keywordLiteralsInMessage(message);
    }
    const std::vector<Span> values = rowValuesInMessage(message);
    spans.insert(spans.end(), values.begin(), values.end());
    // Each secret is searched for in the whole message: a text with very many literals is left to the
    // rules above.
    constexpr std::size_t mostSearched = 64;
    for (const Span &secret : std::span(found.spans).first(std::min(found.spans.size(), mostSearched))) {
        const std::string_view literal = sql.substr(secret.begin, secret.end - secret.begin);
        addRepeats(message, literal, spans);
        addRepeats(message, bodyOf(literal), spans);
    }
    return replaced(message, std::move(spans));
}

} // namespace secrets

std::string SecretRedactor::redactServerMessage(std::string_view message)
{
    std::vector<Span> spans = secrets::rowValuesInMessage(message);
    // Echoed lines ("LINE 1: ...", "near '...'") are cut anywhere, inside a literal too: from the first
    // quote of such a line to its last.
    for (std::size_t line = 0; line < message.size();) {
        const std::size_t lineEnd = std::min(message.find('\n', line), message.size());
        const std::string_view text = message.substr(line, lineEnd - line);
        const std::size_t near = text.find("near ");
        const std::size_t from = text.starts_with("LINE ") ? text.find(':') : near;
        if (from != std::string_view::npos) {
            const std::size_t first = text.find_first_of("'\"", from);
            const std::size_t last = text.find_last_of("'\"");
            if (first != std::string_view::npos) {
                spans.push_back({line + first, last > first ? line + last + 1 : lineEnd});
            }
        }
        line = lineEnd + 1;
    }
    return secrets::replaced(message, std::move(spans));
}

std::string SecretRedactor::redactMessage(std::string_view message, std::string_view sql, SQLDialect dialect)
{
    return secrets::redactedMessage(message, sql, secrets::findSQLSecrets(sql, dialect));
}

} // namespace vorndb
