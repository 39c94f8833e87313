#pragma once

#include "VornDBCore/ClientPrograms/ClientProgram.h"
#include "VornDBCore/Models/DatabaseConnectionProfile.h"
#include "VornDBCore/Models/DatabaseEngine.h"
#include "VornDBCore/Models/QueryResult.h"
#include "VornDBCore/Models/SchemaObject.h"
#include "VornDBCore/Models/TableSchema.h"
#include "VornDBCore/SQLTools/StagedStatement.h"
#include "VornDBCore/Session/DatabaseSession.h"
#include "VornKit/Foundation/VornProcessCancellation.h"
#include "VornKit/Foundation/VornProcessRunner.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorndb {

struct CLIClientScript;

// Serves PostgreSQL, MySQL/MariaDB and DuckDB connections by running their command-line clients, one
// short-lived client run per statement; what differs per engine is asked of its ClientProgram. Holds no connection:
// every call starts fresh runs and blocks until they end. Failures are DatabaseDriverError, or the runner's
// VornProcessError (cancelled, outputLimitExceeded) and std::system_error passed through unchanged.
class CLIProcessDatabaseDriver {
public:
    // Finds an engine's client executable; the default is locateBinary().
    using ClientLocator = std::function<std::optional<std::filesystem::path>(DatabaseEngine)>;
    using Clock = ClientProgram::Clock;

    static constexpr std::int64_t pageLimitCeiling = 5000;
    // Standard output a client run may produce: a run that passes it is ended with
    // VornProcessError::outputLimitExceeded rather than let a flood of output exhaust memory.
    static constexpr std::size_t clientOutputLimit = ClientProgram::outputLimit;

    CLIProcessDatabaseDriver();
    explicit CLIProcessDatabaseDriver(ClientLocator locator);

    // Client location. Nothing is cached: a client installed meanwhile is found by the next call.
    // Package folders searched before the usual places: /usr/lib/postgresql/<version>/bin, newest first.
    static std::vector<std::filesystem::path> resolvedSearchDirectories();
    static std::optional<std::filesystem::path> locateBinary(DatabaseEngine engine);
    static std::string installHint(DatabaseEngine engine);

    // The server's version text, or "Connected" when the probe returns no cell.
    std::string testConnection(const DatabaseConnectionProfile &profile, const std::optional<std::string> &password,
                               const std::optional<std::string> &effectiveHost,
                               const std::optional<std::int64_t> &effectivePort) const;
    QueryResult executeQuery(const DatabaseConnectionProfile &profile, const std::string &sql,
                             const std::optional<std::string> &password,
                             const std::optional<std::string> &effectiveHost,
                             const std::optional<std::int64_t> &effectivePort,
                             const std::shared_ptr<vorn::VornProcessCancellation> &cancellation = nullptr) const;
    // The text in one read-only transaction that is rolled back, with the server's messages of the run
    // (PostgreSQL only: its client reports them; the others throw unsupportedOperation).
    QueryResult inspectQuery(const DatabaseConnectionProfile &profile, const std::string &sql,
                             const std::optional<std::string> &password,
                             const std::optional<std::string> &effectiveHost,
                             const std::optional<std::int64_t> &effectivePort, std::string &serverMessages) const;
    // A staged commit in one client run and one transaction. Each statement with a target must change
    // exactly its one row: the script checks that itself and stops before COMMIT otherwise, and the
    // target's mismatch error is thrown. Any other failure is thrown as executeQuery throws it.
    // `nonce`: the script's marks as a preview showed them (see CLIStagedCommitScript); new ones without.
    void commitStagedStatements(const DatabaseConnectionProfile &profile,
                                const std::vector<StagedStatement> &statements,
                                const std::optional<std::string> &password,
                                const std::optional<std::string> &effectiveHost,
                                const std::optional<std::int64_t> &effectivePort,
                                const std::optional<std::string> &nonce = std::nullopt) const;
    std::vector<SchemaObject> listSchemaObjects(const DatabaseConnectionProfile &profile,
                                                const std::optional<std::string> &password,
                                                const std::optional<std::string> &effectiveHost,
                                                const std::optional<std::int64_t> &effectivePort) const;
    // A page without a total, and the total apart: the studio counts once per filter, not per page.
    // `knownColumns` of the request mark the key and fill the types; the filter must be one expression.
    QueryResult fetchPage(const DatabaseConnectionProfile &profile, const TablePageRequest &request,
                          const std::optional<std::string> &password, const std::optional<std::string> &effectiveHost,
                          const std::optional<std::int64_t> &effectivePort) const;
    // None when the count run fails.
    std::optional<std::int64_t> countRows(const DatabaseConnectionProfile &profile, const TablePageRequest &request,
                                          const std::optional<std::string> &password,
                                          const std::optional<std::string> &effectiveHost,
                                          const std::optional<std::int64_t> &effectivePort) const;
    // A table is named by its schema and name as the catalogue lists them, each taken whole, dots and
    // all. Without a schema: PostgreSQL's "public", DuckDB's "main", MySQL's current database.
    TableSchema describeTable(const DatabaseConnectionProfile &profile, const std::optional<std::string> &schemaName,
                              const std::string &tableName, const std::optional<std::string> &password,
                              const std::optional<std::string> &effectiveHost,
                              const std::optional<std::int64_t> &effectivePort) const;
    // One page with `totalRowCount` when the count run succeeds. The filter must be one expression: a
    // statement terminator or a client command in it is refused before any client starts.
    QueryResult fetchTablePage(const DatabaseConnectionProfile &profile, const std::optional<std::string> &schemaName,
                               const std::string &tableName, std::int64_t limit, std::int64_t offset,
                               const std::optional<std::string> &orderBy, bool ascending,
                               const std::optional<std::string> &whereClause,
                               const std::optional<std::string> &password,
                               const std::optional<std::string> &effectiveHost,
                               const std::optional<std::int64_t> &effectivePort) const;

    // What one client run is given besides its standard input. `environment` is merged over the
    // program's own.
    using ClientInvocation = ClientProgram::Invocation;
    struct RunOptions {
        // Page and count runs, and every run of a read-only profile: the whole client session is
        // read-only, so that no statement of the text can end it.
        bool readOnlyTransaction = false;
        std::shared_ptr<vorn::VornProcessCancellation> cancellation{};
        // Pages, counts, catalogue reads and staged commits (see ClientProgram::Run).
        bool canonicalForms = false;
        std::string *serverMessages = nullptr;
    };
    // The clients read the statements on standard input (psql and mysql through CLIClientScript), never
    // from their command line, which every local user can read.
    static ClientInvocation postgreSQLInvocation(const DatabaseConnectionProfile &profile, const std::string &host,
                                                 std::int64_t port, const std::optional<std::string> &password,
                                                 bool readOnlyTransaction);
    static ClientInvocation mySQLInvocation(const DatabaseConnectionProfile &profile, const std::string &host,
                                            std::int64_t port, const std::optional<std::string> &password,
                                            bool mariaDBClient, bool readOnlyTransaction);
    static ClientInvocation duckDBInvocation(const DatabaseConnectionProfile &profile);

    // Output parsers, pure. The outcome of a script is what the SQLite session gives for the same text:
    // a single statement's own outcome, else the last result set, else the changes. Output not in the
    // form the client writes for the script (a row of another width, an open quote, a missing marker)
    // throws DatabaseDriverError::queryFailed rather than give a guessed table.
    static QueryResult parsePostgreSQLOutput(std::string_view output, const CLIClientScript &script,
                                             const std::string &executedSQL);
    // The mysql client keeps no column names for a result set without rows, nor NUL bytes in cells
    // (it prints a blank), nor column types: a binary value stays the "0x…" text the client printed, which a
    // text may equal. For a text without result sets the changes are those of its last statement.
    static QueryResult parseMySQLOutput(std::string_view output, const CLIClientScript &script,
                                        const std::string &executedSQL);
    // Output of an unexpected form (JSON nested deeper than vorn::jsonNestingLimit included) gives the
    // empty result.
    static QueryResult parseDuckDBJSONOutput(std::string_view output, const std::string &executedSQL);
    static std::optional<std::int64_t> extractTrailingInt(std::string_view text);

    static std::vector<TableColumnInfo> parseInfoSchemaColumns(const QueryResult &result);
    static std::vector<ForeignKeyInfo> parseForeignKeys(const std::optional<QueryResult> &result);

private:
    QueryResult run(const DatabaseConnectionProfile &profile, const std::string &sql,
                    const std::optional<std::string> &password, const std::optional<std::string> &effectiveHost,
                    const std::optional<std::int64_t> &effectivePort, const RunOptions &options) const;
    ClientProgram::StatementRunner runnerFor(const DatabaseConnectionProfile &profile,
                                             const std::optional<std::string> &password,
                                             const std::optional<std::string> &effectiveHost,
                                             const std::optional<std::int64_t> &effectivePort) const;
    std::filesystem::path requireClient(const ClientProgram &program) const;

    ClientLocator locator_;
};

} // namespace vorndb
