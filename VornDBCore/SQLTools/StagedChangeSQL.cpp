// StagedChangeEngine::generateStatements and generateTransactionScript.

#include "VornDBCore/Models/DatabaseEngineDescription.h"
#include "VornDBCore/SQLTools/EngineSQL.h"
#include "VornDBCore/SQLTools/StagedChangeEngine.h"
#include "VornDBCore/SQLTools/StagedChangeSet.h"
#include "VornDBCore/SQLTools/StagedRowDelete.h"

#include <algorithm>

namespace vorndb {

namespace {

std::string table(const std::optional<std::string> &schema, const std::string &name, DatabaseEngine engine)
{
    return StagedChangeEngine::quoteQualifiedName(schema, name, engine);
}

std::string column(const std::string &name, DatabaseEngine engine)
{
    return StagedChangeEngine::quoteName(name, engine);
}

template <class Entry> StagedRowTarget targetOf(const Entry &entry)
{
    return StagedRowTarget{entry.schema, entry.tableName, entry.primaryKeyColumn, entry.primaryKeyValue,
                           entry.moreKeyParts};
}

// A statement written from its pieces twice: with each value as its literal, the text shown; and, for an
// engine that binds, with a "?" for each value and the value kept, so the row is named by its exact value.
class StatementWriter {
public:
    explicit StatementWriter(DatabaseEngine engine) : engine_(engine), binds_(describe(engine).bindsValues) {}

    StatementWriter &text(std::string_view piece)
    {
        sql_ += piece;
        if (binds_) {
            bound_ += piece;
        }
        return *this;
    }
    StatementWriter &value(const DBCellValue &value)
    {
        sql_ += StagedChangeEngine::sqlLiteral(value, engine_);
        if (binds_) {
            bound_ += '?';
            parameters_.push_back(value);
        }
        return *this;
    }
    // A value written into a column of the declared type (empty when unknown).
    StatementWriter &value(const DBCellValue &value, std::string_view dataType)
    {
        const EngineSQL *rules = binds_ || dataType.empty() ? nullptr : EngineSQL::forEngine(engine_);
        if (rules != nullptr) {
            if (auto written = rules->writtenValue(value, dataType)) {
                sql_ += *written;
                return *this;
            }
        }
        return this->value(value);
    }
    StatementWriter &condition(const StagedRowTarget &target)
    {
        sql_ += target.condition(engine_);
        if (binds_) {
            bound_ += target.boundCondition(engine_, parameters_);
        }
        return *this;
    }
    StagedStatement statement(std::optional<StagedRowTarget> target) &&
    {
        return StagedStatement{std::move(sql_), std::move(target), std::move(bound_), std::move(parameters_)};
    }

private:
    DatabaseEngine engine_;
    bool binds_;
    std::string sql_;
    std::string bound_;
    std::vector<DBCellValue> parameters_;
};

// A staged row: its table and its key as it was read.
struct RowIdentity {
    const std::optional<std::string> *schema;
    const std::string *tableName;
    std::vector<StagedKeyPart> key;
    std::vector<StagedKeyPart> storedKey; // see storedKeyForms

    bool operator==(const RowIdentity &other) const
    {
        return *schema == *other.schema && *tableName == *other.tableName && key == other.key &&
               storedKey == other.storedKey;
    }
    // The same key as far as the order of the updates goes: a key read as the text "2" and one typed as the
    // number 2 are alike there (the checks of each statement, not this order, keep rows apart).
    bool looksLike(const RowIdentity &other) const
    {
        return *schema == *other.schema && *tableName == *other.tableName && key.size() == other.key.size() &&
               std::equal(key.begin(), key.end(), other.key.begin(),
                          [](const StagedKeyPart &a, const StagedKeyPart &b) {
                              return a.column == b.column && a.value.displayString() == b.value.displayString();
                          });
    }
};

template <class Entry> RowIdentity identityOf(const Entry &entry)
{
    std::vector<StagedKeyPart> key = entry.keyParts();
    std::vector<StagedKeyPart> stored = storedKeyForms(entry.loadedValues, key);
    return RowIdentity{&entry.schema, &entry.tableName, std::move(key), std::move(stored)};
}

// The edits of one row, in staging order, with the key the row has once they are written.
struct UpdatedRow {
    std::vector<const StagedCellUpdate *> cells;
    RowIdentity loaded;
    RowIdentity written;
    bool changesKey() const { return !loaded.looksLike(written); }
};

std::vector<UpdatedRow> updatedRows(const std::vector<StagedCellUpdate> &updates,
                                    const std::vector<StagedRowDelete> &deletes)
{
    std::vector<UpdatedRow> rows;
    for (const StagedCellUpdate &update : updates) {
        RowIdentity identity = identityOf(update);
        const auto row =
            std::find_if(rows.begin(), rows.end(), [&](const UpdatedRow &entry) { return entry.loaded == identity; });
        if (row != rows.end()) {
            row->cells.push_back(&update);
        } else if (StagedChangeSet::isAddressableKey(identity.key) &&
                   std::none_of(deletes.begin(), deletes.end(),
                                [&](const StagedRowDelete &rowDelete) { return identityOf(rowDelete) == identity; })) {
            // A row marked for deletion is deleted as it was read: its edits are not written.
            rows.push_back(UpdatedRow{{&update}, identity, identity});
        }
    }
    for (UpdatedRow &row : rows) {
        for (const StagedCellUpdate *cell : row.cells) {
            for (StagedKeyPart &part : row.written.key) {
                if (part.column == cell->columnName) {
                    part.value = cell->newValue;
                }
            }
        }
    }
    return rows;
}

// The rows in an order where none takes a key that another staged row still holds until its own update: a
// row given the key another one leaves goes after it. A cycle (two rows swapping keys) keeps staging order;
// the engine's uniqueness or the one-row check then refuses what cannot be written.
std::vector<const UpdatedRow *> writingOrder(const std::vector<UpdatedRow> &rows)
{
    std::vector<const UpdatedRow *> pending;
    for (const UpdatedRow &row : rows) {
        pending.push_back(&row);
    }
    std::vector<const UpdatedRow *> order;
    while (!pending.empty()) {
        auto ready = std::find_if(pending.begin(), pending.end(), [&](const UpdatedRow *row) {
            return !row->changesKey() || std::none_of(pending.begin(), pending.end(), [&](const UpdatedRow *other) {
                return other != row && other->changesKey() && other->loaded.looksLike(row->written);
            });
        });
        if (ready == pending.end()) {
            ready = pending.begin();
        }
        order.push_back(*ready);
        pending.erase(ready);
    }
    return order;
}

// What a row must still hold: every value read with it, and the old value of each edited cell the read
// did not keep (an edit staged without its row).
std::vector<StagedKeyPart> seenValues(const UpdatedRow &row)
{
    std::vector<StagedKeyPart> seen = row.cells.front()->loadedValues;
    for (const StagedCellUpdate *cell : row.cells) {
        if (std::none_of(seen.begin(), seen.end(),
                         [&](const StagedKeyPart &part) { return part.column == cell->columnName; })) {
            seen.push_back(StagedKeyPart{cell->columnName, cell->oldValue, cell->columnDataType});
        }
    }
    return seen;
}

void appendUpdates(std::vector<StagedStatement> &statements, const StagedChangeSet &changes, DatabaseEngine engine)
{
    const std::vector<UpdatedRow> rows = updatedRows(changes.updates, changes.deletes);
    for (const UpdatedRow *row : writingOrder(rows)) {
        const StagedCellUpdate &first = *row->cells.front();
        StatementWriter sql(engine);
        sql.text("UPDATE " + table(first.schema, first.tableName, engine) + " SET ");
        bool firstAssignment = true;
        for (const StagedCellUpdate *cell : row->cells) {
            sql.text(firstAssignment ? "" : ", ").text(column(cell->columnName, engine) + " = ");
            sql.value(cell->newValue, cell->columnDataType);
            firstAssignment = false;
        }
        StagedRowTarget target = targetOf(first);
        target.seen = seenValues(*row);
        sql.text(" WHERE ").condition(target).text(";");
        statements.push_back(std::move(sql).statement(std::move(target)));
    }
}

void appendDeletes(std::vector<StagedStatement> &statements, const std::vector<StagedRowDelete> &deletes,
                   DatabaseEngine engine)
{
    for (const StagedRowDelete &rowDelete : deletes) {
        if (!StagedChangeSet::isAddressableKey(rowDelete.keyParts())) {
            continue;
        }
        StagedRowTarget target = targetOf(rowDelete);
        target.seen = rowDelete.loadedValues;
        StatementWriter sql(engine);
        sql.text("DELETE FROM " + table(rowDelete.schema, rowDelete.tableName, engine) + " WHERE ")
            .condition(target)
            .text(";");
        statements.push_back(std::move(sql).statement(std::move(target)));
    }
}

StagedStatement insertStatement(const StagedRowInsert &insert, DatabaseEngine engine)
{
    std::string columns;
    std::vector<const DBCellValue *> values;
    std::vector<std::string_view> types;
    for (const std::string &name : insert.orderedColumns) {
        const auto value = insert.values.find(name);
        if (value == insert.values.end()) {
            continue;
        }
        columns += (columns.empty() ? "" : ", ") + column(name, engine);
        values.push_back(&value->second);
        const auto type = insert.columnDataTypes.find(name);
        types.push_back(type == insert.columnDataTypes.end() ? std::string_view{} : std::string_view(type->second));
    }
    const std::string into = table(insert.schema, insert.tableName, engine);
    StatementWriter sql(engine);
    if (values.empty()) {
        sql.text("INSERT INTO " + into + std::string(describe(engine).defaultRowValues));
        return std::move(sql).statement(std::nullopt);
    }
    sql.text("INSERT INTO " + into + " (" + columns + ") VALUES (");
    for (std::size_t i = 0; i < values.size(); ++i) {
        sql.text(i == 0 ? "" : ", ").value(*values[i], types[i]);
    }
    sql.text(");");
    return std::move(sql).statement(std::nullopt);
}

} // namespace

std::vector<StagedStatement> StagedChangeEngine::generateStagedStatements(const StagedChangeSet &changes,
                                                                          DatabaseEngine engine)
{
    // Each statement meets its row as it was read: the deletes before any update could give another row
    // a deleted one's key, the updates before any insert could add a row that looks like theirs.
    std::vector<StagedStatement> statements;
    appendDeletes(statements, changes.deletes, engine);
    appendUpdates(statements, changes, engine);
    for (const StagedRowInsert &insert : changes.inserts) {
        statements.push_back(insertStatement(insert, engine));
    }
    return statements;
}

std::vector<std::string> StagedChangeEngine::generateStatements(const StagedChangeSet &changes, DatabaseEngine engine)
{
    std::vector<std::string> texts;
    for (StagedStatement &statement : generateStagedStatements(changes, engine)) {
        texts.push_back(std::move(statement.sql));
    }
    return texts;
}

std::string StagedChangeEngine::generateTransactionScript(const StagedChangeSet &changes, DatabaseEngine engine)
{
    return transactionScript(generateStatements(changes, engine), engine);
}

std::string StagedChangeEngine::transactionScript(const std::vector<std::string> &statements, DatabaseEngine engine)
{
    if (statements.empty()) {
        return {};
    }
    std::string script;
    for (const std::string_view line : describe(engine).transactionOpening) {
        script += (script.empty() ? "" : "\n") + std::string(line);
    }
    for (const std::string &statement : statements) {
        script += "\n" + statement;
    }
    script += "\nCOMMIT;";
    return script;
}

} // namespace vorndb
