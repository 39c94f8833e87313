#pragma once

#include "VornDBCore/ClientPrograms/ClientProgram.h"

namespace vorndb {

// The mysql client (MySQL's or MariaDB's), reading the text on standard input with its XML output.
class MySQLClientProgram final : public ClientProgram {
public:
    // `mariaDBClient`: MariaDB's client, which names its options of encryption otherwise.
    static Invocation invocation(const ClientEndpoint &endpoint, bool mariaDBClient, bool readOnlyTransaction);
    // The client's XML output of `script`, pure, read as PostgreSQLClientProgram::parseOutput reads psql's.
    // The client keeps no column names for a result set without rows, nor NUL bytes in cells (it prints a
    // blank), nor column types: a binary value stays the "0x…" text the client printed, which a text may
    // equal. For a text without result sets the changes are those of its last statement.
    static QueryResult parseOutput(std::string_view output, const CLIClientScript &script,
                                   const std::string &executedSQL);

    // A name as a string literal; the server reads "\\" as an escape inside one.
    static std::string literal(std::string_view name);
    // Catalogue statements, of the current database when no schema is given; cells as PostgreSQL's, then
    // whether the column is invisible and whether the table's engine can roll back ("YES").
    static std::string columnsStatement(const std::optional<std::string> &schema, std::string_view table);
    static std::vector<TableColumnInfo> parseColumns(const QueryResult &result);
    static std::string foreignKeysStatement(const std::optional<std::string> &schema, std::string_view table);

    DatabaseEngine engine() const override { return DatabaseEngine::mysql; }
    std::vector<std::string_view> executableNames() const override { return {"mysql", "mariadb"}; }
    std::string installHint() const override { return "sudo apt install mariadb-client"; }
    void refuseClientCommands(std::string_view sql) const override;
    // UTC, so that the two instants of an hour a clock repeats stay two values, and modes under which
    // literals read alike (backslashes, padding, quotes) and a value that does not fit is refused. The
    // text is UTF-8 whatever character set a server's init_connect gives the session, or a key would be
    // sent as other characters.
    std::string_view canonicalSessionSettings() const override
    {
        return "SET NAMES utf8mb4; SET SESSION time_zone = '+00:00', sql_mode = "
               "'STRICT_ALL_TABLES,NO_ENGINE_SUBSTITUTION';";
    }
    // The server's own time zone and modes, which its triggers, defaults and generated columns compute
    // under (NOW(), ON UPDATE CURRENT_TIMESTAMP, TIME_ROUND_FRACTIONAL...): the statements name every value
    // in forms no zone or mode reads otherwise. Strictness is added, which turns a value the server would cut
    // or change into a refusal and never into another value. PAD_CHAR_TO_FULL_LENGTH is left out: it only
    // pads what a CHAR reads back as, and the keys name a CHAR by the text the page read.
    std::string_view stagedCommitSettings() const override
    {
        return "SET NAMES utf8mb4; SET SESSION sql_mode = CONCAT_WS(',', NULLIF(TRIM(BOTH ',' FROM "
               "REPLACE(CONCAT(',', @@SESSION.sql_mode, ','), ',PAD_CHAR_TO_FULL_LENGTH,', ',')), ''), "
               "'STRICT_ALL_TABLES');";
    }
    std::string versionProbe() const override { return "SELECT VERSION();"; }
    std::string listingStatement() const override;
    TableSchema describeTable(const StatementRunner &runner, const DatabaseConnectionProfile &profile,
                              const std::optional<std::string> &schema, const std::string &table) const override;
    // Reads binary cells as their bytes and text cells holding a NUL exactly, which the client prints otherwise.
    QueryResult fetchPage(const StatementRunner &runner, const TablePageRequest &request, std::int64_t limit,
                          std::int64_t offset) const override;
    // Every view the text reads, and the views in them, read through to the definitions the server keeps
    // (see MySQLViewCheck).
    void admitReadOnly(const MessagesRunner &inspect, const StatementRunner &runner,
                       std::string_view sql) const override;
    void admitReadOnlyPage(const MessagesRunner &inspect, const StatementRunner &runner,
                           const TablePageRequest &request) const override;
    std::vector<CheckedLine> stagedCheckedStatement(const StagedStatement &statement, const std::string &mark,
                                                    const std::string &nonce) const override;
    std::string_view stagedCheckErrorCode() const override { return "ERROR 1242 "; }

protected:
    std::optional<CLIClientScript> script(const Run &run) const override;
    Invocation invocationFor(const Run &run, const std::filesystem::path &executable) const override;
    QueryResult readOutput(vorn::VornProcessResult &output, const CLIClientScript &script,
                           const std::string &sql) const override;
};

} // namespace vorndb
