#include "VornDBCLI/QueryOutput.h"

#include "VornDBCLI/BufferedOutput.h"
#include "VornDBCLI/JsonWriter.h"
#include "VornDBCore/Models/QueryResult.h"

#include "VornKit/Text/Hex.h"
#include "VornKit/Text/Utf8.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fmt/format.h>

namespace vorndb::cli {
namespace {

// Text kept when it is UTF-8, else repaired; a NUL is written raw as the other control bytes are, and
// never ends the text.
std::string_view repairedText(std::string_view text, std::string &repaired)
{
    if (vorn::utf8::isValid(text)) {
        return text;
    }
    repaired = vorn::utf8::repaired(text);
    return repaired;
}

void writeMaterialised(const QueryResult &result, BufferedOutput &out, QueryOutputWriter::Format format)
{
    QueryOutputWriter writer(format); // sessions hand on text as stored
    writer.beginResult(result.columns);
    std::vector<DBCellView> cells;
    for (QueryRowRef row : result.rows) {
        cells.assign(row.values.begin(), row.values.end());
        writer.row(cells);
    }
    writer.write(result, out);
}

} // namespace

void QueryOutputWriter::beginResult(const std::vector<QueryColumn> &)
{
    batchUsed_ = 0;
    rows_.clear();
    rowCount_ = 0;
}

char *QueryOutputWriter::reserve(std::size_t size)
{
    if (batchUsed_ + size > batchCapacity_) {
        flushBatch();
        if (size > batchCapacity_) {
            // Room past the batch size, so that rows seldom end a batch early.
            batchCapacity_ = std::max(size, batchSize + batchSize / 4);
            batch_.reset(new char[batchCapacity_]);
        }
    }
    return batch_.get() + batchUsed_;
}

void QueryOutputWriter::flushBatch()
{
    rows_.append({batch_.get(), batchUsed_});
    batchUsed_ = 0;
}

void QueryOutputWriter::writeJSONRow(std::span<const DBCellView> cells)
{
    // Each cell straight into the batch, no string in between; only text is escaped, since the other
    // kinds' display strings hold nothing JSON escapes: digits, signs, letters, "0x", "…".
    char *out = reserve(2);
    if (rowCount_ > 0) {
        *out++ = ',';
    }
    *out++ = '[';
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const DBCellView &cell = cells[i];
        const auto *text = std::get_if<std::string_view>(&cell.storage());
        const auto *decimal = std::get_if<DBCellView::Decimal>(&cell.storage());
        const auto *bytes = std::get_if<DBCellView::Bytes>(&cell.storage());
        batchUsed_ = static_cast<std::size_t>(out - batch_.get());
        const std::size_t room = text != nullptr      ? JsonWriter::maxStringSize(text->size())
                                 : decimal != nullptr ? decimal->digits.size() + 2
                                 : bytes != nullptr   ? bytes->size() * 2 + 4
                                                      : DBCellView::maxShortDisplaySize + 2;
        out = reserve(1 + room);
        if (i > 0) {
            *out++ = ',';
        }
        if (bytes != nullptr) {
            // Every byte, not the grid's first sixteen: the output is read by programs.
            *out++ = '"';
            *out++ = '0';
            *out++ = 'x';
            for (const std::uint8_t byte : *bytes) {
                *out++ = vorn::hexDigit(byte >> 4);
                *out++ = vorn::hexDigit(byte);
            }
            *out++ = '"';
            continue;
        }
        if (decimal != nullptr) {
            // A numeral holds nothing JSON escapes, at any length.
            *out++ = '"';
            std::memcpy(out, decimal->digits.data(), decimal->digits.size());
            out += decimal->digits.size();
            *out++ = '"';
            continue;
        }
        if (text == nullptr) {
            *out++ = '"';
            out = cell.writeShortDisplayString(out);
            *out++ = '"';
            continue;
        }
        // A repair would turn a text that is not UTF-8 into another, valid one, which may be another row's
        // value: its stray bytes are escaped instead.
        out = JsonWriter::writeStringEscapingBytes(out, *text);
    }
    batchUsed_ = static_cast<std::size_t>(out - batch_.get());
    out = reserve(1);
    *out++ = ']';
    batchUsed_ = static_cast<std::size_t>(out - batch_.get());
}

void QueryOutputWriter::row(std::span<const DBCellView> cells)
{
    if (format_ == Format::json) {
        writeJSONRow(cells);
    } else {
        std::string &line = textRow_;
        line.clear();
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (i > 0) {
                line += '\t';
            }
            if (const auto *text = std::get_if<std::string_view>(&cells[i].storage())) {
                line += repairsText_ ? repairedText(*text, repaired_) : *text;
            } else {
                cells[i].appendDisplayString(line);
            }
        }
        line += '\n';
        std::memcpy(reserve(line.size()), line.data(), line.size());
        batchUsed_ += line.size();
    }
    // Rows go to the held bytes a batch at a time.
    if (batchUsed_ >= batchSize) {
        flushBatch();
    }
    ++rowCount_;
}

void QueryOutputWriter::write(const QueryResult &result, BufferedOutput &out)
{
    flushBatch();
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
