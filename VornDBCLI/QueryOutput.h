#pragma once

#include "VornDBCLI/HeldBytes.h"
#include "VornDBCore/Models/QueryRowSink.h"

#include <cstddef>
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

    explicit QueryOutputWriter(Format format) : format_(format) {}

    // A new result replaces the rows of an earlier one: a script prints its last result only.
    void beginResult(const std::vector<QueryColumn> &columns) override;
    void row(std::span<const DBCellView> cells) override;

    // Prints `result` with the rows taken so far. Text: tab-separated lines of the column names and then
    // each row's display strings, raw; nothing for a result without columns. JSON: one line with sorted
    // keys and every cell as its display string; throws JsonEncodingError before writing anything when
    // the result holds a value JSON cannot carry.
    void write(const QueryResult &result, BufferedOutput &out);

private:
    static constexpr std::size_t batchSize = std::size_t{32} << 10;

    Format format_;
    std::size_t rowCount_ = 0;
    std::string rowText_; // the latest rows' bytes, its memory reused for the next batch
    HeldBytes rows_;
};

// A materialised result in the same two forms.
void writeQueryText(const QueryResult &result, BufferedOutput &out);
void writeQueryJSON(const QueryResult &result, BufferedOutput &out);

} // namespace vorndb::cli
