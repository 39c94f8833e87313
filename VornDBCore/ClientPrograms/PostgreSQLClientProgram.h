#pragma once

#include "VornDBCore/ClientPrograms/ClientProgram.h"

namespace vorndb {

// psql, reading the statements on standard input with its CSV output.
class PostgreSQLClientProgram final : public ClientProgram {
public:
    // Never a password prompt, the password and database in the environment. `pinnedForms`: floats and
    // bytes printed in one form for the whole session.
    static Invocation invocation(const ClientEndpoint &endpoint, bool readOnlyTransaction, bool pinnedForms = true);
    // psql's CSV output of `script`, pure. The outcome of a script is what the SQLite session gives for the
    // same text: a single statement's own outcome, else the last result set, else the changes. Output not in
    // the form psql writes for the script (a row of another width, an open quote, a missing marker) throws
    // DatabaseDriverError::queryFailed rather than give a guessed table.
    static QueryResult parseOutput(std::string_view output, const CLIClientScript &script,
                                   const std::string &executedSQL);

    // The error a run of `script` stopped at, when its output says one did: "ERROR:  <SQLSTATE>: <first
    // line of the message>", from the code and message psql wrote from its variables after the marker
    // line. `messages`, the client's standard error, is read only to keep less: an error a RAISE or an
    // ASSERT wrote (its words the code's own, maybe a value) keeps its code alone, and so does one whose
    // line the messages do not show.
    static std::optional<std::string> stoppedAt(std::string_view output, const CLIClientScript &script,
                                                std::string_view messages);
    // What a run psql itself ended keeps (a lost connection, a failed login): psql's own first line, or
    // the kind and code of the last server message, never the words a notice could have written.
    static std::string failedExitLine(std::string_view message);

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
    // What the row checks call, defined for the commit's session alone.
    std::string_view stagedCommitOpening() const override;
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
    std::optional<std::string> fieldsLineOfFailedExit(const std::string &message) const override
    {
        return failedExitLine(message);
    }
};

} // namespace vorndb
