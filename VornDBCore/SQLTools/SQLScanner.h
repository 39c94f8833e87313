#pragma once

#include "VornDBCore/SQLTools/SQLCharacterCursor.h"

#include <cstddef>
#include <optional>

namespace vorndb {

// The lexical states shared by the splitter, the stripper and the tokenizer. It cuts SQL text into
// segments: single characters of plain code, statement terminators, comments and quoted parts.
//
// A line comment ends before a line feed, a carriage return or both together; the line end itself is
// plain code again, so it stays in the statement text and keeps lines apart when comments are blanked.
class SQLScanner {
public:
    enum class SegmentKind { code, terminator, lineComment, blockComment, quoted, dollarQuoted };

    struct Segment {
        SegmentKind kind = SegmentKind::code;
        std::size_t begin = 0;
        std::size_t end = 0;
        // The width of the opening marker, quote or tag; of the closing one for quoted parts (0 when the
        // text ends inside); for block comments the number of closing "*/" markers met.
        std::size_t opening = 0;
        std::size_t closing = 0;
        // False when the text ends inside the quote or block comment.
        bool closed = true;
    };

    explicit SQLScanner(SQLCharacterCursor &cursor) : cursor_(cursor) {}

    // The next segment from the current position, or none at the end of the text.
    std::optional<Segment> next();

    // A comment or quoted part starting at `pos` in the normal state, scanned to its end.
    std::optional<Segment> construct(std::size_t pos);

    // The end of the dollar tag ("$", word characters, "$") starting at `pos`, or none.
    std::optional<std::size_t> dollarTagEnd(std::size_t pos);

private:
    Segment lineComment(std::size_t pos);
    Segment blockComment(std::size_t pos);
    Segment quoted(std::size_t pos, char quote);
    Segment dollarQuoted(std::size_t pos, std::size_t tagEnd);

    SQLCharacterCursor &cursor_;
    std::size_t pos_ = 0;
};

} // namespace vorndb
