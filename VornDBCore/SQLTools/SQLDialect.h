#pragma once

#include "VornDBCore/Models/DatabaseEngine.h"

#include <span>

namespace vorndb {

// Whose lexer reads a text. Each engine cuts text into strings, identifiers, comments and statements
// its own way, and a text that is harmless to one reading can hide a statement from another, so every
// tool that looks inside SQL takes the dialect of the engine that will run it. `unknown` stands for any
// of them: a text that two of them read differently is not understood.
enum class SQLDialect { sqlite, postgresql, mysql, duckdb, unknown };

// Redis has no SQL; its texts are read as `unknown`.
SQLDialect sqlDialectFor(DatabaseEngine engine);

// One complete set of lexical rules: an engine's own, under one setting of the server where settings
// change the reading (backslash escapes, ANSI quotes). All markers are ASCII; the lexer reads bytes, as
// the engines do, so a quote with a combining mark after it is still a quote.
struct SQLLexicalRules {
    // For both MySQL rules, where a statement starts (blanks and comments aside, a byte-order mark past the
    // text's start not) the client drops "--" to the line end before anything.
    enum class DashDash {
        always,              // "--" always opens a comment
        beforeBlank,         // MySQL's client: only before a blank, a line end or the end of the text
        beforeBlankOrControl // MySQL's server: also before any other control byte
    };

    // MySQL skips a vertical tab as a blank; SQLite only inside a run of other blanks; PostgreSQL never.
    // Where the engine skips a byte-order mark (EF BB BF) as a blank: nowhere; where a statement starts
    // (the psql and mysql clients skip one at the start of their input; at a later statement's start the
    // server fails on it, and reading it as skipped keeps each statement rated as it is rated alone);
    // wherever a token may start (SQLite; a mark that follows a name's bytes stays in the name); or
    // everywhere outside quotes, ending a name (DuckDB).
    enum class ByteOrderMark { neverBlank, blankAtStatementStart, blankAtTokenStart, blankEverywhere };
    // Where the engine takes non-ASCII characters for blanks between words: nowhere, or (DuckDB) the
    // Unicode spaces its tokenizer skips, everywhere outside quotes.
    enum class UnicodeBlanks { none, duckDB };

    bool verticalTabIsBlank = false;
    bool verticalTabContinuesBlanks = false;
    bool backslashEscapes = false;    // "\" escapes the next byte in '...' (and "..." when a string)
    bool escapeStringPrefix = false;  // E'...' honours backslashes whatever the setting
    bool doubleQuotedStrings = false; // "..." is a string, not an identifier
    bool backtickIdentifiers = false;
    bool bracketIdentifiers = false;
    bool hashComments = false;
    DashDash dashDash = DashDash::always;
    bool lineCommentEndsAtCarriageReturn = false;
    bool nestedBlockComments = false;
    bool executableComments = false; // /*! ... */ and /*M! ... */ hold code
    // A versioned one (five or six digits after the "!") is a comment, as on a server older than the
    // number; with fewer digits the body runs on every server.
    bool versionedBodiesSkipped = false;
    bool dollarQuotes = false;       // $tag$ ... $tag$ where a token may start
    // Statement ends beyond the plain ";": psql keeps ";" inside parentheses and BEGIN ATOMIC bodies;
    // SQLite keeps it inside CREATE TRIGGER ... END.
    bool psqlStatementEnds = false;
    bool triggerBodies = false;
    ByteOrderMark byteOrderMark = ByteOrderMark::neverBlank;
    UnicodeBlanks unicodeBlanks = UnicodeBlanks::none;

    bool operator==(const SQLLexicalRules &) const = default;
};

// Every reading of the dialect, the engine's default first. A text counts as understood only when all
// of them cut it into the same statements.
std::span<const SQLLexicalRules> readingsOf(SQLDialect dialect);

// The one reading whose pieces are reported for the dialect (for `unknown`, a generous mix that splits
// wherever most engines would).
const SQLLexicalRules &primaryReadingOf(SQLDialect dialect);

} // namespace vorndb
