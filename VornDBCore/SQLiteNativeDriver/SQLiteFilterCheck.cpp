/*
 * Turns the free filter text of a table page into a WHERE clause, scanning it segment by segment
 * and throwing before anything is built from a text that could break out of its parentheses.
 */
#include "VornDBCore/SQLiteNativeDriver/SQLiteFilterCheck.h"

#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/SQLTools/SQLScanner.h"
#include "VornKit/Text/UnicodeText.h"

namespace vorndb {

std::string SQLiteFilterCheck::whereClause(std::string_view filter)
{
    const std::string_view trimmed = vorn::UnicodeText::trimmed(filter);
    if (trimmed.empty()) {
        return {};
    }
    SQLScanner scanner(trimmed, primaryReadingOf(SQLDialect::sqlite));
    bool endsInLineComment = false;
    while (auto segment = scanner.next()) {
        using Kind = SQLScanner::SegmentKind;
        if (segment->kind == Kind::terminator) {
            throw DatabaseDriverError::queryFailed(terminatorMessage);
        }
        // An open quote or block comment would swallow the closing parenthesis and whatever SQL
        // the caller appends.
        if (!segment->closed) {
            throw DatabaseDriverError::queryFailed(unterminatedMessage);
        }
        // Overwritten on each pass, so only the last segment counts.
        endsInLineComment = segment->kind == Kind::lineComment && segment->end == trimmed.size();
    }
    // Parentheses keep the filter one expression; a line end closes a trailing "--" comment before them.
    return " WHERE (" + std::string(trimmed) + (endsInLineComment ? "\n)" : ")");
}

} // namespace vorndb
