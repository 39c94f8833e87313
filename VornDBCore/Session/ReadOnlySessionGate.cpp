/*
 * Wraps a session so that text is checked before it is handed on. Scripts go through admit, pages
 * and counts through admitFilter, and both first judge the text with admitText and then let the
 * inner session ask its server. A check refuses by throwing, so the call on the inner session
 * after it is reached only when all of them passed.
 */
#include "VornDBCore/Session/ReadOnlySessionGate.h"

#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/SQLTools/EngineSQL.h"
#include "VornDBCore/SQLTools/SQLAnalyzerAndFormatter.h"
#include "VornKit/Localization/VornText.h"
#include "VornKit/Text/UnicodeText.h"

namespace vorndb {
namespace {

// A read-only refusal that names the function not known to change nothing.
DatabaseDriverError refusedFunction(const std::string &name)
{
    return DatabaseDriverError::queryFailed(
        vorn::vornText("This connection is set to Read-Only mode: the statement calls " + name +
                           ", which is not known to change nothing, so it was not run.",
                       "Bu bağlantı Salt Okunur (Read-Only) modda: ifade, hiçbir şeyi değiştirmediği bilinmeyen " +
                           name + " işlevini çağırıyor; bu yüzden çalıştırılmadı."));
}

} // namespace

std::shared_ptr<DatabaseSession> ReadOnlySessionGate::guard(std::shared_ptr<DatabaseSession> session,
                                                            const DatabaseConnectionProfile &profile)
{
    // The cast finds a session that is gated already, so guarding twice does not run the checks
    // twice.
    if (!profile.readOnly || session == nullptr || dynamic_cast<ReadOnlySessionGate *>(session.get()) != nullptr) {
        return session;
    }
    return std::make_shared<ReadOnlySessionGate>(std::move(session), profile.engine);
}

ReadOnlySessionGate::ReadOnlySessionGate(std::shared_ptr<DatabaseSession> inner, DatabaseEngine engine)
    : inner_(std::move(inner)), engine_(engine)
{
}

void ReadOnlySessionGate::admit(std::string_view sql)
{
    // The text is judged first, so the inner session is asked only about text that already has a
    // reading form.
    admitText(sql);
    inner_->admitReadOnlyOnServer(sql);
}

void ReadOnlySessionGate::admitText(std::string_view sql)
{
    if (!SQLAnalyzerAndFormatter::isReadOnlyStatementText(sql, sqlDialectFor(engine_))) {
        throw DatabaseDriverError::readOnlyConnection();
    }
    // Where an engine has no function check, it holds the rest itself: a read-only open, no external access.
    const EngineSQL *rules = EngineSQL::forEngine(engine_);
    if (rules == nullptr) {
        return;
    }
    if (const auto refused = rules->refusedReadOnlyFunction(sql)) {
        throw refusedFunction(*refused);
    }
    // The lookup goes to inner_ directly; through this class's own executeScript it would be
    // admitted first and come back here without end.
    if (const auto query = rules->volatileFunctionsQuery(sql)) {
        QueryResult volatileOnes;
        try {
            volatileOnes = inner_->executeScript(*query);
        } catch (const DatabaseDriverError &) {
            throw DatabaseDriverError::readOnlyConnection(); // unknown is refused
        }
        // The query returns the functions that are not acceptable, so no rows means admitted, and
        // the first value of the first row is the name to report.
        if (!volatileOnes.rows.empty() && !volatileOnes.rows.front().values.empty()) {
            throw refusedFunction(volatileOnes.rows.front().values.front().displayString());
        }
    }
}

void ReadOnlySessionGate::admitFilter(const TablePageRequest &request)
{
    if (request.filter) {
        // The trimmed copy is used for the check alone; the request itself is passed on unchanged.
        // The line break before the closing parenthesis keeps a filter such as "id > 3 -- new"
        // from commenting that parenthesis out.
        const std::string_view filter = vorn::UnicodeText::trimmed(*request.filter);
        if (!filter.empty()) {
            // Read as it will stand: one parenthesised expression of a SELECT.
            admitText("SELECT 1 WHERE (" + std::string(filter) + "\n)");
        }
    }
    // Asked even without a filter, since the request still names what will be read.
    inner_->admitReadOnlyPageOnServer(request);
}

QueryResult ReadOnlySessionGate::fetchTablePage(const TablePageRequest &request)
{
    admitFilter(request);
    return inner_->fetchTablePage(request);
}

std::optional<std::int64_t> ReadOnlySessionGate::countRows(const TablePageRequest &request)
{
    admitFilter(request);
    return inner_->countRows(request);
}

QueryResult ReadOnlySessionGate::executeScript(const std::string &sql, const Cancellation &cancellation)
{
    admit(sql);
    return inner_->executeScript(sql, cancellation);
}

void ReadOnlySessionGate::commit(const std::vector<StagedStatement> &)
{
    // Refused whatever the statements are, an empty list included.
    throw DatabaseDriverError::readOnlyConnection();
}

} // namespace vorndb
