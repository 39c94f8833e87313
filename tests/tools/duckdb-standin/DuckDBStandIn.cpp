// A test-only stand-in for the `duckdb` command-line program: the DuckDB engine (libduckdb) behind just
// the command lines the client driver uses, `duckdb -json [-bail] [-readonly] DATABASE [-c SQL]`,
// printing each result that has rows as one JSON array of row objects, as the real program's JSON mode
// does, each cell in the engine's own text. Errors go to standard error with exit status 1. Without -c the statements
// are read from standard input the way the program's line reader takes them: line by line, a chunk sent to the engine
// once the lines so far end a statement by SQLite's completeness rule, a line starting with "." between chunks a client
// command and one starting with "#" a comment; -bail stops at the first failing chunk. Client commands are not carried
// out: reaching one is reported ("client command reached: ...") with exit status 3, so a test sees that the real
// program would have run it. It is not the real program and implements nothing else.
#include <duckdb.h>
#include <sqlite3.h>

#include <iostream>
#include <iterator>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

struct Options {
    bool json = false;
    bool readOnly = false;
    bool bail = false;
    std::string database;
    std::string sql;
    bool hasSQL = false;
};

int usage()
{
    std::fputs("usage: duckdb -json [-bail] [-readonly] DATABASE [-c SQL] (test stand-in)\n", stderr);
    return 2;
}

void appendJSONString(std::string &out, std::string_view text)
{
    out.push_back('"');
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (byte < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
                out += escaped;
            } else {
                out.push_back(c);
            }
        }
    }
    out.push_back('"');
}

bool isNumberType(duckdb_type type)
{
    switch (type) {
    case DUCKDB_TYPE_TINYINT:
    case DUCKDB_TYPE_SMALLINT:
    case DUCKDB_TYPE_INTEGER:
    case DUCKDB_TYPE_BIGINT:
    case DUCKDB_TYPE_UTINYINT:
    case DUCKDB_TYPE_USMALLINT:
    case DUCKDB_TYPE_UINTEGER:
    case DUCKDB_TYPE_UBIGINT:
    case DUCKDB_TYPE_HUGEINT:
    case DUCKDB_TYPE_UHUGEINT:
    case DUCKDB_TYPE_FLOAT:
    case DUCKDB_TYPE_DOUBLE:
    case DUCKDB_TYPE_DECIMAL: return true;
    default: return false;
    }
}

// A statement's result handed back to the engine, which prints each cell itself: the stand-in formats
// nothing. The rows are read through a table function over the result, every column cast to VARCHAR
// in a query of the same connection, under its settings (a time zone, a calendar), which is the text the
// real program prints.
constexpr const char *resultFunction = "vorndb_standin_result";

struct HeldResult {
    duckdb_result *result = nullptr;
};

HeldResult held;

void bindHeldResult(duckdb_bind_info info)
{
    auto *source = static_cast<HeldResult *>(duckdb_bind_get_extra_info(info));
    if (source->result == nullptr) {
        duckdb_bind_set_error(info, "no result is held");
        return;
    }
    for (idx_t column = 0; column < duckdb_column_count(source->result); ++column) {
        duckdb_logical_type type = duckdb_column_logical_type(source->result, column);
        duckdb_bind_add_result_column(info, ("c" + std::to_string(column)).c_str(), type);
        duckdb_destroy_logical_type(&type);
    }
}

void initHeldResult(duckdb_init_info info)
{
    duckdb_init_set_init_data(info, new idx_t(0), [](void *chunk) { delete static_cast<idx_t *>(chunk); });
}

void scanHeldResult(duckdb_function_info info, duckdb_data_chunk output)
{
    auto *source = static_cast<HeldResult *>(duckdb_function_get_extra_info(info));
    auto *next = static_cast<idx_t *>(duckdb_function_get_init_data(info));
    duckdb_data_chunk chunk = duckdb_result_get_chunk(*source->result, (*next)++);
    if (chunk == nullptr) {
        duckdb_data_chunk_set_size(output, 0);
        return;
    }
    for (idx_t column = 0; column < duckdb_data_chunk_get_column_count(chunk); ++column) {
        duckdb_vector_reference_vector(duckdb_data_chunk_get_vector(output, column),
                                       duckdb_data_chunk_get_vector(chunk, column));
    }
    duckdb_data_chunk_set_size(output, duckdb_data_chunk_get_size(chunk));
    duckdb_destroy_data_chunk(&chunk);
}

bool registerHeldResult(duckdb_connection connection)
{
    duckdb_table_function function = duckdb_create_table_function();
    duckdb_table_function_set_name(function, resultFunction);
    duckdb_table_function_set_extra_info(function, &held, nullptr);
    duckdb_table_function_set_bind(function, bindHeldResult);
    duckdb_table_function_set_init(function, initHeldResult);
    duckdb_table_function_set_function(function, scanHeldResult);
    const bool registered = duckdb_register_table_function(connection, function) == DuckDBSuccess;
    duckdb_destroy_table_function(&function);
    return registered;
}

std::string typeName(duckdb_result &result, idx_t column)
{
    duckdb_logical_type type = duckdb_column_logical_type(&result, column);
    char *alias = duckdb_logical_type_get_alias(type);
    std::string name = alias != nullptr ? alias : "type " + std::to_string(duckdb_get_type_id(type));
    duckdb_free(alias);
    duckdb_destroy_logical_type(&type);
    return name;
}

// Prints the result; false after printing why a cell could not be printed.
bool printResult(duckdb_connection connection, duckdb_result &result)
{
    const idx_t columns = duckdb_column_count(&result);
    const idx_t rows = duckdb_row_count(&result);
    if (duckdb_result_return_type(result) != DUCKDB_RESULT_TYPE_QUERY_RESULT || columns == 0 || rows == 0) {
        return true;
    }
    std::string cast = "SELECT ";
    for (idx_t column = 0; column < columns; ++column) {
        cast += (column == 0 ? "CAST(c" : ", CAST(c") + std::to_string(column) + " AS VARCHAR)";
    }
    cast += std::string(" FROM ") + resultFunction + "()";
    held.result = &result;
    duckdb_result text;
    const bool castDone = duckdb_query(connection, cast.c_str(), &text) == DuckDBSuccess;
    held.result = nullptr;
    if (!castDone || duckdb_row_count(&text) != rows || duckdb_column_count(&text) != columns) {
        std::fprintf(stderr, "stand-in: the engine did not print the result: %s\n",
                     castDone ? "rows went missing" : duckdb_result_error(&text));
        duckdb_destroy_result(&text);
        return false;
    }
    std::string out = "[";
    bool printed = true;
    for (idx_t row = 0; row < rows && printed; ++row) {
        out += row == 0 ? "{" : ",\n{";
        for (idx_t column = 0; column < columns; ++column) {
            if (column > 0) {
                out.push_back(',');
            }
            appendJSONString(out, duckdb_column_name(&result, column));
            out.push_back(':');
            // The cast keeps NULL as NULL, and is the one reading of it that knows every type.
            if (duckdb_value_is_null(&text, column, row)) {
                out += "null";
                continue;
            }
            char *cell = duckdb_value_varchar(&text, column, row);
            if (cell == nullptr) {
                std::fprintf(stderr, "stand-in: a value of %s has no text\n", typeName(result, column).c_str());
                printed = false;
                break;
            }
            const std::string_view value = cell;
            const duckdb_type type = duckdb_column_type(&result, column);
            if (type == DUCKDB_TYPE_BOOLEAN) {
                out += value == "true" ? "true" : "false";
            } else if (isNumberType(type) && std::isfinite(std::strtod(std::string(value).c_str(), nullptr))) {
                out += value;
            } else {
                appendJSONString(out, value);
            }
            duckdb_free(cell);
        }
        out.push_back('}');
    }
    duckdb_destroy_result(&text);
    if (!printed) {
        return false;
    }
    out += "]\n";
    std::fputs(out.c_str(), stdout);
    return true;
}

int fail(const char *message)
{
    std::fprintf(stderr, "%s\n", message != nullptr ? message : "Error: unknown");
    return 1;
}

// Runs every statement of `sql`; 0, or 1 after printing the first error.
int runText(duckdb_connection connection, const std::string &sql)
{
    int status = 0;
    duckdb_extracted_statements statements = nullptr;
    const idx_t count = duckdb_extract_statements(connection, sql.c_str(), &statements);
    if (count == 0) {
        const char *error = duckdb_extract_statements_error(statements);
        status = error != nullptr ? fail(error) : 0;
    }
    for (idx_t i = 0; i < count && status == 0; ++i) {
        duckdb_prepared_statement prepared = nullptr;
        if (duckdb_prepare_extracted_statement(connection, statements, i, &prepared) != DuckDBSuccess) {
            status = fail(duckdb_prepare_error(prepared));
        } else {
            duckdb_result result;
            if (duckdb_execute_prepared(prepared, &result) != DuckDBSuccess) {
                status = fail(duckdb_result_error(&result));
            } else if (!printResult(connection, result)) {
                status = 1;
            }
            duckdb_destroy_result(&result);
        }
        duckdb_destroy_prepare(&prepared);
    }
    duckdb_destroy_extracted(&statements);
    return status;
}

bool allBlank(std::string_view text)
{
    return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

// Standard input as the program's line reader takes it.
int runLines(duckdb_connection connection, const Options &options)
{
    const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    std::string chunk;
    int status = 0;
    const auto send = [&] {
        const int chunkStatus = runText(connection, chunk);
        chunk.clear();
        status = status != 0 ? status : chunkStatus;
        return chunkStatus == 0 || !options.bail;
    };
    for (std::size_t pos = 0; pos < input.size();) {
        const std::size_t newline = input.find('\n', pos);
        const std::size_t end = newline == std::string::npos ? input.size() : newline;
        const std::string_view line = std::string_view(input).substr(pos, end - pos);
        pos = end + 1;
        if (chunk.empty() && allBlank(line)) {
            continue;
        }
        if (chunk.empty() && line.starts_with('.')) {
            std::fprintf(stderr, "client command reached: %.*s\n", static_cast<int>(line.size()), line.data());
            return 3;
        }
        if (chunk.empty() && line.starts_with('#')) {
            continue;
        }
        chunk.append(line).push_back('\n');
        if (sqlite3_complete(chunk.c_str()) != 0 && !send()) {
            return status;
        }
    }
    if (!allBlank(chunk)) {
        send();
    }
    return status;
}

int run(const Options &options)
{
    duckdb_config config = nullptr;
    if (duckdb_create_config(&config) != DuckDBSuccess) {
        return fail("Error: cannot create the configuration");
    }
    if (options.readOnly) {
        duckdb_set_config(config, "access_mode", "READ_ONLY");
    }
    duckdb_database database = nullptr;
    char *openError = nullptr;
    const char *path = options.database == ":memory:" ? nullptr : options.database.c_str();
    if (duckdb_open_ext(path, &database, config, &openError) != DuckDBSuccess) {
        const int status = fail(openError);
        duckdb_free(openError);
        duckdb_destroy_config(&config);
        return status;
    }
    duckdb_destroy_config(&config);
    duckdb_connection connection = nullptr;
    duckdb_connect(database, &connection);
    if (!registerHeldResult(connection)) {
        duckdb_disconnect(&connection);
        duckdb_close(&database);
        return fail("stand-in: cannot read results back through the engine");
    }
    const int status = options.hasSQL ? runText(connection, options.sql) : runLines(connection, options);
    duckdb_disconnect(&connection);
    duckdb_close(&database);
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "-json") {
            options.json = true;
        } else if (argument == "-readonly") {
            options.readOnly = true;
        } else if (argument == "-bail") {
            options.bail = true;
        } else if (argument == "-c" && i + 1 < argc) {
            options.sql = argv[++i];
            options.hasSQL = true;
        } else if (!argument.starts_with('-') && options.database.empty()) {
            options.database = argument;
        } else {
            return usage();
        }
    }
    if (!options.json) {
        return usage();
    }
    if (options.database.empty()) {
        options.database = ":memory:";
    }
    return run(options);
}
