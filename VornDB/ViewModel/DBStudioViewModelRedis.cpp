// Redis: the connect sequence, the key browser and the console.
#include "VornDB/ViewModel/DBStudioViewModel.h"

#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/RedisRESPDriver/RESPCodec.h"
#include "VornDBCore/RedisRESPDriver/RedisClient.h"
#include "VornDBCore/RedisRESPDriver/RedisCommandRedaction.h"
#include "VornDBCore/Store/ConnectionStore.h"
#include "VornKit/Foundation/UnicodeText.h"

#include <algorithm>
#include <chrono>

namespace vorndb {

namespace {

constexpr double redisTimeoutSeconds = 10;

// Hands back an owned string, so a pattern or command line can travel to the worker while the user
// goes on typing in the field.
std::string trimmed(const std::string &text)
{
    return std::string(vorn::UnicodeText::trimmed(text));
}

// A client through the resolved endpoint, connected, authenticated and on its database. Through a
// tunnel the address is a loopback one, so TLS checks the certificate against the profile's own host.
std::shared_ptr<RedisClient> openRedisClient(SSHTunnelManager &tunnels, const DatabaseConnectionProfile &profile,
                                             const std::optional<std::string> &password,
                                             const std::optional<UUID> &tunnelID = std::nullopt)
{
    // Resolving comes first because a tunnelled profile needs its tunnel up before there is an
    // address to connect to. A caller that passes a tunnelID of its own also has to stop that
    // tunnel.
    const auto endpoint = DBStudioViewModel::resolveEndpoint(tunnels, profile, tunnelID);
    RedisTLSSettings tls;
    if (profile.sshTunnel.isEnabled) {
        tls.serverName = DBStudioViewModel::directEndpoint(profile).host;
    }
    auto client = std::make_shared<RedisClient>(endpoint.host, endpoint.port, profile.useSSL, redisTimeoutSeconds, tls);
    // The order is fixed: AUTH needs an open socket, and a server that demands a password refuses
    // SELECT until AUTH has passed. A step that throws ends the function, so no half-prepared
    // client is returned.
    client->connect();
    // A missing and an empty password both mean that no AUTH is sent, so a username alone has no
    // effect here.
    if (password && !password->empty()) {
        client->auth(profile.username, *password);
    }
    // A new Redis connection starts on database 0, so index 0 needs no SELECT, while index 3 sends
    // one. A negative index also stays on 0.
    if (profile.redisDBIndex >= 1) {
        client->select(profile.redisDBIndex);
    }
    return client;
}

// The client's socket is closed at once; a call waiting on the network ends without waiting for its time-out.
void disconnectNow(const std::shared_ptr<RedisClient> &client)
{
    client->disconnect();
}

// Carries both halves of a key refresh from the worker to the callback. A failed scan travels as a
// value in scanError instead of a thrown exception, so a dbSize already read still arrives with
// it.
struct KeyScan {
    std::int64_t dbSize = 0;
    std::vector<RedisKeySummary> keys;
    // Null when the scan went through; when it is set, keys is empty.
    std::exception_ptr scanError;
};

} // namespace

// Joins the active profile with its open client. Empty when no connection is active or when the
// active one has no entry in redisClients_, so callers need a single check for both.
std::optional<DBStudioViewModel::ActiveRedis> DBStudioViewModel::activeRedis() const
{
    const auto profile = activeConnection();
    if (!profile) {
        return std::nullopt;
    }
    const auto found = redisClients_.find(profile->id);
    if (found == redisClients_.end()) {
        return std::nullopt;
    }
    return ActiveRedis{*profile, found->second};
}

// The gate for saveRedisString and deleteRedisKey. A read-only profile gets an error toast and an
// empty result; having no client stays silent, as in activeRedis. The console does not pass
// through here, because it judges each command by itself.
std::optional<DBStudioViewModel::ActiveRedis> DBStudioViewModel::writableRedis()
{
    auto active = activeRedis();
    if (active && active->profile.readOnly) {
        showToast(describe(std::make_exception_ptr(DatabaseDriverError::readOnlyConnection())), true);
        return std::nullopt;
    }
    return active;
}

// Works in two halves. The worker opens the client and pings; the callback then reports a failure,
// steps aside for a newer request, or swaps the new client in. Only the callback touches
// redisClients_ and the workspace mode.
void DBStudioViewModel::connectRedis(const DatabaseConnectionProfile &profile, const Ticket &ticket, Done done)
{
    // The new client is made before the profile's old one is closed, so a failed re-connect leaves
    // the previous connection working as it was.
    auto strand = std::make_shared<SerialStrand>();
    // The connect job runs on the strand that is later stored beside the client, so scans,
    // inspections and commands for this connection all go through the same queue.
    runOnWorker(
        this, strand,
        [tunnels = tunnelManager_, store = &store_, profile] {
            // The keyring is read here, on the worker, once per connect.
            auto client = openRedisClient(*tunnels, profile, store->loadPassword(profile));
            // Without a password and on database 0, neither AUTH nor SELECT has gone out, so this
            // ping is what shows that the server answers commands.
            client->ping();
            return client;
        },
        [this, profile, ticket, strand,
         done = std::move(done)](WorkerOutcome<std::shared_ptr<RedisClient>> outcome) mutable {
            // Done before the outcome is looked at, since a connect that failed may still have
            // brought up a tunnel.
            refreshActiveTunnels();
            if (!outcome.succeeded()) {
                // A tunnel that came up stays until disconnect, deletion or termination.
                failConnect(profile, outcome.error, std::move(done));
                return;
            }
            if (ticket.generation != generation_) { // a later connect or a disconnect took over
                // This client never entered redisClients_, so nothing else would close it. The
                // entry already stored for the profile is left alone.
                disconnectNow(*outcome.value);
                endConnect();
                return callDone(done);
            }
            // Must come before the assignment: closeRedisClient looks the client up by profile id,
            // so afterwards it would close the new one.
            closeRedisClient(profile.id);
            redisClients_[profile.id] = RedisHandle{*outcome.value, strand};
            workspaceMode_ = WorkspaceMode::redis;
            emit workspaceModeChanged();
            finishConnect(profile, ticket, std::move(done));
        });
}

// Tries a profile without touching redisClients_ or the workspace. The password comes from the
// caller and not from the store, so one that has not been saved can be tested. A reply of PONG
// gives the text "Redis PONG"; a failure hands over the exception.
void DBStudioViewModel::testRedisConnection(const DatabaseConnectionProfile &profile,
                                            const std::optional<std::string> &password,
                                            std::function<void(TestResult)> done)
{
    // No strand is needed: the client is made, used and closed inside this one job, so no other
    // call can overlap with it.
    runOnWorker(
        this, nullptr,
        [tunnels = tunnelManager_, profile, password] {
            // The test's tunnel lives under an id of its own, so it never disturbs the profile's open one.
            const UUID tunnelID = UUID::random();
            // A throw can come after the tunnel is up, so the catch stops it too. Rethrowing lets
            // the original error reach the TestResult.
            try {
                const auto client = openRedisClient(*tunnels, profile, password, tunnelID);
                const std::string reply = client->ping();
                // The client goes first, because its socket runs through the tunnel that is
                // stopped next.
                client->disconnect();
                tunnels->stopTunnel(tunnelID);
                return "Redis " + reply;
            } catch (...) {
                tunnels->stopTunnel(tunnelID);
                throw;
            }
        },
        [done = std::move(done)](WorkerOutcome<std::string> outcome) {
            done(outcome.succeeded() ? TestResult(*outcome.value) : TestResult(outcome.error));
        });
}

// An id without an entry is no error, which connectRedis relies on for a first connect. Jobs still
// queued hold their own shared_ptr, so the client object outlives its entry until they end.
void DBStudioViewModel::closeRedisClient(const UUID &profileID)
{
    if (const auto found = redisClients_.find(profileID); found != redisClients_.end()) {
        disconnectNow(found->second.client);
        redisClients_.erase(found);
    }
}

void DBStudioViewModel::closeRedisClients()
{
    for (const auto &entry : redisClients_) {
        disconnectNow(entry.second.client);
    }
    redisClients_.clear();
}

// Drops the key list and the selection. The scan pattern and the console's input and transcript
// are left as they are.
void DBStudioViewModel::resetRedisWorkspace()
{
    redisKeys_.clear();
    selectedRedisKey_.reset();
    selectedRedisDetail_.reset();
    emit redisChanged();
}

// Only stores the text as typed; no scan starts until refreshRedisKeys trims and uses it.
void DBStudioViewModel::setRedisScanPattern(std::string pattern)
{
    redisScanPattern_ = std::move(pattern);
    emit redisInputChanged();
}

// Kept as typed; runRawRedisCommand trims its own copy and empties the field only after the
// command has succeeded.
void DBStudioViewModel::setRedisRawCommandInput(std::string line)
{
    redisRawCommandInput_ = std::move(line);
    emit redisInputChanged();
}

// Reads the key count and the keys in one worker job, then publishes them. With a key selected it
// goes on into inspectRedisKey, so done is called only after that key's contents have been asked
// for again.
void DBStudioViewModel::refreshRedisKeys(Done done)
{
    const auto active = activeRedis();
    if (!active || active->profile.engine != DatabaseEngine::redis) {
        return callDone(done);
    }
    // Raised only after the early return, so each raise is matched by one run of finish below.
    isLoadingRedis_ = true;
    emit redisChanged();
    const std::string pattern = trimmed(redisScanPattern_);
    const Ticket ticket = ticketFor(active->profile);
    runOnWorker(
        this, active->handle.strand,
        [client = active->handle.client, pattern] {
            KeyScan scan;
            try {
                scan.dbSize = client->dbSize();
            } catch (...) { // the count is only shown; the scan still runs
            }
            try {
                // A pattern of nothing but blanks becomes nullopt: sent as an empty MATCH it would
                // fit only a key with an empty name. The limit keeps a large database from
                // flooding the list.
                scan.keys =
                    client->scanKeySummaries(pattern.empty() ? std::nullopt : std::optional(pattern), redisScanLimit);
            } catch (...) {
                scan.scanError = std::current_exception();
            }
            return scan;
        },
        [this, ticket, done = std::move(done)](WorkerOutcome<KeyScan> outcome) mutable {
            // Every way out goes through finish, a stale ticket included; otherwise the loading
            // flag would stay up after a switch of connections.
            const auto finish = [this, done = std::move(done)] {
                isLoadingRedis_ = false;
                emit redisChanged();
                callDone(done);
            };
            // The user may have changed connections during the scan, and the old one's keys must
            // not land in the new one's browser.
            if (!isCurrent(ticket)) {
                return finish();
            }
            if (!outcome.succeeded()) {
                showToast(describe(outcome.error), true);
                return finish();
            }
            // Stored before scanError is checked, so the count is renewed even when the scan
            // failed and the earlier key list stays.
            redisDBSize_ = outcome.value->dbSize;
            if (outcome.value->scanError) {
                showToast(describe(outcome.value->scanError), true);
                return finish();
            }
            redisKeys_ = std::move(outcome.value->keys);
            emit redisChanged();
            // finish is handed on as the inspection's done, so the loading flag stays up until the
            // detail has landed.
            if (selectedRedisKey_) { // the inspector shows fresh contents
                return inspectRedisKey(*selectedRedisKey_, finish);
            }
            finish();
        });
}

// The selection is set at once, while the contents follow from the worker. refreshRedisKeys and
// saveRedisString chain on this method, so done is called on each path, including those that show
// nothing.
void DBStudioViewModel::inspectRedisKey(const std::string &key, Done done)
{
    const auto active = activeRedis();
    if (!active) {
        return callDone(done);
    }
    selectedRedisKey_ = key;
    emit redisChanged();
    const Ticket ticket = ticketFor(active->profile);
    runOnWorker(
        this, active->handle.strand, [client = active->handle.client, key] { return client->inspectKey(key); },
        [this, ticket, done = std::move(done)](WorkerOutcome<RedisKeyDetail> outcome) {
            // A result for a connection no longer shown is dropped without a toast, but done still
            // runs so that a waiting chain can end.
            if (isCurrent(ticket)) {
                if (outcome.succeeded()) {
                    selectedRedisDetail_ = std::move(*outcome.value);
                    emit redisChanged();
                } else {
                    showToast(describe(outcome.error), true);
                }
            }
            callDone(done);
        });
}

// A chain of write, rescan, inspection and toast, each step started by the landing of the one
// before. The rescan lets a new key appear in the list, and the inspection selects it. A failed
// write shows its error and skips the rest.
void DBStudioViewModel::saveRedisString(const std::string &key, const std::string &value,
                                        std::optional<std::int64_t> ttlSeconds, Done done)
{
    const auto active = writableRedis();
    if (!active) {
        return callDone(done);
    }
    const Ticket ticket = ticketFor(active->profile);
    runOnWorker(
        this, active->handle.strand,
        [client = active->handle.client, key, value, ttlSeconds] {
            client->setString(key, value, ttlSeconds);
            // Only gives the outcome a value; the callback asks succeeded() and never reads the
            // flag.
            return true;
        },
        [this, ticket, key, done = std::move(done)](WorkerOutcome<bool> outcome) mutable {
            if (!isCurrent(ticket)) {
                return callDone(done);
            }
            if (!outcome.succeeded()) {
                showToast(describe(outcome.error), true);
                return callDone(done);
            }
            // Each step lands only while the connection that saved is still the one shown.
            refreshRedisKeys([this, ticket, key, done = std::move(done)]() mutable {
                if (!isCurrent(ticket)) {
                    return callDone(done);
                }
                inspectRedisKey(key, [this, ticket, key, done = std::move(done)] {
                    if (isCurrent(ticket)) {
                        showToast(t("Saved key '" + key + "'", "'" + key + "' anahtarı kaydedildi"), false);
                    }
                    callDone(done);
                });
            });
        });
}

// Deletes one key and rescans. The number of keys removed is not looked at, so a key that had
// already expired ends the same way as one that was there.
void DBStudioViewModel::deleteRedisKey(const std::string &key, Done done)
{
    const auto active = writableRedis();
    if (!active) {
        return callDone(done);
    }
    const Ticket ticket = ticketFor(active->profile);
    runOnWorker(
        this, active->handle.strand, [client = active->handle.client, key] { return client->deleteKeys({key}); },
        [this, ticket, key, done = std::move(done)](WorkerOutcome<std::int64_t> outcome) mutable {
            if (!isCurrent(ticket)) {
                return callDone(done);
            }
            if (!outcome.succeeded()) {
                showToast(describe(outcome.error), true);
                return callDone(done);
            }
            // Must happen before the rescan: refreshRedisKeys inspects whatever is selected and
            // would otherwise look up the key just deleted.
            if (selectedRedisKey_ == key) {
                selectedRedisKey_.reset();
                selectedRedisDetail_.reset();
                emit redisChanged();
            }
            // Shown whether or not the key existed.
            refreshRedisKeys([this, ticket, key, done = std::move(done)] {
                if (isCurrent(ticket)) {
                    showToast(t("Deleted key '" + key + "'", "'" + key + "' silindi"), false);
                }
                callDone(done);
            });
        });
}

// Puts the newest entry first and rebuilds the whole output text from the kept entries, so an
// entry that drops out leaves the text too. Entries arrive one at a time, so a single pop is
// enough to get back to the limit.
void DBStudioViewModel::addRedisTranscriptEntry(std::string entry)
{
    redisTranscript_.push_front(std::move(entry));
    if (redisTranscript_.size() > redisTranscriptLimit) {
        redisTranscript_.pop_back();
    }
    // The total is added up first so that the joining below does not have to grow the string again
    // and again.
    std::size_t size = 0;
    for (const auto &kept : redisTranscript_) {
        size += kept.size();
    }
    redisRawCommandOutput_.clear();
    redisRawCommandOutput_.reserve(size);
    for (const auto &kept : redisTranscript_) {
        redisRawCommandOutput_ += kept;
    }
    emit redisChanged();
}

// Runs the typed line and writes its echo with the reply or the error to the transcript. A blank
// line and a missing client end without an entry.
void DBStudioViewModel::runRawRedisCommand(Done done)
{
    const auto active = activeRedis();
    if (!active) {
        return callDone(done);
    }
    const std::string line = trimmed(redisRawCommandInput_);
    if (line.empty()) {
        return callDone(done);
    }
    // Credentials typed into the console never reach the transcript.
    const std::string echo = "> " + RedisCommandRedaction::maskedCommandLine(line) + "\n";
    // Used both for a refusal here and for an error from the worker. It holds its own copy of
    // echo, because the second use comes after this method has returned.
    const auto failed = [this, echo](const std::string &description) {
        addRedisTranscriptEntry(echo + "(error) " + description + "\n\n");
    };
    // Judged by the command, so a read-only connection can still be queried. The refusal goes to
    // the transcript instead of a toast, and nothing is sent.
    if (active->profile.readOnly && !RedisClient::isReadOnlyCommand(RESPCodec::parseCommandLine(line))) {
        failed(describe(std::make_exception_ptr(DatabaseDriverError::readOnlyConnection())));
        return callDone(done);
    }
    const Ticket ticket = ticketFor(active->profile);
    runOnWorker(
        this, active->handle.strand,
        [client = active->handle.client, line] { return client->executeRawCommandLine(line); },
        [this, ticket, echo, failed, done = std::move(done)](WorkerOutcome<std::string> outcome) mutable {
            if (!isCurrent(ticket)) {
                return callDone(done);
            }
            if (!outcome.succeeded()) { // the line stays in the input, to be corrected
                failed(describe(outcome.error));
                return callDone(done);
            }
            // For the line PING and the reply text PONG, the entry is "> PING", "PONG" and a blank
            // line that sets it off from the older entry below.
            addRedisTranscriptEntry(echo + *outcome.value + "\n\n");
            redisRawCommandInput_.clear();
            emit redisChanged();
            refreshRedisKeys(std::move(done)); // the command may have changed keys
        });
}

// Lets requestRunActiveSQL judge a Redis line in a query tab by the same test as the console, so
// both accept the same commands.
bool DBStudioViewModel::isReadOnlyRedisCommandLine(std::string_view line)
{
    return RedisClient::isReadOnlyCommand(RESPCodec::parseCommandLine(line));
}

// The way from executeSQL to Redis: the reply is wrapped as a QueryResult, so a tab can show it
// like any other. There is no read-only check here; requestRunActiveSQL makes it before the line
// gets this far.
void DBStudioViewModel::executeRedisCommandLine(const DatabaseConnectionProfile &profile, const std::string &line,
                                                std::function<void(WorkerOutcome<QueryResult>)> land)
{
    const auto found = redisClients_.find(profile.id);
    if (found == redisClients_.end()) {
        // Reported through land and not by a bare return, because land is what takes the tab out
        // of its executing state and records the run.
        WorkerOutcome<QueryResult> outcome;
        outcome.error = std::make_exception_ptr(DatabaseDriverError::notConnected());
        return land(std::move(outcome));
    }
    // The reply is one text: shown as a single cell of a "response" column.
    runOnWorker(
        this, found->second.strand,
        [client = found->second.client, line] {
            // Taken inside the job, so time spent waiting on the strand behind other commands is
            // not counted.
            const auto start = std::chrono::steady_clock::now();
            const std::string reply = client->executeRawCommandLine(line);
            QueryResult result;
            result.columns.push_back(QueryColumn{.index = 0, .name = "response", .dataType = "TEXT"});
            result.rows.push_back(QueryRow{.id = 0, .values = {DBCellValue::text(reply)}});
            result.affectedRows = 1;
            result.executionMs =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            result.executedSQL = line;
            return result;
        },
        std::move(land));
}

} // namespace vorndb
