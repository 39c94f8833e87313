// StagedChangeEngine::generateStatements and generateTransactionScript.

#include "VornDBCore/Models/DatabaseEngineDescription.h"
#include "VornDBCore/SQLTools/StagedChangeEngine.h"
#include "VornDBCore/SQLTools/StagedChangeSet.h"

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

bool sameRow(const StagedCellUpdate &a, const StagedCellUpdate &b)
{
    return a.schema == b.schema && a.tableName == b.tableName && a.primaryKeyColumn == b.primaryKeyColumn &&
           a.primaryKeyValue == b.primaryKeyValue && a.moreKeyParts == b.moreKeyParts;
}

void appendUpdates(std::vector<StagedStatement> &statements, const std::vector<StagedCellUpdate> &updates,
                   DatabaseEngine engine)
{
    std::vector<bool> written(updates.size(), false);
    for (std::size_t first = 0; first < updates.size(); ++first) {
        const StagedCellUpdate &row = updates[first];
        if (written[first] || !StagedChangeSet::isAddressableKey(row.keyParts())) {
            continue;
        }
        StatementWriter sql(engine);
        sql.text("UPDATE " + table(row.schema, row.tableName, engine) + " SET ");
        bool firstAssignment = true;
        for (std::size_t k = first; k < updates.size(); ++k) {
            if (!written[k] && sameRow(updates[k], row)) {
                written[k] = true;
                sql.text(firstAssignment ? "" : ", ").text(column(updates[k].columnName, engine) + " = ");
                sql.value(updates[k].newValue);
                firstAssignment = false;
            }
        }
        StagedRowTarget target = targetOf(row);
        // Each edited cell must still hold the value the edit was made over.
        for (std::size_t k = first; k < updates.size(); ++k) {
            if (sameRow(updates[k], row)) {
                target.seen.push_back(
                    StagedKeyPart{updates[k].columnName, updates[k].oldValue, updates[k].columnDataType});
            }
        }
        sql.text(" WHERE ").condition(target).text(";");
        statements.push_back(std::move(sql).statement(std::move(target)));
    }
}

StagedStatement insertStatement(const StagedRowInsert &insert, DatabaseEngine engine)
{
    std::string columns;
    std::vector<const DBCellValue *> values;
    for (const std::string &name : insert.orderedColumns) {
        const auto value = insert.values.find(name);
        if (value == insert.values.end()) {
            continue;
        }
        columns += (columns.empty() ? "" : ", ") + column(name, engine);
        values.push_back(&value->second);
    }
    const std::string into = table(insert.schema, insert.tableName, engine);
    StatementWriter sql(engine);
    if (values.empty()) {
        sql.text("INSERT INTO " + into + std::string(describe(engine).defaultRowValues));
        return std::move(sql).statement(std::nullopt);
    }
    sql.text("INSERT INTO " + into + " (" + columns + ") VALUES (");
    for (std::size_t i = 0; i < values.size(); ++i) {
        sql.text(i == 0 ? "" : ", ").value(*values[i]);
    }
    sql.text(");");
    return std::move(sql).statement(std::nullopt);
}

} // namespace

std::vector<StagedStatement> StagedChangeEngine::generateStagedStatements(const StagedChangeSet &changes,
                                                                          DatabaseEngine engine)
{
    std::vector<StagedStatement> statements;
    appendUpdates(statements, changes.updates, engine);
    for (const StagedRowInsert &insert : changes.inserts) {
        statements.push_back(insertStatement(insert, engine));
    }
    for (const StagedRowDelete &rowDelete : changes.deletes) {
        if (StagedChangeSet::isAddressableKey(rowDelete.keyParts())) {
            StagedRowTarget target = targetOf(rowDelete);
            target.seen = rowDelete.loadedValues;
            StatementWriter sql(engine);
            sql.text("DELETE FROM " + table(rowDelete.schema, rowDelete.tableName, engine) + " WHERE ")
                .condition(target)
                .text(";");
            statements.push_back(std::move(sql).statement(std::move(target)));
        }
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
