/*
 * Puts names into SQL text as quoted identifiers. The schema and the name each go through the same
 * quoting on their own, so a dot inside either stays part of that name.
 */
#include "VornDBCore/SQLTools/SQLIdentifierQuoting.h"

namespace vorndb {

char identifierQuote(SQLDialect dialect)
{
    return dialect == SQLDialect::mysql ? '`' : '"';
}

std::string quotedName(std::string_view name, SQLDialect dialect)
{
    // Every quote byte is doubled, whatever follows it: the database reads bytes, not characters.
    const char quote = identifierQuote(dialect);
    std::string quoted;
    quoted.reserve(name.size() + 2);
    quoted.push_back(quote);
    for (char byte : name) {
        quoted.push_back(byte);
        // With double quotes, a"b comes out as "a""b".
        if (byte == quote) {
            quoted.push_back(quote);
        }
    }
    quoted.push_back(quote);
    return quoted;
}

std::string quotedQualifiedName(const std::optional<std::string> &schema, std::string_view name, SQLDialect dialect)
{
    // An empty schema counts as none, since quoting it would put an empty identifier before the
    // dot.
    if (!schema || schema->empty()) {
        return quotedName(name, dialect);
    }
    return quotedName(*schema, dialect) + "." + quotedName(name, dialect);
}

} // namespace vorndb
