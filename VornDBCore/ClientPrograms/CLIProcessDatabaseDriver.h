#pragma once

#include "VornDBCore/ClientPrograms/ClientEndpoint.h"
#include "VornDBCore/ClientPrograms/ClientProgram.h"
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

    // Each call logs in as `endpoint` says: the profile, its password, and the server as reached.
    // The server's version text, or "Connected" when the probe returns no cell.
    std::string testConnection(const ClientEndpoint &endpoint) const;
    QueryResult executeQuery(const ClientEndpoint &endpoint, const std::string &sql,
                             const std::shared_ptr<vorn::VornProcessCancellation> &cancellation = nullptr) const;
    // The engine's server check of a read-only profile's text (ClientProgram::admitReadOnly): throws its refusal.
    void admitReadOnly(const ClientEndpoint &endpoint, std::string_view sql) const;
    void admitReadOnlyPage(const ClientEndpoint &endpoint, const TablePageRequest &request) const;
    // A staged commit in one client run and one transaction. Each statement with a target must change
    // exactly its one row: the script checks that itself and stops before COMMIT otherwise, and the
    // target's mismatch error is thrown. Any other failure is thrown as executeQuery throws it.
    // `nonce`: the script's marks as a preview showed them (see CLIStagedCommitScript); new ones without.
    void commitStagedStatements(const ClientEndpoint &endpoint, const std::vector<StagedStatement> &statements,
                                const std::optional<std::string> &nonce = std::nullopt) const;
    std::vector<SchemaObject> listSchemaObjects(const ClientEndpoint &endpoint) const;
    // A page without a total, and the total apart: the studio counts once per filter, not per page.
    // `knownColumns` of the request mark the key and fill the types; the filter must be one expression.
    QueryResult fetchPage(const ClientEndpoint &endpoint, const TablePageRequest &request) const;
    // None when the count run fails.
    std::optional<std::int64_t> countRows(const ClientEndpoint &endpoint, const TablePageRequest &request) const;
    // A table is named by its schema and name as the catalogue lists them, each taken whole, dots and
    // all. Without a schema: PostgreSQL's "public", DuckDB's "main", MySQL's current database.
    TableSchema describeTable(const ClientEndpoint &endpoint, const std::optional<std::string> &schemaName,
                              const std::string &tableName) const;
    // One page with `totalRowCount` when the count run succeeds. The filter must be one expression: a
    // statement terminator or a client command in it is refused before any client starts.
    QueryResult fetchTablePage(const ClientEndpoint &endpoint, const std::optional<std::string> &schemaName,
                               const std::string &tableName, std::int64_t limit, std::int64_t offset,
                               const std::optional<std::string> &orderBy, bool ascending,
                               const std::optional<std::string> &whereClause) const;

    // The last word of a client's text as a whole number ("UPDATE 12"), or none.
    static std::optional<std::int64_t> extractTrailingInt(std::string_view text);

private:
    struct RunOptions {
        // Page and count runs, and every run of a read-only profile: the whole client session is
        // read-only, so that no statement of the text can end it.
        bool readOnlyTransaction = false;
        std::shared_ptr<vorn::VornProcessCancellation> cancellation{};
        // Pages, counts, catalogue reads and staged commits (see ClientProgram::Run).
        bool canonicalForms = false;
        std::string *serverMessages = nullptr;
    };
    QueryResult run(const ClientEndpoint &endpoint, const std::string &sql, const RunOptions &options) const;
    ClientProgram::StatementRunner runnerFor(const ClientEndpoint &endpoint) const;
    ClientProgram::MessagesRunner inspectorFor(const ClientEndpoint &endpoint) const;
    std::filesystem::path requireClient(const ClientProgram &program) const;

    ClientLocator locator_;
};

} // namespace vorndb
