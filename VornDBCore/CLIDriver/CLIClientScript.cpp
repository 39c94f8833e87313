#include "VornDBCore/CLIDriver/CLIClientScript.h"

#include "VornDBCore/CLIDriver/CLIClientTextGuard.h"
#include "VornDBCore/Models/UUID.h"
#include "VornDBCore/SQLTools/SQLAnalyzerAndFormatter.h"

#include <algorithm>

namespace vorndb {
namespace {

// Letters and digits only: psql prints it unquoted, and it means the same inside any quote.
std::string randomMarker()
{
    std::string text = UUID::random().lowercasedUUIDString();
    std::erase(text, '-');
    return "vorndb" + text;
}

} // namespace

std::vector<std::string> CLIClientScript::statementsOf(std::string_view sql, DatabaseEngine engine)
{
    return SQLAnalyzerAndFormatter::splitStatements(sql, sqlDialectFor(engine));
}

CLIClientScript CLIClientScript::forPostgreSQL(std::string_view sql)
{
    return forPostgreSQL(sql, randomMarker(), randomMarker());
}

CLIClientScript CLIClientScript::forPostgreSQL(std::string_view sql, std::string marker, std::string nullMarker)
{
    CLIClientTextGuard::refuseClientCommands(sql, DatabaseEngine::postgresql);
    const auto statements = statementsOf(sql, DatabaseEngine::postgresql);
    CLIClientTextGuard::refuseUnevenCuts(statements, sql, DatabaseEngine::postgresql);

    CLIClientScript script;
    script.statementCount = statements.size();
    script.marker = std::move(marker);
    script.nullMarker = std::move(nullMarker);
    std::size_t size = 32 + script.nullMarker.size();
    for (const auto &statement : statements) {
        size += statement.size() + script.marker.size() + 32;
    }
    script.input.reserve(size);
    script.input += "\\pset null " + script.nullMarker + "\n";
    // The line end closes a trailing line comment before the terminator; psql runs each statement before
    // it reads the \echo line after it, so the marker line follows the statement's output.
    for (const auto &statement : statements) {
        script.input += statement;
        script.input += "\n;\n\\echo ";
        script.input += script.marker;
        script.input += " :ROW_COUNT\n";
    }
    return script;
}

CLIClientScript CLIClientScript::forMySQL(std::string_view sql)
{
    return forMySQL(sql, randomMarker());
}

CLIClientScript CLIClientScript::forMySQL(std::string_view sql, std::string marker)
{
    // The client cuts the text itself: it must cut it alike under every setting of the server.
    CLIClientTextGuard::refuseUnevenCuts(statementsOf(sql, DatabaseEngine::mysql), sql, DatabaseEngine::mysql);
    CLIClientScript script;
    script.statementCount = 1;
    script.marker = std::move(marker);
    // No marker between the statements: the client's XML form keeps result sets apart by itself, and a
    // statement in between would change what ROW_COUNT() and FOUND_ROWS() give the next one. The last
    // one reads the row count of the text's last statement; an empty statement before it is skipped.
    script.input.reserve(sql.size() + script.marker.size() + 80);
    script.input += sql;
    script.input += "\n;\nSELECT '";
    script.input += script.marker;
    script.input += "' AS vorndb_marker, ROW_COUNT() AS vorndb_changes;\n";
    CLIClientTextGuard::refuseClientCommands(script.input, DatabaseEngine::mysql);
    return script;
}

} // namespace vorndb
