/*
 * Joins the operands after the path into one SQL text, runs it in a session that lasts for this
 * call, and formats the result only after the session is closed.
 */
#include "VornDBCLI/QueryCommand.h"

#include "VornDBCLI/BufferedOutput.h"
#include "VornDBCLI/CLIFailure.h"
#include "VornDBCLI/CommandLine.h"
#include "VornDBCLI/QueryOutput.h"
#include "VornDBCore/Models/PathTilde.h"
#include "VornDBCore/Models/QueryResult.h"
#include "VornDBCore/SQLiteNativeDriver/SQLiteSession.h"

namespace vorndb::cli {

void runQueryCommand(const CommandLine &line, BufferedOutput &out)
{
    const auto operands = line.queryOperands();
    if (operands.size() < 2) {
        throw CLIFailure("Usage: vorndb query <sqlite-file-path> <sql> [--read-only] [--json]", 2);
    }
    std::string sql = operands[1];
    // SQL typed without quotes arrives as several operands: SELECT and 1 become "SELECT 1", with
    // one space at each join.
    for (std::size_t i = 2; i < operands.size(); ++i) {
        sql += ' ';
        sql += operands[i];
    }
    SQLiteSession session(expandingTildeInPath(operands.front()), line.readOnly);
    const QueryResult result = session.executeMultiStatement(sql);
    session.close();
    if (line.json) {
        writeQueryJSON(result, out);
    } else {
        writeQueryText(result, out);
    }
}

} // namespace vorndb::cli
