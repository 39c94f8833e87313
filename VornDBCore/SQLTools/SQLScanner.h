#pragma once

#include "VornDBCore/SQLTools/SQLDialect.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace vorndb {

// Cuts SQL text into segments the way one set of lexical rules reads it: blanks, words, single symbol
// bytes, statement terminators, comments, strings, quoted identifiers and dollar-quoted bodies. It reads
// bytes: every marker is ASCII and UTF-8 never puts an ASCII byte inside another character, which is how
// the engines read their input too.
//
// A line comment ends before the line end that closes it; the line end is a blank again, so it stays in
// the statement text and keeps lines apart when comments are blanked.
class SQLScanner {
public:
    enum class SegmentKind {
        blank,
        word,
        symbol,
        terminator,
        lineComment,
        blockComment,
        string,
        quotedIdentifier,
        dollarQuoted,
        // The opening "/*!" (with its version digits) or "/*M!" and the closing "*/" of a comment whose
        // body the engine runs as code; the body itself comes as ordinary segments.
        executableMarker,
    };

    struct Segment {
        SegmentKind kind = SegmentKind::blank;
        std::size_t begin = 0;
        std::size_t end = 0;
        // False when the text ends inside the string, identifier, body or comment.
        bool closed = true;
        // The width of the closing quote, tag or comment marker (0 when the text ends inside); for block
        // comments the number of "*/" markers met, nested ones included.
        std::size_t closing = 0;

        std::string_view in(std::string_view text) const { return text.substr(begin, end - begin); }
    };

    SQLScanner(std::string_view text, const SQLLexicalRules &rules) : text_(text), rules_(rules) {}

    // The next segment from the current position, or none at the end of the text.
    std::optional<Segment> next();

    // Where a "$tag$" starting at `pos` ends, when a dollar quote may start there (not after a name).
    std::optional<std::size_t> dollarTagEnd(std::size_t pos) const;

    // A byte that continues an unquoted name or number: letters, digits, "_", "$" and every byte of a
    // non-ASCII character, which all four engines take into names.
    static bool isWordByte(char byte);
    // The ASCII white space the engines skip between tokens; the vertical tab only where the rules say.
    static bool isBlank(char byte, const SQLLexicalRules &rules)
    {
        return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\f' || byte == '\r' ||
               (byte == '\v' && rules.verticalTabIsBlank);
    }

private:
    Segment lineComment(std::size_t pos, std::size_t markerWidth) const;
    Segment blockComment(std::size_t pos) const;
    Segment quoted(std::size_t pos, std::size_t openingWidth, char quote, bool backslashEscapes,
                   SegmentKind kind) const;
    Segment bracketed(std::size_t pos) const;
    Segment dollarQuoted(std::size_t pos, std::size_t tagEnd) const;
    std::optional<Segment> construct(std::size_t pos);
    bool opensLineComment(std::size_t pos) const;
    std::optional<std::size_t> tagEnd(std::size_t pos) const;
    // Whether a byte-order mark starts at `pos` where the rules read it as a blank; `continuesWord` when
    // it follows a name's bytes.
    bool skippedMarkAt(std::size_t pos, bool continuesWord) const;
    // The width of a Unicode blank the rules skip at `pos`, or 0.
    std::size_t unicodeBlankAt(std::size_t pos) const;
    Segment versionedComment(std::size_t pos, std::size_t bodyBegin) const;
    Segment commentTo(std::size_t pos, std::size_t bodyBegin, std::size_t deepest) const;
    bool at(std::size_t pos, char c) const { return pos < text_.size() && text_[pos] == c; }

    std::string_view text_;
    const SQLLexicalRules &rules_;
    std::size_t pos_ = 0;
    bool inExecutableComment_ = false;
    // No code since the text's start or the last ";" (blanks and comments aside).
    bool atStatementStart_ = true;
    // A byte-order mark read as a blank past the text's start: the mysql client holds it as code.
    bool markSinceStatementStart_ = false;
};

} // namespace vorndb
