#pragma once

#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/Models/DatabaseEngine.h"
#include "VornDBCore/SQLTools/StagedStatement.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorndb {

// A staged commit as one script for a client program (PostgreSQL, MySQL/MariaDB, DuckDB). The script
// itself checks that every statement with a target changes exactly its one row, and fails before COMMIT
// otherwise, so the client's stop at the first error leaves nothing committed:
// - PostgreSQL: the statement runs in a DO block that reads ROW_COUNT and raises an error naming it;
// - MySQL/MariaDB: before the statement, two checks lock and count the row, each failing with
//   "Subquery returns more than 1 row" (1242) on its own line, one for no row and one for several;
// - DuckDB: before the statement, a check counts the row and raises an error naming it.
// The client's error text is read back to the row by the script's nonce and the statement's number,
// or for MySQL/MariaDB by the line of the failing check.
class CLIStagedCommitScript {
public:
    // `nonce` (letters and digits) marks the script's own errors and dollar quotes; a nonce found inside
    // a statement is refused with std::invalid_argument, so the caller draws another.
    CLIStagedCommitScript(const std::vector<StagedStatement> &statements, DatabaseEngine engine, std::string nonce);

    const std::string &text() const { return text_; }

    // The target's mismatch error when `clientError` is the failure of one of the script's checks.
    std::optional<DatabaseDriverError> mismatchFor(std::string_view clientError) const;

    // A fresh nonce: 32 random lower-case hexadecimal digits.
    static std::string randomNonce();

private:
    struct Check {
        std::size_t firstLine = 0; // MySQL/MariaDB: the lines the check statement spans, counted from 1
        std::size_t lastLine = 0;
        std::int64_t changedRows = 0; // what a failure of this check means
        std::size_t statement = 0;
    };
    void appendLine(const std::string &line);
    void appendChecked(std::size_t index, const StagedStatement &statement);

    std::vector<StagedStatement> statements_;
    DatabaseEngine engine_;
    std::string nonce_;
    std::string text_;
    std::size_t lines_ = 0;
    std::vector<Check> checks_;
};

} // namespace vorndb
