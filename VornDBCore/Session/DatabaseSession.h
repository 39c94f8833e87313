#pragma once

#include "VornDBCore/Models/QueryResult.h"
#include "VornDBCore/Models/SchemaObject.h"
#include "VornDBCore/Models/TableSchema.h"
#include "VornDBCore/SQLTools/SQLDialect.h"
#include "VornDBCore/SQLTools/StagedStatement.h"
#include "VornKit/Foundation/VornProcessCancellation.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorndb {

// One page of one table. A page answers exactly one request, so whoever shows it can tell which table,
// filter, sort and offset it belongs to.
struct TablePageRequest {
    std::optional<std::string> schema{}; // as the catalogue lists it, taken whole; none: the engine's default
    std::string table;                   // taken whole, dots included
    std::optional<std::string> filter{}; // one expression that only reads; blank: none
    std::optional<std::string> sortColumn{};
    bool ascending = true;
    std::int64_t offset = 0;
    std::int64_t limit = 100;
    // The table's columns as described once per schema load: the key and the types a page lacks come from
    // here, so no page describes its table again.
    std::vector<TableColumnInfo> knownColumns{};

    bool operator==(const TablePageRequest &) const = default;
    // The same rows under the same filter, wherever the page starts and however it is sorted.
    bool sameFilteredTable(const TablePageRequest &other) const
    {
        return schema == other.schema && table == other.table && filter == other.filter;
    }
};

// Marks a page's key columns and fills the types it lacks from the table's described columns, matched
// by exact name.
void applyKnownColumns(QueryResult &page, const std::vector<TableColumnInfo> &known);

// The page's " ORDER BY ..." for `columns`, the table's described columns: the chosen sort, then every
// primary-key column, so that rows the sort ties on (or all rows, without a sort) keep one order from page
// to page and after edits. Without a sort and without a key: "" (the engine's own order).
std::string pageOrderClause(const TablePageRequest &request, const std::vector<TableColumnInfo> &columns,
                            SQLDialect dialect);

// An open connection to one SQL database, whatever engine serves it. Calls block (use workers); every
// failure is a DatabaseDriverError, or the process runner's error for a cancelled client run. A session
// whose `servesOverlappingCalls()` is false must be called one call at a time.
class DatabaseSession {
public:
    using Cancellation = std::shared_ptr<vorn::VornProcessCancellation>;

    virtual ~DatabaseSession() = default;

    virtual SQLDialect dialect() const = 0;
    virtual bool servesOverlappingCalls() const = 0;

    // Tables, views, indexes and triggers, without counting any rows.
    virtual std::vector<SchemaObject> listSchemaObjects() = 0;
    virtual TableSchema describeTable(const std::optional<std::string> &schema, const std::string &name) = 0;
    // The tables of a listing described up front for the structure view; the session decides how many
    // are worth it (a table it leaves out is described when selected).
    virtual std::vector<TableSchema> describeListedTables(const std::vector<SchemaObject> &objects) = 0;
    // One page (at most 5000 rows), without a total: counting is a call of its own.
    virtual QueryResult fetchTablePage(const TablePageRequest &request) = 0;
    // The rows of the request's table under its filter; none when the engine cannot count them.
    virtual std::optional<std::int64_t> countRows(const TablePageRequest &request) = 0;
    // Every statement of the text, in order; a read-only connection's engine refuses writes.
    virtual QueryResult executeScript(const std::string &sql, const Cancellation &cancellation = nullptr) = 0;
    // The engine's own check, asked of its server, of a text a read-only profile is about to run (or of a
    // page as it will run, sorted): throws the DatabaseDriverError refusal naming what it would call that
    // is not known to change nothing. Does nothing where the engine's server is not asked.
    virtual void admitReadOnlyOnServer(std::string_view sql);
    virtual void admitReadOnlyPageOnServer(const TablePageRequest &request);
    // Staged edits, all or nothing; a statement with a target must change exactly its one row.
    virtual void commit(const std::vector<StagedStatement> &statements) = 0;
    // The exact text the next commit of these statements runs, for a preview; empty for none.
    virtual std::string commitScript(const std::vector<StagedStatement> &statements) = 0;
    // Never fails; later calls fail with notConnected.
    virtual void close() = 0;
};

} // namespace vorndb
