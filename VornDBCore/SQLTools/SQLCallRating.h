#pragma once

#include "VornDBCore/SQLTools/SQLDialect.h"
#include "VornDBCore/SQLTools/SQLSafetyLevel.h"

#include <optional>
#include <string>
#include <string_view>

namespace vorndb::SQLCallRating {

// What the rating makes of a call it cannot see through.
struct Finding {
    SQLSafetyLevel level = SQLSafetyLevel::destructive;
    std::string keyword;
    std::string reasonEN;
    std::string reasonTR;
};

// Whether `name` (lower case) before "(" is a built-in of some engine known to read only, or a word of
// the grammar that opens a parenthesis without calling anything.
bool isKnownReadingCall(std::string_view name);

// The first call of one statement that may do what the text does not show: a function that is no known
// reading built-in (a user's function can delete every row), one that runs SQL given as text or opens a
// connection of its own, or (MySQL's readings) a built-in's name spaced from its "(", which the server
// resolves to a stored function of that name when one exists. `blanked` is the statement's in-place
// blanked twin. Only statements that run their calls are read: queries, data changes, SHOW, SET,
// EXPLAIN, and the query a CREATE ... AS fills a table from.
std::optional<Finding> unreadableCall(std::string_view raw, std::string_view blanked, const SQLLexicalRules &rules,
                                      SQLDialect dialect);

// The same for any code, whatever its first word (the body of a trigger).
std::optional<Finding> unreadableCallIn(std::string_view raw, std::string_view blanked, const SQLLexicalRules &rules,
                                        SQLDialect dialect);

// PostgreSQL: the first operator of a blanked statement that is none of the server's own spellings (a
// user's operator runs the user's function), or a field taken from a parenthesised value, `(t).f`, which
// calls a function f on t's row type where one exists. Read as the server's lexer reads operators.
std::optional<Finding> userOperatorOrRowCall(std::string_view raw, std::string_view blanked,
                                             const SQLLexicalRules &rules);

// Where the query of CREATE [TEMP] TABLE | MATERIALIZED VIEW ... AS <query> starts in the blanked
// statement, or none.
std::optional<std::size_t> createdFromQuery(std::string_view blanked);

} // namespace vorndb::SQLCallRating
