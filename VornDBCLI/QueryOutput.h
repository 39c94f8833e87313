#pragma once

#include "VornDBCLI/HeldBytes.h"
#include "VornDBCore/Models/QueryRowSink.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace vorndb {
struct QueryResult;
}

namespace vorndb::cli {

class BufferedOutput;

// Formats a result's rows as the session steps them and prints the whole result once it is known.
// Only formatted bytes are held meanwhile, so a failure before write() prints nothing at all.
class QueryOutputWriter final : public QueryRowSink {
public:
    enum class Format { text, json };

    // Without `repairsText`, plain text prints text as it is; JSON always escapes the bytes of a text
    // that are not UTF-8 (see JsonWriter::writeStringEscapingBytes).
    explicit QueryOutputWriter(Format format, bool repairsText = true) : format_(format), repairsText_(repairsText) {}

    // A new result replaces the rows of an earlier one: a script prints its last result only.
    void beginResult(const std::vector<QueryColumn> &columns) override;
    void row(std::span<const DBCellView> cells) override;
    // Text is repaired (or escaped) here, in the same pass that escapes it.
    bool repairsText() const override { return repairsText_; }

    // Prints `result` with the rows taken so far. Text: tab-separated lines of the column names and then
    // each row's display strings, raw; nothing for a result without columns. JSON: one line with sorted
    // keys and every cell as its display string, the stray bytes of a text escaped; throws JsonEncodingError
    // before writing anything when the result holds a value JSON cannot carry.
    void write(const QueryResult &result, BufferedOutput &out);

private:
    // As large as HeldBytes writes to its file at once, so past its budget a batch goes there uncopied.
    static constexpr std::size_t batchSize = HeldBytes::spillWriteSize;

    // Room for `size` more bytes at the end of the batch, which may be handed on first; returns where they go.
    char *reserve(std::size_t size);
    void writeJSONRow(std::span<const DBCellView> cells);
    void flushBatch();

    Format format_;
    bool repairsText_;
    std::size_t rowCount_ = 0;
    // The latest rows' bytes, uninitialised past batchUsed_, the memory reused for the next batch.
    std::unique_ptr<char[]> batch_;
    std::size_t batchCapacity_ = 0;
    std::size_t batchUsed_ = 0;
    std::string textRow_;
    std::string repaired_;
    HeldBytes rows_;
};

// A materialised result in the same two forms.
void writeQueryText(const QueryResult &result, BufferedOutput &out);
void writeQueryJSON(const QueryResult &result, BufferedOutput &out);

} // namespace vorndb::cli
