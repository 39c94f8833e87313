#include "VornDBCore/SQLiteNativeDriver/SQLiteSession.h"

#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/SQLTools/SQLAnalyzerAndFormatter.h"
#include "VornDBCore/SQLTools/SQLIdentifierQuoting.h"
#include "VornDBCore/SQLTools/StagedChangeEngine.h"
#include "VornDBCore/SQLiteNativeDriver/SQLiteFilterCheck.h"
#include "VornDBCore/SQLiteNativeDriver/SQLiteMemory.h"
#include "VornDBCore/Session/ResultMemoryBudget.h"
#include "VornKit/Foundation/VornProcessError.h"
#include "VornKit/Localization/VornText.h"
#include "VornKit/Text/ASCIICase.h"
#include "VornKit/Text/UnicodeText.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <unordered_map>

namespace vorndb {

struct SQLiteSession::StatementRules {
    bool mustOnlyRead = false;
    bool mustBeOneStatement = false;
    const char *severalStatementsMessage = SQLiteFilterCheck::severalStatementsMessage;
    std::optional<std::size_t> rowLimit{};
};

namespace {

using Clock = std::chrono::steady_clock;

// Whether SQLite finds anything but blanks and comments in the text: it is compiled, never run.
bool holdsAStatement(sqlite3 *db, const char *text)
{
    if (vorn::UnicodeText::trimmed(text).empty()) {
        return false;
    }
    sqlite3_stmt *raw = nullptr;
    const int prepared = sqlite3_prepare_v2(db, text, -1, &raw, nullptr);
    sqlite3_finalize(raw);
    return prepared != SQLITE_OK || raw != nullptr;
}

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

DatabaseDriverError sqliteFailure(int code, sqlite3 *db)
{
    const char *message = db != nullptr ? sqlite3_errmsg(db) : nullptr;
    // Only the extended code tells a trigger's RAISE, whose text is the trigger's own, from the engine's
    // constraint messages it may imitate.
    if (db != nullptr && sqlite3_extended_errcode(db) == SQLITE_CONSTRAINT_TRIGGER) {
        code = SQLITE_CONSTRAINT_TRIGGER;
    }
    return DatabaseDriverError::sqliteError(code, message != nullptr ? message : "SQLite error");
}

struct StatementFinalizer {
    void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// The cell as SQLite holds it, valid until the next step. Text keeps its stored bytes, NUL and bytes that
// are not UTF-8 included: a key read here must name the same row when it is bound back. Only what shows
// the text repairs it.
DBCellView readColumn(sqlite3_stmt *statement, int index)
{
    // Read through the column's value: each sqlite3_column_* call looks the column up again. The value is
    // only read here, on the thread that owns the connection.
    sqlite3_value *value = sqlite3_column_value(statement, index);
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER: return DBCellView::integer(sqlite3_value_int64(value));
    case SQLITE_FLOAT: return DBCellView::real(sqlite3_value_double(value));
    case SQLITE_NULL: return DBCellView::null();
    case SQLITE_BLOB: {
        const auto *bytes = static_cast<const std::uint8_t *>(sqlite3_value_blob(value));
        const int length = sqlite3_value_bytes(value);
        if (length <= 0 || bytes == nullptr) {
            return DBCellView::blob({});
        }
        return DBCellView::blob({bytes, static_cast<std::size_t>(length)});
    }
    default: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
        if (text == nullptr) {
            return DBCellView::text("");
        }
        return DBCellView::text(std::string_view(text, static_cast<std::size_t>(sqlite3_value_bytes(value))));
    }
    }
}

// Keeps every row in the result's rows.
class RowCollector final : public QueryRowSink {
public:
    explicit RowCollector(QueryRows &rows) : rows_(rows) {}
    void beginResult(const std::vector<QueryColumn> &) override {}
    void row(std::span<const DBCellView> cells) override
    {
        rows_.append(static_cast<std::int64_t>(rows_.size()), cells);
    }

private:
    QueryRows &rows_;
};

void bindParameters(sqlite3_stmt *statement, const std::vector<DBCellValue> &parameters, sqlite3 *db)
{
    int placeholder = 0;
    for (const DBCellValue &parameter : parameters) {
        ++placeholder;
        int code = SQLITE_OK;
        switch (parameter.kind()) {
        case DBCellValue::Kind::integer:
            code = sqlite3_bind_int64(statement, placeholder, *parameter.integerValue());
            break;
        case DBCellValue::Kind::real: code = sqlite3_bind_double(statement, placeholder, *parameter.realValue()); break;
        case DBCellValue::Kind::text: {
            // Every byte, NUL included: a staged key or value must be the one the row holds.
            const std::string_view text = *parameter.textValue();
            code = sqlite3_bind_text64(statement, placeholder, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        case DBCellValue::Kind::blob: {
            const DBCellValue::ByteView bytes = *parameter.blobValue();
            // The 64-bit call lets SQLite itself refuse a blob beyond its length limit (SQLITE_TOOBIG).
            code = bytes.empty()
                       ? sqlite3_bind_zeroblob(statement, placeholder, 0)
                       : sqlite3_bind_blob64(statement, placeholder, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
            break;
        }
        case DBCellValue::Kind::decimal: {
            // SQLite has no exact type past 64 bits: the numeral goes in as text, and the column's affinity
            // decides, as it would for the same literal.
            const std::string_view digits = *parameter.decimalValue();
            code = sqlite3_bind_text64(statement, placeholder, digits.data(), digits.size(), SQLITE_TRANSIENT,
                                       SQLITE_UTF8);
            break;
        }
        case DBCellValue::Kind::null: code = sqlite3_bind_null(statement, placeholder); break;
        }
        if (code != SQLITE_OK) {
            throw sqliteFailure(code, db);
        }
    }
}

// A path that starts with "file:" would be read as a URI with options; "./" keeps it a plain path.
std::string plainFilePath(const std::string &path)
{
    return path.rfind("file:", 0) == 0 ? "./" + path : path;
}

// The path with every symbolic link resolved; as given when it cannot be (missing, unreadable).
std::string resolvedLinks(const std::string &path)
{
    if (path.empty() || path == ":memory:") {
        return path;
    }
    char *real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) {
        return path;
    }
    std::string resolved(real);
    std::free(real);
    return resolved;
}

// Refuses a path that names a directory, FIFO, device or socket. Opening a FIFO blocks until a writer
// comes, and none of these is a database. A missing path is left to SQLite (it may create the file).
void refuseSpecialFile(const std::string &path)
{
    if (path.empty() || path == ":memory:") {
        return; // SQLite's temporary and in-memory databases
    }
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode)) {
        return;
    }
    const auto [en, tr] = S_ISDIR(status.st_mode)    ? std::pair{"a directory", "bir klasör"}
                          : S_ISFIFO(status.st_mode) ? std::pair{"a named pipe (FIFO)", "adlandırılmış kanal (FIFO)"}
                          : S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode) ? std::pair{"a device", "bir aygıt"}
                          : S_ISSOCK(status.st_mode)                           ? std::pair{"a socket", "bir soket"}
                                                     : std::pair{"a special file", "özel bir dosya"};
    throw DatabaseDriverError::invalidConfiguration(
        vorn::vornText("Cannot open " + path + ": it is " + en + ", not a regular file.",
                       path + " açılamıyor: normal bir dosya değil, " + tr + "."));
}

} // namespace

void SQLiteSession::HandleCloser::operator()(sqlite3 *handle) const
{
    sqlite3_close_v2(handle);
}

SQLiteSession::SQLiteSession(std::string path, bool readOnly, bool createMissing)
    : path_(std::move(path)), readOnly_(readOnly)
{
    SQLiteMemory::install();
    refuseSpecialFile(plainFilePath(path_));
    // The session's own mutex already keeps the connection to one thread at a time, so SQLite's lock on
    // every call would only cost.
    const int flags = readOnly        ? (SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX)
                      : createMissing ? (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX)
                                      : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
    // SQLite keeps -wal and -shm beside the file a link leads to: the sweep must look there too.
    const std::string openPath = readOnly ? resolvedLinks(plainFilePath(path_)) : plainFilePath(path_);
    if (readOnly) {
        leftovers_.emplace(openPath);
    }
    sqlite3 *db = nullptr;
    const int code = sqlite3_open_v2(openPath.c_str(), &db, flags, nullptr);
    if (db == nullptr) {
        throw DatabaseDriverError::sqliteError(code, "Unable to open SQLite database");
    }
    if (code != SQLITE_OK) {
        std::string message = sqlite3_errmsg(db);
        sqlite3_close(db);
        throw DatabaseDriverError::sqliteError(code, std::move(message));
    }
    handle_.reset(db);
    sqlite3_busy_timeout(db, busyTimeoutMs);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_exec(db, "PRAGMA foreign_keys = ON;", nullptr, nullptr, nullptr);
    if (readOnly_) {
        sqlite3_exec(db, "PRAGMA query_only = 1;", nullptr, nullptr, nullptr);
        authorizer_.install(db); // after the pragmas above, which it would refuse
    }
}

DatabaseDriverError SQLiteSession::failure(int code) const
{
    if (readOnly_ && authorizer_.refused()) {
        return DatabaseDriverError::readOnlyConnection();
    }
    return sqliteFailure(code, handle_.get());
}

SQLiteSession::~SQLiteSession()
{
    close();
}

void SQLiteSession::close()
{
    std::lock_guard lock(mutex_);
    if (handle_) {
        handle_.reset();
        if (leftovers_) {
            leftovers_->sweep();
        }
    }
}

sqlite3 *SQLiteSession::connection() const
{
    if (!handle_) {
        throw DatabaseDriverError::notConnected();
    }
    return handle_.get();
}

QueryResult SQLiteSession::run(std::string_view sql, const std::vector<DBCellValue> &parameters,
                               const StatementRules &rules, RunTrace *trace, QueryRowSink *sink)
{
    sqlite3 *db = connection();
    const auto start = Clock::now();
    // SQLite reads the text as a C string: it ends at the first NUL, as it would for any caller.
    const std::string text(sql.substr(0, sql.find('\0')));
    sqlite3_stmt *raw = nullptr;
    const char *rest = nullptr;
    authorizer_.reset();
    const int prepared = sqlite3_prepare_v2(db, text.c_str(), -1, &raw, &rest);
    if (prepared != SQLITE_OK) {
        throw failure(prepared);
    }
    Statement statement(raw);
    if (trace != nullptr) {
        trace->consumed = static_cast<std::size_t>(rest - text.c_str());
        trace->compiled = raw != nullptr;
    }
    QueryResult result;
    result.executedSQL = std::string(sql);
    if (!statement) {
        result.executionMs = millisecondsSince(start);
        return result;
    }
    if (rules.mustBeOneStatement && holdsAStatement(db, rest)) {
        throw DatabaseDriverError::queryFailed(rules.severalStatementsMessage);
    }
    if (rules.mustOnlyRead && sqlite3_stmt_readonly(raw) == 0) {
        throw DatabaseDriverError::queryFailed(SQLiteFilterCheck::writesMessage);
    }
    // Behind the authorizer: what SQLite itself says of the compiled statement. A pragma is the
    // authorizer's to judge: SQLite marks some that only report (journal_mode) as not read-only.
    if (readOnly_ && sqlite3_stmt_readonly(raw) == 0 && !authorizer_.pragmaAllowed()) {
        throw DatabaseDriverError::readOnlyConnection();
    }
    bindParameters(raw, parameters, db);

    const int columnCount = sqlite3_column_count(raw);
    for (int i = 0; i < columnCount; ++i) {
        const char *name = sqlite3_column_name(raw, i);
        const char *declared = sqlite3_column_decltype(raw, i);
        result.columns.push_back(QueryColumn{i, name != nullptr ? name : "col_" + std::to_string(i),
                                             declared != nullptr ? declared : "", false});
    }
    RowCollector collector(result.rows);
    QueryRowSink &target = sink != nullptr ? *sink : collector;
    if (columnCount > 0) {
        target.beginResult(result.columns);
    }
    std::vector<DBCellView> cells(static_cast<std::size_t>(columnCount));
    std::size_t rowCount = 0;
    // Rows kept here count against the memory budget; a caller's sink keeps what it chooses.
    const std::size_t budget = sink == nullptr ? resultMemoryBudget() : 0;
    std::size_t held = 0;
    int code = SQLITE_ROW;
    while (!(rules.rowLimit && rowCount >= *rules.rowLimit) && (code = sqlite3_step(raw)) == SQLITE_ROW) {
        for (std::size_t i = 0; i < cells.size(); ++i) {
            cells[i] = readColumn(raw, static_cast<int>(i));
        }
        target.row(cells);
        ++rowCount;
        if (sink == nullptr && (held += heldBytes(result.rows.back())) >= budget) {
            result.warning = std::string(resultMemoryBudgetWarning);
            break;
        }
    }
    if (code != SQLITE_DONE && code != SQLITE_ROW) {
        throw failure(code);
    }
    result.affectedRows = columnCount > 0 ? static_cast<std::int64_t>(rowCount) : sqlite3_changes64(db);
    result.executionMs = millisecondsSince(start);
    return result;
}

QueryResult SQLiteSession::execute(const std::string &sql, const std::vector<DBCellValue> &parameters)
{
    std::lock_guard lock(mutex_);
    return executeLocked(sql, parameters);
}

QueryResult SQLiteSession::executeLocked(const std::string &sql, const std::vector<DBCellValue> &parameters)
{
    return run(sql, parameters, StatementRules{});
}

QueryResult SQLiteSession::executeMultiStatement(const std::string &sql)
{
    std::lock_guard lock(mutex_);
    return executeScriptLocked(sql, nullptr);
}

QueryResult SQLiteSession::executeMultiStatement(const std::string &sql, QueryRowSink &sink)
{
    std::lock_guard lock(mutex_);
    return executeScriptLocked(sql, &sink);
}

QueryResult SQLiteSession::executeScriptLocked(const std::string &sql, QueryRowSink *sink)
{
    const std::vector<std::string> pieces = SQLAnalyzerAndFormatter::statementsToRun(sql, SQLDialect::sqlite);
    QueryResult script;
    script.executedSQL = sql;
    if (pieces.empty()) {
        return script;
    }
    const auto start = Clock::now();
    std::optional<QueryResult> lastTabular;
    std::int64_t changes = 0;
    std::size_t statementsRun = 0;
    // The first result is returned whole when it stays the only one; it joins the others, moved and
    // never copied, once a second statement runs.
    std::optional<QueryResult> first;
    const auto gather = [&](QueryResult result) {
        if (result.isTabular()) {
            lastTabular = std::move(result);
        } else {
            changes += result.affectedRows;
        }
    };
    // The pieces are cut by SQLite's own lexical rules, as the safety rating cut them; a piece that SQLite
    // still compiles as more than one statement is refused before it runs.
    const StatementRules rules{.mustBeOneStatement = true,
                               .severalStatementsMessage =
                                   "SQLite reads one statement of the script as several; it was not run.",
                               .rowLimit = std::nullopt};
    for (const std::string &piece : pieces) {
        QueryResult result = run(piece, {}, rules, nullptr, sink);
        if (++statementsRun == 1) {
            first = std::move(result);
            continue;
        }
        if (first) {
            gather(*std::move(first));
            first.reset();
        }
        gather(std::move(result));
    }
    if (statementsRun == 1) {
        return *std::move(first);
    }
    if (lastTabular) {
        lastTabular->executionMs = millisecondsSince(start);
        lastTabular->executedSQL = sql;
        return *std::move(lastTabular);
    }
    script.affectedRows = changes;
    script.executionMs = millisecondsSince(start);
    return script;
}

namespace {

const DBCellValue *cell(QueryRowRef row, std::size_t position)
{
    return position < row.values.size() ? &row.values[position] : nullptr;
}

// Names come whole from the catalogue: a dot inside one is part of the name, never a schema.
std::string quoted(const std::string &name)
{
    return quotedName(name, SQLDialect::sqlite);
}

std::optional<std::int64_t> firstInteger(const QueryResult &result)
{
    if (result.rows.empty() || result.rows.front().values.empty()) {
        return std::nullopt;
    }
    return result.rows.front().values.front().integerValue();
}

SchemaObjectKind listedKind(std::string_view type)
{
    const std::string lower = vorn::ascii::lowercased(type);
    if (lower == "table") {
        return SchemaObjectKind::table;
    }
    if (lower == "view") {
        return SchemaObjectKind::view;
    }
    if (lower == "index") {
        return SchemaObjectKind::index;
    }
    return SchemaObjectKind::trigger;
}

constexpr const char *schemaListingSQL = "SELECT type, name, sql\n"
                                         "FROM sqlite_master\n"
                                         "WHERE name NOT LIKE 'sqlite_%'\n"
                                         "  AND type IN ('table', 'view', 'index', 'trigger')\n"
                                         "ORDER BY\n"
                                         "  CASE type\n"
                                         "    WHEN 'table' THEN 0\n"
                                         "    WHEN 'view' THEN 1\n"
                                         "    WHEN 'index' THEN 2\n"
                                         "    ELSE 3\n"
                                         "  END,\n"
                                         "  name COLLATE NOCASE ASC;";

} // namespace

std::optional<std::int64_t> SQLiteSession::countLocked(const std::string &sql, const StatementRules &rules)
{
    try {
        return firstInteger(run(sql, {}, rules));
    } catch (const DatabaseDriverError &) {
        return std::nullopt;
    }
}

std::vector<SchemaObject> SQLiteSession::listSchemaObjects()
{
    std::lock_guard lock(mutex_);
    return listSchemaObjectsLocked();
}

std::vector<SchemaObject> SQLiteSession::listSchemaObjectsLocked()
{
    const QueryResult listing = executeLocked(schemaListingSQL);
    std::vector<SchemaObject> objects;
    for (QueryRowRef row : listing.rows) {
        if (row.values.size() < 3 || !row.values[0].textValue() || !row.values[1].textValue()) {
            continue;
        }
        SchemaObject object;
        object.schema = "main";
        object.name = *row.values[1].textValue();
        object.kind = listedKind(*row.values[0].textValue());
        if (const auto sql = row.values[2].textValue()) {
            object.sql = *sql;
        }
        objects.push_back(std::move(object));
    }
    return objects;
}

TableSchema SQLiteSession::describeTable(const std::string &name)
{
    std::lock_guard lock(mutex_);
    return describeTableLocked(name);
}

// The type and text of each named entry of sqlite_master, first of a name as a lookup by name finds it. The
// catalogue has no index on the name: a lookup per table reads it whole, which for thousands of tables
// is the most of a schema load.
struct SQLiteSession::Catalogue {
    std::unordered_map<std::string, QueryRow> entries; // type, sql
    std::unordered_map<std::string, DBCellValue> indexSQL;

    explicit Catalogue(const QueryResult &master)
    {
        for (QueryRowRef row : master.rows) {
            const auto name = row.values.size() >= 3 ? row.values[0].textValue() : std::nullopt;
            if (!name) {
                continue;
            }
            entries.try_emplace(std::string(*name), QueryRow{.values = {row.values[1], row.values[2]}});
            if (const auto type = row.values[1].textValue(); type && *type == "index") {
                indexSQL.try_emplace(std::string(*name), row.values[2]);
            }
        }
    }
};

TableSchema SQLiteSession::describeTableLocked(const std::string &name, const Catalogue *catalogue)
{
    const std::string q = quoted(name);
    TableSchema table;
    table.schema = "main";
    table.name = name;

    QueryResult master;
    if (catalogue == nullptr) {
        master =
            executeLocked("SELECT type, sql FROM sqlite_master WHERE name = ? LIMIT 1;", {DBCellValue::text(name)});
    } else if (const auto entry = catalogue->entries.find(name); entry != catalogue->entries.end()) {
        master.rows.push_back(entry->second);
    }
    if (!master.rows.empty()) {
        QueryRowRef row = master.rows.front();
        if (row.values.size() >= 2 && !row.values[1].isNull()) {
            table.ddl = row.values[1].displayString();
        }
        const auto type = row.values.empty() ? std::nullopt : row.values[0].textValue();
        if (type && vorn::ascii::lowercased(*type) == "view") {
            table.kind = SchemaObjectKind::view;
        }
    }
    const bool ddlSaysAutoIncrement =
        vorn::ascii::uppercased(table.ddl.value_or("")).find("AUTOINCREMENT") != std::string::npos;

    // Cells are counted from 1 below, as the pragmas document their columns.
    for (QueryRowRef row : executeLocked("PRAGMA table_info(" + q + ");").rows) {
        if (row.values.size() < 6) {
            continue;
        }
        TableColumnInfo column;
        column.name = cell(row, 1)->displayString();
        if (cell(row, 2)->isNull()) {
            column.dataType = "TEXT";
        } else {
            column.dataType = cell(row, 2)->displayString();
            if (column.dataType.empty()) {
                column.dataType = "ANY";
            }
        }
        column.isNullable = cell(row, 3)->integerValue() != 1;
        if (!cell(row, 4)->isNull()) {
            column.defaultValue = cell(row, 4)->displayString();
        }
        column.isPrimaryKey = cell(row, 5)->integerValue().value_or(0) >= 1;
        column.isAutoIncrement = column.isPrimaryKey && ddlSaysAutoIncrement;
        table.columns.push_back(std::move(column));
    }

    for (QueryRowRef row : executeLocked("PRAGMA foreign_key_list(" + q + ");").rows) {
        if (row.values.size() < 7) {
            continue;
        }
        // A reference without a column list points at the parent's primary key.
        const std::string referencedColumn = cell(row, 4)->isNull() ? "id" : cell(row, 4)->displayString();
        table.foreignKeys.push_back(ForeignKeyInfo{cell(row, 3)->displayString(), cell(row, 2)->displayString(),
                                                   referencedColumn, cell(row, 5)->displayString(),
                                                   cell(row, 6)->displayString()});
    }

    for (QueryRowRef row : executeLocked("PRAGMA index_list(" + q + ");").rows) {
        if (row.values.size() < 4) {
            continue;
        }
        IndexInfo index;
        index.name = cell(row, 1)->displayString();
        index.isUnique = cell(row, 2)->integerValue() == 1;
        index.isPrimary = cell(row, 3)->displayString() == "pk";
        try {
            for (QueryRowRef part : executeLocked("PRAGMA index_info(" + quoted(index.name) + ");").rows) {
                if (part.values.size() >= 3 && !part.values[2].isNull()) {
                    index.columns.push_back(part.values[2].displayString()); // expression parts have no name
                }
            }
        } catch (const DatabaseDriverError &) {
            index.columns.clear();
        }
        if (catalogue != nullptr) {
            if (const auto sql = catalogue->indexSQL.find(index.name);
                sql != catalogue->indexSQL.end() && !sql->second.isNull()) {
                index.sql = sql->second.displayString();
            }
        } else {
            try {
                const QueryResult sql =
                    executeLocked("SELECT sql FROM sqlite_master WHERE type = 'index' AND name = ? LIMIT 1;",
                                  {DBCellValue::text(index.name)});
                if (!sql.rows.empty() && !sql.rows.front().values.empty() && !sql.rows.front().values[0].isNull()) {
                    index.sql = sql.rows.front().values[0].displayString();
                }
            } catch (const DatabaseDriverError &) {
            }
        }
        table.indexes.push_back(std::move(index));
    }

    table.rowCount = countLocked("SELECT COUNT(*) FROM " + q + ";", {});
    return table;
}

std::vector<TableSchema> SQLiteSession::describeAllTables()
{
    std::lock_guard lock(mutex_);
    std::vector<TableSchema> tables;
    for (const SchemaObject &object : listSchemaObjectsLocked()) {
        if (object.kind == SchemaObjectKind::table) {
            tables.push_back(describeTableLocked(object.name));
        }
    }
    return tables;
}

QueryResult SQLiteSession::fetchTablePage(const std::string &tableName, std::int64_t limit, std::int64_t offset,
                                          const std::optional<std::string> &orderBy, bool ascending,
                                          const std::optional<std::string> &whereClause)
{
    const TablePageRequest request{.table = tableName,
                                   .filter = whereClause,
                                   .sortColumn = orderBy,
                                   .ascending = ascending,
                                   .offset = offset,
                                   .limit = limit};
    std::lock_guard lock(mutex_);
    QueryResult page = fetchPageLocked(request, describeTableLocked(tableName).columns);
    page.totalRowCount = countRowsLocked(request);
    return page;
}

QueryResult SQLiteSession::fetchTablePage(const TablePageRequest &request)
{
    std::lock_guard lock(mutex_);
    if (request.knownColumns.empty()) {
        return fetchPageLocked(request, describeTableLocked(request.table).columns);
    }
    return fetchPageLocked(request, request.knownColumns);
}

QueryResult SQLiteSession::fetchPageLocked(const TablePageRequest &request, const std::vector<TableColumnInfo> &columns)
{
    const std::string where = SQLiteFilterCheck::whereClause(request.filter.value_or(""));
    const std::string order = pageOrderClause(request, columns, SQLDialect::sqlite);
    const std::int64_t pageSize = std::clamp<std::int64_t>(request.limit, 1, maxPageSize);
    const std::int64_t start = std::max<std::int64_t>(request.offset, 0);

    // The filter may only read, and only as part of this one statement; the row cap holds even if it
    // manages to hide the LIMIT.
    const StatementRules rules{.mustOnlyRead = true,
                               .mustBeOneStatement = true,
                               .severalStatementsMessage = SQLiteFilterCheck::severalStatementsMessage,
                               .rowLimit = static_cast<std::size_t>(pageSize)};
    QueryResult page = run("SELECT * FROM " + quoted(request.table) + where + order + " LIMIT " +
                               std::to_string(pageSize) + " OFFSET " + std::to_string(start) + ";",
                           {}, rules);
    applyKnownColumns(page, columns);
    return page;
}

std::optional<std::int64_t> SQLiteSession::countRows(const TablePageRequest &request)
{
    std::lock_guard lock(mutex_);
    return countRowsLocked(request);
}

std::optional<std::int64_t> SQLiteSession::countRowsLocked(const TablePageRequest &request)
{
    const StatementRules rules{.mustOnlyRead = true,
                               .mustBeOneStatement = true,
                               .severalStatementsMessage = SQLiteFilterCheck::severalStatementsMessage};
    const std::string where = SQLiteFilterCheck::whereClause(request.filter.value_or(""));
    return countLocked("SELECT COUNT(*) FROM " + quoted(request.table) + where + ";", rules);
}

TableSchema SQLiteSession::describeTable(const std::optional<std::string> &, const std::string &name)
{
    return describeTable(name);
}

std::vector<TableSchema> SQLiteSession::describeListedTables(const std::vector<SchemaObject> &objects)
{
    std::lock_guard lock(mutex_);
    const Catalogue catalogue(executeLocked("SELECT name, type, sql FROM sqlite_master;"));
    std::vector<TableSchema> tables;
    for (const SchemaObject &object : objects) {
        if (object.kind == SchemaObjectKind::table) {
            tables.push_back(describeTableLocked(object.name, &catalogue));
        }
    }
    return tables;
}

namespace {

int interruptWhenCancelled(void *cancellation)
{
    return static_cast<const vorn::VornProcessCancellation *>(cancellation)->isCancelled() ? 1 : 0;
}

} // namespace

QueryResult SQLiteSession::executeScript(const std::string &sql, const Cancellation &cancellation)
{
    std::lock_guard lock(mutex_);
    if (!cancellation) {
        return executeScriptLocked(sql, nullptr);
    }
    if (cancellation->isCancelled()) {
        throw vorn::VornProcessError::cancelled();
    }
    sqlite3 *db = connection();
    // Checked every thousand virtual-machine steps: cheap, and quick enough for a person's cancel.
    sqlite3_progress_handler(db, 1000, &interruptWhenCancelled, cancellation.get());
    struct Uninstall {
        sqlite3 *db;
        ~Uninstall() { sqlite3_progress_handler(db, 0, nullptr, nullptr); }
    } uninstall{db};
    try {
        return executeScriptLocked(sql, nullptr);
    } catch (const DatabaseDriverError &) {
        if (cancellation->isCancelled()) {
            throw vorn::VornProcessError::cancelled();
        }
        throw;
    }
}

std::int64_t SQLiteSession::commitTransaction(const std::vector<std::string> &statements)
{
    std::vector<StagedStatement> unchecked;
    unchecked.reserve(statements.size());
    for (const std::string &statement : statements) {
        unchecked.push_back(StagedStatement{statement, std::nullopt});
    }
    return commitStagedStatements(unchecked);
}

namespace {
constexpr const char *stagedCommitBegin = "BEGIN IMMEDIATE TRANSACTION;";
constexpr const char *stagedCommitEnd = "COMMIT;";
} // namespace

std::string SQLiteSession::stagedCommitScript(const std::vector<StagedStatement> &statements)
{
    if (statements.empty()) {
        return {};
    }
    std::string script = stagedCommitBegin;
    for (const StagedStatement &statement : statements) {
        script += "\n" + statement.sql;
    }
    return script + "\n" + stagedCommitEnd;
}

bool SQLiteSession::stillAsRead(const StagedRowTarget &target)
{
    // A BEFORE trigger that ignores the row leaves it as it was.
    std::vector<DBCellValue> parameters;
    const std::string condition = target.boundCondition(DatabaseEngine::sqlite, parameters);
    return !executeLocked(
                "SELECT 1 FROM " +
                    StagedChangeEngine::quoteQualifiedName(target.schema, target.tableName, DatabaseEngine::sqlite) +
                    " WHERE " + condition + " LIMIT 1;",
                parameters)
                .rows.empty();
}

std::int64_t SQLiteSession::commitStagedStatements(const std::vector<StagedStatement> &statements)
{
    std::lock_guard lock(mutex_);
    if (readOnly_) {
        throw DatabaseDriverError::readOnlyConnection();
    }
    if (statements.empty()) {
        return 0;
    }
    executeLocked(stagedCommitBegin);
    try {
        std::int64_t changes = 0;
        for (const StagedStatement &statement : statements) {
            // The values bound, never read back from literal text: a key holding a NUL or bytes that
            // are not UTF-8 names its own row.
            const std::int64_t changed = statement.boundSQL.empty()
                                             ? executeLocked(statement.sql).affectedRows
                                             : executeLocked(statement.boundSQL, statement.parameters).affectedRows;
            if (statement.target && changed != 1) {
                throw statement.target->mismatch(
                    changed == 0 && stillAsRead(*statement.target) ? StagedRowTarget::keptByServer : changed,
                    DatabaseEngine::sqlite);
            }
            changes += changed;
        }
        executeLocked(stagedCommitEnd);
        return changes;
    } catch (const DatabaseDriverError &) {
        try {
            executeLocked("ROLLBACK;");
        } catch (const DatabaseDriverError &) {
        }
        throw;
    }
}

} // namespace vorndb
