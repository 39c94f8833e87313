#include "VornDBCore/Store/SecretRedactor.h"

#include "VornDBCore/Models/DatabaseEngineDescription.h"
#include "VornDBCore/SQLTools/SQLLexing.h"
#include "VornDBCore/SQLTools/SQLScanner.h"
#include "VornDBCore/Store/SecretRedactorParts.h"
#include "VornKit/Text/ASCIICase.h"
#include "VornKit/Text/Utf8.h"

#include <algorithm>
#include <optional>

namespace vorndb {
namespace {

using secrets::is;
using secrets::Span;
using Kind = SQLScanner::SegmentKind;
using Segment = SQLScanner::Segment;

bool isQuoted(Kind kind)
{
    return kind == Kind::string || kind == Kind::dollarQuoted || kind == Kind::quotedIdentifier;
}

bool endsWith(std::string_view word, std::string_view upper)
{
    return word.size() >= upper.size() && is(word.substr(word.size() - upper.size()), upper);
}

// Follows the words of a statement (or of a literal read as one) for those that make it set a password
// or hold other credentials: IDENTIFIED, SET PASSWORD, CHANGE MASTER or REPLICATION, and CREATE or
// ALTER [OR REPLACE | PERSISTENT | TEMPORARY] USER, ROLE, GROUP or SECRET.
class CredentialWords {
public:
    // True once the words so far name credentials.
    bool feed(std::string_view word)
    {
        const Previous previous = previous_;
        previous_ = Previous::other;
        // A statement that starts UPDATE t SET password = ... assigns a column: its value is found by
        // what it is bound to.
        if (firstWord_ && (is(word, "UPDATE") || is(word, "INSERT") || is(word, "REPLACE"))) {
            inRowChange_ = true;
        }
        firstWord_ = false;
        if (is(word, "IDENTIFIED") || (previous == Previous::set && !inRowChange_ && is(word, "PASSWORD")) ||
            (previous == Previous::change && (is(word, "MASTER") || is(word, "REPLICATION")))) {
            return found_ = true;
        }
        if (previous == Previous::create) {
            if (is(word, "USER") || is(word, "ROLE") || is(word, "GROUP") || is(word, "SECRET")) {
                return found_ = true;
            }
            if (is(word, "OR") || is(word, "REPLACE") || is(word, "PERSISTENT") || is(word, "TEMPORARY") ||
                is(word, "TEMP")) {
                previous_ = Previous::create;
            }
        }
        if (is(word, "CREATE") || is(word, "ALTER")) {
            previous_ = Previous::create;
        } else if (is(word, "SET")) {
            previous_ = Previous::set;
        } else if (is(word, "CHANGE")) {
            previous_ = Previous::change;
        }
        return found_;
    }

    void endStatement()
    {
        previous_ = Previous::other;
        inRowChange_ = false;
        firstWord_ = true;
    }

private:
    enum class Previous { other, create, set, change };
    Previous previous_ = Previous::other;
    bool inRowChange_ = false;
    bool firstWord_ = true;
    bool found_ = false;
};

// Whether the text holds every letter sequence one of the rules needs, quoted, commented or not:
// most statements hold none and are left without being read.
bool mayHoldSecrets(std::string_view text)
{
    const std::string lower = vorn::ascii::lowercased(text);
    const auto has = [&](std::string_view needle) { return lower.find(needle) != std::string::npos; };
    return has("password") || has("identified") || has("://") || has("secret") || has("_token") ||
           ((has("create") || has("alter")) && (has("user") || has("role") || has("group") || has("secret"))) ||
           (has("change") && (has("master") || has("replication"))) || has("program") || has("command") ||
           has("pass") || has("pwd") || has("token") || has("key") || has("crypt") || has("hmac") || has("code") ||
           has("credential") || secrets::holdsSecretPair(text);
}

// Where a literal is a command line: after PROGRAM (COPY ... FROM PROGRAM) and given to a setting that
// runs one (archive_command = '...', restore_command TO '...').
bool namesCommand(std::string_view word)
{
    return is(word, "PROGRAM") || endsWith(word, "COMMAND");
}

// A literal that is code setting a password (a routine body, a text run by EXECUTE or PREPARE), a
// connection string with a secret ("host=h password=x", "DSN=d;PWD=x", "AccountKey=x", a URL's
// "?sig=x"), a URL with a password ("mysql://u:x@h/db"), or code that runs a command line carrying one.
// Its words are runs of word bytes, quotes or not, as the text it may become would have them.
bool carriesCredentials(std::string_view literal)
{
    if (secrets::holdsSecretPair(literal)) {
        return true;
    }
    CredentialWords words;
    std::size_t pos = 0;
    while (pos < literal.size()) {
        if (!SQLScanner::isWordByte(literal[pos])) {
            ++pos;
            continue;
        }
        const std::size_t begin = pos;
        while (pos < literal.size() && SQLScanner::isWordByte(literal[pos])) {
            ++pos;
        }
        const std::string_view word = literal.substr(begin, pos - begin);
        if (words.feed(word) || (namesCommand(word) && secrets::commandCarriesCredentials(literal.substr(pos)))) {
            return true;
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

// A number as a literal: decimal, 0x hexadecimal or 0b bits (MySQL reads PASSWORD(0x733363) as the
// bytes of a text), from a word that starts with a digit, or a "." and one, through its fraction and
// exponent: the span that goes.
std::optional<Span> numberAt(std::string_view sql, std::size_t begin)
{
    const auto digit = [&](std::size_t at) { return at < sql.size() && sql[at] >= '0' && sql[at] <= '9'; };
    if (!digit(begin) && !(sql[begin] == '.' && digit(begin + 1))) {
        return std::nullopt;
    }
    std::size_t end = begin;
    while (end < sql.size()) {
        const char c = sql[end];
        const bool sign = (c == '+' || c == '-') && end > begin && (sql[end - 1] == 'e' || sql[end - 1] == 'E');
        if (!(SQLScanner::isWordByte(c) || c == '.' || sign)) {
            break;
        }
        ++end;
    }
    return Span{begin, end};
}

// The literal a word naming a secret (PASSWORD, s3_secret_access_key) is given: after an optional "="
// or "(", with an optional character set introducer (N'x', _utf8mb4'x', _binary 'x'). Fed the segments
// after the word, blanks and comments left out.
class PasswordLiteral {
public:
    void start() { step_ = Step::afterKeyword; }

    std::optional<Span> feed(std::string_view sql, const Segment &segment)
    {
        const Step step = step_;
        step_ = Step::none;
        if (step == Step::none) {
            return std::nullopt;
        }
        if (isQuoted(segment.kind)) {
            const bool introduced = step != Step::afterIntroducer || segment.begin == introducerEnd_ || underscore_;
            return introduced ? std::optional<Span>(Span{segment.begin, segment.end}) : std::nullopt;
        }
        if (step != Step::afterIntroducer && segment.kind != Kind::blank) {
            if (const auto number = numberAt(sql, segment.begin)) {
                return number;
            }
        }
        if (step == Step::afterKeyword && segment.kind == Kind::symbol &&
            (sql[segment.begin] == '=' || sql[segment.begin] == '(')) {
            step_ = Step::afterSeparator;
        } else if (step != Step::afterIntroducer && segment.kind == Kind::word) {
            step_ = Step::afterIntroducer;
            introducerEnd_ = segment.end;
            underscore_ = sql[segment.begin] == '_';
        }
        return std::nullopt;
    }

private:
    enum class Step { none, afterKeyword, afterSeparator, afterIntroducer };
    Step step_ = Step::none;
    std::size_t introducerEnd_ = 0;
    bool underscore_ = false;
};

// Under one reading: a text with a statement that sets a password loses every quoted run, in all its
// statements (a secret can reach the password statement through a variable set by another one: SET
// @p = '...'); other texts lose the literal given to a word naming a secret. One pass, nothing kept but
// the spans.
void collect(std::string_view sql, const SQLLexicalRules &rules, secrets::SQLSecrets &found)
{
    std::vector<Span> passwordLiterals;
    CredentialWords words;
    PasswordLiteral literal;
    SQLScanner scanner(sql, rules);
    bool setsPassword = false;
    bool commandNext = false; // the next literal is a command line
    while (const auto segment = scanner.next()) {
        const bool command = commandNext;
        commandNext = false;
        switch (segment->kind) {
        case Kind::blank:
        case Kind::lineComment:
        case Kind::blockComment:
        case Kind::executableMarker: commandNext = command; continue;
        case Kind::terminator: words.endStatement(); break;
        case Kind::word:
            setsPassword = words.feed(segment->in(sql));
            // TO, and a prefix or introducer right before the literal (E'...'), keep it a command line.
            commandNext =
                namesCommand(segment->in(sql)) ||
                (command && (is(segment->in(sql), "TO") ||
                             (segment->end < sql.size() && (sql[segment->end] == '\'' || sql[segment->end] == '"'))));
            break;
        case Kind::string:
        case Kind::dollarQuoted:
        case Kind::quotedIdentifier:
            setsPassword = carriesCredentials(segment->in(sql)) ||
                           (command && secrets::commandCarriesCredentials(segment->in(sql)));
            break;
        case Kind::symbol: commandNext = command && sql[segment->begin] == '='; break;
        }
        if (setsPassword) {
            break;
        }
        if (const auto span = literal.feed(sql, *segment)) {
            passwordLiterals.push_back(*span);
        }
        if (segment->kind == Kind::word && secrets::namesSecret(segment->in(sql))) {
            literal.start();
        }
    }
    if (!setsPassword) {
        found.spans.insert(found.spans.end(), passwordLiterals.begin(), passwordLiterals.end());
        return;
    }
    found.setsPassword = true;
    SQLScanner quoted(sql, rules);
    std::size_t numbersFrom = 0;
    while (const auto segment = quoted.next()) {
        if (isQuoted(segment->kind)) {
            found.spans.push_back({segment->begin, segment->end});
        } else if ((segment->kind == Kind::word || segment->kind == Kind::symbol) && segment->begin >= numbersFrom) {
            // Numbers too: PASSWORD(0x733363), PASSWORD(0b0111), PASSWORD(12345) set a text password.
            if (const auto number = numberAt(sql, segment->begin)) {
                found.spans.push_back(*number);
                numbersFrom = number->end;
            }
        }
    }
}

} // namespace

namespace secrets {

bool is(std::string_view word, std::string_view upper)
{
    return word.size() == upper.size() && std::equal(word.begin(), word.end(), upper.begin(),
                                                     [](char a, char b) { return vorn::ascii::upper(a) == b; });
}

bool namesSecret(std::string_view word)
{
    const auto endsWith = [&](std::string_view upper) {
        return word.size() >= upper.size() && is(word.substr(word.size() - upper.size()), upper);
    };
    for (std::size_t at = 0; at + 6 <= word.size(); ++at) {
        if (is(word.substr(at, 6), "SECRET")) {
            return true;
        }
    }
    return is(word, "PASSWORD") || endsWith("_PASSWORD") || endsWith("_TOKEN");
}

std::string replaced(std::string_view text, std::vector<Span> spans)
{
    std::sort(spans.begin(), spans.end(), [](const Span &a, const Span &b) { return a.begin < b.begin; });
    // A repeat of a secret cut short may end (or begin) inside a character of the message; in valid text
    // the whole character goes with it, so that the text stays valid.
    const bool valid = vorn::utf8::isValid(text);
    const auto continues = [&](std::size_t at) {
        return valid && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
    };
    std::string result;
    std::size_t copied = 0;
    bool replacing = false;
    for (Span span : spans) {
        std::size_t end = std::min(span.end, text.size());
        if (span.begin >= end) {
            continue;
        }
        for (int step = 0; step < 3 && span.begin > 0 && continues(span.begin); ++step) {
            --span.begin;
        }
        for (int step = 0; step < 3 && continues(end); ++step) {
            ++end;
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
    if (!mayHoldSecrets(sql)) {
        return found;
    }
    for (const SQLLexicalRules &rules : SQLLexing::readingsFor(sql, dialect)) {
        collect(sql, rules, found);
        secrets::boundSecrets(sql, rules, dialect, found.spans);
    }
    return found;
}

} // namespace secrets

QueryHistoryEntry SecretRedactor::redacted(QueryHistoryEntry entry)
{
    if (!describe(entry.engine).isSQL) { // commands, redacted word by word
        if (entry.errorMessage) {
            entry.errorMessage = redactRedisMessage(*entry.errorMessage, entry.sql);
        }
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
        const secrets::SQLSecrets found = secrets::findSQLSecrets(entry.sql, dialect);
        if (next.errorMessage) {
            next.errorMessage = secrets::redactedMessage(*next.errorMessage, entry.sql, found);
        }
        next.sql = secrets::replaced(entry.sql, found.spans);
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
