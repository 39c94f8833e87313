#pragma once

#include "VornDBCore/Models/DBCellValue.h"
#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/Models/QueryResult.h"
#include "VornDBCore/Models/QueryRowSink.h"
#include "VornDBCore/Models/SchemaObject.h"
#include "VornDBCore/Models/TableSchema.h"
#include "VornDBCore/SQLTools/StagedStatement.h"
#include "VornDBCore/SQLiteNativeDriver/SQLiteReadOnlyAuthorizer.h"
#include "VornDBCore/SQLiteNativeDriver/SQLiteReadingLeftovers.h"
#include "VornDBCore/Session/DatabaseSession.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace vorndb {

// One connection to one SQLite file. Operations run one at a time (a mutex guards the connection);
// they block, so callers use worker threads. Every failure is a DatabaseDriverError, or
// VornProcessError::cancelled for a script cancelled while it ran.
class SQLiteSession final : public DatabaseSession {
public:
    // Opens read-only, or read-write creating a missing file unless `createMissing` is false; busy
    // time-out 5000 ms, foreign keys on, extension loading off. A read-only session also has the engine
    // refuse every write (SQLiteReadOnlyAuthorizer); such a refusal is DatabaseDriverError::readOnlyConnection.
    // A read-only session also sets query_only and, closed, leaves no -wal or -shm file it made.
    // A path that names something other than a regular file (a directory, a FIFO, a device) is refused
    // before SQLite opens it, which could block on a FIFO.
    SQLiteSession(std::string path, bool readOnly, bool createMissing = true);
    ~SQLiteSession() override;
    SQLiteSession(const SQLiteSession &) = delete;
    SQLiteSession &operator=(const SQLiteSession &) = delete;

    const std::string &path() const { return path_; }
    bool readOnly() const { return readOnly_; }

    // Never fails; later operations that reach the database throw notConnected.
    void close() override;

    // Runs the first statement of `sql` with the parameters bound to ?1, ?2, ... in order.
    QueryResult execute(const std::string &sql, const std::vector<DBCellValue> &parameters = {});
    // Runs every statement of a script in order, without an enclosing transaction.
    QueryResult executeMultiStatement(const std::string &sql);
    // The same run with each row handed to `sink` as it is stepped instead of kept: the result has no
    // rows, its affectedRows still counts them. The sink is called under the session's lock, so it must
    // not call the session; an exception it throws ends the script there.
    QueryResult executeMultiStatement(const std::string &sql, QueryRowSink &sink);

    // Tables, views, indexes and triggers of the main database, without row counts (a table's
    // description counts its rows).
    std::vector<SchemaObject> listSchemaObjects() override;
    TableSchema describeTable(const std::string &name);
    std::vector<TableSchema> describeAllTables();

    // One page of a table (at most 5000 rows) with its total under the filter. The filter is one SQL
    // expression that only reads; anything else is refused.
    QueryResult fetchTablePage(const std::string &tableName, std::int64_t limit, std::int64_t offset,
                               const std::optional<std::string> &orderBy, bool ascending,
                               const std::optional<std::string> &whereClause);

    // Runs the statements in one transaction and returns the sum of their changes; all or nothing.
    std::int64_t commitTransaction(const std::vector<std::string> &statements);
    // The same for a staged commit: a statement with a target must change exactly one row (SQLite's own
    // count of the rows it changed, triggers not included), else everything is rolled back and the
    // target's mismatch error is thrown.
    std::int64_t commitStagedStatements(const std::vector<StagedStatement> &statements);
    // What commitStagedStatements runs, a step a line: its begin, the statements, its commit; empty for none.
    static std::string stagedCommitScript(const std::vector<StagedStatement> &statements);

    // The session's side of DatabaseSession. SQLite has one schema ("main"): the request's schema is not
    // spliced in. Every listed table is described up front, the first failure thrown.
    SQLDialect dialect() const override { return SQLDialect::sqlite; }
    bool servesOverlappingCalls() const override { return false; }
    TableSchema describeTable(const std::optional<std::string> &schema, const std::string &name) override;
    std::vector<TableSchema> describeListedTables(const std::vector<SchemaObject> &objects) override;
    QueryResult fetchTablePage(const TablePageRequest &request) override;
    std::optional<std::int64_t> countRows(const TablePageRequest &request) override;
    // A cancel interrupts the statement running; what earlier statements of the script did stays.
    QueryResult executeScript(const std::string &sql, const Cancellation &cancellation = nullptr) override;
    void commit(const std::vector<StagedStatement> &statements) override { commitStagedStatements(statements); }
    std::string commitScript(const std::vector<StagedStatement> &statements) override
    {
        return stagedCommitScript(statements);
    }

    static constexpr int busyTimeoutMs = 5000;
    static constexpr std::int64_t maxPageSize = 5000;

private:
    struct HandleCloser {
        void operator()(sqlite3 *handle) const;
    };
    struct StatementRules;
    // How much of the text the statement took, and whether it held a statement at all.
    struct RunTrace {
        std::size_t consumed = 0;
        bool compiled = false;
    };

    sqlite3 *connection() const;
    // Rows go to `sink` when one is given, else into the result.
    QueryResult run(std::string_view sql, const std::vector<DBCellValue> &parameters, const StatementRules &rules,
                    RunTrace *trace = nullptr, QueryRowSink *sink = nullptr);
    QueryResult executeLocked(const std::string &sql, const std::vector<DBCellValue> &parameters = {});
    // Whether the target's row is there as it was read (the lock held).
    bool stillAsRead(const StagedRowTarget &target);
    QueryResult executeScriptLocked(const std::string &sql, QueryRowSink *sink);
    std::optional<std::int64_t> countLocked(const std::string &sql, const StatementRules &rules);
    std::optional<std::int64_t> countRowsLocked(const TablePageRequest &request);
    std::vector<SchemaObject> listSchemaObjectsLocked();
    // The catalogue's rows, read once for many tables; without it each description reads its own.
    struct Catalogue;
    TableSchema describeTableLocked(const std::string &name, const Catalogue *catalogue = nullptr);
    QueryResult fetchPageLocked(const TablePageRequest &request, const std::vector<TableColumnInfo> &columns);

    // A failure of SQLite's, or the read-only refusal when the authorizer refused something meanwhile.
    DatabaseDriverError failure(int code) const;

    std::string path_;
    bool readOnly_;
    std::mutex mutex_;
    SQLiteReadOnlyAuthorizer authorizer_; // declared before the handle, so it outlives the connection
    std::unique_ptr<sqlite3, HandleCloser> handle_;
    std::optional<SQLiteReadingLeftovers> leftovers_; // a read-only session's, swept once its handle closed
};

} // namespace vorndb
