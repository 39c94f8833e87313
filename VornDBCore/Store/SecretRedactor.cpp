#include "VornDBCore/Store/SecretRedactor.h"

#include "VornDBCore/SQLTools/SQLLexing.h"
#include "VornDBCore/SQLTools/SQLScanner.h"
#include "VornDBCore/Store/SecretRedactorParts.h"

#include <algorithm>
#include <optional>

namespace vorndb {
namespace {

using secrets::Span;
using Kind = SQLScanner::SegmentKind;
using Segment = SQLScanner::Segment;

bool isQuoted(Kind kind)
{
    return kind == Kind::string || kind == Kind::dollarQuoted || kind == Kind::quotedIdentifier;
}

bool isPasswordWord(std::string_view upper)
{
    return upper == "PASSWORD" || upper.ends_with("_PASSWORD");
}

struct Word {
    std::string upper;
    std::size_t end = 0;
};

// Runs of word bytes, quotes or not: the words of a literal read as the text it may become.
std::vector<Word> wordsIn(std::string_view text)
{
    std::vector<Word> words;
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (!SQLScanner::isWordByte(text[pos])) {
            ++pos;
            continue;
        }
        const std::size_t begin = pos;
        while (pos < text.size() && SQLScanner::isWordByte(text[pos])) {
            ++pos;
        }
        words.push_back({SQLLexing::asciiUpper(text.substr(begin, pos - begin)), pos});
    }
    return words;
}

// Words that make a statement set a password or hold other credentials.
bool namesCredentials(const std::vector<Word> &words)
{
    const auto at = [&](std::size_t i) {
        return i < words.size() ? std::string_view(words[i].upper) : std::string_view();
    };
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string_view word = at(i);
        if (word == "IDENTIFIED" || (word == "SET" && at(i + 1) == "PASSWORD") ||
            (word == "CHANGE" && (at(i + 1) == "MASTER" || at(i + 1) == "REPLICATION"))) {
            return true;
        }
        if (word == "CREATE" || word == "ALTER") {
            std::size_t next = i + 1;
            // CREATE OR REPLACE USER, CREATE PERSISTENT SECRET
            while (at(next) == "OR" || at(next) == "REPLACE" || at(next) == "PERSISTENT" || at(next) == "TEMPORARY" ||
                   at(next) == "TEMP") {
                ++next;
            }
            const std::string_view object = at(next);
            if (object == "USER" || object == "ROLE" || object == "GROUP" || object == "SECRET") {
                return true;
            }
        }
    }
    return false;
}

// A literal that is code setting a password (a routine body, a text run by EXECUTE or PREPARE), a
// connection string with a password ("host=h password=x") or a URL with one ("mysql://u:x@h/db").
bool carriesCredentials(std::string_view literal)
{
    const std::vector<Word> words = wordsIn(literal);
    if (namesCredentials(words)) {
        return true;
    }
    for (const Word &word : words) {
        if (word.upper.ends_with("PASSWORD")) {
            const std::size_t next = literal.find_first_not_of(" \t\r\n", word.end);
            if (next != std::string_view::npos && literal[next] == '=') {
                return true;
            }
        }
    }
    const std::size_t scheme = literal.find("://");
    if (scheme != std::string_view::npos) {
        const std::size_t at = literal.find('@', scheme + 3);
        return at != std::string_view::npos &&
               literal.substr(scheme + 3, at - scheme - 3).find(':') != std::string_view::npos;
    }
    return false;
}

// The segments of one statement other than blanks and comments, offsets in the whole text.
std::vector<Segment> codeSegments(std::string_view sql, const SQLStatementRange &range, const SQLLexicalRules &rules)
{
    std::vector<Segment> segments;
    SQLScanner scanner(sql.substr(range.begin, range.end - range.begin), rules);
    while (auto segment = scanner.next()) {
        switch (segment->kind) {
        case Kind::blank:
        case Kind::lineComment:
        case Kind::blockComment:
        case Kind::executableMarker: continue;
        default: break;
        }
        segment->begin += range.begin;
        segment->end += range.begin;
        segments.push_back(*segment);
    }
    return segments;
}

// The literal a PASSWORD word at `keyword` is given: after an optional "=" or "(", with an optional
// character set introducer (N'x', _utf8mb4'x', _binary 'x').
std::optional<Span> literalAfterPassword(std::string_view sql, const std::vector<Segment> &segments,
                                         std::size_t keyword)
{
    std::size_t next = keyword + 1;
    const auto has = [&](std::size_t i) { return i < segments.size(); };
    if (has(next) && segments[next].kind == Kind::symbol &&
        (sql[segments[next].begin] == '=' || sql[segments[next].begin] == '(')) {
        ++next;
    }
    if (has(next) && segments[next].kind == Kind::word) {
        const Segment &word = segments[next];
        const bool introducer = has(next + 1) && isQuoted(segments[next + 1].kind) &&
                                (segments[next + 1].begin == word.end || sql[word.begin] == '_');
        if (!introducer) {
            return std::nullopt;
        }
        ++next;
    }
    if (has(next) && isQuoted(segments[next].kind)) {
        return Span{segments[next].begin, segments[next].end};
    }
    return std::nullopt;
}

// Under one reading: a text with a statement that sets a password loses every quoted run, in all its
// statements (a secret can reach the password statement through a variable set by another one: SET
// @p = '...'); other texts lose the literal given to PASSWORD.
void collect(std::string_view sql, const SQLLexicalRules &rules, secrets::SQLSecrets &found)
{
    std::vector<Span> passwordLiterals;
    bool setsPassword = false;
    for (const SQLStatementRange &range : SQLLexing::cut(sql, rules)) {
        const std::vector<Segment> segments = codeSegments(sql, range, rules);
        std::vector<Word> words;
        for (const Segment &segment : segments) {
            if (segment.kind == Kind::word) {
                words.push_back({SQLLexing::asciiUpper(segment.in(sql)), segment.end});
            } else if (isQuoted(segment.kind) && !setsPassword) {
                setsPassword = carriesCredentials(segment.in(sql));
            }
        }
        setsPassword = setsPassword || namesCredentials(words);
        if (setsPassword) {
            break;
        }
        for (std::size_t i = 0; i < segments.size(); ++i) {
            if (segments[i].kind == Kind::word && isPasswordWord(SQLLexing::asciiUpper(segments[i].in(sql)))) {
                if (const auto literal = literalAfterPassword(sql, segments, i)) {
                    passwordLiterals.push_back(*literal);
                }
            }
        }
    }
    if (!setsPassword) {
        found.spans.insert(found.spans.end(), passwordLiterals.begin(), passwordLiterals.end());
        return;
    }
    found.setsPassword = true;
    SQLScanner scanner(sql, rules);
    while (const auto segment = scanner.next()) {
        if (isQuoted(segment->kind)) {
            found.spans.push_back({segment->begin, segment->end});
        }
    }
}

} // namespace

namespace secrets {

std::string replaced(std::string_view text, std::vector<Span> spans)
{
    std::sort(spans.begin(), spans.end(), [](const Span &a, const Span &b) { return a.begin < b.begin; });
    std::string result;
    std::size_t copied = 0;
    bool replacing = false;
    for (const Span &span : spans) {
        const std::size_t end = std::min(span.end, text.size());
        if (span.begin >= end) {
            continue;
        }
        if (replacing && span.begin <= copied) {
            copied = std::max(copied, end); // overlaps or touches the marker just written
            continue;
        }
        result.append(text.substr(copied, span.begin - copied));
        result.append(SecretRedactor::marker);
        copied = end;
        replacing = true;
    }
    result.append(text.substr(copied));
    return result;
}

SQLSecrets findSQLSecrets(std::string_view sql, SQLDialect dialect)
{
    SQLSecrets found;
    for (const SQLLexicalRules &rules : SQLLexing::readingsFor(sql, dialect)) {
        collect(sql, rules, found);
    }
    return found;
}

} // namespace secrets

QueryHistoryEntry SecretRedactor::redacted(QueryHistoryEntry entry)
{
    if (entry.engine == DatabaseEngine::redis) {
        entry.sql = redactRedisCommand(entry.sql);
        return entry;
    }
    // The history is saved again after every statement, so what is kept must come back unchanged from
    // another pass. A pass can change a later one's view (a removed backslash drops a reading, a removed
    // literal ends a password statement), but every pass that changes something removes quotes, so
    // ordinary text settles at once; text built to keep changing is cut at its first quote.
    const SQLDialect dialect = sqlDialectFor(entry.engine);
    constexpr int passes = 4;
    for (int pass = 0; pass < passes; ++pass) {
        QueryHistoryEntry next = entry;
        if (next.errorMessage) {
            next.errorMessage = redactMessage(*next.errorMessage, next.sql, dialect);
        }
        next.sql = redactSQL(next.sql, dialect);
        if (next == entry) {
            return entry;
        }
        entry = std::move(next);
    }
    const std::size_t quote = entry.sql.find_first_of("'\"`[$");
    if (quote != std::string::npos) {
        entry.sql = entry.sql.substr(0, quote) + std::string(marker);
    }
    if (entry.errorMessage && !entry.errorMessage->empty()) {
        entry.errorMessage = std::string(marker);
    }
    return entry;
}

std::string SecretRedactor::redactSQL(std::string_view sql, SQLDialect dialect)
{
    return secrets::replaced(sql, secrets::findSQLSecrets(sql, dialect).spans);
}

bool SecretRedactor::setsPassword(std::string_view sql, SQLDialect dialect)
{
    return secrets::findSQLSecrets(sql, dialect).setsPassword;
}

} // namespace vorndb
