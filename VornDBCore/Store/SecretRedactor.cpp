#include "VornDBCore/Store/SecretRedactor.h"

#include "VornDBCore/Models/DatabaseEngineDescription.h"
#include "VornDBCore/Models/SecretNames.h"
#include "VornDBCore/Models/SecretShapes.h"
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

bool endsWith(std::string_view word, std::string_view upper)
{
    return word.size() >= upper.size() && is(word.substr(word.size() - upper.size()), upper);
}

// Follows the words of a statement (or of a literal read as one) for those that make it set a password
// or hold other credentials: IDENTIFIED, SET PASSWORD, CHANGE MASTER or REPLICATION, CREATE or ALTER
// [OR REPLACE | PERSISTENT | TEMPORARY] USER, ROLE, GROUP, LOGIN or SECRET, a key given to PRAGMA or
// ATTACH.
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
        if (firstWord_) {
            statement_ = is(word, "PRAGMA")   ? Statement::pragma
                         : is(word, "ATTACH") ? Statement::attach
                                              : Statement::other;
        } else if (statement_ != Statement::other &&
                   (endsWith(word, "KEY") ||
                    (statement_ == Statement::pragma && word.size() >= 6 && is(word.substr(0, 6), "CIPHER")))) {
            return found_ = true; // PRAGMA key, rekey, hexkey, cipher_*; ATTACH ... KEY, ENCRYPTION_KEY
        }
        firstWord_ = false;
        if (is(word, "IDENTIFIED") || (previous == Previous::set && !inRowChange_ && is(word, "PASSWORD")) ||
            (previous == Previous::change && (is(word, "MASTER") || is(word, "REPLICATION")))) {
            return found_ = true;
        }
        if (previous == Previous::create) {
            if (is(word, "USER") || is(word, "ROLE") || is(word, "GROUP") || is(word, "SECRET") || is(word, "LOGIN")) {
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
        statement_ = Statement::other;
    }

private:
    enum class Previous { other, create, set, change };
    enum class Statement { other, pragma, attach };
    Previous previous_ = Previous::other;
    Statement statement_ = Statement::other;
    bool inRowChange_ = false;
    bool firstWord_ = true;
    bool found_ = false;
};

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

// What one reading of a text shows: its literals and comments, its quoted names, and whether anything in
// it is a sign of a secret.
struct Reading {
    std::vector<Span> literals;
    std::vector<Span> quotedNames;
    bool sign = false;
    bool credentialStatement = false;
};

// The data lines of COPY ... FROM STDIN that follow the statement's end at `from`: from the next line up
// to the line before "\." (which stays, so the kept text is read the same way again), or to the text's end.
Span copyData(std::string_view sql, std::size_t from)
{
    const std::size_t firstLine = std::min(sql.find('\n', from), sql.size());
    const std::size_t begin = std::min(firstLine + 1, sql.size());
    for (std::size_t line = begin; line < sql.size();) {
        const std::size_t lineEnd = std::min(sql.find('\n', line), sql.size());
        std::string_view text = sql.substr(line, lineEnd - line);
        if (!text.empty() && text.back() == '\r') {
            text.remove_suffix(1);
        }
        if (text == "\\.") {
            return {begin, std::max(begin, line == 0 ? 0 : line - 1)};
        }
        line = lineEnd + 1;
    }
    return {begin, sql.size()};
}

// Under one reading, in one pass: every literal (texts, bodies, numbers) and comment, and the signs of a
// secret. A word is a sign when it holds a secret word (a column, alias, setting, option, key or
// function), names a key-taking function or a setting that runs a command (*_command), or makes a
// credential statement; a command line given to PROGRAM when it passes a credential; a literal, comment or quoted name
// when it names a secret or has a credential's shape; a text that the reading cannot finish (an open quote or comment)
// is one too.
Reading read(std::string_view sql, const SQLLexicalRules &rules, SQLDialect dialect)
{
    Reading reading;
    secrets::ValueReader values(sql, rules, dialect);
    CredentialWords words;
    SQLScanner scanner(sql, rules);
    std::size_t skipTo = 0; // numbers and COPY data already taken
    enum class Copy { none, started, from } copy = Copy::none;
    bool copyFromStdin = false;
    bool firstWord = true;
    bool commandNext = false; // the next literal is a command line the server runs
    std::string_view previousWord;
    while (const auto segment = scanner.next()) {
        if (segment->begin < skipTo) {
            continue;
        }
        values.feed(*segment);
        const bool command = commandNext;
        if (segment->kind != Kind::blank && segment->kind != Kind::lineComment && segment->kind != Kind::blockComment) {
            commandNext = false;
        }
        const std::string_view text = segment->in(sql);
        if (!segment->closed) {
            reading.sign = true;
        }
        switch (segment->kind) {
        case Kind::blank:
        case Kind::executableMarker: continue;
        case Kind::lineComment:
        case Kind::blockComment:
            reading.literals.push_back({segment->begin, segment->end});
            reading.sign = reading.sign || secrets::textShowsSign(text);
            continue;
        case Kind::string:
        case Kind::dollarQuoted:
            reading.literals.push_back({segment->begin, segment->end});
            // A string after AS names a column (MySQL, SQLite): SELECT 'x' AS "şifre".
            reading.sign =
                reading.sign || secrets::textShowsSign(text) ||
                (command && secrets::commandCarriesCredentials(text)) || // COPY ... PROGRAM '...'
                (is(previousWord, "AS") &&
                 SecretNames::meansSecret(secrets::decodedLiteral(text, segment->kind, rules, segment->closed)));
            break;
        case Kind::quotedIdentifier:
            // SQLite takes a double-quoted name that names no column for a text; a name that is itself a
            // credential (SELECT 1 AS "sk_live_...") goes as a literal does.
            ((dialect == SQLDialect::sqlite && text.starts_with('"')) || SecretShapes::holdsCredential(text)
                 ? reading.literals
                 : reading.quotedNames)
                .push_back({segment->begin, segment->end});
            reading.sign =
                reading.sign || secrets::textShowsSign(text) ||
                SecretNames::meansSecret(secrets::decodedLiteral(text, segment->kind, rules, segment->closed));
            break;
        case Kind::terminator:
            words.endStatement();
            firstWord = true;
            if (copyFromStdin) { // the rows follow as lines of data
                const Span data = copyData(sql, segment->end);
                reading.literals.push_back(data);
                skipTo = data.end;
                reading.sign = true;
            }
            copy = Copy::none;
            copyFromStdin = false;
            continue;
        case Kind::symbol:
        case Kind::word:
            if (const auto number = numberAt(sql, segment->begin)) {
                reading.literals.push_back(*number);
                skipTo = number->end;
                break;
            }
            if (segment->kind == Kind::symbol) {
                break;
            }
            if (words.feed(text)) {
                reading.credentialStatement = true;
                reading.sign = true;
            }
            // A bare name may be the secret itself (SELECT 1 AS sk_live_...): it goes as a literal does.
            if (constexpr std::size_t shortestKey = 20;
                text.size() >= shortestKey && SecretShapes::holdsCredential(text)) {
                reading.literals.push_back({segment->begin, segment->end});
                reading.sign = true;
            }
            // SET SESSION, SHOW SESSION and @@session name the scope of a setting.
            const bool sessionScope =
                is(text, "SESSION") &&
                (is(previousWord, "SET") || is(previousWord, "SHOW") || is(previousWord, "ALTER") ||
                 (segment->begin > 0 && (sql[segment->begin - 1] == '@' || sql[segment->begin - 1] == '.')));
            if ((SecretNames::meansSecret(text) && !sessionScope) || secrets::namesKeyFunction(text, dialect) ||
                endsWith(text, "_COMMAND")) {
                reading.sign = true;
            }
            previousWord = text;
            // A prefix right before the literal (E'...') keeps it the command line.
            commandNext = is(text, "PROGRAM") || (command && segment->end < sql.size() &&
                                                  (sql[segment->end] == '\'' || sql[segment->end] == '"'));
            if (firstWord && is(text, "COPY")) {
                copy = Copy::started;
            } else if (copy == Copy::started && is(text, "FROM")) {
                copy = Copy::from;
            } else if (copy == Copy::from) {
                copyFromStdin = copyFromStdin || is(text, "STDIN");
            }
            firstWord = false;
            break;
        }
    }
    if (copyFromStdin) { // the text ends before the data
        reading.sign = true;
    }
    reading.sign = values.finish() || reading.sign;
    return reading;
}

} // namespace

namespace secrets {

bool textShowsSign(std::string_view text)
{
    // A short text may be a name with blanks in it ("API Key", 'Client Secret'): read as one name too.
    constexpr std::size_t longestName = 64;
    return SecretNames::mentionsSecret(text) || (text.size() <= longestName && SecretNames::phraseNamesSecret(text)) ||
           SecretShapes::holdsCredential(text) || carriesCredentials(text) || holdsCommandOrConnectionCredentials(text);
}

bool is(std::string_view word, std::string_view upper)
{
    return word.size() == upper.size() && std::equal(word.begin(), word.end(), upper.begin(),
                                                     [](char a, char b) { return vorn::ascii::upper(a) == b; });
}

bool namesSecret(std::string_view word)
{
    return SecretNames::meansSecret(word);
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

SQLSecrets findSQLSecrets(std::string_view sql, SQLDialect dialect, bool signGiven)
{
    SQLSecrets found;
    // A text that no reading of ours matches the engine's on: a NUL byte or bytes that are no UTF-8.
    bool sign = signGiven || SQLLexing::holdsNul(sql) || !vorn::utf8::isValid(sql);
    bool credentialStatement = false;
    std::vector<Span> quotedNames;
    for (const SQLLexicalRules &rules : SQLLexing::readingsFor(sql, dialect)) {
        Reading reading = read(sql, rules, dialect);
        sign = sign || reading.sign;
        credentialStatement = credentialStatement || reading.credentialStatement;
        found.spans.insert(found.spans.end(), reading.literals.begin(), reading.literals.end());
        quotedNames.insert(quotedNames.end(), reading.quotedNames.begin(), reading.quotedNames.end());
    }
    if (!sign) {
        found.spans.clear();
        return found;
    }
    // A credential statement names its user or role in quotes too: CREATE USER "bob" PASSWORD '...'.
    if (credentialStatement) {
        found.spans.insert(found.spans.end(), quotedNames.begin(), quotedNames.end());
    }
    found.setsPassword = true;
    return found;
}

} // namespace secrets

QueryHistoryEntry SecretRedactor::redacted(QueryHistoryEntry entry, bool signGiven)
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
        const secrets::SQLSecrets found = secrets::findSQLSecrets(entry.sql, dialect, signGiven);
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
