#pragma once

#include "VornDBCore/ClientPrograms/CLIClientScript.h"
#include "VornDBCore/ClientPrograms/ClientEndpoint.h"
#include "VornDBCore/Models/DatabaseEngine.h"
#include "VornDBCore/Models/QueryResult.h"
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

// One engine's command-line client: the names it is installed under, how it is started and fed a text,
// how its output reads back, and the statements the driver sends it. One instance per engine, reached
// through forEngine(); the instances hold no state, so calls may overlap.
class ClientProgram {
public:
    using Clock = std::chrono::steady_clock;
    // Standard output a client run may produce: a run that passes it is ended with
    // VornProcessError::outputLimitExceeded rather than let a flood of output exhaust memory.
    static constexpr std::size_t outputLimit = std::size_t{256} * 1024 * 1024;

    // What one client run is given besides its standard input. `environment` is merged over the
    // program's own. Secrets go in the environment, never in `arguments`.
    struct Invocation {
        std::vector<std::string> arguments;
        std::optional<vorn::VornProcessRunner::Environment> environment;
        bool operator==(const Invocation &) const = default;
    };

    // One text to run.
    struct Run {
        const ClientEndpoint &endpoint;
        const std::string &sql;
        // The whole client session read-only, so that no statement of the text can end it.
        bool readOnlyTransaction = false;
        // A page, count, catalogue or staged commit: values are read and named in forms no setting of the
        // server, database or role changes. The user's own statements keep those settings.
        bool canonicalForms = false;
        std::shared_ptr<vorn::VornProcessCancellation> cancellation;
        Clock::time_point startTime;
        // The client's executable; throws DatabaseDriverError::binaryNotInstalled when it is missing.
        std::function<std::filesystem::path()> executable;
        // Where a client that reports them puts the server's messages of a successful run, whole up to
        // messagesLimit bytes (a longer report is cut at its start).
        std::string *serverMessages = nullptr;
    };
    static constexpr std::size_t messagesLimit = std::size_t{64} * 1024 * 1024;

    // Runs a catalogue or page statement through the driver, read-only when asked.
    using StatementRunner = std::function<QueryResult(const std::string &sql, bool readOnly)>;

    virtual ~ClientProgram() = default;

    // The client of `engine`, or null for an engine served in process (SQLite, Redis).
    static const ClientProgram *forEngine(DatabaseEngine engine);

    // The table of a page or count run and its filter (" WHERE (...)" or nothing). Throws
    // DatabaseDriverError::queryFailed unless the filter is one expression.
    static std::string pageSource(const TablePageRequest &request, DatabaseEngine engine);

    virtual DatabaseEngine engine() const = 0;

    // Executable names tried in order; the first is the one named when none is installed.
    virtual std::vector<std::string_view> executableNames() const = 0;
    virtual std::string installHint() const = 0;

    // Throws DatabaseDriverError::queryFailed when the client would run part of the text as a command of
    // its own, or could read the text otherwise than we do.
    virtual void refuseClientCommands(std::string_view sql) const = 0;
    // Whether a "\" outside quotes starts a command of the client.
    virtual bool readsBackslashCommands() const { return true; }
    // A page's filter as CLIClientTextGuard::whereClause places it for this client.
    std::string whereClause(std::string_view filter) const;

    // Frames the text for the client, runs the client once and reads its output. Blocks.
    QueryResult run(const Run &run) const;

    // A statement that pins, for the statements after it in the same run, the forms in which the driver's own
    // reads and staged writes name values (time zone, modes), whatever the server's defaults; empty where
    // the engine needs none. The user's own statements never run under it.
    virtual std::string_view canonicalSessionSettings() const { return {}; }
    // A statement that opens a staged commit, after canonicalSessionSettings(), for the rest of its
    // transaction; empty where the engine needs none.
    virtual std::string_view stagedCommitOpening() const { return {}; }
    // `sql` preceded by canonicalSessionSettings().
    std::string pinned(const std::string &sql) const;

    // A statement whose one cell is the server's version text.
    virtual std::string versionProbe() const = 0;
    // Tables and views with schema, name, type and (where known) an estimate of rows.
    virtual std::string listingStatement() const = 0;
    // `schema` is absent or non-empty.
    virtual TableSchema describeTable(const StatementRunner &runner, const DatabaseConnectionProfile &profile,
                                      const std::optional<std::string> &schema, const std::string &table) const = 0;
    // Runs a text read-only and rolled back, with the server's messages of the run beside its outcome.
    using MessagesRunner = std::function<QueryResult(const std::string &sql, std::string &serverMessages)>;
    // The server asked, before a read-only profile's text runs, what the text will call: throws the
    // DatabaseDriverError refusal naming what is not known to change nothing. The default asks nothing:
    // the engine's session and the text checks hold the rest.
    virtual void admitReadOnly(const MessagesRunner &inspect, const StatementRunner &runner, std::string_view sql) const
    {
        (void)inspect, (void)runner, (void)sql;
    }
    // The same for a page of the table browser as it will run, sorted.
    virtual void admitReadOnlyPage(const MessagesRunner &inspect, const StatementRunner &runner,
                                   const TablePageRequest &request) const
    {
        (void)inspect, (void)runner, (void)request;
    }
    // A page without a total. The default reads the page as the client prints it.
    virtual QueryResult fetchPage(const StatementRunner &runner, const TablePageRequest &request, std::int64_t limit,
                                  std::int64_t offset) const;

    // Catalogue rows of five cells: name, type, nullability, default, primary-key flag.
    static std::vector<TableColumnInfo> parseInfoSchemaColumns(const QueryResult &result);
    // Catalogue rows of five cells: column, referenced table, referenced column, update rule, delete rule.
    static std::vector<ForeignKeyInfo> parseForeignKeys(const std::optional<QueryResult> &result);

    // A staged commit's statement with its row check (`mark` ends with a blank; the check's error text is
    // the mark followed by the changed rows).
    struct CheckedLine {
        std::string text;
        // Set on a check whose failure the client reports by line alone: the changed rows it means.
        std::optional<std::int64_t> changedRowsOnFailure;
    };
    virtual std::vector<CheckedLine> stagedCheckedStatement(const StagedStatement &statement, const std::string &mark,
                                                            const std::string &nonce) const = 0;
    // Text every failure of a check carries in the client's error, or empty when the mark alone tells.
    virtual std::string_view stagedCheckErrorCode() const { return {}; }

protected:
    // What the client reads on standard input for the run, with the markers its output is cut at; none for
    // a text with nothing to run. Throws DatabaseDriverError::queryFailed for a text the client would read
    // otherwise than we do.
    virtual std::optional<CLIClientScript> script(const Run &run) const = 0;
    // The command line and environment of the run; `executable` is the client that will serve it.
    virtual Invocation invocationFor(const Run &run, const std::filesystem::path &executable) const = 0;
    // The client's output of a successful run, read back.
    virtual QueryResult readOutput(vorn::VornProcessResult &output, const CLIClientScript &script,
                                   const std::string &sql) const = 0;

    // Standard output as UTF-8 text; copied only when it needs repair.
    static std::string textOf(vorn::VornProcessResult &output);
    // The page statement: every column, then `extraSelection`, filtered, ordered and cut.
    static std::string pageStatement(const TablePageRequest &request, DatabaseEngine engine,
                                     std::string_view extraSelection, std::int64_t limit, std::int64_t offset);
    // A failing run of an optional part of a description leaves that part empty.
    static std::optional<QueryResult> optionalRun(const std::function<QueryResult()> &run);
    // The columns of a page named and typed from the known ones (a page without rows has no names).
    static void nameColumns(QueryResult &page, const std::vector<TableColumnInfo> &known);
    // The page's cells of `columns` replaced by what `decode` reads them as; a cell it gives nothing for
    // stays as it was.
    using CellDecoder = std::function<std::optional<DBCellValue>(const DBCellValue &cell)>;
    static void decodeColumns(QueryResult &page, const std::vector<std::size_t> &columns, const CellDecoder &decode);
    // The page's columns whose type, as the catalogue names it, `isType` accepts.
    static std::vector<std::size_t> columnsOfType(const QueryResult &page,
                                                  const std::function<bool(std::string_view dataType)> &isType);
};

} // namespace vorndb
