#pragma once

#include "VornDB/ViewModel/SQLQueryTab.h"
#include "VornDB/ViewModel/StudioContext.h"
#include "VornDB/ViewModel/StudioRedis.h"
#include "VornDB/ViewModel/StudioSafetyGuard.h"
#include "VornDBCore/Models/QueryHistoryEntry.h"
#include "VornDBCore/Models/SavedSQLSnippet.h"
#include "VornDBCore/Models/TableSchema.h"
#include "VornDBCore/SQLTools/SQLDialect.h"
#include "VornDBCore/SQLTools/SQLSafetyAssessment.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vorndb {

// The SQL workbench: query tabs, the rating that holds risky text for the Safety Guard, running and cancelling,
// formatting, the query history and the saved snippets.
class StudioWorkbench : public QObject {
    Q_OBJECT

public:
    using Done = StudioContext::Done;
    static constexpr std::size_t savedHistoryLimit = 250;
    // What the workbench asks of the table browser, the Redis console and the Safety Guard.
    struct Neighbours {
        std::function<void(Done)> refreshSchema;
        std::function<void()> forgetRowCount;
        // A line for the Redis console of the active connection; its reply is one cell.
        std::function<void(const std::string &, std::function<void(WorkerOutcome<QueryResult>)>)> runRedisLine;
        std::function<void(StudioSafetyGuard::HeldAction)> raiseSafetyConfirmation;
        // A line rated for the active Redis connection by its server; none when the connection changed.
        std::function<void(const std::string &, std::function<void(std::optional<StudioRedis::LineRating>)>)>
            rateRedisLine;
        // The tables of the active connection as the schema last read them.
        std::function<const std::vector<TableSchema> &()> tableSchemas;
    };

    StudioWorkbench(StudioContext &context, Neighbours neighbours, QObject *parent);

    const std::vector<SQLQueryTab> &queryTabs() const { return queryTabs_; }
    const UUID &activeQueryTabID() const { return activeQueryTabID_; }
    void setActiveQueryTabID(const UUID &id); // ignored for an id no tab has
    std::optional<std::size_t> activeQueryTabIndex() const;
    std::optional<SQLQueryTab> activeQueryTab() const;
    // The active tab in place, none without one; valid until the tabs change.
    const SQLQueryTab *currentQueryTab() const;
    void setQueryTabSQL(const UUID &id, std::string sql);
    // Replaces `length` bytes at `from` of the tab's text in place: a keystroke into a long script costs no
    // copy of it. Ignored for a range past the text's end.
    void replaceQueryTabSQL(const UUID &id, std::size_t from, std::size_t length, std::string_view replacement);
    // The safety rating of the tab's text (trimmed, as a run takes it) for the active connection's engine
    // and environment. A short text is rated at once; a long one on a worker once typing pauses, the last
    // rating standing meanwhile. None while a long text waits for its first.
    std::optional<SQLSafetyLevel> liveSafetyLevel(const UUID &tabID) const;
    // What the read-only gate will say of the tab's text on a read-only profile: the refusal, naming the
    // statement it refuses; none when the gate lets the text through (or the profile is not read-only).
    std::optional<std::string> liveReadOnlyRefusal(const UUID &tabID) const;
    // The first statement of the text the read-only gate refuses, shortened for a message; none when it reads.
    static std::optional<std::string> readOnlyRefusedStatement(std::string_view sql, SQLDialect dialect);
    // Whether every tab's rating is of its text as it stands.
    bool liveSafetyIsCurrent() const;
    // The tab with the id, or none.
    SQLQueryTab *tab(const UUID &id);
    const std::vector<QueryHistoryEntry> &history() const { return history_; }
    const std::vector<SavedSQLSnippet> &snippets() const { return snippets_; }

    void addQueryTab(const std::optional<std::string> &title, const std::string &sql);
    // Into the tab with the id, or a new tab when that one was closed: the text is not lost.
    void putSQLIntoTab(const UUID &id, const std::string &sql);
    void closeQueryTab(const UUID &id);
    void requestRunActiveSQL(Done done = {});
    void executeSQL(const std::string &sql, const UUID &tabID, Done done = {});
    // Stops the statement the tab runs, if any: its client run is ended or its engine interrupted, and
    // the tab shows the cancellation as its error.
    void cancelRunningSQL(const UUID &tabID);
    // Stops every statement that runs, as a quit must not wait for them.
    void cancelAllRunningSQL();
    // Called whenever the active connection may have changed: once it has, the statements of the connection
    // left are cancelled (none holds a lock or a core for a connection no longer shown) and the tabs drop
    // the results and errors of that connection.
    void followActiveConnection();
    // Whether a statement of the text, read as the dialect's engine reads it, begins with a keyword that
    // changes the objects the sidebar lists; a run of such a text reloads the schema.
    static bool changesSchema(std::string_view sql, SQLDialect dialect);
    void formatActiveSQL();
    void saveActiveSQLAsSnippet(const std::string &title);
    void deleteSnippet(const SavedSQLSnippet &snippet);

    void persistHistory(); // the newest savedHistoryLimit entries; all stay in memory
    void persistSnippets();

signals:
    void queryTabsChanged(); // tabs, the active tab, results and running flags
    void queryTabSQLChanged(const UUID &tabID);
    void liveSafetyChanged(const UUID &tabID);
    void historyChanged();
    void snippetsChanged();

private:
    // The text of a tab changed: its generation moves on and it is rated again.
    void sqlChanged(SQLQueryTab &tab);
    struct SafetyKey {
        EnvironmentTag environment = EnvironmentTag::local;
        SQLDialect dialect = SQLDialect::unknown;
        bool keyValue = false; // a Redis line, rated as the console reads and sends it
        UUID connection{};     // a Redis line is rated by what its server says of the command
        bool readOnly = false; // the read-only gate's verdict goes with the rating
        bool operator==(const SafetyKey &) const = default;
    };
    static SQLSafetyAssessment rate(std::string_view text, const SafetyKey &key,
                                    const std::shared_ptr<RedisClient> &redis);
    // The statement the read-only gate refuses of the text, when the key is of a read-only SQL profile.
    static std::optional<std::string> refusedByReadOnly(std::string_view text, const SafetyKey &key);
    std::string readOnlyRefusalMessage(const std::string &statement) const;
    // The rated text cleared the read-only gate: held for the guard when its rating asks, else run.
    void holdOrRun(const DatabaseConnectionProfile &profile, const UUID &tabID, const std::string &sql,
                   const SQLSafetyAssessment &assessment, const std::string &shown, Done done);
    SafetyKey safetyKey() const;
    // The active Redis connection's client when the key is of it: its live rating uses what it was told.
    std::shared_ptr<RedisClient> redisClientFor(const SafetyKey &key) const;
    bool isRated(const SQLQueryTab &tab, const SafetyKey &key) const;
    // Rates every tab whose rating is not of its text: the short ones now, the long ones after the pause.
    void rateStaleTabs(bool includeLong);
    void rateLiveSafety(const SQLQueryTab &tab, const SafetyKey &key);
    struct LiveRating;
    void landRating(const UUID &tabID, LiveRating rating);
    // The rating of exactly `sql`, the trimmed text of the tab: the live one where it is of that text.
    SQLSafetyAssessment assessmentForRun(const SQLQueryTab &tab, const std::string &sql, const SafetyKey &key) const;

    // A statement the Safety Guard held, confirmed.
    void runHeld(const std::string &sql, const UUID &tabID, Done done);
    // What was recorded or saved before the saved lists landed stands first, as it would after them.
    void landSavedLists(StudioContext::SavedLists saved);
    void recordHistory(const DatabaseConnectionProfile &profile, const std::string &sql, double executionMs,
                       std::int64_t rowCount, const std::optional<std::string> &errorMessage);
    // Whether a statement may put a value into a secret's column without naming it: a table it fills in
    // column order is not in the active connection's schema, or has a column named like a secret.
    bool fillsSecretColumnsUnnamed(const DatabaseConnectionProfile &profile, const std::string &sql) const;

    StudioContext &context_;
    Neighbours neighbours_;
    std::vector<SQLQueryTab> queryTabs_;
    UUID activeQueryTabID_{};
    std::vector<QueryHistoryEntry> history_;
    std::unordered_set<UUID> maskedEntries_; // kept with every literal masked, whatever their text shows
    std::vector<SavedSQLSnippet> snippets_;
    bool savedListsLanded_ = false; // until then nothing is written, so the saved files are not replaced
    struct RunningStatement {
        std::shared_ptr<vorn::VornProcessCancellation> cancellation;
        UUID connectionID{};
    };
    std::unordered_map<UUID, RunningStatement> runningStatements_; // by tab
    std::optional<UUID> followedConnectionID_;                     // the active connection the tabs' results belong to
    struct LiveRating {
        std::uint64_t serial = 0;     // of the request; a later request's rating is never replaced by an earlier's
        std::uint64_t generation = 0; // of the tab's text rated
        SafetyKey key;
        SQLSafetyAssessment assessment;
        std::shared_ptr<const std::string> text; // the trimmed text rated, kept for a long one
        std::optional<std::string> refused{};    // the statement the read-only gate refuses
    };
    struct AskedRating {
        std::uint64_t generation = 0;
        SafetyKey key;
    };
    std::unordered_map<UUID, LiveRating> ratings_;
    std::unordered_map<UUID, AskedRating> ratingsAsked_; // on a worker, until it lands
    std::uint64_t ratingSerial_ = 0;
    std::uint64_t sqlGenerations_ = 0;
    QTimer *ratingPause_;
};

} // namespace vorndb
