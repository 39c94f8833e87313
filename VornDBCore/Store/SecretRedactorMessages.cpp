#include "VornDBCore/Store/SecretRedactor.h"

#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/Models/SecretShapes.h"
#include "VornDBCore/SQLTools/SQLScanner.h"
#include "VornDBCore/Store/SecretRedactorParts.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

namespace vorndb {
namespace {

using secrets::Span;
using Kind = SQLScanner::SegmentKind;

// A message quotes statement text without saying whose lexer reads it: strings in '...', "...",
// E'...' and $tag$...$tag$, with and without backslash escapes.
constexpr std::array<SQLLexicalRules, 2> statementReadings{
    SQLLexicalRules{.escapeStringPrefix = true, .doubleQuotedStrings = true, .dollarQuotes = true},
    SQLLexicalRules{
        .backslashEscapes = true, .escapeStringPrefix = true, .doubleQuotedStrings = true, .dollarQuotes = true}};

// Shorter echoes are left to the quotes: they would mask the words of the message itself.
constexpr std::size_t shortestEcho = 4;
// A run this long repeated from the statement is an echo wherever it stands.
constexpr std::size_t echoWindow = 12;
// A bare word of the statement this long is a name the message may echo without quotes.
constexpr std::size_t bareEcho = 12;
// A kept first line is cut here: a value it quotes may be as long as the value.
constexpr std::size_t longestKeptLine = 2000;

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isWordByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// psql writes the notices a statement raised before its error: the error's line is the one kept.
std::optional<std::size_t> errorLineOf(std::string_view message)
{
    for (const std::string_view label : {"ERROR:  ", "FATAL:  ", "PANIC:  "}) {
        if (message.starts_with(label)) {
            return 0;
        }
    }
    std::optional<std::size_t> found;
    for (const std::string_view label : {"\nERROR:  ", "\nFATAL:  ", "\nPANIC:  "}) {
        if (const std::size_t at = message.find(label); at != std::string_view::npos && (!found || at + 1 < *found)) {
            found = at + 1;
        }
    }
    return found;
}

// The first line that says what failed: a client's echo of the statement between two rules of dashes
// and blank lines before it are passed over, and so are the notices before a PostgreSQL error.
std::string_view firstLineOf(std::string_view message, std::string_view &rest)
{
    if (const auto error = errorLineOf(message); error && *error > 0) {
        message.remove_prefix(*error);
    }
    constexpr std::string_view rule = "--------------";
    std::size_t pos = 0;
    bool inEcho = false;
    while (pos < message.size()) {
        std::size_t end = message.find('\n', pos);
        if (end == std::string_view::npos) {
            end = message.size();
        }
        const std::string_view line = trimmed(message.substr(pos, end - pos));
        if (line.starts_with(rule) && line.find_first_not_of('-') == std::string_view::npos) {
            inEcho = !inEcho;
        } else if (!inEcho && !line.empty()) {
            rest = message.substr(std::min(end + 1, message.size()));
            return line;
        }
        pos = end + 1;
    }
    rest = {};
    return {};
}

bool isSQLState(std::string_view code)
{
    return code.size() == 5 && std::all_of(code.begin(), code.end(),
                                           [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); });
}

// What a message raised by the database's own code keeps: its kind and code, none of its words, which
// the code that raised it chose (PL/pgSQL RAISE and ASSERT, a SIGNAL, a trigger's RAISE).
std::optional<std::string> raisedByCode(std::string_view line, std::string_view rest)
{
    // psql: "ERROR:  P0001: text", the code shown at verbose verbosity; the place in CONTEXT.
    if (const std::size_t colon = line.find(":  "); colon != std::string_view::npos && colon <= 8) {
        const std::string_view label = line.substr(0, colon);
        const std::string_view after = line.substr(colon + 3);
        // Kept by its code alone already (the client's fields said the code raised it): a literal of the
        // statement that reads like the code is no echo.
        if (isSQLState(after) && rest.empty()) {
            return std::string(line);
        }
        const bool coded = after.size() > 5 && after[5] == ':' && isSQLState(after.substr(0, 5));
        bool raised = coded && after.starts_with("P000");
        for (std::size_t pos = 0; !raised && pos < rest.size();) {
            const std::size_t end = std::min(rest.find('\n', pos), rest.size());
            const std::string_view next = rest.substr(pos, end - pos);
            raised = next.starts_with("CONTEXT:") && (next.find(" at RAISE") != std::string_view::npos ||
                                                      next.find(" at ASSERT") != std::string_view::npos);
            pos = end + 1;
        }
        if (raised) {
            return std::string(label) + (coded ? ":  " + std::string(after.substr(0, 5)) : std::string());
        }
        return std::nullopt;
    }
    // MariaDB's client: "ERROR 1644 (45000) at line 1: text"; 1642 to 1644 are SIGNAL's numbers, and a
    // number outside the server's own (1000 to 4999) is one a SIGNAL's MYSQL_ERRNO chose.
    if (line.starts_with("ERROR ")) {
        const std::size_t open = line.find(" (");
        if (open != std::string_view::npos && line.size() > open + 7 && line[open + 7] == ')') {
            const std::string_view number = line.substr(6, open - 6);
            const std::string_view state = line.substr(open + 2, 5);
            int value = 0;
            const auto [end, failure] = std::from_chars(number.data(), number.data() + number.size(), value);
            const bool own =
                failure == std::errc() && end == number.data() + number.size() && value >= 1000 && value <= 4999;
            if (!own || number == "1642" || number == "1643" || number == "1644" || state == "45000") {
                return std::string(line.substr(0, open + 8));
            }
        }
        return std::nullopt;
    }
    // DuckDB: error() raises this kind with the caller's text, which no other sign tells apart.
    if (line.starts_with("Invalid Input Error: ")) {
        return std::string("Invalid Input Error");
    }
    // SQLite: a trigger's RAISE fails as a constraint whose text is the trigger's own; the session reports
    // it by its extended code, and a constraint message without the engine's words is taken for one too.
    if (line.starts_with("SQLite (1811): ")) {
        return std::string("SQLite (1811)");
    }
    if (line.starts_with("SQLite (19): ") && line.find("constraint failed") == std::string_view::npos) {
        return std::string("SQLite (19)");
    }
    return std::nullopt;
}

// The apostrophe of an English contraction in the message's own words ("doesn't", "can't", "it's").
bool isApostrophe(std::string_view line, std::size_t pos)
{
    if (line[pos] != '\'' || pos == 0 || !isWordByte(line[pos - 1])) {
        return false;
    }
    const std::string_view after = line.substr(pos + 1);
    for (const std::string_view ending : {"t", "s", "d", "m", "ll", "re", "ve"}) {
        if (after.starts_with(ending) && (after.size() == ending.size() || !isWordByte(after[ending.size()]))) {
            return true;
        }
    }
    return false;
}

// Every quoted run of the line. A quote that a word byte follows right away does not close its run (a
// statement echoed inside quotes holds quotes of its own), and after "near" the run goes to the last
// quote of its kind; a quote left open masks to the end of the line.
void quotedRuns(std::string_view line, std::vector<Span> &spans)
{
    for (std::size_t pos = 0; pos < line.size(); ++pos) {
        const char quote = line[pos];
        if ((quote != '\'' && quote != '"' && quote != '`') || isApostrophe(line, pos)) {
            continue;
        }
        const std::string_view before = trimmed(line.substr(0, pos));
        const bool echo = before.ends_with("near") || before.ends_with("NEAR") || before.ends_with("value of");
        std::size_t close = std::string_view::npos;
        if (echo) {
            close = line.rfind(quote);
            close = close > pos ? close : std::string_view::npos;
        } else {
            for (std::size_t at = line.find(quote, pos + 1); at != std::string_view::npos;
                 at = line.find(quote, at + 1)) {
                if (at + 1 >= line.size() || !isWordByte(line[at + 1])) {
                    close = at;
                    break;
                }
            }
        }
        if (close == std::string_view::npos) {
            spans.push_back({pos, line.size()});
            return;
        }
        spans.push_back({pos, close + 1});
        pos = close;
    }
}

// SQLite names what it did not find without quotes ("no such column: x"): the name is the statement's.
void unquotedNames(std::string_view line, std::vector<Span> &spans)
{
    for (std::size_t at = line.find("no such "); at != std::string_view::npos; at = line.find("no such ", at + 1)) {
        const std::size_t colon = line.find(": ", at);
        const std::size_t word = at + std::string_view("no such ").size();
        if (colon != std::string_view::npos && colon > word &&
            std::all_of(line.begin() + static_cast<std::ptrdiff_t>(word),
                        line.begin() + static_cast<std::ptrdiff_t>(colon),
                        [](char c) { return c >= 'a' && c <= 'z'; })) {
            spans.push_back({colon + 2, line.size()});
        }
    }
}

// An object the message names without quotes where it says it is missing, unknown or not unique
// ("function f(integer) does not exist", "operator does not exist: text ~~ integer", "Table with name x
// does not exist!", "FUNCTION db.f does not exist"): the name may have been built from a stored value, so
// all between the kind's word and the verdict goes, and all after "does not exist:".
void namedObjects(std::string_view line, std::vector<Span> &spans)
{
    for (const std::string_view verdict :
         {" does not exist", " doesn't exist", " is not unique", " already exists", " not found"}) {
        for (std::size_t at = line.find(verdict); at != std::string_view::npos; at = line.find(verdict, at + 1)) {
            // The message's own words start after its kind and code ("ERROR:  42883: ", "ERROR 1305 (42000) at
            // line 1: ", "Catalog Error: ").
            std::size_t start = 0;
            for (std::size_t colon = line.find(": "); colon != std::string_view::npos && colon + 2 <= at && colon < 40;
                 colon = line.find(": ", colon + 1)) {
                start = colon + 2;
            }
            while (start < at && isBlank(line[start])) {
                ++start;
            }
            // After the kind's words: "function", "FUNCTION", "Table with name", "Scalar Function with name".
            std::size_t from = start;
            constexpr std::string_view withName = " with name ";
            if (const std::size_t named = line.substr(0, at).rfind(withName);
                named != std::string_view::npos && named >= start) {
                from = named + withName.size();
            } else {
                while (from < at && !isBlank(line[from])) {
                    ++from;
                }
                from = std::min(from + 1, at);
            }
            // A quoted name is masked by its quotes, and the words around it are the message's own.
            if (from < at && line.substr(from, at - from).find_first_of("'\"`") == std::string_view::npos) {
                spans.push_back({from, at});
            }
            const std::size_t after = at + verdict.size();
            if (line.substr(after).starts_with(": ")) {
                spans.push_back({after + 2, line.size()});
            }
        }
    }
}

bool covered(const std::vector<Span> &spans, std::size_t begin, std::size_t end)
{
    return std::any_of(spans.begin(), spans.end(),
                       [&](const Span &span) { return span.begin <= begin && end <= span.end; });
}

bool inAny(const std::vector<std::string_view> &sources, std::string_view piece)
{
    return std::any_of(sources.begin(), sources.end(),
                       [&](std::string_view source) { return source.find(piece) != std::string_view::npos; });
}

// What the line repeats of the sources (the statement's literals, names and comments, or a command's
// arguments): whole sources, words found in one, and any run of echoWindow bytes of one.
void echoedRuns(std::string_view line, const std::vector<std::string_view> &sources, std::vector<Span> &spans)
{
    const std::vector<Span> quoted = spans;
    for (const std::string_view source : sources) {
        // A piece of the marker is no echo: a kept statement is read again with its markers.
        if (source.size() < shortestEcho || SecretRedactor::marker.find(source) != std::string_view::npos) {
            continue;
        }
        for (std::size_t at = line.find(source); at != std::string_view::npos; at = line.find(source, at + 1)) {
            spans.push_back({at, at + source.size()});
        }
    }
    for (std::size_t pos = 0; pos < line.size();) {
        if (isBlank(line[pos]) || line[pos] == ',' || line[pos] == ';' || line[pos] == '(' || line[pos] == ')') {
            ++pos;
            continue;
        }
        std::size_t end = pos;
        while (end < line.size() && !isBlank(line[end]) && line[end] != ',' && line[end] != ';' && line[end] != '(' &&
               line[end] != ')') {
            ++end;
        }
        const std::string_view word = line.substr(pos, end - pos);
        // A word of plain letters is masked only where it is a whole source: "json" in "invalid input
        // syntax for type json" is the message's own, whatever the statement's literal held.
        const bool plain = std::all_of(word.begin(), word.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == ':' || c == '!';
        });
        if (word.size() >= shortestEcho && !covered(quoted, pos, end) &&
            word.find(SecretRedactor::marker) == std::string_view::npos &&
            (plain ? std::find(sources.begin(), sources.end(), word) != sources.end() : inAny(sources, word))) {
            spans.push_back({pos, end});
        }
        pos = end;
    }
    // Bounded work: a statement of megabytes is looked through by its words and whole literals only.
    std::size_t total = 0;
    for (const std::string_view source : sources) {
        total += source.size();
    }
    constexpr std::size_t mostWindowed = 64 * 1024;
    for (std::size_t at = 0; total <= mostWindowed && at + echoWindow <= line.size(); ++at) {
        if (!covered(spans, at, at + echoWindow) && inAny(sources, line.substr(at, echoWindow))) {
            spans.push_back({at, at + echoWindow});
        }
    }
}

} // namespace

namespace secrets {

std::string keptMessage(std::string_view message, const std::vector<std::string_view> &sources)
{
    std::string_view rest;
    std::string_view line = firstLineOf(message, rest);
    if (const auto code = raisedByCode(line, rest)) {
        return *code;
    }
    bool cut = false;
    if (line.size() > longestKeptLine) {
        std::size_t end = longestKeptLine;
        while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) {
            --end;
        }
        line = line.substr(0, end);
        cut = true;
    }
    std::vector<Span> spans;
    quotedRuns(line, spans);
    unquotedNames(line, spans);
    namedObjects(line, spans);
    echoedRuns(line, sources, spans);
    for (const SecretShapes::Run &run : SecretShapes::credentialRuns(line)) {
        spans.push_back({run.begin, run.end});
    }
    std::string kept = replaced(line, std::move(spans));
    if (cut && !kept.ends_with(SecretRedactor::marker)) {
        kept += SecretRedactor::marker;
    }
    return kept;
}

std::vector<std::string_view> statementSources(std::string_view sql, bool everyWord)
{
    std::vector<std::string_view> sources;
    for (const SQLLexicalRules &rules : statementReadings) {
        SQLScanner scanner(sql, rules);
        while (const auto segment = scanner.next()) {
            switch (segment->kind) {
            case Kind::string:
            case Kind::quotedIdentifier:
            case Kind::dollarQuoted:
            case Kind::lineComment:
            case Kind::blockComment: sources.push_back(segment->in(sql)); break;
            case Kind::word:
                // A bare word a message may echo unquoted ("no such column: x"): only those that do not
                // read like the message's own words, unless the statement's kept copy was masked, whose
                // names may be built from its values.
                // Words in capitals are taken for the statement's keywords, which messages name (CREATE USER).
                if (const std::string_view word = segment->in(sql);
                    (everyWord && word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string_view::npos) ||
                    word.size() >= bareEcho || word.find_first_of("0123456789_") != std::string_view::npos) {
                    sources.push_back(word);
                }
                break;
            default: break;
            }
        }
    }
    // The bodies as well: a message repeats what a literal holds, not its quotes.
    const std::size_t literals = sources.size();
    for (std::size_t i = 0; i < literals; ++i) {
        std::string_view body = sources[i];
        const std::size_t open = body.find_first_of("'\"`$*-");
        if (open != std::string_view::npos && body.size() > open + 2) {
            body = body.substr(open + 1, body.size() - open - 2);
            sources.push_back(trimmed(body));
        }
    }
    return sources;
}

std::string redactedMessage(std::string_view message, std::string_view sql, const SQLSecrets &found)
{
    return keptMessage(message, statementSources(sql, found.setsPassword));
}

} // namespace secrets

std::string SecretRedactor::redactServerMessage(std::string_view message)
{
    return secrets::keptMessage(message, {});
}

std::string SecretRedactor::redactMessage(std::string_view message, std::string_view sql, SQLDialect dialect)
{
    return secrets::redactedMessage(message, sql, secrets::findSQLSecrets(sql, dialect));
}

std::string SecretRedactor::redactFailure(const std::exception_ptr &error, std::string_view shown, std::string_view sql,
                                          SQLDialect dialect)
{
    std::string_view message = shown;
    try {
        if (error) {
            std::rethrow_exception(error);
        }
    } catch (const DatabaseDriverError &failure) {
        if (const auto *query = std::get_if<DatabaseDriverError::QueryFailed>(&failure.value());
            query != nullptr && query->fieldsLine) {
            return redactMessage(*query->fieldsLine, sql, dialect);
        }
    } catch (...) { // NOLINT(bugprone-empty-catch): any other failure is kept from what was shown
    }
    return redactMessage(message, sql, dialect);
}

} // namespace vorndb
