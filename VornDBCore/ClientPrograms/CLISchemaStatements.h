#pragma once

#include "VornDBCore/Models/DatabaseEngine.h"

#include <optional>
#include <string>
#include <string_view>

namespace vorndb {

// The catalogue statements the command-line client driver sends. Names are spliced in as string
// literals, escaped for the engine.
class CLISchemaStatements {
public:
    CLISchemaStatements() = delete;

    // "'" doubled; for MySQL, which reads "\" as an escape inside literals, "\" doubled as well.
    static std::string literalBody(std::string_view name, DatabaseEngine engine);

    // Five cells per row: name, type, nullability, default, primary-key flag ("1" or "0").
    static std::string postgreSQLColumns(std::string_view schema, std::string_view table);
    // MySQL: of the current database when no schema is given.
    static std::string mySQLColumns(const std::optional<std::string> &schema, std::string_view table);
    static std::string duckDBColumns(std::string_view schema, std::string_view table);

    // Five cells per row: column, referenced table, referenced column, update rule, delete rule; the
    // columns of a key of several columns paired by position.
    static std::string postgreSQLForeignKeys(std::string_view schema, std::string_view table);
    static std::string mySQLForeignKeys(const std::optional<std::string> &schema, std::string_view table);

    // Index name and definition.
    static std::string postgreSQLIndexes(std::string_view schema, std::string_view table);
};

} // namespace vorndb
