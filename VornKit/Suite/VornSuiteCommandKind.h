#pragma once

#include <cstdint>

namespace vorn {

// What one suite program asks of another. Only the studio's own kinds are here so far; the rest of
// the suite's catalogue comes with the programs that handle it.
enum class VornSuiteCommandKind : std::uint8_t {
    dbOpenConnection, // payload: a database URL command or a connection name; targetName: a connection name
    dbRunQuery,       // payload: the SQL; targetName: the query tab's title
    dbOpenSQLiteFile, // payload: a file path, "~" allowed
};

} // namespace vorn
