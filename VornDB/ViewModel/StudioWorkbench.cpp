/*
 * Holds the SQL tabs, query history and snippets, rates each tab's text for safety, and takes a
 * tab's text through the gates to its run. Every text change passes through sqlChanged, which
 * gives it a new generation; a rating counts as current only while its generation and its
 * SafetyKey both match. A run goes from requestRunActiveSQL over the read-only check and holdOrRun
 * to executeSQL, possibly pausing for a confirmation, and its outcome lands in the tab and the
 * history. Late answers find their tab by id, since tabs may close or the connection may change
 * meanwhile. History and snippets are written out only once the saved lists have landed.
 */
#include "VornDB/ViewModel/StudioWorkbench.h"

#include "VornDB/ViewModel/StudioRedis.h"
#include "VornDBCore/Models/DatabaseEngineDescription.h"
#include "VornDBCore/Models/SecretNames.h"
#include "VornDBCore/RedisRESPDriver/RedisSafetyRating.h"
#include "VornDBCore/SQLTools/SQLAnalyzerAndFormatter.h"
#include "VornDBCore/SQLTools/SQLWords.h"
#include "VornDBCore/Store/ConnectionStore.h"
#include "VornDBCore/Store/SecretRedactor.h"
#include "VornKit/Text/ASCIICase.h"
#include "VornKit/Text/UnicodeText.h"

#include <algorithm>
#include <array>
#include <chrono>

namespace vorndb {

namespace {

// Measured on the steady clock, so a change of the system time during a run cannot distort the
// duration.
double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// A text up to this size is rated as it is typed; a longer one once typing pauses, on a worker.
constexpr std::size_t ratedAtOnceBytes = 64 * 1024;
constexpr int typingPauseMilliseconds = 300;

} // namespace

// The pause timer is set up before the first tab is announced, because sqlChanged goes through
// rateStaleTabs, which may start it. The first tab is made directly rather than by addQueryTab, so
// activeQueryTabID_ names an existing tab from the beginning.
StudioWorkbench::StudioWorkbench(StudioContext &context, Neighbours neighbours, QObject *parent)
    : QObject(parent), context_(context), neighbours_(std::move(neighbours)), ratingPause_(new QTimer(this))
{
    ratingPause_->setSingleShot(true);
    ratingPause_->setInterval(typingPauseMilliseconds);
    connect(ratingPause_, &QTimer::timeout, this, [this] { rateStaleTabs(true); });
    SQLQueryTab first;
    first.title = "Query 1";
    activeQueryTabID_ = first.id;
    queryTabs_.push_back(std::move(first));
    sqlChanged(queryTabs_.back());
    context_.takeSavedLists([this](StudioContext::SavedLists saved) { landSavedLists(std::move(saved)); });
}

// Saved entries go behind those made while the lists were loading, which keeps both lists newest
// first: with 2 runs made meanwhile and 50 saved, the 2 stay in front of the 50. Only a list that
// had entries of its own is written back, as the other one equals what was read.
void StudioWorkbench::landSavedLists(StudioContext::SavedLists saved)
{
    const bool historyMeanwhile = !history_.empty();
    const bool snippetsMeanwhile = !snippets_.empty();
    history_.insert(history_.end(), std::make_move_iterator(saved.history.begin()),
                    std::make_move_iterator(saved.history.end()));
    snippets_.insert(snippets_.end(), std::make_move_iterator(saved.snippets.begin()),
                     std::make_move_iterator(saved.snippets.end()));
    // Set before the saves below, which return without writing while it is false.
    savedListsLanded_ = true;
    if (historyMeanwhile) {
        persistHistory();
    }
    if (snippetsMeanwhile) {
        persistSnippets();
    }
    emit historyChanged();
    emit snippetsChanged();
}

// The counter is shared by all tabs, so no two texts have the same generation. Call this after
// each change to a tab's text; without it the old rating would still pass as current.
void StudioWorkbench::sqlChanged(SQLQueryTab &tab)
{
    tab.sqlGeneration = ++sqlGenerations_;
    rateStaleTabs(false);
}

// Gathers what a rating depends on besides the text, so that a change of any part makes the rating
// stale. The connection's id goes in only for Redis, whose rating consults that connection's
// client; two SQL connections with the same environment, dialect and read-only flag share a key.
// Without an active connection it is the default key.
StudioWorkbench::SafetyKey StudioWorkbench::safetyKey() const
{
    const auto profile = context_.activeConnection();
    if (!profile) {
        return SafetyKey{};
    }
    const bool keyValue = profile->engine == DatabaseEngine::redis;
    return SafetyKey{profile->environment, sqlDialectFor(profile->engine), keyValue, keyValue ? profile->id : UUID{},
                     profile->readOnly && !keyValue};
}

// Works from its arguments alone, since it runs on the caller's thread for short texts and on a
// worker for long ones. The client matters only for a key-value key and may be null.
SQLSafetyAssessment StudioWorkbench::rate(std::string_view text, const SafetyKey &key,
                                          const std::shared_ptr<RedisClient> &redis)
{
    return key.keyValue ? StudioRedis::assessKnown(text, key.environment, redis.get())
                        : SQLAnalyzerAndFormatter::assessSafety(text, key.environment, key.dialect);
}

// Gives the statement a read-only SQL connection would refuse, or none. Redis lines are left out
// here; requestRunActiveSQL checks them with StudioRedis::isReadOnlyCommandLine.
std::optional<std::string> StudioWorkbench::refusedByReadOnly(std::string_view text, const SafetyKey &key)
{
    return key.readOnly && !key.keyValue ? readOnlyRefusedStatement(text, key.dialect) : std::nullopt;
}

// Checks the whole text first and splits it only when that fails, to name the statement at fault.
// For "SELECT 1; DELETE FROM t" the first statement passes and the second is returned for display.
// None means that the text is accepted or empty.
std::optional<std::string> StudioWorkbench::readOnlyRefusedStatement(std::string_view sql, SQLDialect dialect)
{
    if (sql.empty() || SQLAnalyzerAndFormatter::isReadOnlyStatementText(sql, dialect)) {
        return std::nullopt;
    }
    // Blanks and line ends as one space, cut on a character's edge.
    const auto shown = [](std::string_view statement) {
        std::string line;
        for (const char c : vorn::UnicodeText::trimmed(statement)) {
            const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
            if (!blank) {
                line.push_back(c);
            } else if (!line.empty() && line.back() != ' ') {
                // A blank is added only after a non-blank, so a run of them leaves one: "DELETE",
                // a line end, two tabs and "FROM t" become "DELETE FROM t".
                line.push_back(' ');
            }
        }
        constexpr std::size_t limit = 160;
        if (line.size() > limit) {
            std::size_t end = limit;
            // Bytes of the form 10xxxxxx continue a UTF-8 character. If a three-byte character
            // starts at byte 159, byte 160 is a continuation, so the cut moves back to 159 and
            // drops the character whole. Reading line[end] is in range because the line is longer
            // than the limit.
            while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) {
                --end;
            }
            line.resize(end);
            line += "…";
        }
        return line;
    };
    for (const std::string &statement : SQLAnalyzerAndFormatter::splitStatements(sql, dialect)) {
        if (!SQLAnalyzerAndFormatter::isReadOnlyStatementText(statement, dialect)) {
            return shown(statement);
        }
    }
    return shown(sql); // refused only as a whole: the text is not read alike by every reading
}

std::string StudioWorkbench::readOnlyRefusalMessage(const std::string &statement) const
{
    return DatabaseDriverError::readOnlyConnection().errorDescription(context_.language()) +
           context_.t(" Refused as not known to change nothing: " + statement,
                      " Hiçbir şeyi değiştirmediği bilinmediği için reddedildi: " + statement);
}

// Reads the last rating that landed, which for a long text may still be that of an earlier wording
// until the worker answers; liveSafetyIsCurrent tells the two cases apart.
std::optional<std::string> StudioWorkbench::liveReadOnlyRefusal(const UUID &tabID) const
{
    const auto rated = ratings_.find(tabID);
    if (rated == ratings_.end() || !rated->second.refused) {
        return std::nullopt;
    }
    return readOnlyRefusalMessage(*rated->second.refused);
}

// Returns the client only while the key's connection is still the active one, so a rating never
// consults the server of another connection. Null otherwise, and for SQL keys.
std::shared_ptr<RedisClient> StudioWorkbench::redisClientFor(const SafetyKey &key) const
{
    if (!key.keyValue) {
        return nullptr;
    }
    const auto active = context_.activeRedis();
    return active && active->profile.id == key.connection ? active->handle.client : nullptr;
}

bool StudioWorkbench::isRated(const SQLQueryTab &tab, const SafetyKey &key) const
{
    const auto rated = ratings_.find(tab.id);
    return rated != ratings_.end() && rated->second.generation == tab.sqlGeneration && rated->second.key == key;
}

// Goes over all tabs, because a changed key makes every rating stale at once, not just that of the
// tab being edited. A text of 65536 bytes is still rated immediately; one of 65537 waits for the
// timer, whose call passes true for includeLong.
void StudioWorkbench::rateStaleTabs(bool includeLong)
{
    const SafetyKey key = safetyKey();
    bool waiting = false;
    for (const SQLQueryTab &entry : queryTabs_) {
        if (isRated(entry, key)) {
            continue;
        }
        if (entry.sql.size() <= ratedAtOnceBytes || includeLong) {
            rateLiveSafety(entry, key);
        } else {
            waiting = true;
        }
    }
    if (waiting) {
        ratingPause_->start(); // again from now: the pause begins with the last keystroke
    }
}

// The serial is drawn when the rating is requested, not when it is done, so landRating can order
// answers that arrive out of turn.
void StudioWorkbench::rateLiveSafety(const SQLQueryTab &tab, const SafetyKey &key)
{
    const std::uint64_t serial = ++ratingSerial_;
    const UUID id = tab.id;
    const std::uint64_t generation = tab.sqlGeneration;
    if (tab.sql.size() <= ratedAtOnceBytes) {
        const std::string_view trimmed = vorn::UnicodeText::trimmed(tab.sql);
        // A short text is rated before this call returns. Its text is not kept, so
        // assessmentForRun rates it anew, which is cheap at this size.
        landRating(id, {.serial = serial,
                        .generation = generation,
                        .key = key,
                        .assessment = rate(trimmed, key, redisClientFor(key)),
                        .text = nullptr,
                        .refused = refusedByReadOnly(trimmed, key)});
        return;
    }
    // The same text under the same key is already with a worker. Without this check, every pass of
    // the timer over a long tab would start another job while the first is still running.
    if (const auto asked = ratingsAsked_.find(id);
        asked != ratingsAsked_.end() && asked->second.generation == generation && asked->second.key == key) {
        return;
    }
    ratingsAsked_[id] = {generation, key};
    // One copy per pause in typing, which the worker reads while the tab's own text takes keystrokes.
    auto text = std::make_shared<const std::string>(vorn::UnicodeText::trimmed(tab.sql));
    // The worker gets its own share of the text, the key and the client, and touches neither the
    // tabs nor the ratings; those are changed only in the second function, after the outcome is
    // back.
    runOnWorker(
        this, nullptr,
        [text, key, redis = redisClientFor(key)] {
            return std::make_pair(rate(*text, key, redis), refusedByReadOnly(*text, key));
        },
        [this, id, serial, generation, key,
         text](WorkerOutcome<std::pair<SQLSafetyAssessment, std::optional<std::string>>> outcome) {
            // The note is removed only if it is still this request's, as a newer text may have
            // overwritten it. It goes after a failure too, so that a later pass can ask again; the
            // rating held before then stays in place.
            if (const auto asked = ratingsAsked_.find(id);
                asked != ratingsAsked_.end() && asked->second.generation == generation && asked->second.key == key) {
                ratingsAsked_.erase(asked);
            }
            if (outcome.succeeded()) {
                landRating(id, {.serial = serial,
                                .generation = generation,
                                .key = key,
                                .assessment = std::move(outcome.value->first),
                                .text = text,
                                .refused = std::move(outcome.value->second)});
            }
        });
}

// The tab is looked up first because ratings_[tabID] would otherwise create an entry for a closed
// tab. Serials settle the order: if a long text is sent off as 7 and then cut short and rated at
// once as 8, the late answer 7 is dropped.
void StudioWorkbench::landRating(const UUID &tabID, LiveRating rating)
{
    if (tab(tabID) == nullptr) {
        return;
    }
    LiveRating &held = ratings_[tabID];
    if (held.serial > rating.serial) { // a later request's rating is here already
        return;
    }
    held = std::move(rating);
    emit liveSafetyChanged(tabID);
}

// Gives the level of the last rating that landed, current or not, and none before the first one.
std::optional<SQLSafetyLevel> StudioWorkbench::liveSafetyLevel(const UUID &tabID) const
{
    const auto rated = ratings_.find(tabID);
    return rated != ratings_.end() ? std::optional(rated->second.assessment.level) : std::nullopt;
}

// True only if every tab, not just the active one, has a rating for its present text and the
// present key.
bool StudioWorkbench::liveSafetyIsCurrent() const
{
    const SafetyKey key = safetyKey();
    return std::all_of(queryTabs_.begin(), queryTabs_.end(),
                       [&](const SQLQueryTab &entry) { return isRated(entry, key); });
}

// Compares the bytes instead of the generation, because the text that runs was copied earlier and
// the tab may have changed since. Only ratings of long texts keep their bytes, so short ones
// always take the second path.
SQLSafetyAssessment StudioWorkbench::assessmentForRun(const SQLQueryTab &tab, const std::string &sql,
                                                      const SafetyKey &key) const
{
    // The live rating stands in only where it is of exactly the bytes that run: a long text is not read
    // twice, and no rating of another text ever gates this one.
    if (const auto rated = ratings_.find(tab.id);
        rated != ratings_.end() && rated->second.text && rated->second.key == key && *rated->second.text == sql) {
        return rated->second.assessment;
    }
    return rate(sql, key, redisClientFor(key));
}

std::optional<std::size_t> StudioWorkbench::activeQueryTabIndex() const
{
    for (std::size_t index = 0; index < queryTabs_.size(); ++index) {
        if (queryTabs_[index].id == activeQueryTabID_) {
            return index;
        }
    }
    return std::nullopt;
}

// Returns a copy, which stays valid when tabs are added, closed or edited; currentQueryTab gives a
// pointer into the list instead, good only until the list changes.
std::optional<SQLQueryTab> StudioWorkbench::activeQueryTab() const
{
    const SQLQueryTab *active = currentQueryTab();
    return active != nullptr ? std::optional(*active) : std::nullopt;
}

const SQLQueryTab *StudioWorkbench::currentQueryTab() const
{
    const auto index = activeQueryTabIndex();
    return index ? &queryTabs_[*index] : nullptr;
}

// An unknown id is ignored, so the active id keeps naming a tab that exists.
void StudioWorkbench::setActiveQueryTabID(const UUID &id)
{
    if (tab(id) != nullptr) {
        activeQueryTabID_ = id;
        emit queryTabsChanged();
    }
}

// A short text is rated inside sqlChanged, so liveSafetyChanged goes out before
// queryTabSQLChanged.
void StudioWorkbench::setQueryTabSQL(const UUID &id, std::string sql)
{
    if (SQLQueryTab *target = tab(id)) {
        target->sql = std::move(sql);
        sqlChanged(*target);
        emit queryTabSQLChanged(id);
    }
}

// Replaces a byte range, so an edit need not hand over the whole text. The length is compared with
// what is left after from, since from + length could overflow: with 10 bytes, from 8 and length 5,
// 5 exceeds 2 and nothing changes. From at the end with length 0 appends.
void StudioWorkbench::replaceQueryTabSQL(const UUID &id, std::size_t from, std::size_t length,
                                         std::string_view replacement)
{
    SQLQueryTab *target = tab(id);
    if (target == nullptr || from > target->sql.size() || length > target->sql.size() - from) {
        return;
    }
    target->sql.replace(from, length, replacement);
    sqlChanged(*target);
    emit queryTabSQLChanged(id);
}

// The pointer leads into queryTabs_ and is void once a tab is added or closed, so look it up again
// after anything that may do so.
SQLQueryTab *StudioWorkbench::tab(const UUID &id)
{
    const auto found = std::find_if(queryTabs_.begin(), queryTabs_.end(), [&](const auto &t) { return t.id == id; });
    return found == queryTabs_.end() ? nullptr : &*found;
}

// Hands over the whole list to be saved, hence the early return: before the saved entries have
// landed, the list would lack them. landSavedLists makes up for the calls skipped here.
void StudioWorkbench::persistHistory()
{
    if (!savedListsLanded_) {
        return;
    }
    // New entries are put in front, so the first savedHistoryLimit ones are the newest. Only the
    // copy is cut; the list in memory keeps the rest.
    const auto newest = history_.begin() + static_cast<std::ptrdiff_t>(std::min(history_.size(), savedHistoryLimit));
    std::vector<QueryHistoryEntry> saved(history_.begin(), newest);
    // Masks only the copy that is saved. Entries are marked by recordHistory, and the history in
    // memory keeps their text as it was recorded.
    for (QueryHistoryEntry &entry : saved) {
        if (maskedEntries_.contains(entry.id)) {
            entry = SecretRedactor::redacted(std::move(entry), true);
        }
    }
    context_.persistence().historyChanged(std::move(saved));
}

void StudioWorkbench::persistSnippets()
{
    if (!savedListsLanded_) {
        return;
    }
    context_.persistence().snippetsChanged(snippets_);
}

// Tells whether the sidebar must be read again after a run. Only the first word of each statement
// counts, with comments and literals stripped before: "SELECT 1; drop table t" is a change by its
// second statement, while "DELETE FROM t" is none.
bool StudioWorkbench::changesSchema(std::string_view sql, SQLDialect dialect)
{
    // TRUNCATE empties a table but leaves the objects the sidebar lists as they were.
    static constexpr std::array<std::string_view, 4> keywords = {"CREATE", "ALTER", "DROP", "RENAME"};
    for (const std::string &statement : SQLAnalyzerAndFormatter::splitStatements(sql, dialect)) {
        const auto first = SQLWords::cut(SQLAnalyzerAndFormatter::stripCommentsAndLiterals(statement, dialect), true);
        if (!first.empty() && std::find(keywords.begin(), keywords.end(), first.front().upper) != keywords.end()) {
            return true;
        }
    }
    return false;
}

// The default title counts the open tabs, so with two open the new one is "Query 3". Titles may
// repeat after a tab was closed; the id is what identifies a tab.
void StudioWorkbench::addQueryTab(const std::optional<std::string> &title, const std::string &sql)
{
    SQLQueryTab added;
    added.title = title ? *title : "Query " + std::to_string(queryTabs_.size() + 1);
    added.sql = sql;
    activeQueryTabID_ = added.id;
    queryTabs_.push_back(std::move(added));
    // Takes the stored tab, since added has been moved from by now.
    sqlChanged(queryTabs_.back());
    emit queryTabsChanged();
}

// Used where the tab may have been closed in the meantime: the text then gets a new tab, which
// becomes active. An existing tab is filled without being made active.
void StudioWorkbench::putSQLIntoTab(const UUID &id, const std::string &sql)
{
    if (tab(id) != nullptr) {
        setQueryTabSQL(id, sql);
    } else {
        addQueryTab(std::nullopt, sql);
    }
}

// The last tab cannot be closed, so there is always an active one. The ratings go with the tab,
// and an answer still on its way is dropped by landRating. A running statement is not cancelled
// here.
void StudioWorkbench::closeQueryTab(const UUID &id)
{
    if (queryTabs_.size() < 2) {
        return;
    }
    std::erase_if(queryTabs_, [&](const auto &entry) { return entry.id == id; });
    ratings_.erase(id);
    ratingsAsked_.erase(id);
    if (activeQueryTabID_ == id) {
        activeQueryTabID_ = queryTabs_.back().id;
    }
    emit queryTabsChanged();
}

// Checks run from cheap to costly: text, connection, read-only gate, then the safety rating. Each
// early exit calls done, so the caller is not left waiting. The trimmed text is a copy, and that
// same copy is rated, shown and run, whatever is typed into the tab meanwhile.
void StudioWorkbench::requestRunActiveSQL(Done done)
{
    const auto active = activeQueryTab();
    if (!active) {
        return callDone(done);
    }
    const std::string sql(vorn::UnicodeText::trimmed(active->sql));
    if (sql.empty()) {
        return callDone(done);
    }
    const auto profile = context_.activeConnection();
    if (!profile) {
        context_.showToast(context_.t("Connect to a database first", "Önce bir veritabanına bağlanın"), true);
        return callDone(done);
    }
    // Rated and gated as the engine that runs it reads it.
    const SQLDialect dialect = sqlDialectFor(profile->engine);
    const bool keyValue = context_.hasRedisClient(profile->id);
    // A read-only profile runs only text the read-only gate accepts as reading; a refusal names the statement.
    if (profile->readOnly && keyValue && !StudioRedis::isReadOnlyCommandLine(sql)) {
        context_.showToast(DatabaseDriverError::readOnlyConnection().errorDescription(context_.language()), true);
        return callDone(done);
    }
    if (profile->readOnly && !keyValue) {
        if (const auto refused = readOnlyRefusedStatement(sql, dialect)) {
            context_.showToast(readOnlyRefusalMessage(*refused), true);
            return callDone(done);
        }
    }
    if (!keyValue) {
        return holdOrRun(*profile, active->id, sql, assessmentForRun(*active, sql, safetyKey()), sql, std::move(done));
    }
    // A Redis line is rated by what its server says of the command, asked on the connection's worker.
    neighbours_.rateRedisLine(sql, [this, sql, tabID = active->id, profileID = profile->id,
                                    done = std::move(done)](std::optional<StudioRedis::LineRating> rated) mutable {
        // The answer comes later, when the user may have moved to another connection. The line was
        // rated by the server of the earlier one, so it is dropped unless that connection is still
        // active.
        const auto current = context_.activeConnection();
        if (!rated || !current || current->id != profileID) {
            return callDone(done);
        }
        if (rated->onlyQueues) { // queueing runs nothing: the bundle is guarded with its EXEC
            return executeSQL(sql, tabID, std::move(done));
        }
        holdOrRun(*current, tabID, sql, rated->assessment, rated->shown, std::move(done));
    });
}

// Runs the statement at once or hands it to the confirmation, depending on the assessment, the
// environment and the two settings.
void StudioWorkbench::holdOrRun(const DatabaseConnectionProfile &profile, const UUID &tabID, const std::string &sql,
                                const SQLSafetyAssessment &assessment, const std::string &shown, Done done)
{
    if (assessment.requiresConfirmation(profile.environment, context_.settings().confirmDestructiveOnLocal,
                                        context_.settings().alwaysConfirmProd)) {
        // Confirmed, the held text runs in the tab it came from, or not at all once that tab is closed.
        neighbours_.raiseSafetyConfirmation(
            {.title = context_.t("Safety Guard Warning", "Güvenlik Kalkanı Uyarısı"),
             .text = shown,
             .assessment = assessment,
             .environment = profile.environment,
             .profileID = profile.id,
             .proceed = [this, sql, tabID](Done confirmed) { runHeld(sql, tabID, std::move(confirmed)); }});
        // Holding the statement completes this request, so done is called now; the confirmation
        // brings its own Done for the run itself.
        return callDone(done);
    }
    executeSQL(sql, tabID, std::move(done));
}

// Marks the tab as executing, then sends the text to the Redis runner or the SQL session; both end
// in land, which fills the tab, records the history and calls done. Nothing is checked for safety
// here, so callers must have passed the gates first.
void StudioWorkbench::executeSQL(const std::string &sql, const UUID &tabID, Done done)
{
    const auto profile = context_.activeConnection();
    SQLQueryTab *target = tab(tabID);
    if (!profile || target == nullptr) {
        return callDone(done);
    }
    target->isExecuting = true;
    target->errorMessage.reset();
    emit queryTabsChanged();
    const auto start = std::chrono::steady_clock::now();
    // Taken before the run, so that land can tell whether the connection is still the same one
    // when it decides on a schema refresh.
    const StudioContext::Ticket ticket = context_.ticketFor(*profile);
    // A console line of a Redis connection is kept in the history with its credentials masked.
    const bool keyValue = context_.hasRedisClient(profile->id);
    const std::string historySQL = keyValue ? StudioRedis::historyText(sql) : sql;

    // Results address their tab by id: a closed tab drops the result, the history keeps the run.
    auto land = [this, profile = *profile, sql, historySQL, keyValue, tabID, start, ticket,
                 done](WorkerOutcome<QueryResult> outcome) mutable {
        const double elapsed = millisecondsSince(start);
        // A tab shows only what its active connection answered; a run of a connection left is history only.
        SQLQueryTab *landing = context_.activeConnectionID() == profile.id ? tab(tabID) : nullptr;
        if (outcome.succeeded()) {
            // Shared and constant, so the tab and this function use the same rows without copying
            // them.
            auto result = std::make_shared<const QueryResult>(std::move(*outcome.value));
            if (landing != nullptr) {
                landing->result = result;
                landing->isExecuting = false;
                emit queryTabsChanged();
            }
            // The row count is the number of rows returned for a tabular result, and the number
            // affected otherwise. A success records the result's own time; a failure records the
            // time measured from start, having no result to ask.
            recordHistory(profile, historySQL, result->executionMs,
                          result->isTabular() ? static_cast<std::int64_t>(result->rows.size()) : result->affectedRows,
                          std::nullopt);
            if (changesSchema(sql, sqlDialectFor(profile.engine)) && context_.isCurrent(ticket)) {
                // The refresh takes over done, so the caller hears of the end only after the
                // schema was read again; hence the return before callDone.
                neighbours_.refreshSchema(std::move(done));
                return;
            }
        } else {
            const std::string description = context_.describeFailure(outcome.error).joined();
            if (landing != nullptr) {
                landing->errorMessage = description;
                landing->isExecuting = false;
                emit queryTabsChanged();
            }
            // The tab shows the whole message; the history keeps it without the data it quotes.
            recordHistory(profile, historySQL, elapsed, 0,
                          keyValue ? StudioRedis::historyMessage(description, sql)
                                   : SecretRedactor::redactFailure(outcome.error, description, sql,
                                                                   sqlDialectFor(profile.engine)));
        }
        callDone(done);
    };

    // Redis lines are not entered in runningStatements_, so the cancel methods below do not reach
    // them.
    if (keyValue) {
        neighbours_.runRedisLine(sql, std::move(land));
        return;
    }
    auto cancellation = std::make_shared<vorn::VornProcessCancellation>();
    // Entered before the statement starts, so it can be cancelled from the first moment on. The
    // connection's id lets followActiveConnection pick out the runs of a connection that was left.
    runningStatements_[tabID] = {cancellation, profile->id};
    context_.runOnSession(
        context_.activeSession(),
        [sql, cancellation](DatabaseSession &session) { return session.executeScript(sql, cancellation); },
        [this, tabID, cancellation,
         reads = SQLAnalyzerAndFormatter::isReadOnlyStatementText(sql, sqlDialectFor(profile->engine)),
         land = std::move(land)](WorkerOutcome<QueryResult> outcome) mutable {
            // A later run in the same tab replaces the entry, so it is removed only if it still
            // holds this run's cancellation; otherwise the end of the first run would make the
            // second one impossible to cancel.
            if (const auto running = runningStatements_.find(tabID);
                running != runningStatements_.end() && running->second.cancellation == cancellation) {
                runningStatements_.erase(running);
            }
            // Done after a failure as well, because a script may have changed rows before the
            // statement that failed.
            if (!reads) {
                neighbours_.forgetRowCount(); // the statement may have changed any table's rows
            }
            land(std::move(outcome));
        });
}

// Only asks for the stop. The entry stays, and the tab keeps executing, until the outcome arrives
// through executeSQL. A tab without a running statement is ignored.
void StudioWorkbench::cancelRunningSQL(const UUID &tabID)
{
    if (const auto running = runningStatements_.find(tabID); running != runningStatements_.end()) {
        running->second.cancellation->cancel();
    }
}

void StudioWorkbench::cancelAllRunningSQL()
{
    for (const auto &[tab, running] : runningStatements_) {
        running.cancellation->cancel();
    }
}

// To be called when the active connection or its profile may have changed. Ratings are refreshed
// before the id is compared, as an edited profile keeps its id; the rest happens only on a real
// switch.
void StudioWorkbench::followActiveConnection()
{
    rateStaleTabs(false); // the engine or the environment the texts are rated for may have changed
    const std::optional<UUID> active = context_.activeConnectionID();
    if (active == followedConnectionID_) {
        return;
    }
    followedConnectionID_ = active;
    for (const auto &[tab, running] : runningStatements_) {
        // Without an active connection, active is empty and differs from every id, so all running
        // statements are cancelled.
        if (running.connectionID != active) {
            running.cancellation->cancel();
        }
    }
    bool changed = false;
    // Results and errors belong to the connection that was left, so they are cleared while the
    // texts stay. The signal goes out only if a tab had something to clear.
    for (SQLQueryTab &entry : queryTabs_) {
        if (entry.result || entry.errorMessage || entry.isExecuting) {
            entry.result.reset();
            entry.errorMessage.reset();
            entry.isExecuting = false;
            changed = true;
        }
    }
    if (changed) {
        emit queryTabsChanged();
    }
}

// Puts the run in front of the history and saves it. A missing error message is what marks it as
// succeeded. Whether it needs masking is decided now, while the schema it ran against may still be
// loaded, and remembered by id for persistHistory.
void StudioWorkbench::recordHistory(const DatabaseConnectionProfile &profile, const std::string &sql,
                                    double executionMs, std::int64_t rowCount,
                                    const std::optional<std::string> &errorMessage)
{
    QueryHistoryEntry entry;
    entry.id = UUID::random();
    entry.connectionID = profile.id;
    entry.connectionName = profile.name;
    entry.engine = profile.engine;
    entry.sql = sql;
    entry.executedAt = std::chrono::system_clock::now();
    entry.executionMs = executionMs;
    entry.rowCount = rowCount;
    entry.succeeded = !errorMessage.has_value();
    entry.errorMessage = errorMessage;
    if (fillsSecretColumnsUnnamed(profile, sql)) {
        maskedEntries_.insert(entry.id);
    }
    history_.insert(history_.begin(), std::move(entry));
    emit historyChanged();
    persistHistory();
}

// Finds statements that fill a table without naming its columns, such as INSERT INTO users VALUES
// (1, 'x'): the text alone does not show that a value belongs to a secret column, so the loaded
// schema is asked. Engines without SQL are never marked.
bool StudioWorkbench::fillsSecretColumnsUnnamed(const DatabaseConnectionProfile &profile, const std::string &sql) const
{
    if (!describe(profile.engine).isSQL) {
        return false;
    }
    const std::vector<std::string> tables =
        SecretRedactor::tablesFilledWithoutColumnNames(sql, sqlDialectFor(profile.engine));
    if (tables.empty()) {
        return false;
    }
    // The schema read is the active connection's; a run of another one is not known here.
    static const std::vector<TableSchema> none;
    // With the empty list every table is unknown, so such a statement of an inactive connection is
    // marked.
    const std::vector<TableSchema> &schemas =
        context_.activeConnectionID() == profile.id && neighbours_.tableSchemas ? neighbours_.tableSchemas() : none;
    const auto holdsSecret = [&](const std::string &table) {
        const auto known = std::find_if(schemas.begin(), schemas.end(), [&](const TableSchema &schema) {
            return vorn::ascii::equalsIgnoringCase(schema.name, table) ||
                   vorn::ascii::equalsIgnoringCase(schema.qualifiedName(), table);
        });
        // An unknown table counts as holding a secret: masking too much is preferred to saving a
        // value in the clear. One such table is enough to mark the entry.
        return known == schemas.end() || std::any_of(known->columns.begin(), known->columns.end(),
                                                     [](const auto &c) { return SecretNames::meansSecret(c.name); });
    };
    return std::any_of(tables.begin(), tables.end(), holdsSecret);
}

// Formats in the dialect of the active connection, or the unknown one without it. The result is a
// new text, so it gets a new generation and rating like typed text.
void StudioWorkbench::formatActiveSQL()
{
    const auto index = activeQueryTabIndex();
    if (!index) {
        return;
    }
    const auto profile = context_.activeConnection();
    const SQLDialect dialect = profile ? sqlDialectFor(profile->engine) : SQLDialect::unknown;
    queryTabs_[*index].sql = SQLAnalyzerAndFormatter::formatSQL(queryTabs_[*index].sql, dialect);
    sqlChanged(queryTabs_[*index]);
    emit queryTabsChanged();
}

// A title or text of blanks only is ignored without a message. The engine is set only while a
// connection is active. A snippet saved before the lists have landed is written by landSavedLists.
void StudioWorkbench::saveActiveSQLAsSnippet(const std::string &title)
{
    const auto active = activeQueryTab();
    if (!active) {
        return;
    }
    const std::string trimmedTitle(vorn::UnicodeText::trimmed(title));
    const std::string trimmedSQL(vorn::UnicodeText::trimmed(active->sql));
    if (trimmedTitle.empty() || trimmedSQL.empty()) {
        return;
    }
    SavedSQLSnippet snippet;
    snippet.id = UUID::random();
    snippet.title = trimmedTitle;
    snippet.sql = trimmedSQL;
    if (const auto profile = context_.activeConnection()) {
        snippet.engine = profile->engine;
    }
    snippet.updatedAt = std::chrono::system_clock::now();
    snippets_.insert(snippets_.begin(), std::move(snippet));
    emit snippetsChanged();
    persistSnippets();
    context_.showToast(context_.t("Snippet '" + trimmedTitle + "' saved", "'" + trimmedTitle + "' şablonu kaydedildi"),
                       false);
}

// Matched by id, so the copy passed in may differ from the stored snippet in its other fields.
void StudioWorkbench::deleteSnippet(const SavedSQLSnippet &snippet)
{
    std::erase_if(snippets_, [&](const auto &entry) { return entry.id == snippet.id; });
    emit snippetsChanged();
    persistSnippets();
}

// Runs a statement once its warning was confirmed. The tab may have been closed while the warning
// was open; executeSQL would then return without a word, so the user is told here.
void StudioWorkbench::runHeld(const std::string &sql, const UUID &tabID, Done done)
{
    if (tab(tabID) == nullptr) {
        context_.showToast(context_.t("The tab of the held statement was closed; nothing was run.",
                                      "Bekletilen ifadenin sekmesi kapatıldı; hiçbir şey çalıştırılmadı."),
                           true);
        return callDone(done);
    }
    executeSQL(sql, tabID, std::move(done));
}

} // namespace vorndb
