#pragma once

#include <string>
#include <string_view>

namespace vorndb {

// What the client programs' catalogue statements share. Names are spliced in as string literals.
class CLISchemaStatements {
public:
    CLISchemaStatements() = delete;

    // "'" doubled; with `backslashEscapes` (MySQL reads "\" as an escape inside literals) "\" doubled as well.
    static std::string literalBody(std::string_view name, bool backslashEscapes);

    // The primary-key flag ("1" or "0") of a row of information_schema.columns named c.
    static const char *const primaryKeyFlag;
};

} // namespace vorndb
