// StagedChangeEngine::generateStatements and generateTransactionScript.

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

std::string rowCondition(const StagedRowTarget &target, DatabaseEngine engine)
{
    return target.condition(engine);
}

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
        std::string assignments;
        for (std::size_t k = first; k < updates.size(); ++k) {
            if (!written[k] && sameRow(updates[k], row)) {
                written[k] = true;
                if (!assignments.empty()) {
                    assignments += ", ";
                }
                assignments += column(updates[k].columnName, engine) + " = " +
                               StagedChangeEngine::sqlLiteral(updates[k].newValue, engine);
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
        std::string sql = "UPDATE " + table(row.schema, row.tableName, engine) + " SET " + assignments + " WHERE " +
                          rowCondition(target, engine) + ";";
        statements.push_back(StagedStatement{std::move(sql), std::move(target)});
    }
}

std::string insertStatement(const StagedRowInsert &insert, DatabaseEngine engine)
{
    std::string columns;
    std::string literals;
    for (const std::string &name : insert.orderedColumns) {
        const auto value = insert.values.find(name);
        if (value == insert.values.end()) {
            continue;
        }
        if (!columns.empty()) {
            columns += ", ";
            literals += ", ";
        }
        columns += column(name, engine);
        literals += StagedChangeEngine::sqlLiteral(value->second, engine);
    }
    const std::string into = table(insert.schema, insert.tableName, engine);
    if (columns.empty()) {
        return engine == DatabaseEngine::mysql ? "INSERT INTO " + into + " () VALUES ();"
                                               : "INSERT INTO " + into + " DEFAULT VALUES;";
    }
    return "INSERT INTO " + into + " (" + columns + ") VALUES (" + literals + ");";
}

} // namespace

std::vector<StagedStatement> StagedChangeEngine::generateStagedStatements(const StagedChangeSet &changes,
                                                                          DatabaseEngine engine)
{
    std::vector<StagedStatement> statements;
    appendUpdates(statements, changes.updates, engine);
    for (const StagedRowInsert &insert : changes.inserts) {
        statements.push_back(StagedStatement{insertStatement(insert, engine), std::nullopt});
    }
    for (const StagedRowDelete &rowDelete : changes.deletes) {
        if (StagedChangeSet::isAddressableKey(rowDelete.keyParts())) {
            StagedRowTarget target = targetOf(rowDelete);
            target.seen = rowDelete.loadedValues;
            std::string sql = "DELETE FROM " + table(rowDelete.schema, rowDelete.tableName, engine) + " WHERE " +
                              rowCondition(target, engine) + ";";
            statements.push_back(StagedStatement{std::move(sql), std::move(target)});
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
    std::string script = engine == DatabaseEngine::mysql ? "START TRANSACTION;" : "BEGIN TRANSACTION;";
    if (engine == DatabaseEngine::postgresql) {
        // Text literals keep backslashes as they are; that holds only while this setting is on.
        script += "\nSET standard_conforming_strings = on;";
    }
    for (const std::string &statement : statements) {
        script += "\n" + statement;
    }
    script += "\nCOMMIT;";
    return script;
}

} // namespace vorndb
