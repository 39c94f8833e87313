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
    : driver_(std::move(driver)), profile_(std::move(profile)), password_(std::move(password)),
      tunnels_(std::move(tunnels)), tunnelID_(tunnelID)
{
}

ServerEndpoint ClientProgramSession::endpoint() const
{
    if (closed_) {
        throw DatabaseDriverError::notConnected();
    }
    return tunnels_ ? ServerEndpoint::resolve(*tunnels_, profile_, tunnelID_) : ServerEndpoint::direct(profile_);
}

std::string ClientProgramSession::probe()
{
    const ServerEndpoint server = endpoint();
    return driver_->testConnection(profile_, password_, server.host, server.port);
}

SQLDialect ClientProgramSession::dialect() const
{
    return sqlDialectFor(profile_.engine);
}

std::vector<SchemaObject> ClientProgramSession::listSchemaObjects()
{
    const ServerEndpoint server = endpoint();
    return driver_->listSchemaObjects(profile_, password_, server.host, server.port);
}

TableSchema ClientProgramSession::describeTable(const std::optional<std::string> &schema, const std::string &name)
{
    const ServerEndpoint server = endpoint();
    return driver_->describeTable(profile_, schema, name, password_, server.host, server.port);
}

std::vector<TableSchema> ClientProgramSession::describeListedTables(const std::vector<SchemaObject> &objects)
{
    std::vector<TableSchema> tables;
    for (const SchemaObject &object : objects) {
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
    const ServerEndpoint server = endpoint();
    return driver_->fetchPage(profile_, request, password_, server.host, server.port);
}

std::optional<std::int64_t> ClientProgramSession::countRows(const TablePageRequest &request)
{
    const ServerEndpoint server = endpoint();
    return driver_->countRows(profile_, request, password_, server.host, server.port);
}

QueryResult ClientProgramSession::executeScript(const std::string &sql, const Cancellation &cancellation)
{
    const ServerEndpoint server = endpoint();
    return driver_->executeQuery(profile_, sql, password_, server.host, server.port, cancellation);
}

QueryResult ClientProgramSession::inspectReadOnly(const std::string &sql, std::string &serverMessages)
{
    const ServerEndpoint server = endpoint();
    return driver_->inspectQuery(profile_, sql, password_, server.host, server.port, serverMessages);
}

std::string ClientProgramSession::pageQuery(const TablePageRequest &request)
{
    return "SELECT * FROM " + ClientProgram::pageSource(request, profile_.engine);
}

std::string ClientProgramSession::nonceFor(const std::vector<StagedStatement> &statements)
{
    std::lock_guard lock(nonceLock_);
    for (int attempt = 0;; ++attempt) {
        if (!nonce_.empty()) {
            try {
                CLIStagedCommitScript(statements, profile_.engine, nonce_);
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
    return CLIStagedCommitScript(statements, profile_.engine, nonceFor(statements)).text();
}

void ClientProgramSession::commit(const std::vector<StagedStatement> &statements)
{
    const ServerEndpoint server = endpoint();
    const std::string nonce = nonceFor(statements);
    {
        std::lock_guard lock(nonceLock_);
        nonce_.clear(); // marks shown once are not used again
    }
    driver_->commitStagedStatements(profile_, statements, password_, server.host, server.port, nonce);
}

} // namespace vorndb
