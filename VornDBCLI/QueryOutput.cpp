#include "VornDBCLI/QueryOutput.h"

#include "VornDBCLI/BufferedOutput.h"
#include "VornDBCLI/JsonWriter.h"
#include "VornDBCore/Models/QueryResult.h"

#include <cmath>
#include <fmt/format.h>

namespace vorndb::cli {
namespace {

void appendJSONCell(std::string &out, const DBCellView &cell)
{
    if (const auto *text = std::get_if<std::string_view>(&cell.storage())) {
        JsonWriter::appendString(out, *text);
        return;
    }
    // The other kinds' display strings hold nothing JSON escapes: digits, signs, letters, "0x", "…".
    out += '"';
    cell.appendDisplayString(out);
    out += '"';
}

void writeMaterialised(const QueryResult &result, BufferedOutput &out, QueryOutputWriter::Format format)
{
    QueryOutputWriter writer(format);
    writer.beginResult(result.columns);
    std::vector<DBCellView> cells;
    for (const QueryRow &row : result.rows) {
        cells.assign(row.values.begin(), row.values.end());
        writer.row(cells);
    }
    writer.write(result, out);
}

} // namespace

void QueryOutputWriter::beginResult(const std::vector<QueryColumn> &)
{
    rowText_.clear();
    rows_.clear();
    rowCount_ = 0;
}

void QueryOutputWriter::row(std::span<const DBCellView> cells)
{
    std::string &out = rowText_;
    if (format_ == Format::json) {
        out += rowCount_ == 0 ? "[" : ",[";
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (i > 0) {
                out += ',';
            }
            appendJSONCell(out, cells[i]);
        }
        out += ']';
    } else {
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (i > 0) {
                out += '\t';
            }
            cells[i].appendDisplayString(out);
        }
        out += '\n';
    }
    // Rows go to the held bytes a batch at a time.
    if (out.size() >= batchSize) {
        rows_.append(out);
        out.clear();
    }
    ++rowCount_;
}

void QueryOutputWriter::write(const QueryResult &result, BufferedOutput &out)
{
    rows_.append(rowText_);
    rowText_.clear();
    std::string &buffer = out.buffer();
    if (format_ == Format::text) {
        if (result.columns.empty()) {
            return;
        }
        for (std::size_t i = 0; i < result.columns.size(); ++i) {
            if (i > 0) {
                buffer += '\t';
            }
            buffer += result.columns[i].name;
        }
        buffer += '\n';
        rows_.writeTo(out);
        return;
    }
    if (!std::isfinite(result.executionMs)) { // checked before a byte is written
        throw JsonEncodingError("Unable to encode the execution time as JSON.");
    }
    JsonWriter json(buffer);
    json.beginObject();
    json.key("affectedRows");
    json.integer(result.affectedRows);
    json.key("columns");
    json.beginArray();
    for (const auto &column : result.columns) {
        json.string(column.name);
    }
    json.endArray();
    json.key("executionMs");
    json.number(result.executionMs);
    json.key("ok");
    json.boolean(true);
    json.key("rowCount");
    json.integer(static_cast<std::int64_t>(rowCount_));
    json.key("rows");
    json.beginArray();
    rows_.writeTo(out);
    json.endArray();
    json.key("summary");
    json.string(fmt::format("Query returned {} row(s) in {:.1f} ms.", rowCount_, result.executionMs));
    json.endObject();
    buffer += '\n';
}

void writeQueryText(const QueryResult &result, BufferedOutput &out)
{
    writeMaterialised(result, out, QueryOutputWriter::Format::text);
}

void writeQueryJSON(const QueryResult &result, BufferedOutput &out)
{
    writeMaterialised(result, out, QueryOutputWriter::Format::json);
}

} // namespace vorndb::cli
