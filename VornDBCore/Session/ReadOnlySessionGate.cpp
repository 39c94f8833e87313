#include "VornDBCore/Session/ReadOnlySessionGate.h"

#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/SQLTools/EngineSQL.h"
#include "VornDBCore/SQLTools/SQLAnalyzerAndFormatter.h"
#include "VornDBCore/Session/PostgreSQLReadOnlyCheck.h"
#include "VornKit/Localization/VornText.h"
#include "VornKit/Text/ASCIICase.h"
#include "VornKit/Text/UnicodeText.h"

#include <set>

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

// A view the statement reads through, with the views it reads through to get there: "v2 > v1".
std::string viewChain(const std::vector<std::string> &chain)
{
    std::string shown;
    for (const std::string &view : chain) {
        shown += shown.empty() ? view : " > " + view;
    }
    return shown;
}

DatabaseDriverError refusedViewCall(const std::vector<std::string> &chain, const std::string &function)
{
    const std::string views = viewChain(chain);
    return DatabaseDriverError::queryFailed(
        vorn::vornText("This connection is set to Read-Only mode: the statement reads the view " + views +
                           ", which calls " + function + ", not known to change nothing, so it was not run.",
                       "Bu bağlantı Salt Okunur (Read-Only) modda: ifade " + views +
                           " görünümünü okuyor; görünüm, hiçbir şeyi "
                           "değiştirmediği bilinmeyen " +
                           function + " işlevini çağırıyor; bu yüzden çalıştırılmadı."));
}

DatabaseDriverError hiddenView(const std::vector<std::string> &chain)
{
    const std::string views = viewChain(chain);
    return DatabaseDriverError::queryFailed(vorn::vornText(
        "This connection is set to Read-Only mode: the statement reads the view " + views +
            ", whose definition the server does not show to this user, so what it calls is not known and it was "
            "not run.",
        "Bu bağlantı Salt Okunur (Read-Only) modda: ifade " + views +
            " görünümünü okuyor; sunucu görünümün "
            "tanımını bu kullanıcıya göstermiyor, bu yüzden neyi çağırdığı bilinmiyor ve çalıştırılmadı."));
}

DatabaseDriverError unseenRelation(const std::vector<std::string> &chain, const std::string &relation)
{
    const std::string views = viewChain(chain);
    return DatabaseDriverError::queryFailed(
        vorn::vornText("This connection is set to Read-Only mode: the statement reads the view " + views +
                           ", which reads " + relation +
                           ", which the server does not show to this user, so what it calls is not known and it was "
                           "not run.",
                       "Bu bağlantı Salt Okunur (Read-Only) modda: ifade " + views +
                           " görünümünü okuyor; görünüm, sunucunun bu "
                           "kullanıcıya göstermediği " +
                           relation +
                           " nesnesini okuyor, bu yüzden neyi çağırdığı bilinmiyor ve "
                           "çalıştırılmadı."));
}

// A catalogue cell's text as it was stored.
std::string cellText(const DBCellValue &value)
{
    if (const auto text = value.textValue()) {
        return std::string(*text);
    }
    if (const auto bytes = value.blobValue()) {
        return {reinterpret_cast<const char *>(bytes->data()), bytes->size()};
    }
    return value.editableString();
}

// A relation's name as the server keeps it, schema and name apart.
std::string relationKey(std::string_view schema, std::string_view name)
{
    return std::string(schema) + '\0' + std::string(name);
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
    admitViews(sql);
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

void ReadOnlySessionGate::admitViews(std::string_view sql)
{
    const EngineSQL *rules = EngineSQL::forEngine(engine_);
    if (rules == nullptr) {
        return;
    }
    // What to ask about, each with the views read through to reach it; `strict` for a name a view's
    // definition reads, which must be something the user can see.
    struct Ask {
        EngineSQL::NamedRelation relation;
        std::vector<std::string> chain;
        bool strict = false;
    };
    std::vector<Ask> asks;
    for (EngineSQL::NamedRelation &relation : rules->namedRelations(sql, false)) {
        asks.push_back({std::move(relation), {}, false});
    }
    std::set<std::string> read; // views whose definitions were judged
    // Views in views, each level asked once; a nesting deeper than the server's own limit is no read.
    for (int level = 0; !asks.empty(); ++level) {
        if (level > 64) {
            throw DatabaseDriverError::readOnlyConnection();
        }
        std::vector<EngineSQL::NamedRelation> relations;
        relations.reserve(asks.size());
        for (const Ask &ask : asks) {
            relations.push_back(ask.relation);
        }
        const auto query = rules->relationsQuery(relations);
        if (!query) {
            return;
        }
        QueryResult found;
        try {
            found = inner_->executeScript(*query);
        } catch (const DatabaseDriverError &) {
            throw DatabaseDriverError::readOnlyConnection(); // unknown is refused
        }
        struct Relation {
            std::string schema;
            std::string name;
            bool view = false;
            std::string definition;
        };
        // Kept as the server named them: a view and a table whose names differ only in case are two.
        std::vector<Relation> seen;
        for (const QueryRowRef row : found.rows) {
            if (row.values.size() == 4) {
                seen.push_back({.schema = cellText(row.values[0]),
                                .name = cellText(row.values[1]),
                                .view = row.values[2].integerValue() == 1 || cellText(row.values[2]) == "1",
                                .definition = cellText(row.values[3])});
            }
        }
        std::vector<Ask> next;
        for (const Ask &ask : asks) {
            // Every relation the name may mean, letter case aside; one without a schema is the current
            // database's (the catalogue answered for it alone).
            std::vector<const Relation *> rows;
            for (const Relation &relation : seen) {
                if (vorn::ascii::lowercased(relation.name) == vorn::ascii::lowercased(ask.relation.name) &&
                    (!ask.relation.schema ||
                     vorn::ascii::lowercased(relation.schema) == vorn::ascii::lowercased(*ask.relation.schema))) {
                    rows.push_back(&relation);
                }
            }
            if (rows.empty() && ask.strict) {
                throw unseenRelation(ask.chain, *ask.relation.schema + "." + ask.relation.name);
            }
            for (const Relation *row : rows) {
                const std::string &schema = row->schema;
                const std::string &name = row->name;
                if (!row->view) {
                    continue; // a table: what it holds is read, nothing is called
                }
                if (!read.insert(relationKey(schema, name)).second) {
                    continue;
                }
                std::vector<std::string> chain = ask.chain;
                chain.push_back(schema + "." + name);
                const std::string &definition = row->definition;
                if (vorn::UnicodeText::trimmed(definition).empty()) {
                    throw hiddenView(chain);
                }
                if (const auto refused = rules->refusedReadOnlyFunction(definition)) {
                    throw refusedViewCall(chain, *refused);
                }
                for (EngineSQL::NamedRelation &relation : rules->namedRelations(definition, true)) {
                    const bool strict = relation.schema.has_value();
                    if (!relation.schema) {
                        relation.schema = schema; // the view's own database, as the server resolves it
                    }
                    next.push_back({std::move(relation), chain, strict});
                }
            }
        }
        asks = std::move(next);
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
    // The table itself may be a view whose definition calls functions.
    if (engine_ == DatabaseEngine::mysql) {
        admitViews(inner_->pageQuery(request) +
                   (request.filter ? "\nWHERE (" + *request.filter + "\n)" : std::string()));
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
