#pragma once

#include "VornDBCore/ClientPrograms/ClientProgram.h"

namespace vorndb {

// The duckdb client over a database file (or memory), reading the text on standard input with JSON output.
class DuckDBClientProgram final : public ClientProgram {
public:
    // The database file (or memory) is all the client is told: no server, user or password.
    static Invocation invocation(const ClientEndpoint &endpoint);
    // The client's JSON rows, pure. Output of an unexpected form (JSON nested deeper than
    // vorn::jsonNestingLimit included) gives the empty result.
    static QueryResult parseOutput(std::string_view output, const std::string &executedSQL);

    static std::string literal(std::string_view name);
    // Cells as PostgreSQL's catalogue statement of columns.
    static std::string columnsStatement(std::string_view schema, std::string_view table);

    DatabaseEngine engine() const override { return DatabaseEngine::duckdb; }
    std::vector<std::string_view> executableNames() const override { return {"duckdb"}; }
    std::string installHint() const override
    {
        return "download the duckdb command-line program from its own release page";
    }
    void refuseClientCommands(std::string_view sql) const override;
    bool readsBackslashCommands() const override { return false; }
    std::string versionProbe() const override { return "SELECT version();"; }
    std::string listingStatement() const override;
    TableSchema describeTable(const StatementRunner &runner, const DatabaseConnectionProfile &profile,
                              const std::optional<std::string> &schema, const std::string &table) const override;
    // The page with each list, struct, map or union cell in the engine's own text.
    QueryResult fetchPage(const StatementRunner &runner, const TablePageRequest &request, std::int64_t limit,
                          std::int64_t offset) const override;
    std::vector<CheckedLine> stagedCheckedStatement(const StagedStatement &statement, const std::string &mark,
                                                    const std::string &nonce) const override;

protected:
    std::optional<CLIClientScript> script(const Run &run) const override;
    Invocation invocationFor(const Run &run, const std::filesystem::path &executable) const override;
    QueryResult readOutput(vorn::VornProcessResult &output, const CLIClientScript &script,
                           const std::string &sql) const override;
};

} // namespace vorndb
