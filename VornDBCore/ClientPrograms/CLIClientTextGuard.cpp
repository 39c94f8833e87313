#include "VornDBCore/ClientPrograms/CLIClientTextGuard.h"

#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/SQLTools/SQLLexing.h"
#include "VornDBCore/SQLTools/SQLScanner.h"
#include "VornKit/Localization/VornText.h"
#include "VornKit/Text/UnicodeText.h"
#include "VornKit/Text/Utf8.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

namespace vorndb {
namespace {

using SegmentKind = SQLScanner::SegmentKind;

// The named commands the mysql client runs when a statement starts with them (after any white space): a
// shell command, a file of SQL, an editor, a connection to another server with the same password, a
// new delimiter, a pager or tee that runs or writes elsewhere, a character set switch.
constexpr std::array<std::string_view, 10> kMySQLClientCommands = {
    "system", "source", "edit", "connect", "delimiter", "pager", "tee", "nopager", "notee", "charset"};

[[noreturn]] void refuse(std::string_view en, std::string_view tr)
{
    throw DatabaseDriverError::queryFailed(vorn::vornText(en, tr));
}

// What one reading of a text finds outside quotes and comments.
struct Findings {
    bool terminator = false;
    bool unterminated = false;
    bool backslash = false;
    bool endsInLineComment = false;
};

Findings scan(std::string_view text, const SQLLexicalRules &rules)
{
    Findings findings;
    SQLScanner scanner(text, rules);
    while (auto segment = scanner.next()) {
        findings.unterminated = findings.unterminated || !segment->closed;
        findings.endsInLineComment = segment->kind == SegmentKind::lineComment && segment->end == text.size();
        if (segment->kind == SegmentKind::terminator) {
            findings.terminator = true;
        } else if (segment->kind == SegmentKind::symbol && text[segment->begin] == '\\') {
            findings.backslash = true;
        }
    }
    return findings;
}

// The first word of a statement past blanks and comments: the client drops comment lines, so a command
// word on the line after one still starts its buffer.
std::string_view firstWord(std::string_view statement, const SQLLexicalRules &rules)
{
    SQLScanner scanner(statement, rules);
    while (auto segment = scanner.next()) {
        switch (segment->kind) {
        case SegmentKind::blank:
        case SegmentKind::lineComment:
        case SegmentKind::blockComment: continue;
        case SegmentKind::word: return segment->in(statement);
        default: return {};
        }
    }
    return {};
}

// The mysql client takes a line as its DELIMITER command when, after blanks (and a byte-order mark on
// the first line), it starts with "delimiter": a longer word such as "delimiterx" too. Lines are read
// whatever quote or comment they stand in, as a text split differently by a server setting could put
// one outside.
void refuseDelimiterLines(std::string_view sql)
{
    std::size_t lineStart = 0;
    while (lineStart <= sql.size()) {
        std::size_t lineEnd = sql.find('\n', lineStart);
        if (lineEnd == std::string_view::npos) {
            lineEnd = sql.size();
        }
        std::string_view line = sql.substr(lineStart, lineEnd - lineStart);
        if (lineStart == 0 && line.starts_with("\xEF\xBB\xBF")) {
            line.remove_prefix(3);
        }
        while (!line.empty() && (line.front() == ' ' || (line.front() >= '\t' && line.front() <= '\r'))) {
            line.remove_prefix(1);
        }
        if (line.size() >= 9 && SQLLexing::equalsKeyword(line.substr(0, 9), "DELIMITER")) {
            refuse("Client commands are not allowed: a line starts with \"delimiter\".",
                   "İstemci komutlarına izin verilmez: bir satır \"delimiter\" ile başlıyor.");
        }
        lineStart = lineEnd + 1;
    }
}

// A word of a text as a run of ASCII letters, digits and "_", lower-cased, with where it ends.
struct PlainWord {
    std::string text;
    std::size_t end = 0;
};

// The words of a text whatever quote or comment they stand in: a setting's name may reach the server
// inside a string (PREPARE, set_config).
std::vector<PlainWord> plainWords(std::string_view text)
{
    std::vector<PlainWord> words;
    std::string word;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : ' ';
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') {
            word.push_back(c);
        } else if (c >= 'A' && c <= 'Z') {
            word.push_back(static_cast<char>(c - 'A' + 'a'));
        } else if (!word.empty()) {
            words.push_back({std::move(word), i});
            word.clear();
        }
    }
    return words;
}

bool keepsBytesApart(std::string_view name)
{
    const auto &sets = CLIClientTextGuard::mySQLSetsReadAlike();
    return std::find(sets.begin(), sets.end(), name) != sets.end();
}

// Whether what stands at `pos` is a plain character set name from keepsBytesApart, alone: quoted or not,
// followed only by the end, ";", ",", a comment, or COLLATE / FOR. A variable, an expression or DEFAULT
// (the server's own set, whatever that is) is not known and does not pass.
bool namesKnownSafeSet(std::string_view sql, std::size_t pos)
{
    const auto skipBlanks = [&] {
        while (pos < sql.size() && (sql[pos] == ' ' || (sql[pos] >= '\t' && sql[pos] <= '\r'))) {
            ++pos;
        }
    };
    skipBlanks();
    char quote = 0;
    if (pos < sql.size() && (sql[pos] == '\'' || sql[pos] == '"' || sql[pos] == '`')) {
        quote = sql[pos++];
    }
    const std::size_t begin = pos;
    while (pos < sql.size() && ((sql[pos] >= 'a' && sql[pos] <= 'z') || (sql[pos] >= 'A' && sql[pos] <= 'Z') ||
                                (sql[pos] >= '0' && sql[pos] <= '9') || sql[pos] == '_')) {
        ++pos;
    }
    if (!keepsBytesApart(SQLLexing::asciiLower(sql.substr(begin, pos - begin)))) {
        return false;
    }
    if (quote != 0) {
        if (pos >= sql.size() || sql[pos] != quote) {
            return false;
        }
        ++pos;
    }
    skipBlanks();
    if (pos >= sql.size()) {
        return true;
    }
    const std::string_view rest = sql.substr(pos);
    const auto startsWithWord = [&](std::string_view word) {
        return rest.size() > word.size() && SQLLexing::equalsKeyword(rest.substr(0, word.size()), word) &&
               !std::isalnum(static_cast<unsigned char>(rest[word.size()])) && rest[word.size()] != '_';
    };
    return rest.front() == ';' || rest.front() == ',' || rest.front() == '#' || rest.starts_with("*/") ||
           rest.starts_with("/*") || rest.starts_with("--") || startsWithWord("COLLATE") || startsWithWord("FOR");
}

// Whether `@name = @@character_set_client` (or :=) stands in the text and nothing else is given to
// @name: a dump saves the client's set so and restores it at its end.
bool holdsSavedClientSet(std::string_view sql, const std::vector<PlainWord> &words, const std::string &name)
{
    bool saved = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::size_t begin = words[i].end - words[i].text.size();
        if (words[i].text != name || begin == 0 || sql[begin - 1] != '@' || (begin >= 2 && sql[begin - 2] == '@')) {
            continue;
        }
        std::size_t next = sql.find_first_not_of(" \t\n\v\f\r", words[i].end);
        if (next == std::string_view::npos || (sql[next] != '=' && sql[next] != ':')) {
            if (begin >= 2 && i > 0 && words[i - 1].text == "into") {
                return false; // SELECT ... INTO @name
            }
            continue;
        }
        next = sql.find_first_not_of(":= \t\n\v\f\r", next);
        if (next == std::string_view::npos || sql.substr(next, 2) != "@@" || i + 1 >= words.size() ||
            words[i + 1].text != "character_set_client" || words[i + 1].end - words[i + 1].text.size() != next + 2) {
            return false;
        }
        saved = true;
    }
    return saved;
}

// MySQL: whether the text may switch the client's character set to one that reads bytes differently:
// SET NAMES | CHARSET | CHARACTER SET, or character_set_client given a value, other than a set known to
// keep them apart or the client's own set saved earlier in the text. Words are read whatever quote or
// comment they stand in: the server runs a versioned comment's body, and PREPARE runs a string.
bool switchesToUnsafeSet(std::string_view sql)
{
    const std::vector<PlainWord> words = plainWords(sql);
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string &word = words[i].text;
        if (word == "character_set_client") {
            std::size_t next = sql.find_first_not_of(" \t\n\v\f\r", words[i].end);
            if (next == std::string_view::npos || (sql[next] != '=' && sql[next] != ':')) {
                continue; // read, not given: a column or a variable's value
            }
            next = sql.find_first_not_of(":= \t\n\v\f\r", next);
            if (next != std::string_view::npos && sql[next] == '@' && sql.substr(next, 2) != "@@" &&
                i + 1 < words.size() && holdsSavedClientSet(sql, words, words[i + 1].text)) {
                continue;
            }
            if (next == std::string_view::npos || !namesKnownSafeSet(sql, next)) {
                return true;
            }
            continue;
        }
        if (word != "set") {
            continue;
        }
        std::size_t next = i + 1;
        while (next < words.size() && (words[next].text == "session" || words[next].text == "local")) {
            ++next;
        }
        if (next >= words.size()) {
            continue;
        }
        const std::string &target = words[next].text;
        std::size_t valueAt = std::string_view::npos;
        if (target == "names" || target == "charset") {
            valueAt = words[next].end;
        } else if (target == "character" && next + 1 < words.size() && words[next + 1].text == "set") {
            valueAt = words[next + 1].end;
        }
        if (valueAt == std::string_view::npos) {
            continue;
        }
        const std::size_t after = sql.find_first_not_of(" \t\n\v\f\r", valueAt);
        if (after != std::string_view::npos && (sql[after] == '=' || sql[after] == ':')) {
            continue; // UPDATE ... SET names = ...: a column
        }
        if (!namesKnownSafeSet(sql, valueAt)) {
            return true;
        }
    }
    return false;
}

// Whether the text names a setting of PostgreSQL's session character set: the setting's own name anywhere, or
// SET followed (past SESSION, LOCAL) by one of the words that set it. An UPDATE's "SET names = ..." is
// told apart by the "=" after the word.
bool namesPostgreSQLCharacterSet(std::string_view sql)
{
    const std::vector<PlainWord> words = plainWords(sql);
    const auto assignedAfter = [&](const PlainWord &word) {
        const std::size_t next = sql.find_first_not_of(" \t\n\v\f\r", word.end);
        return next != std::string_view::npos && (sql[next] == '=' || sql[next] == ':');
    };
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string &word = words[i].text;
        if (word == "client_encoding" || word == "character_set_client" || word == "pgclientencoding") {
            return true;
        }
        if (word != "set") {
            continue;
        }
        std::size_t next = i + 1;
        while (next < words.size() && (words[next].text == "session" || words[next].text == "local")) {
            ++next;
        }
        if (next >= words.size() || assignedAfter(words[next])) {
            continue;
        }
        if (words[next].text == "names") {
            return true;
        }
    }
    // A Unicode-escaped name can spell any setting.
    const std::string lowered = SQLLexing::asciiLower(sql);
    return lowered.find("encoding") != std::string::npos &&
           (lowered.find("u&\"") != std::string::npos || lowered.find("u&'") != std::string::npos);
}

void refuseMySQLCommandWords(std::string_view sql)
{
    refuseDelimiterLines(sql);
    for (const SQLLexicalRules &rules : SQLLexing::readingsFor(sql, SQLDialect::mysql)) {
        if (scan(sql, rules).backslash) {
            refuse("Client commands are not allowed: \"\\\" outside quotes starts one.",
                   "İstemci komutlarına izin verilmez: tırnak dışındaki \"\\\" bir komut başlatır.");
        }
        for (const SQLStatementRange &range : SQLLexing::cut(sql, rules)) {
            const std::string_view word = firstWord(sql.substr(range.begin, range.end - range.begin), rules);
            for (std::string_view command : kMySQLClientCommands) {
                if (vorn::UnicodeText::equalsIgnoringCase(word, command)) {
                    refuse("Client commands are not allowed: a statement starts with \"" + std::string(word) + "\".",
                           "İstemci komutlarına izin verilmez: bir ifade \"" + std::string(word) + "\" ile başlıyor.");
                }
            }
        }
    }
}

// duckdb reads its standard input line by line and takes a line starting with "." between the chunks it
// sends as a command of its own (.shell, .output) and one starting with "#" as a comment. Such a line
// outside quotes and comments is refused wherever it stands, after blanks and marks too; one inside a
// quoted run can only reach the client after a chunk cut inside that run, which fails and stops the
// client first (-bail).
void refuseDuckDBLines(std::string_view sql)
{
    const auto atLineStart = [&](std::size_t pos) {
        while (pos > 0) {
            const char before = sql[pos - 1];
            if (before == '\n') {
                return true;
            }
            if (pos >= 3 && sql.substr(pos - 3, 3) == "\xEF\xBB\xBF") {
                pos -= 3;
                continue;
            }
            if (before != ' ' && !(before >= '\t' && before <= '\r')) {
                return false;
            }
            --pos;
        }
        return true;
    };
    for (const SQLLexicalRules &rules : SQLLexing::readingsFor(sql, SQLDialect::duckdb)) {
        SQLScanner scanner(sql, rules);
        while (auto segment = scanner.next()) {
            if (segment->kind != SegmentKind::symbol && segment->kind != SegmentKind::word) {
                continue;
            }
            for (std::size_t at = segment->begin; at < segment->end; ++at) {
                if ((sql[at] == '.' || sql[at] == '#') && atLineStart(at)) {
                    refuse("Client commands are not allowed: a line starts with \".\" or \"#\".",
                           "İstemci komutlarına izin verilmez: bir satır \".\" ya da \"#\" ile başlıyor.");
                }
            }
        }
    }
}

void refuseLeadingBackslash(std::string_view sql)
{
    const std::string_view trimmed = vorn::UnicodeText::trimmed(sql);
    if (!trimmed.empty() && trimmed.front() == '\\') {
        refuse("Client commands are not allowed: the statement starts with \"\\\".",
               "İstemci komutlarına izin verilmez: ifade \"\\\" ile başlıyor.");
    }
}

void refuseCharacterSetSetting()
{
    refuse("The text may not change the session's character set: the client reads every statement as "
           "UTF-8.",
           "Metin oturumun karakter kümesini değiştiremez: istemci her ifadeyi UTF-8 olarak okur.");
}

} // namespace

const std::vector<std::string_view> &CLIClientTextGuard::mySQLSetsReadAlike()
{
    // In big5, cp932, gbk, gb18030 and sjis a character's second byte can be a quote or a backslash, so
    // text escaped for UTF-8 could close its string under them; ucs2 and the UTF-16 and UTF-32 sets are
    // no client sets at all.
    static const std::vector<std::string_view> sets = {
        "ascii",    "binary",  "latin1",  "latin2",  "latin5", "latin7", "utf8",     "utf8mb3", "utf8mb4",
        "cp1250",   "cp1251",  "cp1256",  "cp1257",  "cp850",  "cp852",  "cp866",    "dec8",    "greek",
        "hebrew",   "hp8",     "keybcs2", "koi8r",   "koi8u",  "macce",  "macroman", "swe7",    "tis620",
        "armscii8", "geostd8", "ujis",    "eucjpms", "euckr",  "gb2312"};
    return sets;
}

void CLIClientTextGuard::refuseUnreadableBytes(std::string_view sql)
{
    if (SQLLexing::holdsNul(sql)) {
        refuse("The text holds a NUL byte; the client would cut the line there.",
               "Metin bir NUL baytı içeriyor; istemci satırı orada keserdi.");
    }
    if (!vorn::utf8::isValid(sql)) {
        refuse("The text is not valid UTF-8.", "Metin geçerli UTF-8 değil.");
    }
}

void CLIClientTextGuard::refusePostgreSQLCharacterSetSetting(std::string_view sql)
{
    if (namesPostgreSQLCharacterSet(sql)) {
        refuseCharacterSetSetting();
    }
}

void CLIClientTextGuard::refuseMySQLCharacterSetSwitch(std::string_view sql)
{
    if (switchesToUnsafeSet(sql)) {
        refuseCharacterSetSetting();
    }
}

void CLIClientTextGuard::refusePsqlCommands(std::string_view sql)
{
    refuseLeadingBackslash(sql);
    for (const SQLLexicalRules &rules : SQLLexing::readingsFor(sql, SQLDialect::postgresql)) {
        if (scan(sql, rules).backslash) {
            refuse("Client commands are not allowed: \"\\\" outside quotes starts one.",
                   "İstemci komutlarına izin verilmez: tırnak dışındaki \"\\\" bir komut başlatır.");
        }
    }
}

void CLIClientTextGuard::refuseMySQLClientCommands(std::string_view sql)
{
    refuseLeadingBackslash(sql);
    refuseMySQLCommandWords(sql);
}

void CLIClientTextGuard::refuseDuckDBCommandLines(std::string_view sql)
{
    const std::string_view trimmed = vorn::UnicodeText::trimmed(sql);
    if (!trimmed.empty() && trimmed.front() == '.') {
        refuse("Client commands are not allowed: the statement starts with \".\".",
               "İstemci komutlarına izin verilmez: ifade \".\" ile başlıyor.");
    }
    refuseDuckDBLines(sql);
}

void CLIClientTextGuard::refuseUnevenCuts(const std::vector<std::string> &statements, std::string_view sql,
                                          SQLDialect dialect)
{
    for (const SQLLexicalRules &rules : SQLLexing::readingsFor(sql, dialect)) {
        if (rules.versionedBodiesSkipped) {
            continue; // the client cuts a versioned body as code; the server skips it inside one statement
        }
        const auto cut = SQLLexing::cutForRun(sql, rules);
        const bool same =
            std::ranges::equal(cut, statements, [&](const SQLStatementRange &range, const std::string &s) {
                return sql.substr(range.begin, range.end - range.begin) == s;
            });
        if (!same) {
            refuse("The statements cannot be told apart the same way under every setting of the server (backslash "
                   "escapes, quotes, comments). Run them one at a time.",
                   "İfadeler sunucunun her ayarında (ters eğik çizgi kaçışları, tırnaklar, yorumlar) aynı biçimde "
                   "ayrılamıyor. Onları tek tek çalıştırın.");
        }
    }
}

std::string CLIClientTextGuard::whereClause(std::string_view filter, SQLDialect dialect, bool refuseBackslash)
{
    const std::string_view trimmed = vorn::UnicodeText::trimmed(filter);
    if (trimmed.empty()) {
        return {};
    }
    bool endsInLineComment = false;
    // Read where it will stand, inside a statement: the mysql client's "--" at a statement's start is no
    // comment there.
    const std::string placed = "(" + std::string(trimmed);
    for (const SQLLexicalRules &rules : SQLLexing::readingsFor(placed, dialect)) {
        const Findings findings = scan(placed, rules);
        if (findings.terminator) {
            refuse("The filter must be a single expression: \";\" is only allowed inside quotes.",
                   "Filtre tek bir ifade olmalı: \";\" yalnızca tırnak içinde kullanılabilir.");
        }
        if (findings.unterminated) {
            refuse("The filter ends inside a quoted text or a comment.",
                   "Filtre tırnak içindeki bir metnin ya da bir yorumun içinde bitiyor.");
        }
        if (findings.backslash && refuseBackslash) {
            refuse("The filter may not hold \"\\\" outside quotes.", "Filtre tırnak dışında \"\\\" içeremez.");
        }
        endsInLineComment = endsInLineComment || findings.endsInLineComment;
    }
    // Parentheses keep the filter one expression; a line end closes a trailing line comment before them.
    return " WHERE (" + std::string(trimmed) + (endsInLineComment ? "\n)" : ")");
}

} // namespace vorndb
