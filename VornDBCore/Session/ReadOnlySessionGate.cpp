#include "VornDBCore/Session/ReadOnlySessionGate.h"

#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/SQLTools/EngineSQL.h"
#include "VornDBCore/SQLTools/SQLAnalyzerAndFormatter.h"
#include "VornDBCore/Session/PostgreSQLReadOnlyCheck.h"
#include "VornKit/Localization/VornText.h"
#include "VornKit/Text/UnicodeText.h"

namespace vorndb {
namespace {

// A read-only refusal that names the function not known to change nothing.
DatabaseDriverError refusedFunction(const std::string &name)
{
    return DatabaseDriverError::queryFailed(
        vorn::vornText("This connection is set to Read-Only mode: the statement calls " + name +
                           ", which is not known to change nothing, so it was not run.",
                       "Bu bağlantı Salt Okunur (Read-Only) modda: ifade, hiçbir şeyi değiştirmediği bilinmeyen " +
                           name + " işlevini çağırıyor; bu yüzden çalıştırılmadı."));
}

DatabaseDriverError refusedObject(const PostgreSQLReadOnlyCheck::Refusal &refusal, const std::string &name)
{
    using Kind = PostgreSQLReadOnlyCheck::Kind;
    switch (refusal.kind) {
    case Kind::function: return refusedFunction(name);
    case Kind::operatorCall:
        return DatabaseDriverError::queryFailed(vorn::vornText(
            "This connection is set to Read-Only mode: the statement uses the operator " + name +
                ", whose function is not known to change nothing, so it was not run.",
            "Bu bağlantı Salt Okunur (Read-Only) modda: ifade, işlevinin hiçbir şeyi değiştirmediği bilinmeyen " +
                name + " işlecini kullanıyor; bu yüzden çalıştırılmadı."));
    case Kind::type:
        return DatabaseDriverError::queryFailed(vorn::vornText(
            "This connection is set to Read-Only mode: the statement uses the type " + name +
                ", whose check calls a function not known to change nothing, so it was not run.",
            "Bu bağlantı Salt Okunur (Read-Only) modda: ifade, denetimi hiçbir şeyi değiştirmediği bilinmeyen bir "
            "işlevi çağıran " +
                name + " türünü kullanıyor; bu yüzden çalıştırılmadı."));
    case Kind::foreignTable:
        return DatabaseDriverError::queryFailed(vorn::vornText(
            "This connection is set to Read-Only mode: the statement reads the foreign table " + name +
                ", which the server fills from outside the database, so it was not run.",
            "Bu bağlantı Salt Okunur (Read-Only) modda: ifade, sunucunun veritabanı dışından doldurduğu " + name +
                " yabancı tablosunu okuyor; bu yüzden çalıştırılmadı."));
    case Kind::name: break;
    }
    return DatabaseDriverError::queryFailed(vorn::vornText(
        "This connection is set to Read-Only mode: the statement names " + name +
            ", whose columns have a type whose check calls a function not known to change nothing, so it was not "
            "run.",
        "Bu bağlantı Salt Okunur (Read-Only) modda: ifade, sütunlarının türü hiçbir şeyi değiştirmediği bilinmeyen "
        "bir işlevi çağıran bir denetime sahip " +
            name + " adını içeriyor; bu yüzden çalıştırılmadı."));
}

// The server's error of a check run without the query trees reported before it.
DatabaseDriverError withoutTrees(const DatabaseDriverError &error)
{
    const std::string_view message = error.what();
    const std::size_t at = message.rfind("ERROR:");
    if (at == std::string_view::npos) {
        return DatabaseDriverError::readOnlyConnection();
    }
    const std::size_t line = message.rfind('\n', at);
    return DatabaseDriverError::queryFailed(std::string(message.substr(line == std::string_view::npos ? 0 : line + 1)));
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
    admitText(sql);
    if (engine_ == DatabaseEngine::postgresql) {
        admitByServer(sql);
    }
}

void ReadOnlySessionGate::admitText(std::string_view sql)
{
    if (!SQLAnalyzerAndFormatter::isReadOnlyStatementText(sql, sqlDialectFor(engine_))) {
        throw DatabaseDriverError::readOnlyConnection();
    }
    // Where an engine has no function check, it holds the rest itself: a read-only open, no external access.
    const EngineSQL *rules = EngineSQL::forEngine(engine_);
    if (rules == nullptr) {
        return;
    }
    if (const auto refused = rules->refusedReadOnlyFunction(sql)) {
        throw refusedFunction(*refused);
    }
    if (const auto query = rules->volatileFunctionsQuery(sql)) {
        QueryResult volatileOnes;
        try {
            volatileOnes = inner_->executeScript(*query);
        } catch (const DatabaseDriverError &) {
            throw DatabaseDriverError::readOnlyConnection(); // unknown is refused
        }
        if (!volatileOnes.rows.empty() && !volatileOnes.rows.front().values.empty()) {
            throw refusedFunction(volatileOnes.rows.front().values.front().displayString());
        }
    }
}

void ReadOnlySessionGate::admitByServer(std::string_view sql)
{
    const PostgreSQLReadOnlyCheck::Run run = PostgreSQLReadOnlyCheck::forText(sql);
    if (run.prepared == 0) {
        return; // SHOW: a kind of statement that reads by itself
    }
    std::string messages;
    std::optional<PostgreSQLReadOnlyCheck::Refusal> refusal;
    try {
        const QueryResult lists = inner_->inspectReadOnly(run.script, messages);
        refusal = PostgreSQLReadOnlyCheck::judge(run, lists, messages);
    } catch (const DatabaseDriverError &error) {
        refusal = PostgreSQLReadOnlyCheck::refusalIn(run, error.what());
        if (!refusal) {
            throw withoutTrees(error);
        }
    }
    if (!refusal) {
        return;
    }
    if (refusal->oid == 0) {
        throw DatabaseDriverError::readOnlyConnection();
    }
    std::string name = std::to_string(refusal->oid);
    try {
        const QueryResult named = inner_->executeScript(PostgreSQLReadOnlyCheck::nameStatement(*refusal));
        if (!named.rows.empty() && !named.rows.front().values.empty()) {
            name = named.rows.front().values.front().displayString();
        }
    } catch (const DatabaseDriverError &) {
    }
    throw refusedObject(*refusal, name);
}

void ReadOnlySessionGate::admitFilter(const TablePageRequest &request)
{
    if (request.filter) {
        const std::string_view filter = vorn::UnicodeText::trimmed(*request.filter);
        if (!filter.empty()) {
            // Read as it will stand: one parenthesised expression of a SELECT.
            admitText("SELECT 1 WHERE (" + std::string(filter) + "\n)");
        }
    }
    // The server is asked about the page as it will run: the table itself may be one the server fills
    // by running something (a foreign table), and its sort calls the column type's comparison.
    if (engine_ == DatabaseEngine::postgresql) {
        admitByServer(inner_->pageQuery(request) +
                      pageOrderClause(request, request.knownColumns, SQLDialect::postgresql));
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

QueryResult ReadOnlySessionGate::inspectReadOnly(const std::string &sql, std::string &serverMessages)
{
    admit(sql);
    return inner_->inspectReadOnly(sql, serverMessages);
}

void ReadOnlySessionGate::commit(const std::vector<StagedStatement> &)
{
    throw DatabaseDriverError::readOnlyConnection();
}

} // namespace vorndb
