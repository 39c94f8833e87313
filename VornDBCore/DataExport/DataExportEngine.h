#pragma once

#include "VornDBCore/DataExport/DataExportFormat.h"
#include "VornDBCore/Models/DatabaseEngine.h"
#include "VornDBCore/Models/QueryResult.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace vorndb {

// Turns one query result into the text of an export file. Cell i of a row is its value at position i;
// missing positions are NULL and values beyond the columns are ignored. Nothing here fails but the sink.
class DataExportEngine {
public:
    DataExportEngine() = delete;

    // Takes the text in order, a piece of about `pieceSize` bytes at a time (a single large value may make
    // a larger piece); what it throws ends the export.
    using Sink = std::function<void(std::string_view piece)>;
    // Told how many of the result's rows are written, after each piece.
    using Progress = std::function<void(std::size_t rowsWritten)>;
    static constexpr std::size_t pieceSize = std::size_t{1} << 20;

    // The file's text in pieces, never whole: what the studio writes to disk. `insertTable` and `engine`
    // serve SQL inserts only.
    static void write(const QueryResult &result, DataExportFormat format, std::string_view insertTable,
                      DatabaseEngine engine, const Sink &sink, const Progress &progress = {});

    // Every field quoted and guarded against spreadsheet formulas; lines joined by line feeds.
    static std::string exportCSV(const QueryResult &result);
    // A pretty-printed array of objects with sorted keys; blobs as Base64, non-finite doubles as null.
    static std::string exportJSON(const QueryResult &result);
    // A pipe table of the grid texts.
    static std::string exportMarkdown(const QueryResult &result);
    // One INSERT per row into `tableName` ("exported" when blank), in the engine's quoting and literals.
    static std::string exportSQLInserts(const QueryResult &result, std::string_view tableName, DatabaseEngine engine);
    // Whether JSON writes the exact numerals of a column of this declared type as numbers.
    static bool isNumericType(std::string_view dataType);
};

} // namespace vorndb
