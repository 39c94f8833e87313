// libFuzzer target over what the database clients print: psql's CSV cut at marker lines, the mysql
// client's XML and DuckDB's JSON rows, then the schema readers that take those results. The first
// input byte picks the client (and for psql the number of statements); the rest is its standard output.
// Output of another shape is refused with DatabaseDriverError, never read as a table of another shape.

#include "VornDBCore/ClientPrograms/CLIClientScript.h"
#include "VornDBCore/ClientPrograms/CLIProcessDatabaseDriver.h"
#include "VornDBCore/ClientPrograms/DuckDBClientProgram.h"
#include "VornDBCore/ClientPrograms/MySQLClientProgram.h"
#include "VornDBCore/ClientPrograms/PostgreSQLClientProgram.h"
#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornKit/Foundation/VornProcessResult.h"
#include "VornKit/Text/Utf8.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using vorndb::CLIClientScript;
using vorndb::ClientProgram;
using vorndb::CLIProcessDatabaseDriver;
using vorndb::QueryResult;

namespace {

void require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

// The driver's own reading of client bytes: UTF-8 as it is, anything else repaired.
std::string textOf(std::string_view bytes)
{
    vorn::VornProcessResult output;
    output.stdout = std::string(bytes);
    return vorn::utf8::isValid(output.stdout) ? output.stdout : output.stdoutString();
}

// Every row has one cell per column, in order, and the row count is what a tabular result reports.
void checkShape(const QueryResult &result)
{
    for (std::size_t i = 0; i < result.columns.size(); ++i) {
        require(result.columns[i].index == static_cast<int>(i));
    }
    require(result.columns.empty() ? result.rows.empty() : result.affectedRows == std::int64_t(result.rows.size()));
    require(result.affectedRows >= 0);
    std::int64_t lastId = -1;
    for (const auto &row : result.rows) {
        require(row.values.size() == result.columns.size());
        require(row.id > lastId);
        lastId = row.id;
        for (const auto &cell : row.values) {
            (void)cell.displayString();
            (void)cell.prettyJSONIfPossible(); // what the cell editor shows
        }
    }
    require(result.executedSQL == "sql");
}

// What describing a table reads from such results.
void readSchema(const QueryResult &result)
{
    const auto columns = ClientProgram::parseInfoSchemaColumns(result);
    require(columns.size() == (result.columns.size() < 5 ? 0 : result.rows.size()));
    const auto keys = ClientProgram::parseForeignKeys(result);
    require(keys.size() == (result.columns.size() < 5 ? 0 : result.rows.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::string_view output(reinterpret_cast<const char *>(data + 1), size - 1);
    QueryResult result;
    try {
        switch (data[0] % 3) {
        case 0: {
            const CLIClientScript script{.input = "",
                                         .statementCount = std::size_t{data[0]} / 3 % 4,
                                         .marker = "MK",
                                         .nullMarker = "NL",
                                         .describeMarker = "",
                                         .errorMarker = "ER"};
            // The same bytes as psql's standard error too: the kept line is read from both.
            if (const auto stopped = vorndb::PostgreSQLClientProgram::stoppedAt(output, script, output)) {
                require(stopped->starts_with("ERROR") && stopped->find('\n') == std::string::npos);
                return 0;
            }
            result = vorndb::PostgreSQLClientProgram::parseOutput(textOf(output), script, "sql");
            break;
        }
        case 1: {
            const CLIClientScript script{.input = "", .statementCount = 1, .marker = "MK", .nullMarker = ""};
            result = vorndb::MySQLClientProgram::parseOutput(textOf(output), script, "sql");
            break;
        }
        default: result = vorndb::DuckDBClientProgram::parseOutput(output, "sql"); break;
        }
    } catch (const vorndb::DatabaseDriverError &) {
        return 0;
    }
    checkShape(result);
    readSchema(result);
    (void)CLIProcessDatabaseDriver::extractTrailingInt(output);
    return 0;
}
