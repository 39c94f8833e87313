// SQL workbench: tabs, the safety guard, execution, formatting, snippets and confirmation.
#include "VornDB/ViewModel/DBStudioViewModel.h"

#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/RedisRESPDriver/RESPCodec.h"
#include "VornDBCore/RedisRESPDriver/RedisCommandRedaction.h"
#include "VornDBCore/SQLTools/SQLAnalyzerAndFormatter.h"
#include "VornDBCore/SQLTools/SQLWords.h"
#include "VornDBCore/SQLTools/StagedChangeEngine.h"
#include "VornKit/Foundation/UnicodeText.h"

#include <algorithm>
#include <array>
#include <chrono>

namespace vorndb {

namespace {

// Uses the steady clock, so a change of the system time during a run cannot distort the figure.
// Fractions are kept: 1500 microseconds give 1.5.
double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

// Tells executeSQL whether the schema has to be read again. Only the first word of each statement
// counts, so "SELECT 1; DROP TABLE t" gives true through its second statement, while a DROP inside
// a literal does not.
bool DBStudioViewModel::changesSchema(std::string_view sql, SQLDialect dialect)
{
    // TRUNCATE empties a table but leaves the objects the sidebar lists as they were.
    static constexpr std::array<std::string_view, 4> keywords = {"CREATE", "ALTER", "DROP", "RENAME"};
    for (const std::string &statement : SQLAnalyzerAndFormatter::splitStatements(sql, dialect)) {
        // Comments are stripped first, so one written in front of CREATE does not hide the
        // keyword.
        const auto first = SQLWords::cut(SQLAnalyzerAndFormatter::stripCommentsAndLiterals(statement, dialect), true);
        // A statement of nothing but comments leaves no words, so emptiness is checked before
        // front() is used. Comparing the upper spelling makes "drop" match too.
        if (!first.empty() && std::find(keywords.begin(), keywords.end(), first.front().upper) != keywords.end()) {
            return true;
        }
    }
    return false;
}

// Adds a tab and makes it the active one. Without a title it is numbered from the present count:
// with two tabs open it becomes "Query 3". Numbers can repeat after a tab is closed, so tabs must
// be told apart by id.
void DBStudioViewModel::addQueryTab(const std::optional<std::string> &title, const std::string &sql)
{
    SQLQueryTab added;
    added.title = title ? *title : "Query " + std::to_string(queryTabs_.size() + 1);
    added.sql = sql;
    // The id is read before added is moved into the list on the next line.
    activeQueryTabID_ = added.id;
    queryTabs_.push_back(std::move(added));
    emit queryTabsChanged();
}

// Keeps at least one tab open, so a call with a single tab does nothing. Closing does not cancel a
// statement that is running; its result finds no tab when it lands.
void DBStudioViewModel::closeQueryTab(const UUID &id)
{
    if (queryTabs_.size() < 2) {
        return;
    }
    std::erase_if(queryTabs_, [&](const auto &entry) { return entry.id == id; });
    if (activeQueryTabID_ == id) {
        // The guard above needs two tabs and only the one with this id was removed, so back() has
        // an element.
        activeQueryTabID_ = queryTabs_.back().id;
    }
    emit queryTabsChanged();
}

// There is one slot: a new request replaces a held one, which can then no longer be confirmed.
void DBStudioViewModel::raiseSafetyConfirmation(PendingSafetyConfirmation pending)
{
    pendingSafetyConfirmation_ = std::move(pending);
    emit pendingSafetyConfirmationChanged();
}

// The gate in front of executeSQL: it sorts out empty text, a missing connection, a read-only
// profile and statements that need confirming. In the last case done is called while the statement
// is only held, so done does not mean that it ran.
void DBStudioViewModel::requestRunActiveSQL(Done done)
{
    const auto active = activeQueryTab();
    if (!active) {
        return callDone(done);
    }
    const std::string sql(vorn::UnicodeText::trimmed(active->sql));
    if (sql.empty()) {
        return callDone(done);
    }
    const auto profile = activeConnection();
    if (!profile) {
        showToast(t("Connect to a database first", "Önce bir veritabanına bağlanın"), true);
        return callDone(done);
    }
    // Rated and gated as the engine that runs it reads it.
    const SQLDialect dialect = sqlDialectFor(profile->engine);
    const SQLSafetyAssessment assessment = SQLAnalyzerAndFormatter::assessSafety(sql, profile->environment, dialect);
    // A read-only profile runs only text the read-only gate accepts as reading.
    const bool onlyReads = profile->engine == DatabaseEngine::redis
                               ? isReadOnlyRedisCommandLine(sql)
                               : SQLAnalyzerAndFormatter::isReadOnlyStatementText(sql, dialect);
    // Comes before the confirmation, so nobody is asked to confirm a statement that the profile
    // would refuse anyway.
    if (profile->readOnly && !onlyReads) {
        showToast(DatabaseDriverError::readOnlyConnection().errorDescription(language_), true);
        return callDone(done);
    }
    if (assessment.requiresConfirmation(profile->environment, settings_.confirmDestructiveOnLocal,
                                        settings_.alwaysConfirmProd)) {
        // The text, tab and profile are fixed here, so edits made in the tab while the question is
        // open do not change what is confirmed.
        raiseSafetyConfirmation({.title = t("Safety Guard Warning", "Güvenlik Kalkanı Uyarısı"),
                                 .sql = sql,
                                 .assessment = assessment,
                                 .environment = profile->environment,
                                 .profileID = profile->id,
                                 .tabID = active->id});
        return callDone(done);
    }
    executeSQL(sql, active->id, std::move(done));
}

// Marks the tab as executing and sends the text to Redis or to the SQL session, both ending in the
// same land callback. It makes no safety check of its own; requestRunActiveSQL and
// confirmPendingSafetyAction come before it.
void DBStudioViewModel::executeSQL(const std::string &sql, const UUID &tabID, Done done)
{
    const auto profile = activeConnection();
    SQLQueryTab *target = tab(tabID);
    if (!profile || target == nullptr) {
        return callDone(done);
    }
    target->isExecuting = true;
    target->errorMessage.reset();
    emit queryTabsChanged();
    // Taken before the work is queued, so the time recorded for a failed run includes any wait. A
    // successful run records the result's own executionMs.
    const auto start = std::chrono::steady_clock::now();
    const Ticket ticket = ticketFor(*profile);

    // Results address their tab by id: a closed tab drops the result, the history keeps the run.
    auto land = [this, profile = *profile, sql, tabID, start, ticket,
                 done](WorkerOutcome<QueryResult> outcome) mutable {
        const double elapsed = millisecondsSince(start);
        // Looked up again by id, because tabs opened or closed in the meantime can leave the
        // earlier target pointer dangling.
        SQLQueryTab *landing = tab(tabID);
        if (outcome.succeeded()) {
            const QueryResult &result = *outcome.value;
            if (landing != nullptr) {
                landing->result = result;
                landing->isExecuting = false;
                emit queryTabsChanged();
            }
            // A result with rows records how many there are, any other the affected count: a
            // SELECT that returns 20 rows gives 20, an UPDATE of 3 rows gives 3.
            recordHistory(profile, sql, result.executionMs,
                          result.isTabular() ? static_cast<std::int64_t>(result.rows.size()) : result.affectedRows,
                          std::nullopt);
            // The ticket keeps a late result from reloading the schema of a connection opened
            // since. done moves on to refreshSchema, so the return is needed to keep the call
            // below from using it again.
            if (changesSchema(sql, sqlDialectFor(profile.engine)) && isCurrent(ticket)) {
                refreshSchema(std::move(done));
                return;
            }
        } else {
            const std::string description = describe(outcome.error);
            if (landing != nullptr) {
                landing->errorMessage = description;
                landing->isExecuting = false;
                emit queryTabsChanged();
            }
            recordHistory(profile, sql, elapsed, 0, description);
        }
        callDone(done);
    };

    // Redis runs get no entry in runningStatements_, so cancelRunningSQL has no effect on them.
    if (profile->engine == DatabaseEngine::redis) {
        executeRedisCommandLine(*profile, sql, std::move(land));
        return;
    }
    auto cancellation = std::make_shared<vorn::VornProcessCancellation>();
    // One entry per tab: a second run in the same tab replaces the first, and a cancel then
    // reaches the newer one.
    runningStatements_[tabID] = cancellation;
    runOnSession(
        activeSession(),
        [sql, cancellation](DatabaseSession &session) { return session.executeScript(sql, cancellation); },
        [this, tabID, cancellation, land = std::move(land)](WorkerOutcome<QueryResult> outcome) mutable {
            // Erased only if the entry is still this run's own. An older run that ends late would
            // otherwise remove the newer run's entry, which could then not be cancelled.
            if (const auto running = runningStatements_.find(tabID);
                running != runningStatements_.end() && running->second == cancellation) {
                runningStatements_.erase(running);
            }
            rowCount_.reset(); // the statement may have changed any table's rows
            land(std::move(outcome));
        });
}

// Only signals the cancellation. The entry and the tab's executing state are cleared when the
// outcome lands; a tab without an entry is ignored.
void DBStudioViewModel::cancelRunningSQL(const UUID &tabID)
{
    if (const auto running = runningStatements_.find(tabID); running != runningStatements_.end()) {
        running->second->cancel();
    }
}

// Puts one finished run at the front of the history, so the newest comes first. Success is derived
// from the error alone: no message means it succeeded.
void DBStudioViewModel::recordHistory(const DatabaseConnectionProfile &profile, const std::string &sql,
                                      double executionMs, std::int64_t rowCount,
                                      const std::optional<std::string> &errorMessage)
{
    QueryHistoryEntry entry;
    entry.id = UUID::random();
    entry.connectionID = profile.id;
    entry.connectionName = profile.name;
    entry.engine = profile.engine;
    entry.sql = sql;
    if (profile.engine == DatabaseEngine::redis) {
        // The store redacts only AUTH and HELLO; the console's mask also covers CONFIG SET requirepass
        // and ACL SETUSER passwords. A line without credentials keeps its own spelling.
        const auto arguments = RESPCodec::parseCommandLine(sql);
        if (RedisCommandRedaction::maskedArguments(arguments) != arguments) {
            entry.sql = RedisCommandRedaction::maskedCommandLine(sql);
        }
    }
    entry.executedAt = std::chrono::system_clock::now();
    entry.executionMs = executionMs;
    entry.rowCount = rowCount;
    entry.succeeded = !errorMessage.has_value();
    entry.errorMessage = errorMessage;
    history_.insert(history_.begin(), std::move(entry));
    emit historyChanged();
    persistHistory();
}

// Also works without a connection, with the unknown dialect. The tab's own text is replaced, so
// the next run uses the formatted version.
void DBStudioViewModel::formatActiveSQL()
{
    const auto index = activeQueryTabIndex();
    if (!index) {
        return;
    }
    const auto profile = activeConnection();
    const SQLDialect dialect = profile ? sqlDialectFor(profile->engine) : SQLDialect::unknown;
    queryTabs_[*index].sql = SQLAnalyzerAndFormatter::formatSQL(queryTabs_[*index].sql, dialect);
    emit queryTabsChanged();
}

// A blank title or blank SQL ends without a toast. The engine is filled in only while a connection
// is active.
void DBStudioViewModel::saveActiveSQLAsSnippet(const std::string &title)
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
    if (const auto profile = activeConnection()) {
        snippet.engine = profile->engine;
    }
    snippet.updatedAt = std::chrono::system_clock::now();
    snippets_.insert(snippets_.begin(), std::move(snippet));
    emit snippetsChanged();
    persistSnippets();
    showToast(t("Snippet '" + trimmedTitle + "' saved", "'" + trimmedTitle + "' şablonu kaydedildi"), false);
}

// Matched by id alone, so a copy whose title or text is out of date still removes the right
// snippet.
void DBStudioViewModel::deleteSnippet(const SavedSQLSnippet &snippet)
{
    std::erase_if(snippets_, [&](const auto &entry) { return entry.id == snippet.id; });
    emit snippetsChanged();
    persistSnippets();
}

// Releases what raiseSafetyConfirmation held. The slot is emptied before the checks, so a held
// action is used up even when one of them turns it down, and confirming twice cannot run it twice.
void DBStudioViewModel::confirmPendingSafetyAction(Done done)
{
    if (!pendingSafetyConfirmation_) {
        return callDone(done);
    }
    const PendingSafetyConfirmation held = std::move(*pendingSafetyConfirmation_);
    pendingSafetyConfirmation_.reset();
    emit pendingSafetyConfirmationChanged();

    // The rating belongs to the connection it was made for.
    if (activeConnectionID_ != held.profileID) {
        showToast(t("The held statement was rated for another connection; run it again.",
                    "Bekletilen ifade başka bir bağlantı için değerlendirildi; yeniden çalıştırın."),
                  true);
        return callDone(done);
    }
    // Branches off before the tab check, because a staged commit takes its statements and snapshot
    // from the held action and not from a tab.
    if (held.isStagedCommit) {
        commitStaged(held.stagedStatements, held.stagedSnapshot, std::move(done));
        return;
    }
    // executeSQL would stop at a missing tab as well, but silently; checking here lets the user
    // know that nothing ran.
    if (tab(held.tabID) == nullptr) {
        showToast(t("The tab of the held statement was closed; nothing was run.",
                    "Bekletilen ifadenin sekmesi kapatıldı; hiçbir şey çalıştırılmadı."),
                  true);
        return callDone(done);
    }
    // Runs the held text and not what the tab contains now, since the held text is what was rated
    // and confirmed.
    executeSQL(held.sql, held.tabID, std::move(done));
}

} // namespace vorndb
