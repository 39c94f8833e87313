#include "VornDBCore/ClientPrograms/CLISchemaStatements.h"

namespace vorndb {
namespace {

// A name with a backslash goes to PostgreSQL as an escape string with the backslash doubled: a plain
// literal would read otherwise under standard_conforming_strings = off, and psql's reading with it.
std::string quoted(std::string_view name, DatabaseEngine engine)
{
    if (engine == DatabaseEngine::postgresql && name.find('\\') != std::string_view::npos) {
        return "E'" + CLISchemaStatements::literalBody(name, DatabaseEngine::mysql) + "'";
    }
    return "'" + CLISchemaStatements::literalBody(name, engine) + "'";
}

// The schema a MySQL catalogue row must belong to.
std::string mySQLSchema(const std::optional<std::string> &schema)
{
    return schema ? quoted(*schema, DatabaseEngine::mysql) : "DATABASE()";
}

} // namespace

std::string CLISchemaStatements::literalBody(std::string_view name, DatabaseEngine engine)
{
    std::string body;
    body.reserve(name.size() + 2);
    for (char c : name) {
        if (c == '\'' || (c == '\\' && engine == DatabaseEngine::mysql)) {
            body.push_back(c);
        }
        body.push_back(c);
    }
    return body;
}

namespace {

// The key flag from a subquery, so a column that is also part of another constraint is listed once.
constexpr const char *kPrimaryKeyFlag = "    CASE WHEN EXISTS (\n"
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

} // namespace

std::string CLISchemaStatements::postgreSQLColumns(std::string_view schema, std::string_view table)
{
    return std::string("SELECT\n"
                       "    c.column_name,\n"
                       "    c.data_type,\n"
                       "    c.is_nullable,\n"
                       "    c.column_default,\n") +
           kPrimaryKeyFlag +
           "FROM information_schema.columns c\n"
           "WHERE c.table_schema = " +
           quoted(schema, DatabaseEngine::postgresql) +
           " AND c.table_name = " + quoted(table, DatabaseEngine::postgresql) +
           "\n"
           "ORDER BY c.ordinal_position;";
}

std::string CLISchemaStatements::mySQLColumns(const std::optional<std::string> &schema, std::string_view table)
{
    return "SELECT COLUMN_NAME, COLUMN_TYPE, IS_NULLABLE, COLUMN_DEFAULT,\n"
           "       CASE WHEN COLUMN_KEY = 'PRI' THEN 1 ELSE 0 END AS is_pk\n"
           "FROM information_schema.COLUMNS\n"
           "WHERE TABLE_SCHEMA = " +
           mySQLSchema(schema) + " AND TABLE_NAME = " + quoted(table, DatabaseEngine::mysql) +
           "\n"
           "ORDER BY ORDINAL_POSITION;";
}

std::string CLISchemaStatements::duckDBColumns(std::string_view schema, std::string_view table)
{
    return std::string("SELECT c.column_name, c.data_type, c.is_nullable, c.column_default,\n") + kPrimaryKeyFlag +
           "FROM information_schema.columns c\n"
           "WHERE c.table_schema = " +
           quoted(schema, DatabaseEngine::duckdb) + " AND c.table_name = " + quoted(table, DatabaseEngine::duckdb) +
           "\n"
           "ORDER BY c.ordinal_position;";
}

// From the catalogue itself: the information schema pairs the columns of a key of several columns as a
// cross product, while conkey and confkey list them position by position.
std::string CLISchemaStatements::postgreSQLForeignKeys(std::string_view schema, std::string_view table)
{
    return "SELECT\n"
           "    a.attname AS column_name,\n"
           "    rt.relname AS ref_table,\n"
           "    ra.attname AS ref_column,\n"
           "    CASE con.confupdtype WHEN 'r' THEN 'RESTRICT' WHEN 'c' THEN 'CASCADE' WHEN 'n' THEN 'SET NULL'\n"
           "        WHEN 'd' THEN 'SET DEFAULT' ELSE 'NO ACTION' END AS update_rule,\n"
           "    CASE con.confdeltype WHEN 'r' THEN 'RESTRICT' WHEN 'c' THEN 'CASCADE' WHEN 'n' THEN 'SET NULL'\n"
           "        WHEN 'd' THEN 'SET DEFAULT' ELSE 'NO ACTION' END AS delete_rule\n"
           "FROM pg_constraint con\n"
           "JOIN pg_class t ON t.oid = con.conrelid\n"
           "JOIN pg_namespace n ON n.oid = t.relnamespace\n"
           "JOIN pg_class rt ON rt.oid = con.confrelid\n"
           "CROSS JOIN LATERAL unnest(con.conkey, con.confkey) WITH ORDINALITY AS k(attnum, refattnum, position)\n"
           "JOIN pg_attribute a ON a.attrelid = con.conrelid AND a.attnum = k.attnum\n"
           "JOIN pg_attribute ra ON ra.attrelid = con.confrelid AND ra.attnum = k.refattnum\n"
           "WHERE con.contype = 'f'\n"
           "  AND n.nspname = " +
           quoted(schema, DatabaseEngine::postgresql) +
           "\n"
           "  AND t.relname = " +
           quoted(table, DatabaseEngine::postgresql) +
           "\n"
           "ORDER BY con.conname, k.position;";
}

std::string CLISchemaStatements::mySQLForeignKeys(const std::optional<std::string> &schema, std::string_view table)
{
    return "SELECT COLUMN_NAME, REFERENCED_TABLE_NAME, REFERENCED_COLUMN_NAME, 'NO ACTION', 'NO ACTION'\n"
           "FROM information_schema.KEY_COLUMN_USAGE\n"
           "WHERE TABLE_SCHEMA = " +
           mySQLSchema(schema) +
           "\n"
           "  AND TABLE_NAME = " +
           quoted(table, DatabaseEngine::mysql) +
           "\n"
           "  AND REFERENCED_TABLE_NAME IS NOT NULL;";
}

std::string CLISchemaStatements::postgreSQLIndexes(std::string_view schema, std::string_view table)
{
    return "SELECT indexname, indexdef\n"
           "FROM pg_indexes\n"
           "WHERE schemaname = " +
           quoted(schema, DatabaseEngine::postgresql) +
           " AND tablename = " + quoted(table, DatabaseEngine::postgresql) + ";";
}

} // namespace vorndb
