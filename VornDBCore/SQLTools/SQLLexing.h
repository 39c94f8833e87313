#pragma once

// The lexical layer under the SQL tools: statements, blanked text and readings of one text.

#include "VornDBCore/SQLTools/SQLDialect.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vorndb {

// One statement of a text: its bytes without the blanks around it and without its ";".
struct SQLStatementRange {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool operator==(const SQLStatementRange &) const = default;
};

namespace SQLLexing {

// The statements one reading finds, in order. A piece that holds nothing but blanks and comments is no
// statement.
std::vector<SQLStatementRange> cut(std::string_view sql, const SQLLexicalRules &rules);

// The statements and, where they stand, the pieces of quoted text alone: the engine refuses those, so a
// run that hands them over stops there as the engine's own client would, instead of running the rest.
std::vector<SQLStatementRange> cutForRun(std::string_view sql, const SQLLexicalRules &rules);

// The offsets of the ";" that end a piece, empty pieces included.
std::vector<std::size_t> statementEnds(std::string_view sql, const SQLLexicalRules &rules);

// The text with comments, strings and quoted identifiers replaced by blanks (one blank for an opening
// marker, one for a closing one), so word searches never look inside them. The body of an executable
// comment stays: the engine runs it.
std::string blanked(std::string_view sql, const SQLLexicalRules &rules);

// The same with every byte of a comment, string, quoted identifier or executable-comment marker turned
// into a blank, so offsets into the text stay offsets into the result.
std::string blankedInPlace(std::string_view sql, const SQLLexicalRules &rules);

// The readings of the dialect that can differ on this text, the default first: rules that no byte of
// the text touches are dropped and readings that become equal are kept once.
std::vector<SQLLexicalRules> readingsFor(std::string_view sql, SQLDialect dialect);

// Whether the text holds a NUL byte: psql ends a line there and reads what follows afresh, SQLite ends
// the text there, so no reading of ours matches theirs.
inline bool holdsNul(std::string_view sql)
{
    return sql.find('\0') != std::string_view::npos;
}

// Whether every reading of the dialect ends statements at the same places.
bool agree(std::string_view sql, const std::vector<SQLLexicalRules> &readings);

// ASCII white space, as it stands in text whose comments and quoted parts were blanked.
inline bool isBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The first character at or after `pos` that is not white space, or 0.
inline char nextNonBlank(std::string_view blanked, std::size_t pos)
{
    while (pos < blanked.size() && isBlank(blanked[pos])) {
        ++pos;
    }
    return pos < blanked.size() ? blanked[pos] : '\0';
}

// The first word of a blanked text, without copying it (a dump holds millions of statements).
std::string_view firstWord(std::string_view blanked);

// The word with its ASCII letters upper-cased, as engines match keywords.
std::string asciiUpper(std::string_view word);
std::string asciiLower(std::string_view word);
// Whether the word is the keyword (given in upper case), ASCII letters compared without case.
bool equalsKeyword(std::string_view word, std::string_view upperKeyword);

} // namespace SQLLexing

} // namespace vorndb
