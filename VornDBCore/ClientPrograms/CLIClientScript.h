#pragma once

#include "VornDBCore/Models/DatabaseEngine.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vorndb {

// What one run of psql or the mysql client reads on standard input, with the markers its output is cut
// at. The markers are random and new for every script, and compared whole, so no cell, name or message
// of the run can pass for one.
struct CLIClientScript {
    std::string input;
    // psql: the statements run, each followed by a line "<marker> <row count>". mysql: 1, the whole text
    // followed by one result set of the marker and the row count of the text's last statement.
    std::size_t statementCount = 0;
    std::string marker;
    // psql: how NULL cells are printed.
    std::string nullMarker;
    // psql: the line before and after a statement's description (its columns' names and types, asked for
    // without running it); empty when no statement is described.
    std::string describeMarker{};
    // psql: the line that, after a statement failed, carries the error's SQLSTATE and is followed by its
    // message to the end of the output. Read from psql's variables, which no notice can write.
    std::string errorMarker{};
    // psql: statements longer than this, or before the last describedStatements, are run undescribed, so a
    // bulk script pays for no description it will not show.
    static constexpr std::size_t describedStatementLimit = std::size_t{64} * 1024;
    static constexpr std::size_t describedStatements = 32;

    // The statements of a text, in order, each without its terminator; comment-only pieces are dropped.
    static std::vector<std::string> statementsOf(std::string_view sql, DatabaseEngine engine);

    // Throws DatabaseDriverError::queryFailed for a text holding a client command, or one that not every
    // reading of PostgreSQL cuts into the same statements (text put between them could land inside one).
    // With `readOnly`, every statement after the first is preceded by the session's read-only setting, so
    // a statement that turned it off cannot carry that to the next, and all of them run in one read-only
    // transaction that is rolled back at the end.
    // How psql writes dates, times and intervals: as the session's settings say (the user's own statements),
    // or in the one form every session reads alike, ISO with numeric offsets and postgres intervals (pages,
    // catalogue reads and staged commits). Either way a SQL_ASCII database is read through a client
    // encoding of its own, so its bytes come back unchanged.
    // With `describe`, each statement is first described by the server (parsed, never planned or run), so the
    // result's columns carry the engine's types.
    enum class Forms { session, canonical };
    static CLIClientScript forPostgreSQL(std::string_view sql, bool readOnly = false, Forms forms = Forms::session,
                                         bool describe = false);
    // Throws DatabaseDriverError::queryFailed for a text holding a client command.
    static CLIClientScript forMySQL(std::string_view sql);

    // Markers for tests and benchmarks; forPostgreSQL and forMySQL draw new ones each time.
    static CLIClientScript forPostgreSQL(std::string_view sql, std::string marker, std::string nullMarker,
                                         bool readOnly = false, Forms forms = Forms::session,
                                         std::string describeMarker = {}, std::string errorMarker = {});
    static CLIClientScript forMySQL(std::string_view sql, std::string marker);
};

} // namespace vorndb
