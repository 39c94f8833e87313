#pragma once

#include "VornDBCore/Models/DBCellValue.h"
#include "VornDBCore/Models/DatabaseEngine.h"
#include "VornDBCore/SQLTools/StagedStatement.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorndb {

struct StagedChangeSet;

// Turns staged table edits into SQL for one engine. Pure functions; nothing here fails.
class StagedChangeEngine {
public:
    StagedChangeEngine() = delete;

    // The name trimmed and wrapped in the engine's identifier quotes (backticks for MySQL, double quotes
    // otherwise) with inner quotes doubled; a dotted name is quoted part by part ("main"."users").
    static std::string quoteIdentifier(std::string_view name, DatabaseEngine engine);

    // One name exactly as the catalogue gives it, dots and blanks included, in the engine's quotes.
    static std::string quoteName(std::string_view name, DatabaseEngine engine);
    // "schema"."name", or the quoted name alone without a schema; neither part is ever split at a dot.
    static std::string quoteQualifiedName(const std::optional<std::string> &schema, std::string_view name,
                                          DatabaseEngine engine);

    // The engine's literal form of a cell: NULL, numbers, quoted texts, hexadecimal blobs.
    static std::string sqlLiteral(const DBCellValue &value, DatabaseEngine engine);

    // One statement per changed row, each ending with ";": the DELETEs, then the UPDATEs (one per row, a
    // row marked for deletion left out; a row given a key another staged row leaves written after it), then
    // the INSERTs. Entries whose key value addresses no single row are left out. The table is the entry's
    // schema and name, each quoted whole.
    static std::vector<std::string> generateStatements(const StagedChangeSet &changes, DatabaseEngine engine);
    // The same statements, each UPDATE and DELETE with the row it must change, for a commit that checks.
    static std::vector<StagedStatement> generateStagedStatements(const StagedChangeSet &changes, DatabaseEngine engine);
    // The statements inside one transaction, one per line; empty when there is nothing to do.
    static std::string generateTransactionScript(const StagedChangeSet &changes, DatabaseEngine engine);
    // The engine's begin, the statements in order and "COMMIT;"; empty for no statements.
    static std::string transactionScript(const std::vector<std::string> &statements, DatabaseEngine engine);
};

} // namespace vorndb
