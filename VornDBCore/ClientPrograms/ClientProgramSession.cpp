/*
 * Turns each session call into one call of the shared driver, passing it an endpoint worked out at
 * that moment from the stored login. Closing only sets a flag, which endpoint() checks, so it
 * turns away later calls but does not stop one already past the check. The other state that
 * changes is the nonce: a preview of a commit leaves it for the commit, which takes it and clears
 * it before the driver runs.
 */
#include "VornDBCore/ClientPrograms/ClientProgramSession.h"

#include "VornDBCore/ClientPrograms/CLIProcessDatabaseDriver.h"
#include "VornDBCore/ClientPrograms/CLIStagedCommitScript.h"
#include "VornDBCore/ClientPrograms/ClientProgram.h"
#include "VornDBCore/Models/DatabaseDriverError.h"

#include <stdexcept>

namespace vorndb {

ClientProgramSession::ClientProgramSession(std::shared_ptr<const CLIProcessDatabaseDriver> driver,
                                           DatabaseConnectionProfile profile, std::optional<std::string> password,
                                           std::shared_ptr<SSHTunnelManager> tunnels, std::optional<UUID> tunnelID)
    : driver_(std::move(driver)), login_{std::move(profile), std::move(password), std::nullopt},
      tunnels_(std::move(tunnels)), tunnelID_(tunnelID)
{
}

ClientEndpoint ClientProgramSession::endpoint() const
{
    if (closed_) {
        throw DatabaseDriverError::notConnected();
    }
    // The server is filled in on a copy, so overlapping calls never write to the shared login_.
    ClientEndpoint endpoint = login_;
    endpoint.server = tunnels_ ? ServerEndpoint::resolve(*tunnels_, login_.profile, tunnelID_)
                               : ServerEndpoint::direct(login_.profile);
    return endpoint;
}

std::string ClientProgramSession::probe()
{
    return driver_->testConnection(endpoint());
}

SQLDialect ClientProgramSession::dialect() const
{
    return sqlDialectFor(login_.profile.engine);
}

std::vector<SchemaObject> ClientProgramSession::listSchemaObjects()
{
    return driver_->listSchemaObjects(endpoint());
}

TableSchema ClientProgramSession::describeTable(const std::optional<std::string> &schema, const std::string &name)
{
    return driver_->describeTable(endpoint(), schema, name);
}

std::vector<TableSchema> ClientProgramSession::describeListedTables(const std::vector<SchemaObject> &objects)
{
    std::vector<TableSchema> tables;
    for (const SchemaObject &object : objects) {
        // The limit counts tables described, not tables tried: if the first 3 of 25 fail, the 4th
        // to 23rd are returned and the loop stops at the 24th.
        if (tables.size() >= describedTablesLimit) {
            break;
        }
        if (object.kind != SchemaObjectKind::table) {
            continue;
        }
        try {
            tables.push_back(describeTable(object.schema, object.name));
        } catch (const std::exception &) {
        }
    }
    return tables;
}

QueryResult ClientProgramSession::fetchTablePage(const TablePageRequest &request)
{
    return driver_->fetchPage(endpoint(), request);
}

std::optional<std::int64_t> ClientProgramSession::countRows(const TablePageRequest &request)
{
    return driver_->countRows(endpoint(), request);
}

QueryResult ClientProgramSession::executeScript(const std::string &sql, const Cancellation &cancellation)
{
    return driver_->executeQuery(endpoint(), sql, cancellation);
}

void ClientProgramSession::admitReadOnlyOnServer(std::string_view sql)
{
    driver_->admitReadOnly(endpoint(), sql);
}

void ClientProgramSession::admitReadOnlyPageOnServer(const TablePageRequest &request)
{
    driver_->admitReadOnlyPage(endpoint(), request);
}

std::string ClientProgramSession::nonceFor(const std::vector<StagedStatement> &statements)
{
    std::lock_guard lock(nonceLock_);
    for (int attempt = 0;; ++attempt) {
        if (!nonce_.empty()) {
            try {
                // Built only to see whether the constructor rejects this nonce for these
                // statements. At most eight new ones are drawn (attempts 0 to 7); a rejection at
                // attempt 8 goes to the caller.
                CLIStagedCommitScript(statements, login_.profile.engine, nonce_);
                return nonce_;
            } catch (const std::invalid_argument &) {
                if (attempt >= 8) {
                    throw;
                }
            }
        }
        nonce_ = CLIStagedCommitScript::randomNonce();
    }
}

std::string ClientProgramSession::commitScript(const std::vector<StagedStatement> &statements)
{
    if (statements.empty()) {
        return {};
    }
    return CLIStagedCommitScript(statements, login_.profile.engine, nonceFor(statements)).text();
}

void ClientProgramSession::commit(const std::vector<StagedStatement> &statements)
{
    // Resolved before the nonce is touched: if this throws, the previewed marks stay for another
    // try.
    const ClientEndpoint server = endpoint();
    const std::string nonce = nonceFor(statements);
    {
        // nonceFor() takes this same non-recursive mutex, so it must have returned before the lock
        // is taken here. Clearing ahead of the driver call means a failed commit also gives up its
        // marks.
        std::lock_guard lock(nonceLock_);
        nonce_.clear(); // marks shown once are not used again
    }
    driver_->commitStagedStatements(server, statements, nonce);
}

} // namespace vorndb
