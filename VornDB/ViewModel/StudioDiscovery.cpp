#include "VornDB/ViewModel/StudioDiscovery.h"

#include "VornDBCore/Models/DatabaseEngineDescription.h"
#include "VornDBCore/SQLiteNativeDriver/SQLiteNativeDriver.h"
#include "VornDBCore/Store/ConnectionStore.h"
#include "VornKit/Platform/AtomicFile.h"
#include "VornKit/Platform/IOProbe.h"
#include "VornKit/Text/ASCIICase.h"
#include "VornKit/Text/Utf8.h"

#include <QPointer>

#include <algorithm>
#include <future>
#include <iterator>

namespace vorndb {

namespace fs = std::filesystem;

namespace {

// The extension without its dot, in ASCII lower case ("" for none).
std::string lowerExtension(const fs::path &path)
{
    std::string extension = path.extension().string();
    if (!extension.empty()) {
        extension.erase(0, 1);
    }
    return vorn::ascii::lowercased(extension);
}

// A SQL file opens as an editor tab: past this size it would only freeze the editor.
constexpr std::uintmax_t sqlFileLimit = 16 * 1024 * 1024;

struct SQLFileRead {
    std::optional<std::string> text; // none when unreadable or not UTF-8
    bool tooLarge = false;
};

SQLFileRead readSQLFile(const fs::path &path)
{
    SQLFileRead read;
    std::error_code error;
    if (const auto size = fs::file_size(path, error); !error && size > sqlFileLimit) {
        read.tooLarge = true;
        return read;
    }
    auto bytes = vorn::AtomicFile::readRegular(path, sqlFileLimit);
    if (bytes && vorn::utf8::isValid(*bytes)) {
        read.text = std::move(bytes);
    }
    return read;
}

} // namespace

StudioDiscovery::StudioDiscovery(StudioContext &context, Neighbours neighbours, QObject *parent)
    : QObject(parent), context_(context), neighbours_(std::move(neighbours))
{
    if (context_.settingsLoaded()) { // the saved files were read at once: so is this
        landLocalSetup(readLocalSetup(discoveryService_), driverCheckGeneration_, hostsReadGeneration_);
        return;
    }
    // Read with the rest of the start-up: a client looked for and the configuration may sit on a slow mount.
    const std::uint64_t check = ++driverCheckGeneration_;
    const std::uint64_t hostsRead = ++hostsReadGeneration_;
    runOnWorker(
        this, nullptr, [service = discoveryService_] { return readLocalSetup(service); },
        [this, check, hostsRead](WorkerOutcome<LocalSetup> outcome) {
            if (outcome.succeeded()) {
                landLocalSetup(std::move(*outcome.value), check, hostsRead);
                emit discoveryChanged();
            }
        });
}

StudioDiscovery::LocalSetup StudioDiscovery::readLocalSetup(const LocalDatabaseDiscoveryService &service)
{
    return {service.detectInstalledDrivers(), service.loadLocalSSHConfigHosts()};
}

void StudioDiscovery::landLocalSetup(LocalSetup setup, std::uint64_t check, std::uint64_t hostsRead)
{
    if (check == driverCheckGeneration_) {
        driverStatuses_ = std::move(setup.driverStatuses);
    }
    if (hostsRead == hostsReadGeneration_) {
        sshHostSuggestions_ = std::move(setup.sshHostSuggestions);
    }
}

fs::path StudioDiscovery::standardizedPath(const fs::path &path)
{
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    if (error) {
        absolute = path;
    }
    absolute = absolute.lexically_normal();
    if (!absolute.has_filename() && absolute.has_parent_path() && absolute != absolute.root_path()) {
        absolute = absolute.parent_path();
    }
    return absolute;
}

const std::vector<std::string> &StudioDiscovery::openableFileExtensions()
{
    static const std::vector<std::string> extensions = [] {
        std::vector<std::string> all;
        for (const DatabaseEngine engine : allDatabaseEngines()) {
            const auto &own = describe(engine).fileExtensions;
            all.insert(all.end(), own.begin(), own.end());
        }
        all.emplace_back("sql");
        return all;
    }();
    return extensions;
}

bool StudioDiscovery::hasOpenableExtension(const fs::path &path)
{
    const auto &extensions = openableFileExtensions();
    return std::find(extensions.begin(), extensions.end(), lowerExtension(path)) != extensions.end();
}

void StudioDiscovery::findOpenableFiles(std::vector<fs::path> paths, std::function<void(std::vector<fs::path>)> landed)
{
    runOnWorker(
        this, nullptr,
        [paths = std::move(paths)] {
            std::vector<fs::path> files;
            for (const fs::path &path : paths) {
                vorn::IOProbe::report(vorn::IOProbe::Kind::fileScan, path.native());
                std::error_code error;
                if (hasOpenableExtension(path) && fs::is_regular_file(path, error)) {
                    files.push_back(path);
                }
            }
            return files;
        },
        [landed = std::move(landed)](WorkerOutcome<std::vector<fs::path>> found) {
            landed(found.succeeded() ? std::move(*found.value) : std::vector<fs::path>{});
        });
}

void StudioDiscovery::setShowDiscoverySheet(bool shown)
{
    showDiscoverySheet_ = shown;
    emit discoveryChanged();
}

void StudioDiscovery::recheckInstalledDrivers(Done done)
{
    const std::uint64_t check = ++driverCheckGeneration_;
    runOnWorker(
        this, nullptr, [service = discoveryService_] { return service.detectInstalledDrivers(); },
        [this, check, done = std::move(done)](WorkerOutcome<std::vector<InstalledCLIDriverStatus>> outcome) {
            if (outcome.succeeded() && check == driverCheckGeneration_) {
                driverStatuses_ = std::move(*outcome.value);
                emit discoveryChanged();
            }
            callDone(done);
        });
}

void StudioDiscovery::setDiscoveryPortTable(std::vector<LocalDatabaseDiscoveryService::PortTableRow> table)
{
    discoveryPortTable_ = std::move(table);
}

StudioPlatform::Chosen StudioDiscovery::onChosen(void (StudioDiscovery::*act)(const fs::path &, Done), Done done)
{
    // The panel may answer after this part is gone; a cancelled panel only finishes the action.
    return
        [self = QPointer<StudioDiscovery>(this), act, done = std::move(done)](std::optional<fs::path> chosen) mutable {
            if (self == nullptr) {
                return;
            }
            if (!chosen) {
                return callDone(done);
            }
            self->context_.rememberOpenFolder(*chosen);
            ((*self).*act)(*chosen, std::move(done));
        };
}

void StudioDiscovery::presentOpenSQLitePanel(Done done)
{
    if (context_.platform() == nullptr) {
        return callDone(done);
    }
    context_.openPanel(StudioContext::PanelFolder::open,
                       {.title = context_.t("Open Database or SQL File", "Veritabanı veya SQL Dosyası Aç"),
                        .allowedExtensions = openableFileExtensions()},
                       onChosen(&StudioDiscovery::openLocalDatabaseOrSQLFile, std::move(done)));
}

void StudioDiscovery::presentCreateNewSQLitePanel(Done done)
{
    if (context_.platform() == nullptr) {
        return callDone(done);
    }
    context_.savePanel(StudioContext::PanelFolder::open,
                       {.title = context_.t("Create Empty SQLite Database", "Yeni Boş SQLite Veritabanı Oluştur"),
                        .suggestedFileName = "database.sqlite",
                        .allowedExtensions = {"sqlite"}},
                       onChosen(&StudioDiscovery::createEmptySQLite, std::move(done)));
}

void StudioDiscovery::createEmptySQLite(const fs::path &chosen, Done done)
{
    // The user chose this place in their own save panel: the one way a file is created here.
    runOnWorker(
        this, nullptr,
        [path = chosen] {
            SQLiteNativeDriver::createEmptyDatabase(path);
            return true;
        },
        [this, path = chosen, done = std::move(done)](WorkerOutcome<bool> outcome) mutable {
            if (!outcome.succeeded()) {
                context_.showFailure(outcome.error);
                return callDone(done);
            }
            openLocalDatabaseOrSQLFile(path, std::move(done));
        });
}

void StudioDiscovery::openLocalDatabaseOrSQLFile(const fs::path &path, Done done)
{
    const std::string extension = lowerExtension(path);
    if (extension != "sql") {
        openDatabaseFile(path, databaseEngineForFileExtension(extension).value_or(DatabaseEngine::sqlite),
                         std::move(done));
        return;
    }
    // Read on the worker: a file from outside may be large, or slow to read.
    runOnWorker(this, nullptr, [path] { return readSQLFile(path); },
                [this, path, done = std::move(done)](WorkerOutcome<SQLFileRead> outcome) mutable {
                    const std::string name = path.filename().string();
                    if (outcome.succeeded() && outcome.value->tooLarge) {
                        context_.logger().log(vorn::VornLogLevel::warn, "files",
                                              "Refused " + path.string() + ": larger than 16 MB");
                        context_.showToast(context_.t("Cannot open " + name + ": it is larger than 16 MB",
                                                      name + " açılamadı: 16 MB'tan büyük"),
                                           true);
                        return callDone(done);
                    }
                    if (!outcome.succeeded() || !outcome.value->text) {
                        return callDone(done); // unreadable: ignored without a message
                    }
                    neighbours_.addQueryTab(name, *outcome.value->text);
                    context_.setWorkspaceMode(WorkspaceMode::sql);
                    context_.showToast(context_.t("Loaded " + name, name + " yüklendi"), false);
                    callDone(done);
                });
}

void StudioDiscovery::openDatabaseFile(const fs::path &path, DatabaseEngine engine, Done done)
{
    if (!context_.settingsLoaded()) { // the saved profile of the file may be among those still read
        context_.whenSettingsLoaded([self = QPointer<StudioDiscovery>(this), path, engine, done = std::move(done)] {
            if (self != nullptr) {
                self->openDatabaseFile(path, engine, done);
            }
        });
        return;
    }
    const std::string filePath = standardizedPath(path).string();
    // The engine is not compared: a file keeps the profile it was first opened with.
    const auto saved = std::find_if(context_.profiles().begin(), context_.profiles().end(),
                                    [&](const auto &profile) { return profile.filePath == filePath; });
    if (saved != context_.profiles().end()) {
        neighbours_.connectExistingFile(*saved, std::move(done));
        return;
    }
    const DatabaseConnectionProfile profile = DatabaseConnectionProfile::make({
        .id = UUID::random(),
        .name = fs::path(filePath).stem().string(),
        .engine = engine,
        .environment = EnvironmentTag::local,
        .host = "127.0.0.1",
        .filePath = filePath,
        .createdAt = std::chrono::system_clock::now(),
    });
    neighbours_.addConnection(profile);
    neighbours_.connectExistingFile(profile, std::move(done));
}

void StudioDiscovery::runLocalDiscovery(Done done)
{
    isScanningDiscovery_ = true;
    // A re-check or a start-up read still running would bring older statuses and hosts.
    const std::uint64_t check = ++driverCheckGeneration_;
    const std::uint64_t hostsRead = ++hostsReadGeneration_;
    emit discoveryChanged();

    // The clients, the SSH configuration, ports and workspaces are all looked at off the GUI thread: a home
    // with thousands of projects is thousands of files to read, and any of it may sit on a slow mount. Ports
    // and workspaces run side by side, ports first in the list.
    struct Found {
        LocalSetup setup;
        std::optional<std::vector<DiscoveredDatabaseCandidate>> candidates; // none when the scan failed
    };
    runOnWorker(
        this, nullptr,
        [service = discoveryService_, table = discoveryPortTable_] {
            Found found{readLocalSetup(service), std::nullopt};
            try {
                auto workspaces = std::async(std::launch::async,
                                             [&service] { return service.discoverFromVornServeAndWorkspaces(); });
                std::vector<DiscoveredDatabaseCandidate> candidates;
                try {
                    candidates = service.scanLocalPorts(0.6, table);
                } catch (const std::exception &) { // the workspaces are still worth listing
                }
                std::vector<DiscoveredDatabaseCandidate> projects = workspaces.get();
                candidates.insert(candidates.end(), std::make_move_iterator(projects.begin()),
                                  std::make_move_iterator(projects.end()));
                found.candidates = std::move(candidates);
            } catch (...) { // listed as nothing found, the clients and hosts still shown
            }
            return found;
        },
        [this, check, hostsRead, done = std::move(done)](WorkerOutcome<Found> outcome) {
            std::optional<std::vector<DiscoveredDatabaseCandidate>> candidates;
            if (outcome.succeeded()) {
                landLocalSetup(std::move(outcome.value->setup), check, hostsRead);
                candidates = std::move(outcome.value->candidates);
            }
            discoveredCandidates_ = std::move(candidates).value_or(std::vector<DiscoveredDatabaseCandidate>{});
            isScanningDiscovery_ = false;
            emit discoveryChanged();
            callDone(done);
        });
}

void StudioDiscovery::importDiscoveredCandidate(const DiscoveredDatabaseCandidate &candidate, bool connectImmediately,
                                                Done done)
{
    const DatabaseConnectionProfile profile = candidate.toConnectionProfile();
    const auto twin = std::find_if(context_.profiles().begin(), context_.profiles().end(), [&](const auto &saved) {
        return saved.engine == profile.engine && saved.endpointSummary() == profile.endpointSummary();
    });
    const bool isNew = twin == context_.profiles().end();
    const DatabaseConnectionProfile kept = isNew ? profile : *twin;
    auto proceed = [this, profile, kept, isNew, connectImmediately, done = std::move(done)]() mutable {
        if (isNew) {
            neighbours_.addConnection(profile);
        }
        if (connectImmediately) {
            setShowDiscoverySheet(false);
            neighbours_.connect(kept, std::move(done));
            return;
        }
        context_.showToast(context_.t("Imported '" + profile.name + "'", "'" + profile.name + "' içe aktarıldı"),
                           false);
        callDone(done);
    };
    // Only a profile that is kept gets the hint: a saved twin keeps its own password, and no keychain entry
    // is left behind for a profile that is never saved. The keyring is written on a worker, before the
    // connect reads it.
    if (!isNew || !candidate.passwordHint || candidate.passwordHint->empty()) {
        return proceed();
    }
    runOnWorker(
        this, context_.keyringWrites(),
        [store = &context_.store(), hint = *candidate.passwordHint, profile] {
            try {
                store->savePassword(hint, profile);
            } catch (...) { // the profile is saved all the same; connecting will ask the server
            }
            return true;
        },
        [proceed = std::move(proceed)](WorkerOutcome<bool>) mutable { proceed(); });
}

} // namespace vorndb
