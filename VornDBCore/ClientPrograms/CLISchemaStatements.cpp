/*
 * Supplies two pieces of text for catalogue statements: a name made fit for a string literal, and
 * a select-list column that marks the parts of a primary key. Both are fragments, so the statement
 * around them brings the rest, such as the literal's outer quotes.
 */
#include "VornDBCore/ClientPrograms/CLISchemaStatements.h"

namespace vorndb {

std::string CLISchemaStatements::literalBody(std::string_view name, bool backslashEscapes)
{
    // O'Brien becomes O''Brien. The name a\b becomes a\\b only with `backslashEscapes`; an engine
    // that takes the backslash as it stands would otherwise look for a name with two of them.
    std::string body;
    // Room for two doubled characters; a name with more just makes the string grow.
    body.reserve(name.size() + 2);
    for (char c : name) {
        if (c == '\'' || (c == '\\' && backslashEscapes)) {
            body.push_back(c);
        }
        body.push_back(c);
    }
    return body;
}

// The key flag from a subquery, so a column that is also part of another constraint is listed once.
const char *const CLISchemaStatements::primaryKeyFlag = "    CASE WHEN EXISTS (\n"
                                                        "        SELECT 1\n"
                                                        "        FROM information_schema.table_constraints tc\n"
                                                        "        JOIN information_schema.key_column_usage kcu\n"
                                                        "          ON kcu.constraint_name = tc.constraint_name\n"
                                                        "         AND kcu.constraint_schema = tc.constraint_schema\n"
                                                        "         AND kcu.table_name = tc.table_name\n"
                                                        "        WHERE tc.constraint_type = 'PRIMARY KEY'\n"
                                                        "          AND tc.table_schema = c.table_schema\n"
                                                        "          AND tc.table_name = c.table_name\n"
                                                        "          AND kcu.column_name = c.column_name\n"
                                                        "    ) THEN 1 ELSE 0 END AS is_pk\n";

} // namespace vorndb
