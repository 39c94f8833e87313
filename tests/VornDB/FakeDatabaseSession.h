/*
 * Answers database calls from in-memory tables, so tests can check what was asked and choose when
 * answers arrive. One mutex guards the call record and the holds. Page reads and counts are
 * recorded on entry and then wait on a shared condition variable until no hold matches, so calls()
 * shows a request while its answer is still pending. A test fills the tables first, places holds
 * before triggering the reads, and releases them in the order it wants the answers.
 */
#pragma once

#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/Session/DatabaseSession.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vorndb::test {

// A fake SQL session (no engine behind it) whose tables live in memory, whose calls are counted and
// whose page reads of chosen tables wait until released: it lets a test decide the order in which
// answers reach the view model.
class FakeDatabaseSession final : public DatabaseSession {
public:
    struct Table {
        std::vector<TableColumnInfo> columns;
        std::vector<std::vector<DBCellValue>> rows;
    };
    // A request without a filter adds nothing to filters, so that list can be shorter than pages
    // plus counts.
    struct Calls {
        int lists = 0;
        int describes = 0;
        int pages = 0;
        int counts = 0;
        std::vector<std::string> scripts;
        std::vector<std::string> filters; // of pages and counts
        std::vector<std::vector<StagedStatement>> commits;
    };

    // Tests write this directly, without mutex_, so fill it before other threads start calling the
    // session.
    std::map<std::string, Table> tables;

    SQLDialect dialect() const override { return SQLDialect::sqlite; }
    // Holds because a waiting read gives up mutex_: a held page does not block a count or another
    // page.
    bool servesOverlappingCalls() const override { return true; }

    std::vector<SchemaObject> listSchemaObjects() override
    {
        std::lock_guard lock(mutex_);
        ++calls_.lists;
        std::vector<SchemaObject> objects;
        for (const auto &entry : tables) {
            objects.push_back(SchemaObject{.schema = "main", .name = entry.first, .kind = SchemaObjectKind::table});
        }
        return objects;
    }
    TableSchema describeTable(const std::optional<std::string> &, const std::string &name) override
    {
        std::lock_guard lock(mutex_);
        ++calls_.describes;
        return describedLocked(name);
    }
    std::vector<TableSchema> describeListedTables(const std::vector<SchemaObject> &objects) override
    {
        std::lock_guard lock(mutex_);
        std::vector<TableSchema> described;
        for (const auto &object : objects) {
            // Counted per object and before the lookup, so three objects add three, and a name
            // that throws is still counted.
            ++calls_.describes;
            described.push_back(describedLocked(object.name));
        }
        return described;
    }
    QueryResult fetchTablePage(const TablePageRequest &request) override
    {
        std::unique_lock lock(mutex_);
        ++calls_.pages;
        if (request.filter) {
            calls_.filters.push_back(*request.filter);
        }
        // The table is looked up after the wait, so the page shows the rows as they stand on
        // release. The filter is recorded but never applied.
        released_.wait(lock, [&] {
            return !held_.contains({request.table, request.offset}) && !held_.contains({request.table, anyOffset});
        });
        const Table &table = tableLocked(request.table);
        QueryResult page;
        for (const auto &column : table.columns) {
            // The key flag comes from the columns the caller passed, not from the table; with none
            // passed, no column is a key.
            const bool key =
                std::any_of(request.knownColumns.begin(), request.knownColumns.end(),
                            [&](const auto &known) { return known.name == column.name && known.isPrimaryKey; });
            page.columns.push_back(
                QueryColumn{static_cast<int>(page.columns.size()), column.name, column.dataType, key});
        }
        // Both ends are clamped to the row count. With 3 rows, offset 2 and limit 2 give rows 2 to
        // 3, one row; offset 5 gives an empty page.
        const auto first = std::min<std::size_t>(static_cast<std::size_t>(request.offset), table.rows.size());
        const auto last = std::min<std::size_t>(first + static_cast<std::size_t>(request.limit), table.rows.size());
        for (std::size_t index = first; index < last; ++index) {
            // The id is the position in the whole table, so it stays distinct across pages.
            page.rows.push_back(QueryRow{.id = static_cast<std::int64_t>(index), .values = table.rows[index]});
        }
        return page;
    }
    std::optional<std::int64_t> countRows(const TablePageRequest &request) override
    {
        std::unique_lock lock(mutex_);
        ++calls_.counts;
        if (request.filter) {
            calls_.filters.push_back(*request.filter);
        }
        released_.wait(lock, [&] { return !countsHeld_; });
        return static_cast<std::int64_t>(tableLocked(request.table).rows.size());
    }
    QueryResult executeScript(const std::string &sql, const Cancellation &) override
    {
        std::lock_guard lock(mutex_);
        calls_.scripts.push_back(sql);
        return QueryResult{.executedSQL = sql};
    }
    // Each call is kept as one batch; the tables stay unchanged.
    void commit(const std::vector<StagedStatement> &statements) override
    {
        std::lock_guard lock(mutex_);
        calls_.commits.push_back(statements);
    }
    std::string commitScript(const std::vector<StagedStatement> &statements) override
    {
        std::string script;
        for (const auto &statement : statements) {
            script += statement.sql + "\n";
        }
        return script;
    }
    void close() override {}

    // Stored as an entry of its own: after hold("a") and hold("a", 100), release("a") leaves
    // offset 100 waiting.
    static constexpr std::int64_t anyOffset = -1;
    // Page reads of the table (at the offset, or at any) wait from now until released.
    void hold(const std::string &table, std::int64_t offset = anyOffset)
    {
        std::lock_guard lock(mutex_);
        held_.insert({table, offset});
    }
    void release(const std::string &table, std::int64_t offset = anyOffset)
    {
        {
            std::lock_guard lock(mutex_);
            held_.erase({table, offset});
        }
        // Wakes all, since waiters with different conditions share released_ and a single wake-up
        // could reach one that is still held.
        released_.notify_all();
    }
    // Counts wait from now until released.
    void holdCounts(bool held)
    {
        {
            std::lock_guard lock(mutex_);
            countsHeld_ = held;
        }
        released_.notify_all();
    }
    void releaseAll()
    {
        {
            std::lock_guard lock(mutex_);
            held_.clear();
            countsHeld_ = false;
        }
        released_.notify_all();
    }
    // Returns a copy, so a test can inspect it while other calls go on recording.
    Calls calls() const
    {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    // The caller must already hold mutex_, which is not recursive; locking again here would
    // deadlock.
    const Table &tableLocked(const std::string &name) const
    {
        const auto found = tables.find(name);
        if (found == tables.end()) {
            throw DatabaseDriverError::queryFailed("no such table: " + name);
        }
        return found->second;
    }
    TableSchema describedLocked(const std::string &name) const
    {
        const Table &table = tableLocked(name);
        return TableSchema{.schema = "main",
                           .name = name,
                           .columns = table.columns,
                           .rowCount = static_cast<std::int64_t>(table.rows.size())};
    }

    mutable std::mutex mutex_;
    std::condition_variable released_;
    // A set, so holding the same pair twice is undone by one release.
    std::set<std::pair<std::string, std::int64_t>> held_;
    bool countsHeld_ = false;
    Calls calls_;
};

} // namespace vorndb::test
