/*
 * Holds each engine's lexical rules as compile-time constants and uses them to cut SQL text into
 * statements, blank out its quotes and comments, and tell whether several readings of one text
 * agree. The rule sets are grouped per dialect with the default first. readingsFor reduces them to
 * the switches a given text can trigger and drops duplicates, and agree then compares where the
 * remaining readings end statements. Cutting goes through cutPieces, which runs a scanner under
 * one rule set and asks a small state machine whether a ";" ends the statement. The scanner and
 * the machines live for one call, so no state passes between calls.
 */
#include "VornDBCore/SQLTools/SQLDialect.h"

#include "VornDBCore/SQLTools/SQLLexing.h"
#include "VornDBCore/SQLTools/SQLScanner.h"
#include "VornKit/Text/ASCIICase.h"

#include <algorithm>
#include <array>
#include <optional>

namespace vorndb {

namespace {

using DashDash = SQLLexicalRules::DashDash;
using ByteOrderMark = SQLLexicalRules::ByteOrderMark;

// Switches not named here keep the struct's defaults, so "..." is an identifier, "--" opens a
// comment whatever follows it, and block comments do not nest.
constexpr SQLLexicalRules sqliteRules{.verticalTabContinuesBlanks = true,
                                      .backtickIdentifiers = true,
                                      .bracketIdentifiers = true,
                                      .triggerBodies = true,
                                      .byteOrderMark = ByteOrderMark::blankAtTokenStart};

constexpr SQLLexicalRules postgreSQLRules{.escapeStringPrefix = true,
                                          .lineCommentEndsAtCarriageReturn = true,
                                          .nestedBlockComments = true,
                                          .dollarQuotes = true,
                                          .psqlStatementEnds = true,
                                          .byteOrderMark = ByteOrderMark::blankAtStatementStart};

// Differs from the PostgreSQL set in three places: psqlStatementEnds stays off, so a ";" inside
// parentheses still ends a statement in cutPieces, and byte-order marks and Unicode spaces count
// as blanks everywhere outside quotes.
constexpr SQLLexicalRules duckDBRules{.escapeStringPrefix = true,
                                      .lineCommentEndsAtCarriageReturn = true,
                                      .nestedBlockComments = true,
                                      .dollarQuotes = true,
                                      .byteOrderMark = ByteOrderMark::blankEverywhere,
                                      .unicodeBlanks = SQLLexicalRules::UnicodeBlanks::duckDB};

// MySQL under a server mode: backslash escapes (off with NO_BACKSLASH_ESCAPES), "..." as strings (as
// identifiers with ANSI_QUOTES), the client's or the server's rule for "--", and a server at least as
// new as a versioned comment's number or older.
constexpr SQLLexicalRules mySQLRules(bool backslashes, bool doubleQuotedStrings, DashDash dashDash,
                                     bool versionedBodiesSkipped)
{
    // The four arguments are the only switches that vary between the MySQL readings; the rest hold
    // under every server mode modelled here.
    return {.verticalTabIsBlank = true,
            .backslashEscapes = backslashes,
            .doubleQuotedStrings = doubleQuotedStrings,
            .backtickIdentifiers = true,
            .hashComments = true,
            .dashDash = dashDash,
            .executableComments = true,
            .versionedBodiesSkipped = versionedBodiesSkipped,
            .byteOrderMark = ByteOrderMark::blankAtStatementStart};
}

// What the dialect-free functions read: quotes, comments and dollar quotes as most engines have them,
// with backslashes escaping inside single quotes.
constexpr SQLLexicalRules genericRules{.verticalTabIsBlank = true,
                                       .backslashEscapes = true,
                                       .backtickIdentifiers = true,
                                       .lineCommentEndsAtCarriageReturn = true,
                                       .nestedBlockComments = true,
                                       .dollarQuotes = true};

constexpr std::array<SQLLexicalRules, 1> sqliteReadings{sqliteRules};
constexpr std::array<SQLLexicalRules, 2> postgreSQLReadings{postgreSQLRules, [] {
                                                                // The second reading copies the first and changes
                                                                // one switch, so a later change to postgreSQLRules
                                                                // reaches both.
                                                                SQLLexicalRules legacy =
                                                                    postgreSQLRules; // standard_conforming_strings off
                                                                legacy.backslashEscapes = true;
                                                                return legacy;
                                                            }()};
constexpr std::array<SQLLexicalRules, 16> mySQLReadings = [] {
    std::array<SQLLexicalRules, 16> readings{};
    std::size_t index = 0;
    // The loop order fixes the index: backslashes change fastest, then double quotes, then the
    // dash rule, then skipped bodies. Index 0 is therefore the default that primaryReadingOf
    // returns, and index 5 (4 + 1) has the server's dash rule with backslash escapes off. Listing
    // a value in another order would change the default.
    for (const bool skipped : {false, true}) {
        for (const DashDash dashDash : {DashDash::beforeBlank, DashDash::beforeBlankOrControl}) {
            for (const bool doubleQuotedStrings : {true, false}) {
                for (const bool backslashes : {true, false}) {
                    readings[index++] = mySQLRules(backslashes, doubleQuotedStrings, dashDash, skipped);
                }
            }
        }
    }
    return readings;
}();
constexpr std::array<SQLLexicalRules, 1> duckDBReadings{duckDBRules};
constexpr std::array<SQLLexicalRules, 21> unknownReadings = [] {
    // The slots are 0 generic, 1 SQLite, 2 and 3 PostgreSQL, 4 to 19 MySQL and 20 DuckDB. The
    // generic set must stay first because it is the primary reading for the unknown dialect. A new
    // reading needs a larger array and shifted offsets below.
    std::array<SQLLexicalRules, 21> readings{genericRules, sqliteRules, postgreSQLReadings[0], postgreSQLReadings[1]};
    for (std::size_t i = 0; i < mySQLReadings.size(); ++i) {
        readings[4 + i] = mySQLReadings[i];
    }
    readings[20] = duckDBRules;
    return readings;
}();

// Whether a "/*!" or "/*M!" with a version number (five digits at least) stands in the text.
bool holdsVersionedComment(std::string_view sql)
{
    // This is a plain byte search, so a match inside a quoted string counts too. That costs only
    // an extra reading to compare, while missing a real one would drop a reading that matters.
    for (std::size_t at = sql.find("/*"); at != std::string_view::npos; at = sql.find("/*", at + 2)) {
        std::size_t digits = at + 2;
        if (digits < sql.size() && sql[digits] == 'M') {
            ++digits;
        }
        if (digits >= sql.size() || sql[digits] != '!') {
            continue;
        }
        ++digits;
        const std::string_view number = sql.substr(digits, 5);
        if (number.size() == 5 && std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return true;
        }
    }
    return false;
}

bool containsIgnoringCase(std::string_view text, std::string_view lowerWord)
{
    // Only the text is lowered, so the word must be passed in lower case or it cannot match.
    const auto found = std::search(text.begin(), text.end(), lowerWord.begin(), lowerWord.end(),
                                   [](char a, char b) { return vorn::ascii::lower(a) == b; });
    return found != text.end();
}

// The rules with every switch that no byte of the text can trigger turned off.
SQLLexicalRules reducedFor(SQLLexicalRules rules, std::string_view sql, bool versionedComment)
{
    // Turning off switches without effect makes readings compare equal, which lets readingsFor
    // merge them. For "SELECT 1" all sixteen MySQL readings become the same set. A switch may be
    // cleared only if its bytes are absent from the whole text, since the search does not know
    // what is quoted.
    auto has = [&](std::string_view what) { return sql.find(what) != std::string_view::npos; };
    // Without a backslash an E'...' string ends where a plain one does, but its "E" is still part of it,
    // not a word before it: the prefix stays, or a statement's words would hang on the rest of the text.
    if (!has("\\")) {
        rules.backslashEscapes = false;
    }
    if (!has("\"")) {
        rules.doubleQuotedStrings = false;
    }
    if (!has("`")) {
        rules.backtickIdentifiers = false;
    }
    if (!has("[")) {
        rules.bracketIdentifiers = false;
    }
    if (!has("#")) {
        rules.hashComments = false;
    }
    if (!has("--")) {
        // With no "--" in the text the three dash rules read it alike, so one value stands for
        // all.
        rules.dashDash = DashDash::always;
    }
    if (!has("\r")) {
        rules.lineCommentEndsAtCarriageReturn = false;
    }
    if (!has("/*")) {
        rules.nestedBlockComments = false;
        rules.executableComments = false;
    }
    if (!rules.executableComments || !versionedComment) {
        rules.versionedBodiesSkipped = false;
    }
    if (!has("$")) {
        rules.dollarQuotes = false;
    }
    if (!has("\v")) {
        rules.verticalTabIsBlank = false;
        rules.verticalTabContinuesBlanks = false;
    }
    if (!has("\xEF\xBB\xBF")) {
        rules.byteOrderMark = ByteOrderMark::neverBlank;
    }
    // Both switches only decide whether a ";" ends a statement. Trigger bodies also need the word
    // "trigger" somewhere, in any case.
    if (!has(";")) {
        rules.psqlStatementEnds = false;
        rules.triggerBodies = false;
    } else if (rules.triggerBodies && !containsIgnoringCase(sql, "trigger")) {
        rules.triggerBodies = false;
    }
    return rules;
}

// The statement-end state of sqlite3_complete(): inside CREATE TRIGGER ... END a ";" ends nothing.
class TriggerState {
public:
    enum Token { semi, blank, other, explain, create, temp, trigger, end };

    // Feeds one token; true when it is a ";" that ends the statement.
    bool feed(Token token)
    {
        static constexpr int transitions[8][8] = {
            /*            semi blank other explain create temp trigger end */
            /* invalid */ {1, 0, 2, 3, 4, 2, 2, 2},
            /* start   */ {1, 1, 2, 3, 4, 2, 2, 2},
            /* normal  */ {1, 2, 2, 2, 2, 2, 2, 2},
            /* explain */ {1, 3, 3, 2, 4, 2, 2, 2},
            /* create  */ {1, 4, 2, 2, 2, 4, 5, 2},
            /* trigger */ {6, 5, 5, 5, 5, 5, 5, 5},
            /* semi    */ {6, 6, 5, 5, 5, 5, 5, 7},
            /* end     */ {1, 7, 5, 5, 5, 5, 5, 5},
        };
        // In "CREATE TRIGGER t BEGIN SELECT 1; END;" the state goes 0, 4, 5 and stays 5 up to the
        // first ";", which moves it to 6 and ends nothing. END moves it to 7 and the last ";" to
        // 1, the one state that means a finished statement. A blank leaves every state as it is.
        state_ = transitions[state_][token];
        return token == semi && state_ == 1;
    }

    // Words without a column of their own in the table, BEGIN among them, count as other.
    static Token wordToken(std::string_view word)
    {
        using SQLLexing::equalsKeyword;
        if (equalsKeyword(word, "CREATE")) {
            return create;
        }
        if (equalsKeyword(word, "TEMP") || equalsKeyword(word, "TEMPORARY")) {
            return temp;
        }
        if (equalsKeyword(word, "TRIGGER")) {
            return trigger;
        }
        if (equalsKeyword(word, "EXPLAIN")) {
            return explain;
        }
        return equalsKeyword(word, "END") ? end : other;
    }

private:
    int state_ = 0;
};

// psql sends a statement at ";" only outside parentheses and outside the BEGIN ... END body of
// CREATE [OR REPLACE] FUNCTION or PROCEDURE.
class PsqlState {
public:
    void word(std::string_view word)
    {
        using SQLLexing::equalsKeyword;
        const char first = word.front();
        if (first >= '0' && first <= '9') {
            return; // a number, not a name
        }
        // Only the first four words are recorded, by upper-case initial, and a word outside the
        // list leaves its slot at zero. "create or replace function" gives C, O, R, F, while
        // "create table" gives C and a zero and so is no routine.
        if (count_ < leading_.size()) {
            if (equalsKeyword(word, "CREATE") || equalsKeyword(word, "FUNCTION") || equalsKeyword(word, "PROCEDURE") ||
                equalsKeyword(word, "OR") || equalsKeyword(word, "REPLACE")) {
                leading_[count_] = static_cast<char>(first & ~0x20);
            }
            ++count_;
        }
        const bool routine = leading_[0] == 'C' &&
                             (leading_[1] == 'F' || leading_[1] == 'P' ||
                              (leading_[1] == 'O' && leading_[2] == 'R' && (leading_[3] == 'F' || leading_[3] == 'P')));
        // Counts nesting only in a routine's own text, outside parentheses. CASE counts inside a
        // body because it closes with END as well: BEGIN, CASE, END, END runs 1, 2, 1, 0, so a ";"
        // after the first END does not end the statement.
        if (!routine || parens_ != 0) {
            return;
        }
        if (equalsKeyword(word, "BEGIN")) {
            ++begins_;
        } else if (equalsKeyword(word, "CASE") && begins_ > 0) {
            ++begins_;
        } else if (equalsKeyword(word, "END") && begins_ > 0) {
            --begins_;
        }
    }
    void symbol(char c)
    {
        if (c == '(') {
            // The count is unsigned, so an unmatched ")" is ignored rather than wrapping it round.
            ++parens_;
        } else if (c == ')' && parens_ > 0) {
            --parens_;
        }
    }
    bool semicolonEnds()
    {
        // Both counts are zero once this test passes, so only the leading words need clearing for
        // the next statement.
        if (parens_ != 0 || begins_ != 0) {
            return false;
        }
        count_ = 0;
        leading_.fill('\0');
        return true;
    }

private:
    std::array<char, 4> leading_{};
    std::size_t count_ = 0;
    std::size_t parens_ = 0;
    std::size_t begins_ = 0;
};

} // namespace

// The spans view constants with static storage, so they stay valid after the call. A value outside
// the enumeration gets the unknown readings too.
std::span<const SQLLexicalRules> readingsOf(SQLDialect dialect)
{
    switch (dialect) {
    case SQLDialect::sqlite: return sqliteReadings;
    case SQLDialect::postgresql: return postgreSQLReadings;
    case SQLDialect::mysql: return mySQLReadings;
    case SQLDialect::duckdb: return duckDBReadings;
    case SQLDialect::unknown: break;
    }
    return unknownReadings;
}

const SQLLexicalRules &primaryReadingOf(SQLDialect dialect)
{
    return readingsOf(dialect).front();
}

namespace SQLLexing {

// Only the word is raised, so the keyword must be given in capitals.
bool equalsKeyword(std::string_view word, std::string_view upperKeyword)
{
    if (word.size() != upperKeyword.size()) {
        return false;
    }
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (vorn::ascii::upper(word[i]) != upperKeyword[i]) {
            return false;
        }
    }
    return true;
}

// Skips anything that is not a word byte, so "  (select 1" gives "select". The result is a view
// into the argument and is empty when the text has no word byte.
std::string_view firstWord(std::string_view blanked)
{
    std::size_t begin = 0;
    while (begin < blanked.size() && !SQLScanner::isWordByte(blanked[begin])) {
        ++begin;
    }
    std::size_t end = begin;
    while (end < blanked.size() && SQLScanner::isWordByte(blanked[end])) {
        ++end;
    }
    return blanked.substr(begin, end - begin);
}

// The word with the ASCII letters from `first` to `last` moved to the other case.
static std::string withCaseOf(std::string_view word, char first, char last)
{
    std::string changed(word);
    for (char &c : changed) {
        if (c >= first && c <= last) {
            // ASCII letters differ between cases in this one bit: 'a' is 0x61 and 'A' is 0x41.
            // Bytes outside the range, UTF-8 ones included, stay as they are.
            c = static_cast<char>(c ^ 0x20);
        }
    }
    return changed;
}

std::string asciiUpper(std::string_view word)
{
    return withCaseOf(word, 'a', 'z');
}

std::string asciiLower(std::string_view word)
{
    return withCaseOf(word, 'A', 'Z');
}

// A blank run with each byte-order mark the engine skips as three spaces, so word searches see no name
// byte there.
static void appendBlank(std::string &out, std::string_view blank)
{
    for (const char c : blank) {
        out.push_back(static_cast<unsigned char>(c) >= 0x80 ? ' ' : c);
    }
}

// Builds ranges that run from a piece's first non-blank segment to its last, comments included and
// the ending ";" left out. "SELECT 1; -- x" gives one range, 0 to 8, and one end at 8; the comment
// forms a piece without code and is dropped. Ranges are byte offsets into the text.
static std::vector<SQLStatementRange> cutPieces(std::string_view sql, const SQLLexicalRules &rules,
                                                std::vector<std::size_t> *endsOut, bool keepQuoted = false)
{
    using Kind = SQLScanner::SegmentKind;
    std::vector<SQLStatementRange> statements;
    SQLScanner scanner(sql, rules);
    TriggerState trigger;
    PsqlState psql;
    // The piece without the blanks around it, as the scanner finds blanks for these rules.
    std::optional<SQLStatementRange> piece;
    bool pieceHoldsCode = false;
    bool pieceHoldsQuotes = false;

    while (auto segment = scanner.next()) {
        // Skipping blanks here keeps them out of the piece's edges. TriggerState need not hear of
        // them, as a blank does not change its state.
        if (segment->kind == Kind::blank) {
            continue;
        }
        if (segment->kind != Kind::terminator) {
            piece = SQLStatementRange{piece ? piece->begin : segment->begin, segment->end};
        }
        bool ends = false;
        switch (segment->kind) {
        case Kind::blank: break;
        case Kind::lineComment:
        case Kind::blockComment:
        case Kind::executableMarker:
            if (rules.triggerBodies) {
                trigger.feed(TriggerState::blank);
            }
            break;
        case Kind::terminator:
            // A ";" ends the statement unless the active state machine keeps it. No rule set here
            // switches on both machines, so the second answer does not replace the first.
            ends = true;
            if (rules.triggerBodies) {
                ends = trigger.feed(TriggerState::semi);
            }
            if (rules.psqlStatementEnds) {
                ends = psql.semicolonEnds();
            }
            if (!ends) {
                // A ";" inside a body or parentheses is part of the statement, so the piece grows
                // over it.
                piece = SQLStatementRange{piece ? piece->begin : segment->begin, segment->end};
            }
            break;
        case Kind::word:
            pieceHoldsCode = true;
            if (rules.triggerBodies) {
                trigger.feed(TriggerState::wordToken(segment->in(sql)));
            }
            if (rules.psqlStatementEnds) {
                psql.word(segment->in(sql));
            }
            break;
        case Kind::symbol:
            pieceHoldsCode = true;
            if (rules.psqlStatementEnds) {
                psql.symbol(sql[segment->begin]);
            }
            if (rules.triggerBodies) {
                trigger.feed(TriggerState::other);
            }
            break;
        case Kind::string:
        case Kind::quotedIdentifier:
        case Kind::dollarQuoted:
            // Quoted text alone makes no statement: every engine refuses a bare literal or name.
            pieceHoldsQuotes = true;
            if (rules.triggerBodies) {
                trigger.feed(TriggerState::other);
            }
            break;
        }
        if (!ends) {
            continue;
        }
        if (endsOut != nullptr) {
            // Recorded even for an empty piece: ";;" yields ends 0 and 1 but no statements.
            endsOut->push_back(segment->begin);
        }
        // Either flag being set means a segment has already opened the piece, so the dereference
        // is valid.
        if (pieceHoldsCode || (keepQuoted && pieceHoldsQuotes)) {
            statements.push_back(*piece);
        }
        piece.reset();
        pieceHoldsCode = false;
        pieceHoldsQuotes = false;
    }
    // The last statement may have no ";" and is kept under the same condition.
    if (pieceHoldsCode || (keepQuoted && pieceHoldsQuotes)) {
        statements.push_back(*piece);
    }
    return statements;
}

std::vector<SQLStatementRange> cut(std::string_view sql, const SQLLexicalRules &rules)
{
    return cutPieces(sql, rules, nullptr);
}

// Unlike cut, also keeps pieces made only of quoted text: "'a'; SELECT 1" gives two ranges here
// and one there.
std::vector<SQLStatementRange> cutForRun(std::string_view sql, const SQLLexicalRules &rules)
{
    return cutPieces(sql, rules, nullptr, true);
}

// Gives the offset of each ending ";" only, so a last statement without one adds nothing.
std::vector<std::size_t> statementEnds(std::string_view sql, const SQLLexicalRules &rules)
{
    std::vector<std::size_t> ends;
    cutPieces(sql, rules, &ends);
    return ends;
}

std::string blanked(std::string_view sql, const SQLLexicalRules &rules)
{
    using Kind = SQLScanner::SegmentKind;
    std::string out;
    out.reserve(sql.size());
    SQLScanner scanner(sql, rules);
    while (auto segment = scanner.next()) {
        switch (segment->kind) {
        case Kind::blank: appendBlank(out, segment->in(sql)); break;
        case Kind::word:
        case Kind::symbol:
        case Kind::terminator: out.append(segment->in(sql)); break;
        case Kind::executableMarker: out.push_back(' '); break;
        case Kind::lineComment: out.push_back(' '); break;
        case Kind::blockComment: out.append(1 + segment->closing, ' '); break;
        case Kind::string:
        case Kind::quotedIdentifier:
        case Kind::dollarQuoted: out.append(segment->closed ? 2 : 1, ' '); break;
        }
    }
    return out;
}

// Overwrites byte for byte, so the result has the source's length and an offset found in it is
// valid in the source.
std::string blankedInPlace(std::string_view sql, const SQLLexicalRules &rules)
{
    using Kind = SQLScanner::SegmentKind;
    std::string out(sql);
    SQLScanner scanner(sql, rules);
    while (auto segment = scanner.next()) {
        switch (segment->kind) {
        case Kind::blank:
            if (rules.byteOrderMark == SQLLexicalRules::ByteOrderMark::neverBlank &&
                rules.unicodeBlanks == SQLLexicalRules::UnicodeBlanks::none) {
                break;
            }
            for (std::size_t i = segment->begin; i < segment->end; ++i) {
                if (static_cast<unsigned char>(out[i]) >= 0x80) {
                    out[i] = ' '; // a byte-order mark or Unicode blank the engine skips
                }
            }
            break;
        case Kind::word:
        case Kind::symbol:
        case Kind::terminator: break;
        case Kind::executableMarker:
        case Kind::lineComment:
        case Kind::blockComment:
        case Kind::string:
        case Kind::quotedIdentifier:
        case Kind::dollarQuoted:
            std::fill(out.begin() + static_cast<std::ptrdiff_t>(segment->begin),
                      out.begin() + static_cast<std::ptrdiff_t>(segment->end), ' ');
            break;
        }
    }
    return out;
}

// Keeps the first of equal reductions, so the order of readingsOf survives and the default stays
// in front. "SELECT 1" leaves one reading for MySQL and three for the unknown dialect, since the
// PostgreSQL and DuckDB sets still differ from the others.
std::vector<SQLLexicalRules> readingsFor(std::string_view sql, SQLDialect dialect)
{
    std::vector<SQLLexicalRules> readings;
    const bool versionedComment = holdsVersionedComment(sql);
    for (const SQLLexicalRules &rules : readingsOf(dialect)) {
        const SQLLexicalRules reduced = reducedFor(rules, sql, versionedComment);
        if (std::find(readings.begin(), readings.end(), reduced) == readings.end()) {
            readings.push_back(reduced);
        }
    }
    return readings;
}

bool agree(std::string_view sql, const std::vector<SQLLexicalRules> &readings)
{
    // Also guards front() and begin() + 1 below against an empty list.
    if (readings.size() < 2) {
        return true;
    }
    // The readings must end statements at the same places; a piece that is code in one reading and a
    // comment in another (a versioned body the server may skip) is rated in each reading on its own.
    const auto first = statementEnds(sql, readings.front());
    return std::all_of(readings.begin() + 1, readings.end(),
                       [&](const SQLLexicalRules &rules) { return statementEnds(sql, rules) == first; });
}

} // namespace SQLLexing

} // namespace vorndb
