#pragma once

#include "VornDBCore/Models/DatabaseEngine.h"
#include "VornDBCore/Models/QueryResult.h"

#include <string>
#include <string_view>

namespace vorndb {

// Turns one query result into the text of an export file. Cell i of a row is its value at position i;
// missing positions are NULL and values beyond the columns are ignored. Nothing here fails.
class DataExportEngine {
public:
    DataExportEngine() = delete;

    // Every field quoted and guarded against spreadsheet formulas; lines joined by line feeds.
    static std::string exportCSV(const QueryResult &result);
    // A pretty-printed array of objects with sorted keys; blobs as Base64, non-finite doubles as null.
    static std::string exportJSON(const QueryResult &result);
    // A pipe table of the grid texts.
    static std::string exportMarkdown(const QueryResult &result);
    // One INSERT per row into `tableName` ("exported" when blank), in the engine's quoting and literals.
    static std::string exportSQLInserts(const QueryResult &result, std::string_view tableName, DatabaseEngine engine);
};

} // namespace vorndb
