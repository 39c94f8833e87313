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
    for (std::size_t i = 2; i < operands.size(); ++i) {
        sql += ' ';
        sql += operands[i];
    }
    SQLiteSession session(expandingTildeInPath(operands.front()), line.readOnly);
    // Rows are formatted as they are stepped; nothing reaches the output until every statement succeeded.
    QueryOutputWriter writer(line.json ? QueryOutputWriter::Format::json : QueryOutputWriter::Format::text);
    const QueryResult result = session.executeMultiStatement(sql, writer);
    session.close();
    writer.write(result, out);
}

} // namespace vorndb::cli
