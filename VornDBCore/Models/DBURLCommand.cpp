/*
 * Turns a `vorndb` URL into a command to open a file, connect to a server or run a query. The
 * parse entry point checks the scheme, takes the action word from the host or, without one, from
 * the path, and collects the query items into one lookup table. The parser for that action then
 * reads the table, filling gaps with defaults or giving up with an empty optional when something
 * essential is absent. No state outlives a call.
 */
#include "VornDBCore/Models/DBURLCommand.h"

#include "VornDBCore/Models/DecimalInteger.h"
#include "VornDBCore/Models/PathTilde.h"
#include "VornDBCore/Models/URLComponents.h"
#include "VornKit/Text/UnicodeText.h"

#include <algorithm>
#include <map>

namespace vorndb {
namespace {

using vorn::UnicodeText;

// The query items by lower-cased name; a later item replaces an earlier one, items without "="
// are skipped.
class Parameters {
public:
    explicit Parameters(const URLComponents &components)
    {
        for (const URLQueryItem &item : components.queryItems) {
            if (item.value) {
                values_[UnicodeText::lowercased(item.name)] = *item.value;
            }
        }
    }

    // Keys are stored lower-cased and the argument is compared as given, so callers must pass
    // lower-case names. The pointer refers into the map and is valid only while this object lives.
    const std::string *operator[](const std::string &name) const
    {
        const auto it = values_.find(name);
        return it == values_.end() ? nullptr : &it->second;
    }

    // The first of the names that is present.
    const std::string *first(const std::string &name, const std::string &fallbackName) const
    {
        // Presence decides, not content: an empty value under the first name still wins over the
        // fallback.
        const std::string *value = (*this)[name];
        return value ? value : (*this)[fallbackName];
    }

private:
    std::map<std::string, std::string> values_;
};

// An absent item and a blank one both come back as an empty string, so callers need a single
// emptiness test.
std::string trimmed(const std::string *text)
{
    return text ? std::string(UnicodeText::trimmed(*text)) : std::string();
}

std::optional<DBURLCommand> parseOpen(const Parameters &parameters)
{
    const std::string path = trimmed(parameters["path"]);
    if (path.empty()) {
        return std::nullopt;
    }
    return DBURLCommand{DBURLCommand::OpenFile{expandingTildeInPath(path)}};
}

std::optional<DBURLCommand> parseConnect(const Parameters &parameters)
{
    const std::string *engineText = parameters.first("engine", "driver");
    // Only a missing engine item selects PostgreSQL; a name that is given but not recognised
    // rejects the whole URL.
    const auto engine = databaseEngineFromAlias(engineText ? *engineText : std::string("postgresql"));
    if (!engine) {
        return std::nullopt;
    }
    // A file-based engine with a file becomes an open command; without one it falls through and
    // yields a connect command like a server engine.
    if (isFileBased(*engine)) {
        // A present but empty path hides the database item.
        if (const std::string *file = parameters.first("path", "database"); file && !file->empty()) {
            return DBURLCommand{DBURLCommand::OpenFile{expandingTildeInPath(*file)}};
        }
    }

    DBURLCommand::Connect connect{.engine = *engine};
    const std::string *host = parameters["host"];
    connect.host = host && !host->empty() ? *host : "127.0.0.1";
    const std::string *port = parameters["port"];
    // A port that does not parse falls back to the engine's default instead of failing the URL.
    connect.port = port ? parseDecimalInt64(*port).value_or(defaultPort(*engine)) : defaultPort(*engine);
    const std::string *database = parameters.first("database", "db");
    connect.database = database ? *database : std::string();
    const std::string *user = parameters.first("user", "username");
    connect.username = user ? *user : std::string(defaultUsername(*engine));
    if (std::string name = trimmed(parameters["name"]); !name.empty()) {
        connect.name = std::move(name);
    }
    // Without the item the member keeps its initial value; with it, any word outside this list
    // turns SSL off.
    if (const std::string *ssl = parameters["ssl"]) {
        const std::string lowered = UnicodeText::lowercased(*ssl);
        connect.useSSL = lowered == "1" || lowered == "true" || lowered == "yes" || lowered == "require";
    }
    const std::string *index = parameters["dbindex"];
    // A missing or unreadable index counts as 0, and a negative one is raised to 0.
    connect.redisDB = std::max<std::int64_t>(index ? parseDecimalInt64(*index).value_or(0) : 0, 0);
    return DBURLCommand{connect};
}

std::optional<DBURLCommand> parseQuery(const Parameters &parameters)
{
    std::string sql = trimmed(parameters["sql"]);
    if (sql.empty()) {
        return std::nullopt;
    }
    DBURLCommand::RunQuery query{.sql = std::move(sql)};
    // A present but empty connection item hides the name item.
    if (const std::string *connection = parameters.first("connection", "name"); connection && !connection->empty()) {
        query.connectionName = *connection;
    }
    if (const std::string *path = parameters["path"]) {
        // An empty path leaves the file path unset, and the query still runs through.
        if (std::string expanded = expandingTildeInPath(*path); !expanded.empty()) {
            query.filePath = std::move(expanded);
        }
    }
    return DBURLCommand{query};
}

} // namespace

std::optional<DBURLCommand> DBURLCommand::parse(std::string_view url)
{
    const auto components = URLComponents::parse(url);
    if (!components || UnicodeText::lowercased(components->scheme) != "vorndb") {
        return std::nullopt;
    }
    // With no host the action is the path stripped of slashes at both ends: "/open/" becomes
    // "/open/" minus its first character, "open/", then "open". For a path of slashes alone the
    // view is empty, `find_last_not_of` returns npos, and adding 1 wraps to 0, so the result stays
    // empty and matches no command. The view points into `components`, which must outlive it.
    std::string_view action = components->host ? std::string_view(*components->host) : components->path;
    if (!components->host) {
        const std::size_t first = action.find_first_not_of('/');
        action = first == std::string_view::npos ? std::string_view() : action.substr(first);
        action = action.substr(0, action.find_last_not_of('/') + 1);
    }
    const std::string command = UnicodeText::lowercased(action);
    const Parameters parameters(*components);
    if (command == "open") {
        return parseOpen(parameters);
    }
    if (command == "connect") {
        return parseConnect(parameters);
    }
    if (command == "query") {
        return parseQuery(parameters);
    }
    return std::nullopt;
}

} // namespace vorndb
