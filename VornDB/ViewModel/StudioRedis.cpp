/*
 * Drives a Redis connection's key browser, value inspector, string reading and creation, and
 * command console. Apart from executeCommandLine, a request notes a ticket for the active
 * connection, runs its client calls on that connection's strand and lets the outcome take effect
 * only if the ticket is still current. Continued scans and member pages also compare the cursor
 * they began from, so a late page does not join a newer list. A console line is rated first, then
 * sent or parked in heldConsoleLine_ until the confirmation comes back with its id; after a
 * successful send the keys are read again unless a transaction is open.
 */
#include "VornDB/ViewModel/StudioRedis.h"

#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/RedisRESPDriver/RESPCodec.h"
#include "VornDBCore/RedisRESPDriver/RedisCheckedWrite.h"
#include "VornDBCore/RedisRESPDriver/RedisClient.h"
#include "VornDBCore/RedisRESPDriver/RedisCommandRedaction.h"
#include "VornDBCore/RedisRESPDriver/RedisKeyOrder.h"
#include "VornDBCore/RedisRESPDriver/RedisSafetyRating.h"
#include "VornDBCore/Store/SecretRedactor.h"
#include "VornKit/Text/UnicodeText.h"

#include <chrono>
#include <unordered_map>
#include <unordered_set>

namespace vorndb {

namespace {

std::string trimmed(const std::string &text)
{
    return std::string(vorn::UnicodeText::trimmed(text));
}

// Carries the scan's failure as data beside the key count, so a scan that throws does not take the
// count down with it.
struct KeyScan {
    std::int64_t dbSize = 0;
    std::vector<RedisKeySummary> keys;
    // Redis uses "0" both to begin a SCAN and to say that the iteration is complete.
    std::string cursor = "0";
    std::exception_ptr scanError;
};

// An empty pattern is passed on as no pattern: as a glob it would match only a key with an empty
// name.
std::optional<std::string> matchOf(const std::string &pattern)
{
    return pattern.empty() ? std::nullopt : std::optional(pattern);
}

} // namespace

StudioRedis::StudioRedis(StudioContext &context, Neighbours neighbours, QObject *parent)
    : QObject(parent), context_(context), neighbours_(std::move(neighbours))
{
}

// Read-only profiles are refused here, with the failure already shown, so createRedisString can
// treat a refusal just like having no connection.
std::optional<StudioContext::ActiveRedis> StudioRedis::writableRedis()
{
    auto active = context_.activeRedis();
    if (active && active->profile.readOnly) {
        context_.showFailure(std::make_exception_ptr(DatabaseDriverError::readOnlyConnection()));
        return std::nullopt;
    }
    return active;
}

void StudioRedis::resetWorkspace()
{
    // The two loading flags are not reset here. A request still running clears its own flag when
    // it lands, even if its connection is no longer the current one.
    redisKeys_.clear();
    redisScanCursor_ = "0";
    // A confirmation still on screen then finds no line under its id, and going on with it sends
    // nothing.
    heldConsoleLine_.reset();
    selectedRedisKey_.reset();
    selectedRedisDetail_.reset();
    seenDigests_.clear();
    redisWriteConflict_.reset();
    pagedSeen_.clear();
    redisDBSize_ = 0;
    emit redisChanged();
    // The pattern and the unsent line were typed for the previous connection: the next one starts afresh.
    if (redisScanPattern_ != "*" || !redisRawCommandInput_.empty()) {
        redisScanPattern_ = "*";
        redisRawCommandInput_.clear();
        emit redisInputChanged();
    }
}

void StudioRedis::setRedisScanPattern(std::string pattern)
{
    redisScanPattern_ = std::move(pattern);
    emit redisInputChanged();
}

void StudioRedis::setRedisRawCommandInput(std::string line)
{
    redisRawCommandInput_ = std::move(line);
    emit redisInputChanged();
}

void StudioRedis::refreshRedisKeys(Done done)
{
    const auto active = context_.activeRedis();
    if (!active) {
        return callDone(done);
    }
    isLoadingRedis_ = true;
    emit redisChanged();
    // Taken once, before the worker starts: the same text filters the scan and is later stored as
    // scannedPattern_, whatever is typed meanwhile.
    const std::string pattern = trimmed(redisScanPattern_);
    const StudioContext::Ticket ticket = context_.ticketFor(active->profile);
    runOnWorker(
        this, active->handle.strand,
        [client = active->handle.client, pattern] {
            KeyScan scan;
            try {
                scan.dbSize = client->dbSize();
            } catch (...) { // the count is only shown; the scan still runs
            }
            try {
                // scan.cursor goes in as the starting point and comes back as the place to go on
                // from, which scanRedisKeysOn later uses.
                scan.keys = client->scanKeySummaries(matchOf(pattern), redisScanLimit, scan.cursor);
            } catch (...) {
                // Caught here rather than left to the worker, because an escaping exception would
                // lose the dbSize already read.
                scan.scanError = std::current_exception();
            }
            return scan;
        },
        [this, ticket, pattern, done = std::move(done)](WorkerOutcome<KeyScan> outcome) mutable {
            // Each path out of this callback goes through finish, including the one for a
            // connection that is no longer current; a path without it would leave the loading flag
            // set and the caller waiting.
            const auto finish = [this, done = std::move(done)] {
                isLoadingRedis_ = false;
                emit redisChanged();
                callDone(done);
            };
            if (!context_.isCurrent(ticket)) {
                return finish();
            }
            if (!outcome.succeeded()) {
                context_.showFailure(outcome.error);
                return finish();
            }
            // Applied before the scan error is looked at, so a failed scan updates the count while
            // the earlier keys and cursor stay. If the count itself failed, this is the struct's
            // initial 0.
            redisDBSize_ = outcome.value->dbSize;
            if (outcome.value->scanError) {
                context_.showFailure(outcome.value->scanError);
                return finish();
            }
            redisKeys_ = std::move(outcome.value->keys);
            redisScanCursor_ = std::move(outcome.value->cursor);
            // Later pages filter by this pattern and not by the input, which may have been edited
            // since; the cursor belongs to the scan that used it.
            scannedPattern_ = pattern;
            emit redisChanged();
            if (selectedRedisKey_) { // the inspector shows fresh contents
                // finish travels as the inspection's callback, so the loading flag falls and
                // `done` runs only after the detail has landed or failed.
                return inspectRedisKey(*selectedRedisKey_, finish);
            }
            finish();
        });
}

void StudioRedis::scanRedisKeysOn(Done done)
{
    const auto active = context_.activeRedis();
    // A second continuation during a load would start from the same cursor and fetch the same keys
    // again, so it ends at once.
    if (!active || !redisScanStoppedEarly() || isLoadingRedis_) {
        return callDone(done);
    }
    isLoadingRedis_ = true;
    emit redisChanged();
    const StudioContext::Ticket ticket = context_.ticketFor(active->profile);
    runOnWorker(
        this, active->handle.strand,
        [client = active->handle.client, pattern = scannedPattern_, from = redisScanCursor_] {
            // The copied cursor replaces the default "0", which would begin the scan from the
            // start again.
            KeyScan scan;
            scan.cursor = from;
            try {
                scan.keys = client->scanKeySummaries(matchOf(pattern), redisScanLimit, scan.cursor);
            } catch (...) {
                scan.scanError = std::current_exception();
            }
            return scan;
        },
        [this, ticket, pattern = scannedPattern_, from = redisScanCursor_,
         done = std::move(done)](WorkerOutcome<KeyScan> outcome) mutable {
            isLoadingRedis_ = false;
            // Only onto the scan it goes on with: a new scan in between has a list of its own.
            if (context_.isCurrent(ticket) && pattern == scannedPattern_ && from == redisScanCursor_) {
                // A failure of the scan call arrives in scanError, since the worker caught it;
                // outcome.error covers the rest. Either way the old cursor and list stay, so the
                // same page can be asked for again.
                const std::exception_ptr error = outcome.succeeded() ? outcome.value->scanError : outcome.error;
                if (error) {
                    context_.showFailure(error);
                } else {
                    redisScanCursor_ = std::move(outcome.value->cursor);
                    addScannedKeys(std::move(outcome.value->keys));
                }
            }
            emit redisChanged();
            callDone(done);
        });
}

// Merges a page into the list, as SCAN may return a key more than once. The present list is walked
// first and the first summary of a key wins: with a and c listed, a page of b and c gives a, b, c
// with the old summary of c.
void StudioRedis::addScannedKeys(std::vector<RedisKeySummary> found)
{
    std::unordered_map<std::string, RedisKeySummary> byKey;
    std::vector<std::string> order;
    for (auto *list : {&redisKeys_, &found}) {
        for (RedisKeySummary &summary : *list) {
            if (!byKey.contains(summary.key)) {
                order.push_back(summary.key);
                byKey.emplace(summary.key, std::move(summary));
            }
        }
    }
    // Only the names are sorted; the summaries are then fetched from the map in that order. at()
    // cannot fail, because each name entered `order` together with its map entry.
    RedisKeyOrder::sortIgnoringCase(order);
    redisKeys_.clear();
    redisKeys_.reserve(order.size());
    for (const std::string &key : order) {
        redisKeys_.push_back(std::move(byKey.at(key)));
    }
}

void StudioRedis::inspectRedisKey(const std::string &key, Done done)
{
    const auto active = context_.activeRedis();
    if (!active) {
        return callDone(done);
    }
    // The selection changes at once, while selectedRedisDetail_ may still describe the earlier key
    // until the inspection lands. Code that needs the two to match has to compare the keys, and
    // paging takes its key from the detail for that reason.
    selectedRedisKey_ = key;
    emit redisChanged();
    const StudioContext::Ticket ticket = context_.ticketFor(active->profile);
    runOnWorker(
        this, active->handle.strand,
        [client = active->handle.client, key, writable = !active->profile.readOnly] {
            // Only a connection that may write needs to know what a write would overwrite.
            return writable ? RedisCheckedWrite::inspect(*client, key, redisStringPreviewBytes, redisCollectionPageSize)
                            : client->inspectKey(key, redisStringPreviewBytes, redisCollectionPageSize);
        },
        [this, ticket, done = std::move(done)](WorkerOutcome<RedisKeyDetail> outcome) {
            if (context_.isCurrent(ticket)) {
                if (outcome.succeeded()) {
                    setDetail(std::move(*outcome.value));
                    // Has to follow setDetail, as it rebuilds the set of seen members from the
                    // detail now selected.
                    rememberPagedMembers();
                    emit redisChanged();
                } else {
                    context_.showFailure(outcome.error);
                }
            }
            callDone(done);
        });
}

// Seeds the set that addPage uses to drop repeats. Hash fields and set members can share it
// because a Redis key holds a single type; list items stay out, as a list may rightly contain
// equal values.
void StudioRedis::rememberPagedMembers()
{
    // Cleared even when the new detail is not paged, or members of the previous key would be taken
    // for repeats in the next one.
    pagedSeen_.clear();
    const auto &detail = selectedRedisDetail_;
    if (!detail || !detail->collectionPaged) {
        return;
    }
    for (const RedisHashEntry &entry : detail->hashEntries) {
        pagedSeen_.insert(entry.field);
    }
    for (const std::string &member : detail->setMembers) {
        pagedSeen_.insert(member);
    }
}

void StudioRedis::loadMoreRedisMembers(Done done)
{
    const auto active = context_.activeRedis();
    // Without a collection cursor there is no further page. The loading flag keeps a second
    // request from fetching the page that the first is already reading.
    if (!active || !selectedRedisDetail_ || !selectedRedisDetail_->collectionCursor || isLoadingRedisPage_) {
        return callDone(done);
    }
    isLoadingRedisPage_ = true;
    emit redisPageChanged();
    // Copied before the worker starts, because another inspection may replace the detail while the
    // page is being read.
    const std::string key = selectedRedisDetail_->key;
    const std::string type = selectedRedisDetail_->type;
    const std::string from = *selectedRedisDetail_->collectionCursor;
    const StudioContext::Ticket ticket = context_.ticketFor(active->profile);
    runOnWorker(
        this, active->handle.strand,
        [client = active->handle.client, key, type, from] {
            return client->collectionPage(key, type, from, redisCollectionPageSize);
        },
        [this, ticket, key, from, done = std::move(done)](WorkerOutcome<RedisCollectionPage> outcome) mutable {
            isLoadingRedisPage_ = false;
            // Bound by reference to the member, so the checks below see the detail as it is at
            // landing and not as it was when the page was requested.
            auto &detail = selectedRedisDetail_;
            // Only onto the inspection it goes on with: a key inspected since has pages of its own.
            if (context_.isCurrent(ticket) && detail && detail->key == key && detail->collectionCursor == from) {
                if (outcome.succeeded()) {
                    addPage(std::move(*outcome.value));
                } else {
                    // The cursor is not moved on after a failure, so the next request reads the
                    // same page.
                    context_.showFailure(outcome.error);
                }
            }
            emit redisPageChanged();
            callDone(done);
        });
}

void StudioRedis::addPage(RedisCollectionPage page)
{
    // The caller has to make sure that a detail is present; loadMoreRedisMembers checks it just
    // before the call.
    RedisKeyDetail &detail = *selectedRedisDetail_;
    std::string lines;
    const auto line = [&lines](const std::string &text) {
        lines += '\n';
        lines += text;
    };
    // A scan may give a member twice; it is shown once.
    for (RedisHashEntry &entry : page.hashEntries) {
        // insert().second is true only for a field not seen before. The line is built before the
        // entry is moved, since the move may leave its strings empty.
        if (pagedSeen_.insert(entry.field).second) {
            line(entry.field + ": " + entry.value);
            detail.hashEntries.push_back(std::move(entry));
        }
    }
    for (RedisSortedSetMember &member : page.zsetMembers) {
        line(member.member + " (" + member.score + ")");
        detail.zsetMembers.push_back(std::move(member));
    }
    for (std::string &item : page.items) {
        // List items are appended without the repeat check, so two equal items both show; any
        // other type arriving in `items` is handled as set members.
        if (detail.type == "list") {
            line(item);
            detail.listItems.push_back(std::move(item));
        } else if (pagedSeen_.insert(item).second) {
            line(item);
            detail.setMembers.push_back(std::move(item));
        }
    }
    // Every added line begins with a newline, which joins it to the text before. A preview "a: 1"
    // with "\nb: 2" becomes two lines, while an empty preview drops the first newline and becomes
    // "b: 2". A page of nothing but repeats adds nothing.
    detail.rawPreview += detail.rawPreview.empty() && !lines.empty() ? lines.substr(1) : lines;
    // Advances even if the page brought nothing new; an empty `next` ends the paging.
    detail.collectionCursor = std::move(page.next);
}

void StudioRedis::fetchRedisString(const std::string &key, std::function<void(std::optional<std::string>)> landed)
{
    const auto active = context_.activeRedis();
    if (!active) {
        return landed(std::nullopt);
    }
    const StudioContext::Ticket ticket = context_.ticketFor(active->profile);
    runOnWorker(
        this, active->handle.strand,
        [client = active->handle.client, key]() -> std::optional<std::string> {
            RESPValue reply = client->sendCommand({"GET", key});
            // An existing key with an empty string still gives a value here; none is kept for a
            // reply that is not a bulk string, such as the null for a missing key.
            if (const auto *bulk = std::get_if<RESPValue::BulkString>(&reply.storage())) {
                return bulk->bytes;
            }
            return std::nullopt;
        },
        [this, ticket, key, landed = std::move(landed)](WorkerOutcome<std::optional<std::string>> outcome) mutable {
            if (!context_.isCurrent(ticket)) {
                return landed(std::nullopt);
            }
            if (!outcome.succeeded()) {
                context_.showFailure(outcome.error);
                return landed(std::nullopt);
            }
            // Two levels of optional meet here: the outer one says that the worker succeeded, the
            // inner one whether the key had a string.
            if (!*outcome.value) {
                context_.showToast(
                    context_.t("The key '" + key + "' no longer exists.", "'" + key + "' anahtarı artık yok."), true);
                return landed(std::nullopt);
            }
            landed(std::move(*outcome.value));
        });
}

// A string handed to `landed` is the type of the key that stood in the way. None covers success as
// well as a missing or changed connection and a failure already shown, so the caller cannot read
// it as proof of a write.
void StudioRedis::createRedisString(const std::string &key, const std::string &value, bool replaceExisting,
                                    std::function<void(std::optional<std::string>)> landed)
{
    const auto active = writableRedis();
    if (!active) {
        return landed(std::nullopt);
    }
    const StudioContext::Ticket ticket = context_.ticketFor(active->profile);
    runOnWorker(
        this, active->handle.strand,
        [client = active->handle.client, key, value, replaceExisting]() -> std::optional<std::string> {
            if (replaceExisting) {
                client->setString(key, value, std::nullopt);
                return std::nullopt;
            }
            // NX: the server keeps a key of that name, whatever its type, even one made a moment ago.
            if (client->sendCommand({"SET", key, value, "NX"}).kind() == RESPValue::Kind::null) {
                return client->sendCommand({"TYPE", key}).stringValue().value_or("unknown");
            }
            return std::nullopt;
        },
        [this, ticket, key, landed = std::move(landed)](WorkerOutcome<std::optional<std::string>> outcome) mutable {
            if (!context_.isCurrent(ticket)) {
                return landed(std::nullopt);
            }
            if (!outcome.succeeded()) {
                context_.showFailure(outcome.error);
                return landed(std::nullopt);
            }
            if (*outcome.value) {
                return landed(*outcome.value);
            }
            // The caller hears of the success first; the follow-up for the written key starts
            // after that.
            landed(std::nullopt);
            afterWrite(ticket, key, {});
        });
}

namespace {

// The head of `text` of at most `limit` bytes, not ending inside a UTF-8 sequence.
StudioRedis::TranscriptEntry boundedEntry(std::string text, std::size_t limit)
{
    StudioRedis::TranscriptEntry entry{.text = std::move(text), .totalBytes = 0};
    // Taken before the cut, so an entry can tell how long the whole text was.
    entry.totalBytes = entry.text.size();
    if (entry.text.size() > limit) {
        std::size_t end = limit;
        // Steps back while the first byte to be dropped is a UTF-8 continuation byte. For "abc€"
        // (6 bytes) and a limit of 4, byte 4 is 0x82, so the end moves to 3, where 0xE2 starts the
        // character, and "abc" remains.
        while (end > 0 && (static_cast<unsigned char>(entry.text[end]) & 0xC0) == 0x80) {
            --end;
        }
        entry.text.resize(end);
        // resize keeps the old capacity, so without this a short entry would go on holding the
        // memory of the whole reply.
        entry.text.shrink_to_fit();
    }
    return entry;
}

} // namespace

void StudioRedis::addRedisTranscriptEntry(std::string entry)
{
    addRedisTranscriptEntry(boundedEntry(std::move(entry), redisTranscriptEntryBytes));
}

void StudioRedis::addRedisTranscriptEntry(TranscriptEntry entry)
{
    redisTranscript_.push_front(std::move(entry));
    // One removal is enough, as each call adds one entry. New entries go to the front, so the one
    // dropped is the oldest.
    if (redisTranscript_.size() > redisTranscriptLimit) {
        redisTranscript_.pop_back();
    }
    emit redisTranscriptAdded();
    emit redisChanged();
}

std::string StudioRedis::redisRawCommandOutput() const
{
    std::string output;
    for (const TranscriptEntry &entry : redisTranscript_) {
        output += entry.text;
    }
    return output;
}

void StudioRedis::runRawRedisCommand(Done done)
{
    const auto active = context_.activeRedis();
    if (!active) {
        return callDone(done);
    }
    const std::string line = trimmed(redisRawCommandInput_);
    if (line.empty()) {
        return callDone(done);
    }
    const DatabaseConnectionProfile &profile = active->profile;
    // Read once by the reader that sends it: the gate and the rating see the words the server gets.
    const std::vector<std::string> arguments = RESPCodec::parseCommandLine(line);
    if (profile.readOnly && !RedisClient::isReadOnlyCommand(arguments)) {
        addRedisTranscriptEntry("> " + RedisCommandRedaction::maskedCommandLine(line) + "\n(error) " +
                                context_.describe(std::make_exception_ptr(DatabaseDriverError::readOnlyConnection())) +
                                "\n\n");
        return callDone(done);
    }
    // The same guard as the workbench's on this connection: the line waits for the user's answer.
    rateCommandLine(line, [this, line, done = std::move(done)](std::optional<LineRating> rated) mutable {
        const auto current = context_.activeRedis();
        if (!rated || !current) {
            return callDone(done);
        }
        const DatabaseConnectionProfile &ratedFor = current->profile;
        // A command that is only queued changes no keys yet. It passes without a question, and the
        // rating of EXEC brings the queued commands up for confirmation together.
        if (rated->onlyQueues ||
            !rated->assessment.requiresConfirmation(ratedFor.environment, context_.settings().confirmDestructiveOnLocal,
                                                    context_.settings().alwaysConfirmProd)) {
            return sendConsoleLine(*current, line, std::move(done));
        }
        // The guard shows the line with its secrets masked; the line itself stays here, dropped when the
        // workspace is reset.
        const UUID heldID = UUID::random();
        // Stored before the guard is raised, so the line is there however soon the answer comes.
        // There is one slot: a second held line replaces the first, whose confirmation then
        // carries an id that no longer matches.
        heldConsoleLine_ = HeldLine{heldID, line};
        neighbours_.raiseSafetyConfirmation(
            {.id = heldID,
             .title = context_.t("Safety Guard Warning", "Güvenlik Kalkanı Uyarısı"),
             .text = rated->shown,
             .assessment = std::move(rated->assessment),
             .environment = ratedFor.environment,
             .profileID = ratedFor.id,
             .proceed = [this, heldID](Done confirmed) { runHeldConsoleLine(heldID, std::move(confirmed)); }});
        // Runs once the question is raised, not once the command has run; the confirmed send gets
        // a callback of its own.
        callDone(done);
    });
}

void StudioRedis::rateCommandLine(const std::string &line, std::function<void(std::optional<LineRating>)> landed)
{
    const auto active = context_.activeRedis();
    if (!active) {
        return landed(std::nullopt);
    }
    const StudioContext::Ticket ticket = context_.ticketFor(active->profile);
    runOnWorker(
        this, active->handle.strand,
        [client = active->handle.client, line, environment = active->profile.environment] {
            auto rating = RedisSafetyRating::rate(RESPCodec::parseCommandLine(line), environment, *client, true);
            LineRating rated{.assessment = std::move(rating.assessment), .onlyQueues = rating.onlyQueues, .shown = {}};
            // A bundle is shown whole: the user confirms what EXEC runs, not only the word.
            if (!rating.bundle.empty()) {
                // With two commands queued, the user sees MULTI, the two commands and the typed
                // line, one below the other and each queued command masked.
                rated.shown = "MULTI\n";
                for (const auto &queued : rating.bundle) {
                    rated.shown += RedisCommandRedaction::maskedCommand(queued) + "\n";
                }
            }
            rated.shown += RedisCommandRedaction::maskedCommandLine(line);
            return rated;
        },
        [this, ticket, landed = std::move(landed)](WorkerOutcome<LineRating> outcome) {
            // A failed rating is handed on as none, the same as a changed connection, so a line
            // that could not be rated is never treated as harmless.
            if (!context_.isCurrent(ticket) || !outcome.succeeded()) {
                return landed(std::nullopt);
            }
            landed(std::move(*outcome.value));
        });
}

SQLSafetyAssessment StudioRedis::assessKnown(std::string_view line, EnvironmentTag environment, RedisClient *client)
{
    const auto arguments = RESPCodec::parseCommandLine(line);
    // With no client to rate against, the answer is the cautious one: any line with at least one
    // word counts as destructive, even a plain GET, and only an empty line as safe.
    if (client == nullptr) {
        SQLSafetyAssessment unknown;
        unknown.level = arguments.empty() ? SQLSafetyLevel::safe : SQLSafetyLevel::destructive;
        return unknown;
    }
    return RedisSafetyRating::rate(arguments, environment, *client, false).assessment;
}

void StudioRedis::runHeldConsoleLine(const UUID &heldID, Done done)
{
    const auto active = context_.activeRedis();
    // The id ties the answer to the line it was asked about; a confirmation for a line since
    // replaced or dropped ends here.
    if (!active || !heldConsoleLine_ || heldConsoleLine_->heldID != heldID) {
        return callDone(done);
    }
    // Moved out and cleared before sending, so going on twice with the same confirmation sends the
    // line once.
    const std::string line = std::move(heldConsoleLine_->line);
    heldConsoleLine_.reset();
    sendConsoleLine(*active, line, std::move(done));
}

void StudioRedis::sendConsoleLine(const StudioContext::ActiveRedis &active, const std::string &line, Done done)
{
    // Credentials typed into the console never reach the transcript.
    const std::string echo = "> " + RedisCommandRedaction::maskedCommandLine(line) + "\n";
    // A server error may repeat words of the command, so its text is redacted against the line
    // before it joins the transcript.
    const auto failed = [this, echo, line](const std::string &description) {
        addRedisTranscriptEntry(echo + "(error) " + historyMessage(description, line) + "\n\n");
    };
    const StudioContext::Ticket ticket = context_.ticketFor(active.profile);
    runOnWorker(
        this, active.handle.strand,
        [client = active.handle.client, line, echo] {
            const auto arguments = RESPCodec::parseCommandLine(line);
            // A line that parses to no words is echoed without contacting the server.
            if (arguments.empty()) {
                return boundedEntry(echo + "\n\n", redisTranscriptEntryBytes);
            }
            // EXEC's replies are read against the commands it ran, known only until it runs.
            const auto queued = client->queuedCommands().value_or(std::vector<std::vector<std::string>>{});
            // The reply is redacted while it still has its structure, before it is formatted and
            // cut; the arguments and queued commands tell which parts to mask.
            const RESPValue reply = SecretRedactor::redactRedisReply(client->sendCommand(arguments), arguments, queued);
            // A long reply is cut here, off the GUI thread; only its head travels on.
            return boundedEntry(echo + reply.prettyFormatted(0) + "\n\n", redisTranscriptEntryBytes);
        },
        [this, ticket, failed, done = std::move(done)](WorkerOutcome<TranscriptEntry> outcome) mutable {
            // The command has already run by this point; only its output, the clearing of the
            // input and the key refresh are skipped, as they belong to the connection it was sent
            // on.
            if (!context_.isCurrent(ticket)) {
                return callDone(done);
            }
            if (!outcome.succeeded()) { // the line stays in the input, to be corrected
                failed(context_.describeFailure(outcome.error).joined());
                return callDone(done);
            }
            addRedisTranscriptEntry(std::move(*outcome.value));
            redisRawCommandInput_.clear();
            emit redisChanged();
            // Inside a transaction the scan would only be queued; EXEC's turn reads the keys again.
            const auto current = context_.activeRedis();
            if (current && current->handle.client->queuedCommands()) {
                return callDone(done);
            }
            refreshRedisKeys(std::move(done)); // the command may have changed keys
        });
}

bool StudioRedis::isReadOnlyCommandLine(std::string_view line)
{
    return RedisClient::isReadOnlyCommand(RESPCodec::parseCommandLine(line));
}

std::string StudioRedis::historyText(const std::string &line)
{
    // Masked already in memory, where the history list shows it. A line without credentials keeps its
    // own spelling.
    const auto arguments = RESPCodec::parseCommandLine(line);
    // Comparing the parsed arguments before and after masking shows whether anything was hidden.
    // Parsing drops details such as repeated spaces, so the original line is returned when nothing
    // changed.
    return RedisCommandRedaction::maskedArguments(arguments) != arguments
               ? RedisCommandRedaction::maskedCommandLine(line)
               : line;
}

std::string StudioRedis::historyMessage(const std::string &message, const std::string &line)
{
    return SecretRedactor::redactRedisMessage(message, line);
}

// No ticket is taken here: `land` receives the outcome even if another connection has become
// active since, and judging that is up to the caller. Without a connection `land` runs at once,
// inside this call, with the error.
void StudioRedis::executeCommandLine(const std::string &line, std::function<void(WorkerOutcome<QueryResult>)> land)
{
    const auto active = context_.activeRedis();
    if (!active) {
        WorkerOutcome<QueryResult> outcome;
        outcome.error = std::make_exception_ptr(DatabaseDriverError::notConnected());
        return land(std::move(outcome));
    }
    // The reply is one text: shown as a single cell of a "response" column.
    runOnWorker(
        this, active->handle.strand,
        [client = active->handle.client, line] {
            // Started inside the job, so the time covers the command and building the result but
            // not the wait for earlier work on the strand.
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
