// A test-only stand-in for the `duckdb` command-line program: the DuckDB engine (libduckdb) behind just
// the command lines the client driver uses, `duckdb -json [-bail] [-readonly] DATABASE [-c SQL]`,
// printing each result that has rows as one JSON array of row objects, as the real program's JSON mode
// does. Errors go to standard error with exit status 1. Without -c the statements are read from standard
// input the way the program's line reader takes them: line by line, a chunk sent to the engine once the
// lines so far end a statement by SQLite's completeness rule, a line starting with "." between chunks a
// client command and one starting with "#" a comment; -bail stops at the first failing chunk. Client
// commands are not carried out: reaching one is reported ("client command reached: ...") with exit
// status 3, so a test sees that the real program would have run it. It is not the real program and
// implements nothing else.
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

void printResult(duckdb_result &result)
{
    const idx_t columns = duckdb_column_count(&result);
    const idx_t rows = duckdb_row_count(&result);
    if (duckdb_result_return_type(result) != DUCKDB_RESULT_TYPE_QUERY_RESULT || columns == 0 || rows == 0) {
        return;
    }
    std::string out = "[";
    for (idx_t row = 0; row < rows; ++row) {
        out += row == 0 ? "{" : ",\n{";
        for (idx_t column = 0; column < columns; ++column) {
            if (column > 0) {
                out.push_back(',');
            }
            appendJSONString(out, duckdb_column_name(&result, column));
            out.push_back(':');
            if (duckdb_value_is_null(&result, column, row)) {
                out += "null";
                continue;
            }
            const duckdb_type type = duckdb_column_type(&result, column);
            char *text = duckdb_value_varchar(&result, column, row);
            const std::string_view value = text != nullptr ? text : "";
            if (type == DUCKDB_TYPE_BOOLEAN) {
                out += value == "true" ? "true" : "false";
            } else if (isNumberType(type) && std::isfinite(std::strtod(std::string(value).c_str(), nullptr))) {
                out += value;
            } else {
                appendJSONString(out, value);
            }
            duckdb_free(text);
        }
        out.push_back('}');
    }
    out += "]\n";
    std::fputs(out.c_str(), stdout);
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
            } else {
                printResult(result);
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
