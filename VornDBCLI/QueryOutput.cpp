#include "VornDBCLI/QueryOutput.h"

#include "VornDBCLI/BufferedOutput.h"
#include "VornDBCLI/JsonWriter.h"
#include "VornDBCore/Models/QueryResult.h"

#include <charconv>
#include <cmath>
#include <fmt/format.h>

namespace vorndb::cli {
namespace {

// The cell's display string appended without a temporary where that is plain (integers, texts,
// nulls); the other kinds take the model's own displayString.
template <typename Append> void appendDisplayString(const DBCellValue &cell, std::string &out, Append appendText)
{
    const auto &storage = cell.storage();
    if (const auto *text = std::get_if<std::string>(&storage)) {
        appendText(out, *text);
    } else if (const auto *integer = std::get_if<std::int64_t>(&storage)) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, *integer).ptr;
        appendText(out, std::string_view(digits, static_cast<std::size_t>(end - digits)));
    } else if (cell.isNull()) {
        appendText(out, "NULL");
    } else {
        appendText(out, cell.displayString());
    }
}

std::string summaryOf(const QueryResult &result)
{
    return fmt::format("Query returned {} row(s) in {:.1f} ms.", result.rows.size(), result.executionMs);
}

} // namespace

void writeQueryText(const QueryResult &result, BufferedOutput &out)
{
    if (result.columns.empty()) {
        return;
    }
    const auto raw = [](std::string &buffer, std::string_view text) { buffer.append(text); };
    std::string &buffer = out.buffer();
    for (std::size_t i = 0; i < result.columns.size(); ++i) {
        if (i > 0) {
            buffer += '\t';
        }
        buffer += result.columns[i].name;
    }
    buffer += '\n';
    for (const auto &row : result.rows) {
        for (std::size_t i = 0; i < row.values.size(); ++i) {
            if (i > 0) {
                buffer += '\t';
            }
            appendDisplayString(row.values[i], buffer, raw);
        }
        buffer += '\n';
        out.flushIfFull();
    }
}

void writeQueryJSON(const QueryResult &result, BufferedOutput &out)
{
    if (!std::isfinite(result.executionMs)) { // checked before a byte is written
        throw JsonEncodingError("Unable to encode the execution time as JSON.");
    }
    std::string &buffer = out.buffer();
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
    json.integer(static_cast<std::int64_t>(result.rows.size()));
    json.key("rows");
    // The rows are the bulk of the output: written in a tight loop, flushed in large chunks.
    json.beginArray();
    const auto escaped = [](std::string &target, std::string_view text) { JsonWriter::appendString(target, text); };
    for (std::size_t r = 0; r < result.rows.size(); ++r) {
        buffer += r == 0 ? "[" : ",[";
        const auto &values = result.rows[r].values;
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i > 0) {
                buffer += ',';
            }
            appendDisplayString(values[i], buffer, escaped);
        }
        buffer += ']';
        out.flushIfFull();
    }
    json.endArray();
    json.key("summary");
    json.string(summaryOf(result));
    json.endObject();
    buffer += '\n';
}

} // namespace vorndb::cli
