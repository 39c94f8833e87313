#include "VornDBCore/Session/ReadOnlySessionGate.h"

#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/SQLTools/MySQLReadingFunctions.h"
#include "VornDBCore/SQLTools/SQLAnalyzerAndFormatter.h"
#include "VornDBCore/SQLTools/SQLFunctionCalls.h"
#include "VornKit/Localization/VornText.h"
#include "VornKit/Text/UnicodeText.h"

namespace vorndb {
namespace {

std::string hexOf(std::string_view bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const unsigned char byte : bytes) {
        hex.push_back(digits[byte >> 4]);
        hex.push_back(digits[byte & 0x0f]);
    }
    return hex;
}

// The functions of these names that the catalogue does not mark immutable or stable, an aggregate by the
// worst of its support functions. The names travel as hex, so no byte of theirs is read as SQL. A few
// volatile built-ins of pg_catalog only read what may change under them (random numbers, the clock,
// sizes on disk, the recovery state).
std::string postgreSQLVolatileFunctionsQuery(const std::vector<SQLFunctionCall> &calls)
{
    std::string names;
    for (const SQLFunctionCall &call : calls) {
        names += names.empty() ? "" : ", ";
        names += "pg_catalog.convert_from(pg_catalog.decode('" + hexOf(call.name) + "', 'hex'), 'UTF8')";
    }
    return "SELECT p.proname FROM pg_catalog.pg_proc p "
           "LEFT JOIN pg_catalog.pg_aggregate a ON a.aggfnoid OPERATOR(pg_catalog.=) p.oid "
           "WHERE p.proname OPERATOR(pg_catalog.=) ANY (ARRAY[" +
           names +
           "]::pg_catalog.name[]) "
           "AND NOT (p.pronamespace OPERATOR(pg_catalog.=) 'pg_catalog'::pg_catalog.regnamespace AND p.proname "
           "OPERATOR(pg_catalog.=) ANY (ARRAY['random', 'random_normal', 'clock_timestamp', 'timeofday', "
           "'gen_random_uuid', 'pg_relation_size', 'pg_total_relation_size', 'pg_table_size', 'pg_indexes_size', "
           "'pg_database_size', 'pg_tablespace_size', 'pg_is_in_recovery', "
           "'pg_last_xact_replay_timestamp']::pg_catalog.name[])) "
           "AND (p.provolatile OPERATOR(pg_catalog.<>) ALL (ARRAY['i', 's']::pg_catalog.\"char\"[]) "
           "OR EXISTS (SELECT 1 FROM pg_catalog.pg_proc s WHERE s.provolatile OPERATOR(pg_catalog.=) 'v' "
           "AND s.oid OPERATOR(pg_catalog.=) ANY (ARRAY[a.aggtransfn, a.aggfinalfn, a.aggcombinefn, a.aggserialfn, "
           "a.aggdeserialfn, a.aggmtransfn, a.aggminvtransfn, a.aggmfinalfn]::pg_catalog.oid[]))) "
           "LIMIT 1;";
}

// A read-only refusal that names the function not known to change nothing.
DatabaseDriverError refusedFunction(const std::string &name)
{
    return DatabaseDriverError::queryFailed(
        vorn::vornText("This connection is set to Read-Only mode: the statement calls " + name +
                           ", which is not known to change nothing, so it was not run.",
                       "Bu bağlantı Salt Okunur (Read-Only) modda: ifade, hiçbir şeyi değiştirmediği bilinmeyen " +
                           name + " işlevini çağırıyor; bu yüzden çalıştırılmadı."));
}

} // namespace

std::shared_ptr<DatabaseSession> ReadOnlySessionGate::guard(std::shared_ptr<DatabaseSession> session,
                                                            const DatabaseConnectionProfile &profile)
{
    if (!profile.readOnly || session == nullptr || dynamic_cast<ReadOnlySessionGate *>(session.get()) != nullptr) {
        return session;
    }
    return std::make_shared<ReadOnlySessionGate>(std::move(session), profile.engine);
}

ReadOnlySessionGate::ReadOnlySessionGate(std::shared_ptr<DatabaseSession> inner, DatabaseEngine engine)
    : inner_(std::move(inner)), engine_(engine)
{
}

void ReadOnlySessionGate::admit(std::string_view sql)
{
    const SQLDialect dialect = sqlDialectFor(engine_);
    if (!SQLAnalyzerAndFormatter::isReadOnlyStatementText(sql, dialect)) {
        throw DatabaseDriverError::readOnlyConnection();
    }
    switch (engine_) {
    case DatabaseEngine::postgresql: admitPostgreSQLFunctions(sql); break;
    case DatabaseEngine::mysql:
        for (const SQLFunctionCall &call : calledFunctions(sql, dialect)) {
            // `db.f(` is always a stored function; a name after "." without "(" is a column.
            if (call.afterDot) {
                continue;
            }
            if (call.qualified || call.quoted || !isMySQLReadingFunction(call.name)) {
                throw refusedFunction(call.name);
            }
        }
        break;
    case DatabaseEngine::sqlite:
    case DatabaseEngine::duckdb:
    case DatabaseEngine::redis: break; // held by the engine: a read-only open, no external access
    }
}

void ReadOnlySessionGate::admitPostgreSQLFunctions(std::string_view sql)
{
    const std::vector<SQLFunctionCall> calls = calledFunctions(sql, SQLDialect::postgresql);
    if (calls.empty()) {
        return;
    }
    QueryResult volatileOnes;
    try {
        volatileOnes = inner_->executeScript(postgreSQLVolatileFunctionsQuery(calls));
    } catch (const DatabaseDriverError &) {
        throw DatabaseDriverError::readOnlyConnection(); // unknown is refused
    }
    if (!volatileOnes.rows.empty() && !volatileOnes.rows.front().values.empty()) {
        throw refusedFunction(volatileOnes.rows.front().values.front().displayString());
    }
}

void ReadOnlySessionGate::admitFilter(const TablePageRequest &request)
{
    if (!request.filter) {
        return;
    }
    const std::string_view filter = vorn::UnicodeText::trimmed(*request.filter);
    if (!filter.empty()) {
        // Read as it will stand: one parenthesised expression of a SELECT.
        admit("SELECT 1 WHERE (" + std::string(filter) + "\n)");
    }
}

QueryResult ReadOnlySessionGate::fetchTablePage(const TablePageRequest &request)
{
    admitFilter(request);
    return inner_->fetchTablePage(request);
}

std::optional<std::int64_t> ReadOnlySessionGate::countRows(const TablePageRequest &request)
{
    admitFilter(request);
    return inner_->countRows(request);
}

QueryResult ReadOnlySessionGate::executeScript(const std::string &sql, const Cancellation &cancellation)
{
    admit(sql);
    return inner_->executeScript(sql, cancellation);
}

void ReadOnlySessionGate::commit(const std::vector<StagedStatement> &)
{
    throw DatabaseDriverError::readOnlyConnection();
}

} // namespace vorndb
