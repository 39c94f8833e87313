// The SQL sessions of the open connections, and the tunnels they go through.
#include "VornDB/ViewModel/DBStudioViewModel.h"

#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/Store/ConnectionStore.h"

namespace vorndb {

void DBStudioViewModel::setCLIDriver(std::shared_ptr<const CLIProcessDatabaseDriver> driver)
{
    sessionFactory_ = std::make_shared<DatabaseSessionFactory>(std::move(driver), tunnelManager_);
}

void DBStudioViewModel::refreshActiveTunnels()
{
    auto tunnels = tunnelManager_->activeTunnels();
    if (tunnels != activeTunnels_) {
        activeTunnels_ = std::move(tunnels);
        emit connectionStateChanged();
    }
}

const DBStudioViewModel::SessionHandle *DBStudioViewModel::sessionHandle(const UUID &profileID) const
{
    const auto found = sessions_.find(profileID);
    return found == sessions_.end() ? nullptr : &found->second;
}

const DBStudioViewModel::SessionHandle *DBStudioViewModel::activeSession() const
{
    return activeConnectionID_ ? sessionHandle(*activeConnectionID_) : nullptr;
}

void DBStudioViewModel::closeSession(const UUID &profileID)
{
    const auto found = sessions_.find(profileID);
    if (found == sessions_.end()) {
        return;
    }
    // After whatever is still queued for it; a session whose calls overlap closes at once.
    auto session = found->second.session;
    if (found->second.strand) {
        found->second.strand->post([session] { session->close(); });
    } else {
        session->close();
    }
    sessions_.erase(found);
}

void DBStudioViewModel::connectSession(const DatabaseConnectionProfile &profile, const Ticket &ticket,
                                       bool mayCreateFile, Done done)
{
    // The keyring is read here, on the worker, once per connect; the session keeps the secret.
    // The new session is opened before the profile's old one is closed, so a failed re-connect leaves
    // the previous connection working as it was.
    const DatabaseSessionFactory::OpenOptions options{.createMissingFile = mayCreateFile, .language = language_};
    runOnWorker(
        this, nullptr,
        [store = &store_, opener = sessionOpener_, factory = sessionFactory_, profile, options] {
            const auto password =
                DatabaseSessionFactory::usesPassword(profile.engine) ? store->loadPassword(profile) : std::nullopt;
            return opener ? opener(profile, password, options) : factory->open(profile, password, options);
        },
        [this, profile, ticket,
         done = std::move(done)](WorkerOutcome<std::shared_ptr<DatabaseSession>> outcome) mutable {
            refreshActiveTunnels();
            if (!outcome.succeeded()) {
                // A tunnel that came up stays until disconnect, deletion or termination.
                failConnect(profile, outcome.error, std::move(done));
                return;
            }
            auto session = *outcome.value;
            auto strand = session->servesOverlappingCalls() ? nullptr : std::make_shared<SerialStrand>();
            if (ticket.generation != generation_) { // a later connect or a disconnect took over
                session->close();
                endConnect();
                callDone(done);
                return;
            }
            closeSession(profile.id);
            sessions_[profile.id] = SessionHandle{std::move(session), std::move(strand)};
            workspaceMode_ = WorkspaceMode::data;
            emit workspaceModeChanged();
            finishConnect(profile, ticket, std::move(done));
        });
}

} // namespace vorndb
