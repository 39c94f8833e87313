// StagedChangeEngine::generateStatements and generateTransactionScript.

#include "VornDBCore/SQLTools/StagedChangeEngine.h"
#include "VornDBCore/SQLTools/StagedChangeSet.h"

namespace vorndb {

namespace {

std::string rowCondition(const std::string &keyColumn, const DBCellValue &keyValue, DatabaseEngine engine)
{
    return StagedChangeEngine::quoteIdentifier(keyColumn, engine) + " = " +
           StagedChangeEngine::sqlLiteral(keyValue, engine);
}

bool sameRow(const StagedCellUpdate &a, const StagedCellUpdate &b)
{
    return a.tableName == b.tableName && a.primaryKeyColumn == b.primaryKeyColumn &&
           a.primaryKeyValue == b.primaryKeyValue;
}

void appendUpdates(std::vector<std::string> &statements, const std::vector<StagedCellUpdate> &updates,
                   DatabaseEngine engine)
{
    std::vector<bool> written(updates.size(), false);
    for (std::size_t first = 0; first < updates.size(); ++first) {
        const StagedCellUpdate &row = updates[first];
        if (written[first] || !StagedChangeSet::isAddressableKey(row.primaryKeyValue)) {
            continue;
        }
        std::string assignments;
        for (std::size_t k = first; k < updates.size(); ++k) {
            if (!written[k] && sameRow(updates[k], row)) {
                written[k] = true;
                if (!assignments.empty()) {
                    assignments += ", ";
                }
                assignments += StagedChangeEngine::quoteIdentifier(updates[k].columnName, engine) + " = " +
                               StagedChangeEngine::sqlLiteral(updates[k].newValue, engine);
            }
        }
        statements.push_back("UPDATE " + StagedChangeEngine::quoteIdentifier(row.tableName, engine) + " SET " +
                             assignments + " WHERE " + rowCondition(row.primaryKeyColumn, row.primaryKeyValue, engine) +
                             ";");
    }
}

std::string insertStatement(const StagedRowInsert &insert, DatabaseEngine engine)
{
    std::string columns;
    std::string literals;
    for (const std::string &column : insert.orderedColumns) {
        const auto value = insert.values.find(column);
        if (value == insert.values.end()) {
            continue;
        }
        if (!columns.empty()) {
            columns += ", ";
            literals += ", ";
        }
        columns += StagedChangeEngine::quoteIdentifier(column, engine);
        literals += StagedChangeEngine::sqlLiteral(value->second, engine);
    }
    const std::string table = StagedChangeEngine::quoteIdentifier(insert.tableName, engine);
    if (columns.empty()) {
        return engine == DatabaseEngine::mysql ? "INSERT INTO " + table + " () VALUES ();"
                                               : "INSERT INTO " + table + " DEFAULT VALUES;";
    }
    return "INSERT INTO " + table + " (" + columns + ") VALUES (" + literals + ");";
}

} // namespace

std::vector<std::string> StagedChangeEngine::generateStatements(const StagedChangeSet &changes, DatabaseEngine engine)
{
    std::vector<std::string> statements;
    appendUpdates(statements, changes.updates, engine);
    for (const StagedRowInsert &insert : changes.inserts) {
        statements.push_back(insertStatement(insert, engine));
    }
    for (const StagedRowDelete &rowDelete : changes.deletes) {
        if (StagedChangeSet::isAddressableKey(rowDelete.primaryKeyValue)) {
            statements.push_back("DELETE FROM " + quoteIdentifier(rowDelete.tableName, engine) + " WHERE " +
                                 rowCondition(rowDelete.primaryKeyColumn, rowDelete.primaryKeyValue, engine) + ";");
        }
    }
    return statements;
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
