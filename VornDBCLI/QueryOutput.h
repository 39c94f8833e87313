#pragma once

namespace vorndb {
struct QueryResult;
}

namespace vorndb::cli {

class BufferedOutput;

// The result as tab-separated lines: the column names, then each row's display strings, raw.
// A result without columns prints nothing.
void writeQueryText(const QueryResult &result, BufferedOutput &out);

// The result as one JSON line with sorted keys and every cell as its display string. Throws
// JsonEncodingError before writing anything when the result holds a value JSON cannot carry.
void writeQueryJSON(const QueryResult &result, BufferedOutput &out);

} // namespace vorndb::cli
