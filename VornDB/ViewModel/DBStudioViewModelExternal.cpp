// Outside requests: database URL commands, suite commands and files handed over by the system.
#include "VornDB/ViewModel/DBStudioViewModel.h"

#include "VornDB/ViewModel/StudioWorker.h"
#include "VornDBCore/Models/PathTilde.h"
#include "VornKit/Platform/IOProbe.h"
#include "VornKit/Suite/VornSuiteCLIBridge.h"
#include "VornKit/Text/UnicodeText.h"

#include <algorithm>

namespace vorndb {

namespace fs = std::filesystem;

namespace {

// Inherits the call operator of each lambda given to it, so std::visit picks one by the type the
// variant holds. A variant alternative that no lambda accepts is a compile error, which points to
// this visitor when a new command type is added.
template <typename... Visitors> struct Overloaded : Visitors... {
    using Visitors::operator()...;
};
template <typename... Visitors> Overloaded(Visitors...) -> Overloaded<Visitors...>;

// The database file a sibling's query names, with the statement: the suite's JSON ("file" or "path"
// with "query" or "sql") and "path :: statement" forms, or a target name that is an absolute path.
std::optional<std::pair<std::string, std::string>> namedSuiteQuery(const vorn::VornSuiteCommandEnvelope &envelope)
{
    // The payload must be set, since the last return dereferences it; handleSuiteCommand checks
    // that before calling.
    if (auto named = vorn::VornSuiteCLIBridge::parsePathAndSQL(envelope.payload, std::nullopt)) {
        named->first = expandingTildeInPath(named->first);
        return named;
    }
    if (!envelope.targetName) {
        return std::nullopt;
    }
    // With a target of "~/data/shop.db" the tilde expands to the home folder, the path is absolute
    // and the payload runs on that file. A target of "Monthly totals" stays relative and yields
    // none.
    const fs::path target = expandingTildeInPath(vorn::UnicodeText::trimmed(*envelope.targetName));
    if (!target.is_absolute()) {
        return std::nullopt; // a tab title
    }
    return std::pair{target.string(), *envelope.payload};
}

} // namespace

void DBStudioViewModel::openFileFromOutside(const fs::path &path, Done done)
{
    // Holds this and a copy of path because it may run from the worker's callback, long after this
    // function has returned.
    const auto refuse = [this, path](const Done &refused) {
        const std::string shown = path.string();
        context_->showToast(context_->t("Cannot open " + shown + ": it is not an existing database or SQL file",
                                        shown + " açılamadı: var olan bir veritabanı veya SQL dosyası değil"),
                            true);
        callDone(refused);
    };
    if (!StudioDiscovery::hasOpenableExtension(path)) {
        return refuse(done);
    }
    // A link is followed: one to a regular file opens it, one to a folder or to nothing is refused. The file
    // may sit on a slow or vanished mount, so the window does not wait for its state.
    runOnWorker(
        this, nullptr,
        [path] {
            vorn::IOProbe::report(vorn::IOProbe::Kind::fileRead, path.native());
            // With the error_code overload a missing or unreadable file gives false instead of
            // throwing; either way the callback refuses the path.
            std::error_code error;
            return fs::is_regular_file(path, error);
        },
        [this, path, refuse, done = std::move(done)](WorkerOutcome<bool> regular) mutable {
            if (!regular.succeeded() || !*regular.value) {
                return refuse(done);
            }
            discovery_->openLocalDatabaseOrSQLFile(path, std::move(done));
        });
}

// A command that arrives before the settings are loaded is kept as a copy and passed through here
// again once they are.
void DBStudioViewModel::handleURLCommand(const DBURLCommand &command, URLCommandOrigin origin, Done done)
{
    if (!context_->settingsLoaded()) { // a command names a saved connection, which may still be read
        context_->whenSettingsLoaded(
            [this, command, origin, done = std::move(done)] { handleURLCommand(command, origin, done); });
        return;
    }
    if (onOpenStudioRequested) {
        onOpenStudioRequested();
    }
    // One visitor runs for a command, so done is moved once although three lambdas name it.
    std::visit(Overloaded{
                   [&](const DBURLCommand::OpenFile &open) { openFileFromOutside(open.path, std::move(done)); },
                   [&](const DBURLCommand::Connect &connectCommand) {
                       connectFromURL(connectCommand, origin, std::move(done));
                   },
                   [&](const DBURLCommand::RunQuery &query) { runRequestedQuery(query, origin, std::move(done)); },
               },
               command.value);
}

// Prefers a saved profile and otherwise builds a new one from the command. A saved match is
// connected at once, while a new target that came from a link is held until
// confirmPendingLinkConnection.
void DBStudioViewModel::connectFromURL(const DBURLCommand::Connect &command, URLCommandOrigin origin, Done done)
{
    const std::string effectiveDatabase =
        command.database.empty() ? std::string(defaultDatabase(command.engine)) : command.database;
    // The first match in list order wins. An empty database in the command matches a profile saved
    // with none as well as one holding the engine's default, and an empty username matches any
    // user.
    const auto saved = std::find_if(context_->profiles().begin(), context_->profiles().end(), [&](const auto &profile) {
        return profile.engine == command.engine && profile.host == command.host && profile.port == command.port &&
               (profile.database == command.database || profile.database == effectiveDatabase) &&
               (command.username.empty() || profile.username == command.username);
    });
    if (saved != context_->profiles().end()) {
        connections_->connect(*saved, std::move(done));
        return;
    }
    // Without a given name, the engine's display name is followed by the database, as in "(shop)",
    // or by the host, as in "(db1)", when there is no database even after the default.
    const std::string name = command.name ? *command.name
                                          : std::string(displayName(command.engine)) + " (" +
                                                (effectiveDatabase.empty() ? command.host : effectiveDatabase) + ")";
    const DatabaseConnectionProfile profile = DatabaseConnectionProfile::make({
        .id = UUID::random(),
        .name = name,
        .engine = command.engine,
        .environment = EnvironmentTag::local,
        .host = command.host,
        .port = command.port,
        .database = effectiveDatabase,
        .username = command.username.empty() ? std::nullopt : std::optional(command.username),
        .useSSL = command.useSSL,
        .redisDBIndex = command.redisDB,
        .createdAt = std::chrono::system_clock::now(),
    });
    if (origin == URLCommandOrigin::link) { // a page may link to any host: the user sees where it goes first
        // Nothing is saved or connected yet, and done is called now because the request ends here.
        // A further unsaved link replaces the one waiting.
        pendingLinkConnection_ = profile;
        emit pendingLinkConnectionChanged();
        return callDone(done);
    }
    // Added before connecting, because finishConnect stamps lastConnectedAt only on a profile it
    // finds in the list.
    connections_->addConnection(profile);
    connections_->connect(profile, std::move(done));
}

void DBStudioViewModel::confirmPendingLinkConnection(Done done)
{
    if (!pendingLinkConnection_) {
        return callDone(done);
    }
    // Moved out and reset before the connect starts, so a second confirmation finds nothing
    // pending and just calls its done.
    const DatabaseConnectionProfile profile = std::move(*pendingLinkConnection_);
    pendingLinkConnection_.reset();
    emit pendingLinkConnectionChanged();
    connections_->addConnection(profile);
    connections_->connect(profile, std::move(done));
}

void DBStudioViewModel::cancelPendingLinkConnection()
{
    // There is no done to answer here, as connectFromURL already called it when it put the
    // connection aside.
    if (pendingLinkConnection_) {
        pendingLinkConnection_.reset();
        emit pendingLinkConnectionChanged();
    }
}

// The SQL runs only on the database the request named: when its connect or open fails, it is not run
// on whatever else happens to be connected.
void DBStudioViewModel::runRequestedQuery(const DBURLCommand::RunQuery &query, URLCommandOrigin origin, Done done,
                                          const std::string &title)
{
    // Common end of the routes below. A refusal shows its toast and opens no tab; without one, the
    // SQL gets a new tab and runs unless it came from a link. Its values are copied because it can
    // be called after this function has returned.
    auto run = [this, sql = query.sql, origin, title](const std::optional<std::string> &refusal, Done finished) {
        if (refusal) {
            context_->showToast(*refusal, true);
            return callDone(finished);
        }
        workbench_->addQueryTab(title, sql);
        context_->setWorkspaceMode(WorkspaceMode::sql);
        if (origin == URLCommandOrigin::link) { // a link's SQL waits for the user's Run
            return callDone(finished);
        }
        workbench_->requestRunActiveSQL(std::move(finished));
    };
    // The failed connect or open has just shown its own error toast: that is the reason given.
    auto reason = [this] {
        // Has to be read before run shows its own toast. Building the text as an argument of run
        // ensures that. An error toast of "timeout" gives " (timeout)", and no error toast gives
        // an empty string.
        return context_->toastIsError() && context_->toastMessage() ? " (" + *context_->toastMessage() + ")"
                                                                    : std::string();
    };

    // A file takes precedence when the request names both a file and a connection.
    if (query.filePath) {
        const fs::path path = *query.filePath;
        openFileFromOutside(path, [this, path, run, reason, done = std::move(done)]() mutable {
            // The callback carries no result, so success is judged by whether the active
            // connection now points at this file, compared in standardized form.
            const auto active = connections_->activeConnection();
            if (active && active->filePath == StudioDiscovery::standardizedPath(path).string()) {
                return run(std::nullopt, std::move(done));
            }
            const std::string shown = path.string();
            run(context_->t("Query not run: " + shown + " could not be opened as a database" + reason(),
                            "Sorgu çalıştırılmadı: " + shown + " veritabanı olarak açılamadı" + reason()),
                std::move(done));
        });
        return;
    }
    if (query.connectionName) {
        const std::string &name = *query.connectionName;
        const auto saved =
            std::find_if(context_->profiles().begin(), context_->profiles().end(), [&](const auto &profile) {
                return vorn::UnicodeText::equalsIgnoringCase(profile.name, name);
            });
        if (saved == context_->profiles().end()) {
            run(context_->t("Query not run: no saved connection is named '" + name + "'",
                            "Sorgu çalıştırılmadı: '" + name + "' adında kayıtlı bağlantı yok"),
                std::move(done));
            return;
        }
        connections_->connect(
            *saved, [this, id = saved->id, name = saved->name, run, reason, done = std::move(done)]() mutable {
                // The id and name were copied at the start of the connect. If it failed, or
                // another connection became active meanwhile, the ids differ and the SQL is not
                // run.
                if (connections_->activeConnectionID() == id) {
                    return run(std::nullopt, std::move(done));
                }
                run(context_->t("Query not run: could not connect to '" + name + "'" + reason(),
                                "Sorgu çalıştırılmadı: '" + name + "' bağlantısı kurulamadı" + reason()),
                    std::move(done));
            });
        return;
    }
    // The request named no database, so the SQL goes to whatever connection is active.
    run(std::nullopt, std::move(done));
}

void DBStudioViewModel::handleSuiteCommand(const vorn::VornSuiteCommandEnvelope &envelope, Done done)
{
    if (!context_->settingsLoaded()) { // a command names a saved connection, which may still be read
        context_->whenSettingsLoaded([this, envelope, done = std::move(done)] { handleSuiteCommand(envelope, done); });
        return;
    }
    if (onOpenStudioRequested) {
        onOpenStudioRequested();
    }
    switch (envelope.kind) {
    case vorn::VornSuiteCommandKind::dbOpenConnection: {
        // A payload that parses as a database URL is handled as one, with the suite as origin, so
        // an unsaved target connects without confirmation. Otherwise the target name, or failing
        // that the payload, is looked up among the saved names.
        if (envelope.payload) {
            if (const auto command = DBURLCommand::parse(*envelope.payload)) {
                handleURLCommand(*command, URLCommandOrigin::suite, std::move(done));
                return;
            }
        }
        const auto &name = envelope.targetName ? envelope.targetName : envelope.payload;
        if (!name) {
            return callDone(done);
        }
        const auto saved =
            std::find_if(context_->profiles().begin(), context_->profiles().end(), [&](const auto &profile) {
                return vorn::UnicodeText::equalsIgnoringCase(profile.name, *name);
            });
        if (saved == context_->profiles().end()) {
            return callDone(done);
        }
        connections_->connect(*saved, std::move(done));
        return;
    }
    case vorn::VornSuiteCommandKind::dbRunQuery:
        if (!envelope.payload || envelope.payload->empty()) {
            return callDone(done);
        }
        // A query that names a file runs only there; one that does not gets a tab on the current
        // connection below.
        if (auto named = namedSuiteQuery(envelope)) {
            runRequestedQuery({.filePath = std::move(named->first), .sql = std::move(named->second)},
                              URLCommandOrigin::suite, std::move(done), envelope.targetName.value_or("Suite Query"));
            return;
        }
        workbench_->addQueryTab(envelope.targetName.value_or("Suite Query"), *envelope.payload);
        context_->setWorkspaceMode(WorkspaceMode::sql);
        workbench_->requestRunActiveSQL(std::move(done));
        return;
    case vorn::VornSuiteCommandKind::dbOpenSQLiteFile:
        if (!envelope.payload || envelope.payload->empty()) {
            return callDone(done);
        }
        // The tilde is expanded here because the file check takes the path literally.
        openFileFromOutside(expandingTildeInPath(*envelope.payload), std::move(done));
        return;
    default: // the suite's other kinds are not the studio's to handle
        break;
    }
    // Reached only by the kinds ignored above; the other cases call done or hand it on before they
    // return.
    callDone(done);
}

void DBStudioViewModel::prepareForTermination()
{
    // First, so a session whose calls run one at a time is not left closing behind a long statement.
    workbench_->cancelAllRunningSQL();
    connections_->prepareForTermination();
}

} // namespace vorndb
