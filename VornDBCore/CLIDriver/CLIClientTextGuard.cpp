#include "VornDBCore/CLIDriver/CLIClientTextGuard.h"

#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornKit/Foundation/UnicodeText.h"
#include "VornKit/Foundation/VornText.h"

#include <array>
#include <cctype>
#include <vector>

namespace vorndb {
namespace {

// One way of reading SQL text. Only ASCII bytes matter here: every quote, comment marker and terminator
// is ASCII, and UTF-8 never uses ASCII bytes inside other characters.
struct Reading {
    bool backslashEscapes = false;    // "\" escapes the next byte inside '...' (and "..." for MySQL)
    bool doubleQuotedStrings = false; // MySQL: "..." is a string with the same escapes
    bool hashComments = false;        // MySQL: "#" to the end of the line
    bool dashDashNeedsBlank = false;  // MySQL: "--" starts a comment only before a blank or control byte
    bool dollarQuotes = false;        // PostgreSQL, DuckDB: $tag$...$tag$
    bool escapeStrings = false;       // PostgreSQL, DuckDB: E'...' always honours backslashes
    bool nestedBlockComments = false; // PostgreSQL: /* /* */ */
    bool executableComments = false;  // MySQL: /*! ... */ and /*M! ... */ hold code
};

std::vector<Reading> readingsOf(DatabaseEngine engine)
{
    switch (engine) {
    case DatabaseEngine::mysql: {
        Reading mysql{.backslashEscapes = true,
                      .doubleQuotedStrings = true,
                      .hashComments = true,
                      .dashDashNeedsBlank = true,
                      .executableComments = true};
        Reading noBackslashEscapes = mysql;
        noBackslashEscapes.backslashEscapes = false;
        return {mysql, noBackslashEscapes};
    }
    case DatabaseEngine::postgresql:
    case DatabaseEngine::duckdb:
    case DatabaseEngine::sqlite:
    case DatabaseEngine::redis: break;
    }
    Reading standard{.dollarQuotes = true, .escapeStrings = true, .nestedBlockComments = true};
    Reading legacyStrings = standard;
    legacyStrings.backslashEscapes = true; // standard_conforming_strings off
    Reading flatComments = standard;
    flatComments.nestedBlockComments = false;
    return {standard, legacyStrings, flatComments};
}

struct Findings {
    bool terminator = false;
    bool unterminated = false;
    bool backslashOutsideQuotes = false;
    bool endsInLineComment = false;
    // Byte offsets where a line's first word starts outside quotes and comments.
    std::vector<std::size_t> lineStarts;
};

bool isWordByte(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

class Scan {
public:
    Scan(std::string_view text, const Reading &reading) : text_(text), reading_(reading) {}

    Findings run()
    {
        bool atLineStart = true;
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == '\n') {
                atLineStart = true;
                ++pos_;
                continue;
            }
            if (atLineStart && c != ' ' && c != '\t' && c != '\r') {
                findings_.lineStarts.push_back(pos_);
                atLineStart = false;
            }
            if (!skipConstruct()) {
                if (c == ';') {
                    findings_.terminator = true;
                } else if (c == '\\') {
                    findings_.backslashOutsideQuotes = true;
                }
                ++pos_;
            }
        }
        return findings_;
    }

private:
    bool at(std::size_t offset, char c) const { return pos_ + offset < text_.size() && text_[pos_ + offset] == c; }

    // Skips a comment or quoted part starting at pos_; false when none starts here.
    bool skipConstruct()
    {
        const char c = text_[pos_];
        if (c == '-' && at(1, '-')) {
            const bool blankAfter = pos_ + 2 >= text_.size() || static_cast<unsigned char>(text_[pos_ + 2]) <= ' ';
            if (!reading_.dashDashNeedsBlank || blankAfter) {
                skipLineComment();
                return true;
            }
        }
        if (c == '#' && reading_.hashComments) {
            skipLineComment();
            return true;
        }
        if (c == '/' && at(1, '*')) {
            if (reading_.executableComments && (at(2, '!') || (at(2, 'M') && at(3, '!')))) {
                return false; // its content is code; the opening bytes themselves are harmless
            }
            skipBlockComment();
            return true;
        }
        if (c == '\'') {
            const bool escape = reading_.backslashEscapes || (reading_.escapeStrings && precededByEscapePrefix());
            skipQuoted('\'', escape);
            return true;
        }
        if (c == '"') {
            skipQuoted('"', reading_.doubleQuotedStrings && reading_.backslashEscapes);
            return true;
        }
        if (c == '`' && reading_.executableComments) {
            skipQuoted('`', false);
            return true;
        }
        if (c == '$' && reading_.dollarQuotes) {
            return skipDollarQuoted();
        }
        return false;
    }

    bool precededByEscapePrefix() const
    {
        if (pos_ == 0 || (text_[pos_ - 1] != 'E' && text_[pos_ - 1] != 'e')) {
            return false;
        }
        return pos_ == 1 || !isWordByte(text_[pos_ - 2]);
    }

    void skipLineComment()
    {
        while (pos_ < text_.size() && text_[pos_] != '\n') {
            ++pos_;
        }
        if (pos_ >= text_.size()) {
            findings_.endsInLineComment = true;
        }
    }

    void skipBlockComment()
    {
        pos_ += 2;
        int depth = 1;
        while (pos_ < text_.size()) {
            if (reading_.nestedBlockComments && at(0, '/') && at(1, '*')) {
                ++depth;
                pos_ += 2;
            } else if (at(0, '*') && at(1, '/')) {
                pos_ += 2;
                if (--depth == 0) {
                    return;
                }
            } else {
                ++pos_;
            }
        }
        findings_.unterminated = true;
    }

    void skipQuoted(char quote, bool backslashEscapes)
    {
        ++pos_;
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (backslashEscapes && c == '\\') {
                pos_ += 2;
            } else if (c == quote) {
                if (!at(1, quote)) {
                    ++pos_;
                    return;
                }
                pos_ += 2;
            } else {
                ++pos_;
            }
        }
        findings_.unterminated = true;
    }

    bool skipDollarQuoted()
    {
        // A tag is "$", an optional identifier not starting with a digit, "$". A "$" after a word
        // character belongs to that word ($1 parameters, names like a$b).
        if (pos_ > 0 && isWordByte(text_[pos_ - 1])) {
            return false;
        }
        std::size_t end = pos_ + 1;
        if (end < text_.size() && std::isdigit(static_cast<unsigned char>(text_[end])) != 0) {
            return false;
        }
        while (end < text_.size() && isWordByte(text_[end])) {
            ++end;
        }
        if (end >= text_.size() || text_[end] != '$') {
            return false;
        }
        const std::string_view tag = text_.substr(pos_, end - pos_ + 1);
        const std::size_t close = text_.find(tag, end + 1);
        if (close == std::string_view::npos) {
            pos_ = text_.size();
            findings_.unterminated = true;
        } else {
            pos_ = close + tag.size();
        }
        return true;
    }

    std::string_view text_;
    const Reading &reading_;
    std::size_t pos_ = 0;
    Findings findings_{};
};

std::string_view firstWord(std::string_view text, std::size_t from)
{
    std::size_t end = from;
    while (end < text.size() && isWordByte(text[end])) {
        ++end;
    }
    return text.substr(from, end - from);
}

// The named commands the mysql client still runs from a batch text: a shell command, a file of SQL, an
// editor, and a connection to another server with the same password.
constexpr std::array<std::string_view, 4> kMySQLClientCommands = {"system", "source", "edit", "connect"};

[[noreturn]] void refuse(std::string_view en, std::string_view tr)
{
    throw DatabaseDriverError::queryFailed(vorn::vornText(en, tr));
}

} // namespace

void CLIClientTextGuard::refuseClientCommands(std::string_view sql, DatabaseEngine engine)
{
    const std::string_view trimmed = vorn::UnicodeText::trimmed(sql);
    const char lead = engine == DatabaseEngine::duckdb ? '.' : '\\';
    if (!trimmed.empty() && trimmed.front() == lead) {
        if (lead == '.') {
            refuse("Client commands are not allowed: the statement starts with \".\".",
                   "İstemci komutlarına izin verilmez: ifade \".\" ile başlıyor.");
        }
        refuse("Client commands are not allowed: the statement starts with \"\\\".",
               "İstemci komutlarına izin verilmez: ifade \"\\\" ile başlıyor.");
    }
    if (engine != DatabaseEngine::mysql) {
        return;
    }
    for (const Reading &reading : readingsOf(engine)) {
        const Findings findings = Scan(sql, reading).run();
        if (findings.backslashOutsideQuotes) {
            refuse("Client commands are not allowed: \"\\\" outside quotes starts one.",
                   "İstemci komutlarına izin verilmez: tırnak dışındaki \"\\\" bir komut başlatır.");
        }
        for (std::size_t start : findings.lineStarts) {
            const std::string_view word = firstWord(sql, start);
            for (std::string_view command : kMySQLClientCommands) {
                if (vorn::UnicodeText::equalsIgnoringCase(word, command)) {
                    refuse("Client commands are not allowed: a line starts with \"" + std::string(word) + "\".",
                           "İstemci komutlarına izin verilmez: bir satır \"" + std::string(word) + "\" ile başlıyor.");
                }
            }
        }
    }
}

std::string CLIClientTextGuard::whereClause(std::string_view filter, DatabaseEngine engine)
{
    const std::string_view trimmed = vorn::UnicodeText::trimmed(filter);
    if (trimmed.empty()) {
        return {};
    }
    bool endsInLineComment = false;
    for (const Reading &reading : readingsOf(engine)) {
        const Findings findings = Scan(trimmed, reading).run();
        if (findings.terminator) {
            refuse("The filter must be a single expression: \";\" is only allowed inside quotes.",
                   "Filtre tek bir ifade olmalı: \";\" yalnızca tırnak içinde kullanılabilir.");
        }
        if (findings.unterminated) {
            refuse("The filter ends inside a quoted text or a comment.",
                   "Filtre tırnak içindeki bir metnin ya da bir yorumun içinde bitiyor.");
        }
        if (engine == DatabaseEngine::mysql && findings.backslashOutsideQuotes) {
            refuse("The filter may not hold \"\\\" outside quotes.", "Filtre tırnak dışında \"\\\" içeremez.");
        }
        endsInLineComment = endsInLineComment || findings.endsInLineComment;
    }
    // Parentheses keep the filter one expression; a line end closes a trailing line comment before them.
    return " WHERE (" + std::string(trimmed) + (endsInLineComment ? "\n)" : ")");
}

} // namespace vorndb
