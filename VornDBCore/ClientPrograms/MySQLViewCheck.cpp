#include "VornDBCore/ClientPrograms/MySQLViewCheck.h"

#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/SQLTools/EngineSQL.h"
#include "VornKit/Localization/VornText.h"
#include "VornKit/Text/ASCIICase.h"
#include "VornKit/Text/UnicodeText.h"

#include <set>
#include <string>
#include <vector>

namespace vorndb {
namespace {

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

} // namespace

void MySQLViewCheck::admit(const ClientProgram::StatementRunner &runner, std::string_view sql)
{
    const EngineSQL *rules = EngineSQL::forEngine(DatabaseEngine::mysql);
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
            found = runner(*query, true);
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

} // namespace vorndb
