#pragma once

#include "VornDB/ViewModel/StudioContext.h"
#include "VornDB/ViewModel/StudioSafetyGuard.h"
#include "VornDBCore/Models/QueryResult.h"
#include "VornDBCore/Models/RedisKeyDetail.h"
#include "VornDBCore/Models/RedisKeySummary.h"

#include <QObject>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vorndb {

class RedisClient;

// The key browser and console of the active Redis connection. Each action does nothing when the active
// connection has no Redis client.
class StudioRedis : public QObject {
    Q_OBJECT

public:
    using Done = StudioContext::Done;
    static constexpr std::int64_t redisScanLimit = 250;
    static constexpr std::size_t redisTranscriptLimit = 500; // exchanges kept in the console
    // Of a long exchange the console keeps only its head, and how long it was.
    static constexpr std::size_t redisTranscriptEntryBytes = 64 * 1024;
    // The largest string an inspection loads whole; of a longer one only its head, and its length.
    static constexpr std::size_t redisStringPreviewBytes = 64 * 1024;
    // Members of a hash, list, set or sorted set read at a time; a larger one is shown a page at a time.
    static constexpr std::size_t redisCollectionPageSize = 1000;

    struct TranscriptEntry {
        std::string text; // at most redisTranscriptEntryBytes, whole UTF-8 characters
        std::size_t totalBytes = 0;
    };

    // What the console asks of the Safety Guard.
    struct Neighbours {
        std::function<void(StudioSafetyGuard::HeldAction)> raiseSafetyConfirmation;
    };

    StudioRedis(StudioContext &context, Neighbours neighbours, QObject *parent);

    const std::vector<RedisKeySummary> &redisKeys() const { return redisKeys_; }
    const std::string &redisScanPattern() const { return redisScanPattern_; }
    void setRedisScanPattern(std::string pattern);
    std::int64_t redisDBSize() const { return redisDBSize_; }
    const std::optional<std::string> &selectedRedisKey() const { return selectedRedisKey_; }
    const std::optional<RedisKeyDetail> &selectedRedisDetail() const { return selectedRedisDetail_; }
    const std::string &redisRawCommandInput() const { return redisRawCommandInput_; }
    void setRedisRawCommandInput(std::string line);
    // The console's exchanges, newest first.
    const std::deque<TranscriptEntry> &redisTranscript() const { return redisTranscript_; }
    std::string redisRawCommandOutput() const; // the exchanges as one text, newest first
    bool isLoadingRedis() const { return isLoadingRedis_; }
    // The last scan ended at one of its limits before it reached the end of the database.
    bool redisScanStoppedEarly() const { return redisScanCursor_ != "0"; }

    void refreshRedisKeys(Done done = {});
    // Goes on with a scan that stopped early, from where it stopped, adding the keys it finds.
    void scanRedisKeysOn(Done done = {});
    void inspectRedisKey(const std::string &key, Done done = {});
    // The inspected collection's next page, added after the members already read.
    void loadMoreRedisMembers(Done done = {});
    bool isLoadingRedisPage() const { return isLoadingRedisPage_; }
    // The whole stored bytes of a string key, read on a worker; none when it failed (a toast says why) or
    // the connection changed meanwhile.
    void fetchRedisString(const std::string &key, std::function<void(std::optional<std::string>)> landed);
    // A save's expiry left as the key has it: the check before the write has made sure that is the one
    // the user was shown.
    struct KeepTTL {};
    static constexpr KeepTTL keepTTL{};
    // The value with a new expiry: at least one second, or none.
    void saveRedisString(const std::string &key, const std::string &value, std::optional<std::int64_t> ttlSeconds,
                         Done done = {});
    void saveRedisString(const std::string &key, const std::string &value, KeepTTL, Done done = {});
    // Only the time to live: an expiry of at least one second, or none.
    void saveRedisTTL(const std::string &key, std::optional<std::int64_t> ttlSeconds, Done done = {});
    // Nothing changed: only checks that the key still holds what the user was shown (it is refused as a
    // write would be), and says it is saved.
    void saveRedisTTL(const std::string &key, KeepTTL, Done done = {});
    // A new string key. Unless `replaceExisting`, a key of that name stays as it is and `landed` gets its
    // type; it gets none when the key was written or the write failed (a toast says so).
    void createRedisString(const std::string &key, const std::string &value, bool replaceExisting,
                           std::function<void(std::optional<std::string> existingType)> landed);
    void deleteRedisKey(const std::string &key, Done done = {});

    // A save, a time-to-live change or a delete refused because the key no longer held what the user
    // was shown, its value or its expiry: nothing was written; `current` is what it holds now, with its
    // time to live (none when it is gone).
    enum class WriteAction : std::uint8_t { save, ttl, remove };
    struct WriteConflict {
        WriteAction action = WriteAction::save;
        std::string key;
        std::optional<RedisKeyDetail> current;
        bool operator==(const WriteConflict &) const = default;
    };
    const std::optional<WriteConflict> &redisWriteConflict() const { return redisWriteConflict_; }
    // The user's choice after a refusal: the current value into the inspector, or the edits kept as they
    // are, to be written over the value now shown to the user by a further save.
    void loadConflictingValue();
    void dismissWriteConflict();
    // A line the rating calls destructive on a guarded connection waits for the Safety Guard.
    void runRawRedisCommand(Done done = {});

    // A line rated for the active connection by what its server says of the command, asked on the
    // connection's worker. `shown` is what the Safety Guard shows: the line masked, after the queued
    // commands it runs.
    struct LineRating {
        SQLSafetyAssessment assessment;
        bool onlyQueues = false; // inside a transaction: rated with its EXEC
        std::string shown;
    };
    // Lands none when the active connection changed meanwhile.
    void rateCommandLine(const std::string &line, std::function<void(std::optional<LineRating>)> landed);
    // The live rating: only what the connection's client was told already, no exchange; without a client,
    // the worst the line could do.
    static SQLSafetyAssessment assessKnown(std::string_view line, EnvironmentTag environment, RedisClient *client);

    // The workbench on a Redis connection: the text is one console line, its reply one cell.
    static bool isReadOnlyCommandLine(std::string_view line);
    // The line as the history keeps it: credentials masked.
    static std::string historyText(const std::string &line);
    // An error `line` drew, as the transcript and the history may show it: the server quotes refused
    // arguments, ACL rules with passwords among them.
    static std::string historyMessage(const std::string &message, const std::string &line);
    void executeCommandLine(const std::string &line, std::function<void(WorkerOutcome<QueryResult>)> land);

    // Forgets the keys, the selection, the scan pattern and the console's unsent line: the connection changed.
    void resetWorkspace();

signals:
    void redisChanged();      // keys, selection, detail, transcript and loading flag
    void redisInputChanged(); // the scan pattern and the console line
    // One exchange went on top of the transcript; the oldest may have dropped off its end.
    void redisTranscriptAdded();
    // Members went onto the end of the inspected collection, or a page's load began or ended.
    void redisPageChanged();

private:
    // The active Redis connection when it may be written; a read-only one is refused with a toast.
    std::optional<StudioContext::ActiveRedis> writableRedis();
    void addRedisTranscriptEntry(std::string entry);
    void addRedisTranscriptEntry(TranscriptEntry entry);
    // A write landed: the list and the inspector are read again, then the toast.
    void afterWrite(StudioContext::Ticket ticket, const std::string &key, Done done);
    void afterDelete(StudioContext::Ticket ticket, const std::string &key, Done done);
    // A write of one key, checked against what the user last saw of it and, where the connection's
    // rule says so, confirmed through the Safety Guard first.
    // No command: only the check, which needs no confirmation.
    void checkedWrite(WriteAction action, const std::string &key, std::vector<std::string> command, Done done);
    void sendCheckedWrite(WriteAction action, const std::string &key, const std::optional<std::string> &seen,
                          const std::vector<std::string> &command, Done done);
    // The digest of the key as last inspected; "" for a key never shown, which must then not exist.
    std::optional<std::string> seenDigest(const std::string &key) const;
    void setDetail(RedisKeyDetail detail);
    void sendConsoleLine(const StudioContext::ActiveRedis &active, const std::string &line, Done done);
    // The console line held for the guard's action `heldID`, confirmed: it runs now.
    void runHeldConsoleLine(const UUID &heldID, Done done);
    void addScannedKeys(std::vector<RedisKeySummary> found);
    void rememberPagedMembers();
    void addPage(RedisCollectionPage page);

    StudioContext &context_;
    Neighbours neighbours_;
    std::vector<RedisKeySummary> redisKeys_;
    std::string redisScanCursor_ = "0"; // where the last scan would go on; "0" when it reached the end
    std::string scannedPattern_;        // the trimmed pattern of that scan
    std::string redisScanPattern_ = "*";
    std::int64_t redisDBSize_ = 0;
    std::optional<std::string> selectedRedisKey_;
    std::optional<RedisKeyDetail> selectedRedisDetail_;
    std::unordered_map<std::string, std::optional<std::string>> seenDigests_; // by key, at its last inspection
    std::optional<WriteConflict> redisWriteConflict_;
    std::unordered_set<std::string> pagedSeen_; // a paged set's members or hash's fields read so far
    bool isLoadingRedisPage_ = false;
    std::string redisRawCommandInput_;
    std::deque<TranscriptEntry> redisTranscript_; // newest first
    bool isLoadingRedis_ = false;
    struct HeldLine {
        UUID heldID;
        std::string line;
    };
    std::optional<HeldLine> heldConsoleLine_;
};

} // namespace vorndb
