#include "VornDBCore/CLIDriver/CLIClientTextGuard.h"

#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornKit/Foundation/UnicodeText.h"
#include "VornKit/Foundation/VornText.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

namespace vorndb {
namespace {

// One way of reading SQL text. Only ASCII bytes matter here: every quote, comment marker and terminator
// is ASCII, and UTF-8 never uses ASCII bytes inside other characters.
struct Reading {
    enum class DashDash : std::uint8_t {
        always,             // "--" starts a comment
        beforeBlank,        // MySQL's server: only before a blank or control byte
        beforeSpaceOrAlone, // the mysql client: before a white-space byte, or first on its line
    };
    bool backslashEscapes = false;    // "\" escapes the next byte inside '...' (and "..." for MySQL)
    bool doubleQuotedStrings = false; // MySQL: "..." is a string, with escapes unless ANSI_QUOTES
    bool hashComments = false;        // MySQL: "#" to the end of the line
    DashDash dashDash = DashDash::always;
    bool lineCommentEndsAtCR = false; // PostgreSQL, DuckDB: a carriage return ends "--" too
    bool dollarQuotes = false;        // PostgreSQL, DuckDB: $tag$...$tag$
    bool escapeStrings = false;       // PostgreSQL, DuckDB: E'...' always honours backslashes
    bool nestedBlockComments = false; // PostgreSQL: /* /* */ */
    bool executableComments = false;  // MySQL: /*! ... */ and /*M! ... */ hold code
    bool ansiQuotes = false;          // MySQL with ANSI_QUOTES: no escapes inside "..."
};

std::vector<Reading> readingsOf(DatabaseEngine engine)
{
    switch (engine) {
    case DatabaseEngine::mysql: {
        // The mysql client cuts the text into statements and the server reads each one; both follow the
        // server's sql_mode (backslash escapes, ANSI_QUOTES) but not the same rule for "--".
        Reading mysql{.backslashEscapes = true,
                      .doubleQuotedStrings = true,
                      .hashComments = true,
                      .dashDash = Reading::DashDash::beforeBlank,
                      .executableComments = true};
        Reading noBackslashEscapes = mysql;
        noBackslashEscapes.backslashEscapes = false;
        Reading ansiQuotes = mysql;
        ansiQuotes.ansiQuotes = true;
        std::vector<Reading> readings;
        for (Reading reading : {mysql, noBackslashEscapes, ansiQuotes}) {
            readings.push_back(reading);
            reading.dashDash = Reading::DashDash::beforeSpaceOrAlone;
            readings.push_back(reading);
        }
        return readings;
    }
    case DatabaseEngine::postgresql:
    case DatabaseEngine::duckdb:
    case DatabaseEngine::sqlite:
    case DatabaseEngine::redis: break;
    }
    Reading standard{
        .lineCommentEndsAtCR = true, .dollarQuotes = true, .escapeStrings = true, .nestedBlockComments = true};
    Reading legacyStrings = standard;
    legacyStrings.backslashEscapes = true; // standard_conforming_strings off
    Reading flatComments = standard;
    flatComments.nestedBlockComments = false;
    return {standard, legacyStrings, flatComments};
}

// A statement as one reading cuts the text: from `begin` to its terminator (or the end of the text).
struct Piece {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool holdsCode = false; // something besides blanks, comments and quoted parts
};

struct Findings {
    bool terminator = false;
    bool unterminated = false;
    bool backslashOutsideQuotes = false;
    bool endsInLineComment = false;
    // Byte offsets where a line's first word starts outside quotes and comments.
    std::vector<std::size_t> lineStarts;
    std::vector<Piece> pieces;
};

bool isWordByte(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

// The bytes the mysql client skips before a command word, and that never make a statement.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

class Scan {
public:
    Scan(std::string_view text, const Reading &reading) : text_(text), reading_(reading) {}

    Findings run()
    {
        bool atLineStart = true;
        Piece piece;
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == '\n') {
                atLineStart = true;
                ++pos_;
                continue;
            }
            if (atLineStart && !isBlank(c)) {
                findings_.lineStarts.push_back(pos_);
                atLineStart = false;
                lineStart_ = pos_;
            }
            if (!skipConstruct()) {
                if (c == ';') {
                    findings_.terminator = true;
                    piece.end = pos_;
                    findings_.pieces.push_back(piece);
                    piece = Piece{pos_ + 1, 0, false};
                } else {
                    findings_.backslashOutsideQuotes = findings_.backslashOutsideQuotes || c == '\\';
                    piece.holdsCode = piece.holdsCode || !isBlank(c);
                }
                ++pos_;
            }
        }
        piece.end = text_.size();
        findings_.pieces.push_back(piece);
        return findings_;
    }

private:
    bool at(std::size_t offset, char c) const { return pos_ + offset < text_.size() && text_[pos_ + offset] == c; }

    // Skips a comment or quoted part starting at pos_; false when none starts here.
    bool skipConstruct()
    {
        const char c = text_[pos_];
        if (c == '-' && at(1, '-') && dashDashComments()) {
            skipLineComment();
            return true;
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
            skipQuoted('"', reading_.doubleQuotedStrings && reading_.backslashEscapes && !reading_.ansiQuotes);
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

    bool dashDashComments() const
    {
        const bool last = pos_ + 2 >= text_.size();
        switch (reading_.dashDash) {
        case Reading::DashDash::always: return true;
        case Reading::DashDash::beforeBlank: return last || static_cast<unsigned char>(text_[pos_ + 2]) <= ' ';
        case Reading::DashDash::beforeSpaceOrAlone: return last || isBlank(text_[pos_ + 2]) || pos_ == lineStart_;
        }
        return true;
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
        while (pos_ < text_.size() && text_[pos_] != '\n' && !(reading_.lineCommentEndsAtCR && text_[pos_] == '\r')) {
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
    std::size_t lineStart_ = 0; // where the current line's first non-blank byte is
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

// The named commands of the mysql client that act on this machine or change how it cuts the text: a
// shell command, a file of SQL, an editor, a connection to another server with the same password, a
// copy of the output into a file, an output program, another statement delimiter or character set.
constexpr std::array<std::string_view, 8> kMySQLClientCommands = {"system", "source", "edit",      "connect",
                                                                  "tee",    "pager",  "delimiter", "charset"};

[[noreturn]] void refuse(std::string_view en, std::string_view tr)
{
    throw DatabaseDriverError::queryFailed(vorn::vornText(en, tr));
}

} // namespace

void CLIClientTextGuard::refuseClientCommands(std::string_view sql, DatabaseEngine engine)
{
    const std::string_view trimmed = vorn::UnicodeText::trimmed(sql);
    if (engine == DatabaseEngine::duckdb) {
        if (!trimmed.empty() && trimmed.front() == '.') {
            refuse("Client commands are not allowed: the statement starts with \".\".",
                   "İstemci komutlarına izin verilmez: ifade \".\" ile başlıyor.");
        }
        return;
    }
    if (!trimmed.empty() && trimmed.front() == '\\') {
        refuse("Client commands are not allowed: the statement starts with \"\\\".",
               "İstemci komutlarına izin verilmez: ifade \"\\\" ile başlıyor.");
    }
    // psql and the mysql client both read "\" outside quotes and comments as the start of a command of
    // their own, anywhere in the text they are given.
    for (const Reading &reading : readingsOf(engine)) {
        const Findings findings = Scan(sql, reading).run();
        if (findings.backslashOutsideQuotes) {
            refuse("Client commands are not allowed: \"\\\" outside quotes starts one.",
                   "İstemci komutlarına izin verilmez: tırnak dışındaki \"\\\" bir komut başlatır.");
        }
        if (engine != DatabaseEngine::mysql) {
            continue;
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

void CLIClientTextGuard::refuseUnevenCuts(const std::vector<std::string> &statements, std::string_view sql,
                                          DatabaseEngine engine)
{
    for (const Reading &reading : readingsOf(engine)) {
        const Findings findings = Scan(sql, reading).run();
        std::vector<std::string_view> cut;
        for (const Piece &piece : findings.pieces) {
            if (piece.holdsCode) {
                cut.push_back(vorn::UnicodeText::trimmed(sql.substr(piece.begin, piece.end - piece.begin)));
            }
        }
        // An open quote or comment at the very end only makes the engine fail on the last statement.
        if (!std::ranges::equal(cut, statements)) {
            refuse("The statements cannot be told apart the same way under every setting of the server (backslash "
                   "escapes, quotes, comments). Run them one at a time.",
                   "İfadeler sunucunun her ayarında (ters eğik çizgi kaçışları, tırnaklar, yorumlar) aynı biçimde "
                   "ayrılamıyor. Onları tek tek çalıştırın.");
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
