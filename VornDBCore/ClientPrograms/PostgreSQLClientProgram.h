#pragma once

#include "VornDBCore/ClientPrograms/ClientProgram.h"

namespace vorndb {

// psql, reading the statements on standard input with its CSV output.
class PostgreSQLClientProgram final : public ClientProgram {
public:
    // Never a password prompt, the password and database in the environment.
    static Invocation invocation(const ClientEndpoint &endpoint, bool readOnlyTransaction);
    // psql's CSV output of `script`, pure. The outcome of a script is what the SQLite session gives for the
    // same text: a single statement's own outcome, else the last result set, else the changes. Output not in
    // the form psql writes for the script (a row of another width, an open quote, a missing marker) throws
    // DatabaseDriverError::queryFailed rather than give a guessed table.
    static QueryResult parseOutput(std::string_view output, const CLIClientScript &script,
                                   const std::string &executedSQL);

    // A name as a string literal, read alike whatever standard_conforming_strings says.
    static std::string literal(std::string_view name);
    // Catalogue statements. Five cells per row: name, type, nullability, default, primary-key flag.
    static std::string columnsStatement(std::string_view schema, std::string_view table);
    // Five cells per row: column, referenced table, referenced column, update rule, delete rule; the
    // columns of a key of several columns paired by position.
    static std::string foreignKeysStatement(std::string_view schema, std::string_view table);
    // Index name and definition.
    static std::string indexesStatement(std::string_view schema, std::string_view table);

    DatabaseEngine engine() const override { return DatabaseEngine::postgresql; }
    std::vector<std::string_view> executableNames() const override { return {"psql"}; }
    std::string installHint() const override { return "sudo apt install postgresql-client"; }
    void refuseClientCommands(std::string_view sql) const override;
    std::string versionProbe() const override { return "SELECT version();"; }
    std::string listingStatement() const override;
    TableSchema describeTable(const StatementRunner &runner, const DatabaseConnectionProfile &profile,
                              const std::optional<std::string> &schema, const std::string &table) const override;
    // The page with each row's version (xmin) in its rowID, where the relation has one.
    QueryResult fetchPage(const StatementRunner &runner, const TablePageRequest &request, std::int64_t limit,
                          std::int64_t offset) const override;
    // The catalogue first on the search path until the commit ends: a schema the role or database puts
    // before pg_catalog may hold an operator of the same name and types, which the checks would call.
    // The schemas after it stay, for what the statements' triggers and defaults name.
    std::string_view stagedCommitOpening() const override
    {
        return "DO $vorndb_path$BEGIN PERFORM pg_catalog.set_config('search_path', "
               "pg_catalog.regexp_replace(pg_catalog.concat('pg_catalog, ', "
               "pg_catalog.current_setting('search_path')), ',\\s*$', ''), true); END$vorndb_path$;";
    }
    // Every statement prepared, never planned nor run, and what the server resolves it to checked against
    // the catalogue (see PostgreSQLReadOnlyCheck).
    void admitReadOnly(const MessagesRunner &inspect, const StatementRunner &runner,
                       std::string_view sql) const override;
    void admitReadOnlyPage(const MessagesRunner &inspect, const StatementRunner &runner,
                           const TablePageRequest &request) const override;
    std::vector<CheckedLine> stagedCheckedStatement(const StagedStatement &statement, const std::string &mark,
                                                    const std::string &nonce) const override;

protected:
    std::optional<CLIClientScript> script(const Run &run) const override;
    Invocation invocationFor(const Run &run, const std::filesystem::path &executable) const override;
    QueryResult readOutput(vorn::VornProcessResult &output, const CLIClientScript &script,
                           const std::string &sql) const override;
};

} // namespace vorndb
