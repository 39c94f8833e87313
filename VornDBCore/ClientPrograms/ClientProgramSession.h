#pragma once

#include "VornDBCore/ClientPrograms/ClientEndpoint.h"
#include "VornDBCore/Session/DatabaseSession.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vorndb {

class CLIProcessDatabaseDriver;
class SSHTunnelManager;

// A PostgreSQL, MySQL/MariaDB or DuckDB connection served by the engine's command-line client, one
// client run per call. It holds the profile, the secret and the way to the server once; each run goes
// through the profile's tunnel, which is reopened if it died meanwhile. Calls may overlap.
class ClientProgramSession final : public DatabaseSession {
public:
    // Tables of a listing described up front; the others are described when selected.
    static constexpr std::size_t describedTablesLimit = 20;

    // `tunnels` may be null for a profile without a tunnel. Opening runs nothing: see probe().
    ClientProgramSession(std::shared_ptr<const CLIProcessDatabaseDriver> driver, DatabaseConnectionProfile profile,
                         std::optional<std::string> password, std::shared_ptr<SSHTunnelManager> tunnels,
                         std::optional<UUID> tunnelID = std::nullopt);

    const DatabaseConnectionProfile &profile() const { return login_.profile; }
    // The server's version text ("Connected" when it gives none): proves the server takes the login.
    std::string probe();

    SQLDialect dialect() const override;
    bool servesOverlappingCalls() const override { return true; }
    std::vector<SchemaObject> listSchemaObjects() override;
    TableSchema describeTable(const std::optional<std::string> &schema, const std::string &name) override;
    // The first tables, each on its own; a table that cannot be described is left out.
    std::vector<TableSchema> describeListedTables(const std::vector<SchemaObject> &objects) override;
    QueryResult fetchTablePage(const TablePageRequest &request) override;
    std::optional<std::int64_t> countRows(const TablePageRequest &request) override;
    QueryResult executeScript(const std::string &sql, const Cancellation &cancellation = nullptr) override;
    void admitReadOnlyOnServer(std::string_view sql) override;
    void admitReadOnlyPageOnServer(const TablePageRequest &request) override;
    // The commit runs with the marks its preview showed; the next preview draws new ones.
    void commit(const std::vector<StagedStatement> &statements) override;
    std::string commitScript(const std::vector<StagedStatement> &statements) override;
    void close() override { closed_ = true; }

private:
    // The login with the server as it is reached now.
    ClientEndpoint endpoint() const;
    // The marks of the script the statements' commit runs, kept from its preview; drawn again when a
    // statement holds them, since a value could then pose as one.
    std::string nonceFor(const std::vector<StagedStatement> &statements);

    std::shared_ptr<const CLIProcessDatabaseDriver> driver_;
    ClientEndpoint login_;
    std::shared_ptr<SSHTunnelManager> tunnels_;
    std::optional<UUID> tunnelID_;
    std::atomic<bool> closed_ = false;
    std::mutex nonceLock_;
    std::string nonce_;
};

} // namespace vorndb
