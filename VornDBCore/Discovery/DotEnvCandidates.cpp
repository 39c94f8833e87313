// The databases a project's ".env" file declares: its DATABASE_URL, its DB_ settings and a Redis
// companion from its REDIS_ settings.
#include "VornDBCore/Discovery/ConfigurationText.h"
#include "VornDBCore/Discovery/LocalDatabaseDiscoveryService.h"

#include "VornDBCore/Models/DecimalInteger.h"
#include "VornDBCore/Models/PathTilde.h"
#include "VornDBCore/Models/URLComponents.h"
#include "VornKit/Text/UnicodeText.h"

#include <map>
#include <system_error>

namespace vorndb {
namespace {

using configuration_text::trimmingSpacesAndTabs;
using Settings = std::map<std::string, std::string, std::less<>>;

// Quoted values are taken verbatim (no escapes, a "#" inside stays); elsewhere "#" starts a comment.
Settings readSettings(std::string_view content)
{
    Settings settings;
    for (std::string_view rawLine : configuration_text::nonEmptyLines(content)) {
        std::string_view line = trimmingSpacesAndTabs(rawLine);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        // The prefix is 7 bytes with its space; further blanks before the key are trimmed
        // afterwards.
        if (line.substr(0, 7) == "export ") {
            line = trimmingSpacesAndTabs(line.substr(7));
        }
        // The first "=" splits the line, so later ones stay in the value: "KEY=a=b" gives "a=b". A
        // line without one is skipped.
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        const std::string_view key = trimmingSpacesAndTabs(line.substr(0, equals));
        std::string_view value = trimmingSpacesAndTabs(line.substr(equals + 1));
        // The size check keeps a lone quote character from serving as both the opening and the
        // closing quote.
        const bool quoted =
            value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
        if (quoted) {
            value = value.substr(1, value.size() - 2);
        } else if (const std::size_t hash = value.find('#'); hash != std::string_view::npos) {
            // The second trim removes the blank before the comment: "6379 # cache" becomes "6379",
            // which can then be parsed as a port.
            value = trimmingSpacesAndTabs(value.substr(0, hash));
        }
        // When a key is repeated, its last line wins.
        settings.insert_or_assign(std::string(key), std::string(value));
    }
    return settings;
}

std::optional<std::string> setting(const Settings &settings, std::string_view key)
{
    const auto found = settings.find(key);
    // Absent and empty stay distinct here: "KEY=" gives an empty string, a missing key gives
    // nothing. Callers that want both treated alike use nonEmptySetting.
    return found == settings.end() ? std::nullopt : std::optional(found->second);
}

std::optional<std::string> nonEmptySetting(const Settings &settings, std::string_view key)
{
    auto value = setting(settings, key);
    return value && !value->empty() ? value : std::nullopt;
}

bool isNull(std::string_view value)
{
    return vorn::UnicodeText::equalsIgnoringCase(value, "null");
}

std::optional<std::int64_t> portSetting(const Settings &settings, std::string_view key)
{
    const auto value = setting(settings, key);
    // Text the parser turns down ends like an absent key, and make then fills in the engine's
    // default port.
    return value ? parseDecimalInt64(*value) : std::nullopt;
}

std::string joined(const std::filesystem::path &folder, std::string_view relative)
{
    // The path operator drops the folder when its right side is absolute, so callers deal with a
    // leading "/" before they come here.
    return (folder / std::string(relative)).string();
}

bool exists(const std::string &path)
{
    std::error_code error;
    // The overload with an error code does not throw: a folder that may not be searched reads as
    // "not there" and discovery goes on.
    return std::filesystem::exists(path, error);
}

// DB_DATABASE of a SQLite project: absolute, home-relative, or relative to the project folder or to
// its "database" folder, whichever exists.
std::string sqliteFile(const Settings &settings, const std::filesystem::path &project)
{
    // Trimmed again because a quoted value keeps the blanks inside its quotes.
    const std::string value(vorn::UnicodeText::trimmed(setting(settings, "DB_DATABASE").value_or("")));
    // An in-memory database has no file to open from outside, so it is treated like a missing
    // setting. The default path is returned without checking that it exists.
    if (value.empty() || value == ":memory:") {
        return joined(project, "database/database.sqlite");
    }
    if (value.front() == '/' || value.front() == '~') {
        return expandingTildeInPath(value);
    }
    const std::string direct = joined(project, value);
    // For "app.sqlite" the project folder is tried first, then its "database" folder; if neither
    // has the file, the path in the project folder is returned. "data/app.sqlite" contains a
    // slash, so it is tied to the project folder at once and "database" is not searched.
    if (exists(direct) || value.find('/') != std::string::npos) {
        return direct;
    }
    const std::string nested = joined(project / "database", value);
    return exists(nested) ? nested : direct;
}

DiscoveredDatabaseCandidate fileCandidate(DatabaseEngine engine, std::string file, const std::string &projectName,
                                          const std::filesystem::path &project, std::string_view source)
{
    // Port 0 and the empty user name are passed explicitly, because make would replace absent ones
    // with the engine's defaults. The id is then formed from the file path, so host and port play
    // no part in it.
    return DiscoveredDatabaseCandidate::make({
        .source = std::string(source),
        .name = projectName + " (" + std::string(displayName(engine)) + ")",
        .engine = engine,
        .host = "127.0.0.1",
        .port = 0,
        .database = "",
        .username = "",
        .filePath = std::move(file),
        .projectDirectory = project.string(),
    });
}

std::string serverName(const std::string &projectName, DatabaseEngine engine)
{
    return projectName + " (" + std::string(shortTag(engine)) + ")";
}

std::optional<DiscoveredDatabaseCandidate> candidateFromDBSettings(const Settings &settings,
                                                                   const std::string &projectName,
                                                                   const std::filesystem::path &project,
                                                                   std::string_view source)
{
    const auto connection = setting(settings, "DB_CONNECTION");
    // Without DB_CONNECTION, or with a value that is no known engine alias, the other DB_ settings
    // are not enough to make a candidate.
    const auto engine = connection ? databaseEngineFromAlias(*connection) : std::nullopt;
    if (!engine) {
        return std::nullopt;
    }
    if (*engine == DatabaseEngine::sqlite) {
        return fileCandidate(*engine, sqliteFile(settings, project), projectName, project, source);
    }
    // An empty DB_HOST falls back to loopback, just like a missing one. DB_USERNAME is passed on
    // as read: "DB_USERNAME=" stays empty, while a missing line lets make choose the engine's
    // default user.
    return DiscoveredDatabaseCandidate::make({
        .source = std::string(source),
        .name = serverName(projectName, *engine),
        .engine = *engine,
        .host = nonEmptySetting(settings, "DB_HOST").value_or("127.0.0.1"),
        .port = portSetting(settings, "DB_PORT"),
        .database = setting(settings, "DB_DATABASE").value_or(""),
        .username = setting(settings, "DB_USERNAME"),
        .passwordHint = nonEmptySetting(settings, "DB_PASSWORD"),
        .projectDirectory = project.string(),
    });
}

std::optional<DiscoveredDatabaseCandidate> redisCompanion(const Settings &settings, const std::string &projectName,
                                                          const std::filesystem::path &project, std::string_view source)
{
    // REDIS_HOST alone decides whether there is a companion: a port or password without it yields
    // nothing, and so does the word "null" in any letter case.
    const auto host = nonEmptySetting(settings, "REDIS_HOST");
    if (!host || isNull(*host)) {
        return std::nullopt;
    }
    auto password = nonEmptySetting(settings, "REDIS_PASSWORD");
    // The word "null" stands for no password here. Kept as a hint, it would be offered as the
    // actual password.
    if (password && isNull(*password)) {
        password.reset();
    }
    // The user name falls back to an empty string rather than to nothing, which keeps make from
    // putting in a default one.
    return DiscoveredDatabaseCandidate::make({
        .source = std::string(source),
        .name = projectName + " (Redis)",
        .engine = DatabaseEngine::redis,
        .host = *host,
        .port = portSetting(settings, "REDIS_PORT"),
        .database = "",
        .username = setting(settings, "REDIS_USERNAME").value_or(""),
        .passwordHint = std::move(password),
        .projectDirectory = project.string(),
    });
}

} // namespace

std::vector<DiscoveredDatabaseCandidate>
LocalDatabaseDiscoveryService::parseDotEnv(std::string_view content, const std::filesystem::path &projectDirectory,
                                           std::string_view source)
{
    const Settings settings = readSettings(content);
    if (settings.empty()) {
        return {};
    }
    // APP_NAME comes first, then the folder name. For "/srv/shop/" the file name is empty, the
    // parent path is "/srv/shop", and the name becomes "shop".
    std::string projectName = nonEmptySetting(settings, "APP_NAME").value_or("");
    if (projectName.empty()) {
        // A folder written with a trailing "/" has an empty file name; its last component is the name.
        projectName = projectDirectory.filename().empty() ? projectDirectory.parent_path().filename().string()
                                                          : projectDirectory.filename().string();
    }

    std::vector<DiscoveredDatabaseCandidate> candidates;
    std::optional<DiscoveredDatabaseCandidate> main;
    // DATABASE_URL takes precedence over the DB_ settings. When it cannot be parsed or its scheme
    // is no known engine, main stays empty and the DB_ settings get their turn below, so at most
    // one main database comes out.
    if (const auto url = nonEmptySetting(settings, "DATABASE_URL")) {
        main = parseDatabaseURL(*url, projectName, projectDirectory, source);
    }
    if (!main) {
        main = candidateFromDBSettings(settings, projectName, projectDirectory, source);
    }
    if (main) {
        candidates.push_back(std::move(*main));
    }
    // Looked for whether or not a main database was found, so a file with nothing but REDIS_HOST
    // still gives one candidate. It is added last, which keeps the main database in front.
    if (auto companion = redisCompanion(settings, projectName, projectDirectory, source)) {
        candidates.push_back(std::move(*companion));
    }
    return candidates;
}

std::optional<DiscoveredDatabaseCandidate>
LocalDatabaseDiscoveryService::parseDatabaseURL(std::string_view url, const std::string &projectName,
                                                const std::filesystem::path &projectDirectory, std::string_view source)
{
    const auto components = URLComponents::parse(url);
    if (!components) {
        return std::nullopt;
    }
    const auto engine = databaseEngineFromAlias(components->scheme);
    if (!engine) {
        return std::nullopt;
    }
    if (*engine == DatabaseEngine::sqlite) {
        const std::string &path = components->path;
        // A path starting with "/" is used as it stands; a relative one is taken from the project
        // folder, not from the process's working directory.
        std::string file = !path.empty() && path.front() == '/' ? path : joined(projectDirectory, path);
        return fileCandidate(*engine, std::move(file), projectName, projectDirectory, source);
    }
    // Strips slashes at both ends but keeps inner ones. For "/shop/" first is 1 and the last match
    // 4, so 4 characters remain: "shop". An empty path or a bare "/" gives npos and so an empty
    // database name.
    const std::size_t first = components->path.find_first_not_of('/');
    const std::string database =
        first == std::string::npos ? std::string()
                                   : components->path.substr(first, components->path.find_last_not_of('/') - first + 1);
    return DiscoveredDatabaseCandidate::make({
        .source = std::string(source),
        .name = serverName(projectName, *engine),
        .engine = *engine,
        .host = components->host && !components->host->empty() ? *components->host : "127.0.0.1",
        .port = components->port,
        .database = database,
        .username = components->user,
        .passwordHint = components->password,
        .projectDirectory = projectDirectory.string(),
    });
}

} // namespace vorndb
