#pragma once

#include <string>
#include <string_view>

namespace vorndb {

// The free filter text of a table page must stay one expression of one reading statement. The text is
// checked before it is spliced in; the session then also checks what SQLite compiled from it.
class SQLiteFilterCheck {
public:
    SQLiteFilterCheck() = delete;

    // " WHERE (filter)" for a filter with something in it, else the empty text. Throws
    // DatabaseDriverError::queryFailed for a ";" outside quotes and comments, or a filter that ends
    // inside a quote or a comment.
    static std::string whereClause(std::string_view filter);

    static constexpr const char *terminatorMessage =
        "The filter must be a single expression: \";\" may only stand inside quotes or comments.";
    static constexpr const char *unterminatedMessage = "The filter ends inside a quoted text or a comment.";
    static constexpr const char *severalStatementsMessage =
        "The filter must be a single expression, not several statements.";
    static constexpr const char *writesMessage = "The filter may only read data.";
};

} // namespace vorndb
