// The workbench's AI assistant: SQL from a question, an explanation, index advice.
#include "VornDB/ViewModel/DBStudioViewModel.h"

#include "VornDBCore/Store/ConnectionStore.h"
#include "VornKit/AI/VornAIClientError.h"
#include "VornKit/Credits/VornCreditsAccountManager.h"
#include "VornKit/Credits/VornCreditsError.h"
#include "VornKit/Foundation/UnicodeText.h"
#include "VornKit/Platform/HttpSession.h"

#include <algorithm>

namespace vorndb {

namespace {

// What a request sends, taken when it starts.
struct AIInputs {
    // Both builders fill this struct by position, so the order of these fields has to match the
    // value lists in runAIGenerateSQL and runAIAdvice.
    DatabaseEngine engine = DatabaseEngine::sqlite;
    std::vector<TableSchema> tables;
    VornDBSettings settings;
    std::optional<std::string> apiKey;
    vorn::VornLanguage language = vorn::VornLanguage::en;
};

} // namespace

// The result is shared and const because each request's worker job holds its own reference while
// it runs.
std::shared_ptr<const VornMindSQLService> DBStudioViewModel::makeAISQLService()
{
    // The studio passes no billing callback: balances go to the credits account store.
    return std::make_shared<const VornMindSQLService>(
        vorn::VornAIClient(vorn::HttpSession::shared(), vorn::VornCreditsAccountManager::shared()));
}

void DBStudioViewModel::setAIPromptText(std::string text)
{
    aiPromptText_ = std::move(text);
    emit aiPromptTextChanged();
}

// Passing nullopt clears the answer shown. Request results are written to the field directly, with
// endAIRequest emitting the change for them.
void DBStudioViewModel::setAIResponseText(std::optional<std::string> text)
{
    aiResponseText_ = std::move(text);
    emit aiChanged();
}

// The store is read only when the chosen provider is openAI. With another provider the request
// carries no key, even if one is stored.
std::optional<std::string> DBStudioViewModel::resolvedAIAPIKey() const
{
    if (settings_.aiProvider != vorn::VornAIProvider::openAI) {
        return std::nullopt;
    }
    return store_.loadAIAPIKey();
}

// Rethrowing the pointer lets the catch clauses sort the error by type. The two specific handlers
// must stay ahead of std::exception, since the first handler that matches wins. Only those two and
// the last fallback follow the interface language; other exceptions show their own text.
std::string DBStudioViewModel::localizedAIError(const std::exception_ptr &error) const
{
    try {
        std::rethrow_exception(error);
    } catch (const vorn::VornAIClientError &aiError) {
        return aiError.localizedDescription(language_);
    } catch (const vorn::VornCreditsError &creditsError) {
        return creditsError.errorDescription(language_);
    } catch (const std::exception &other) {
        return other.what();
    } catch (...) {
        return t("Unknown error", "Bilinmeyen hata");
    }
}

// Requests are counted rather than flagged because they may overlap: with two running, the first
// to finish takes the count from 2 to 1 and the assistant still counts as busy. The clamp keeps
// the count from going below zero.
void DBStudioViewModel::endAIRequest()
{
    aiRequestsInFlight_ = std::max(0, aiRequestsInFlight_ - 1);
    emit aiChanged();
}

void DBStudioViewModel::runAIGenerateSQL(Done done)
{
    const std::string prompt(vorn::UnicodeText::trimmed(aiPromptText_));
    if (prompt.empty()) {
        return callDone(done);
    }
    ++aiRequestsInFlight_;
    // The old answer goes at once, because a successful generation writes to a query tab and
    // leaves this field empty. Only a failure fills it again.
    aiResponseText_.reset();
    emit aiChanged();

    const auto profile = activeConnection();
    // The inputs are copied here, before the job is handed over, so the worker reads no view model
    // members. Without a connection the engine falls back to sqlite.
    AIInputs inputs{profile ? profile->engine : DatabaseEngine::sqlite, allTableSchemas_, settings_, resolvedAIAPIKey(),
                    language_};
    // The tab is remembered by ID because the user may switch or close tabs while the request
    // runs.
    const UUID askingTab = activeQueryTabID_;
    runOnWorker(
        this, nullptr,
        [service = aiSQLService_, prompt, inputs = std::move(inputs)] {
            return service->generateSQL(prompt, inputs.engine, inputs.tables, inputs.settings, inputs.apiKey);
        },
        [this, askingTab, done = std::move(done)](WorkerOutcome<std::string> outcome) {
            if (outcome.succeeded()) {
                if (SQLQueryTab *target = tab(askingTab)) {
                    // The generated SQL replaces the whole text of the tab; it is not appended.
                    target->sql = *outcome.value;
                    emit queryTabsChanged();
                } else { // the asking tab was closed meanwhile: the answer is not lost
                    addQueryTab(std::nullopt, *outcome.value);
                }
                showToast(t("AI generated SQL into active tab", "AI aktif sekmeye SQL üretti"), false);
            } else {
                // The message is kept as the response as well as shown in the toast, so it remains
                // readable after the toast is gone.
                aiResponseText_ = localizedAIError(outcome.error);
                showToast(*aiResponseText_, true);
            }
            // The count drops before the callback runs, so done already sees this request as
            // finished.
            endAIRequest();
            callDone(done);
        });
}

void DBStudioViewModel::runAIExplainSQL(Done done)
{
    runAIAdvice(AIAdvice::explain, std::move(done));
}

void DBStudioViewModel::runAIRecommendIndexes(Done done)
{
    runAIAdvice(AIAdvice::recommendIndexes, std::move(done));
}

// Explaining and index advice share this path and differ only in the service call. Both work on
// the trimmed text of the active tab, and a missing tab or blank text ends the call before
// anything is counted as in flight.
void DBStudioViewModel::runAIAdvice(AIAdvice advice, Done done)
{
    const auto active = activeQueryTab();
    if (!active) {
        return callDone(done);
    }
    const std::string sql(vorn::UnicodeText::trimmed(active->sql));
    if (sql.empty()) {
        return callDone(done);
    }
    ++aiRequestsInFlight_; // the previous answer stays shown until this one arrives
    emit aiChanged();

    const auto profile = activeConnection();
    AIInputs inputs{profile ? profile->engine : DatabaseEngine::sqlite, allTableSchemas_, settings_, resolvedAIAPIKey(),
                    language_};
    runOnWorker(
        this, nullptr,
        [service = aiSQLService_, advice, sql, inputs = std::move(inputs)] {
            if (advice == AIAdvice::explain) {
                return service->explainQuery(sql, inputs.engine, inputs.tables, inputs.settings, inputs.apiKey,
                                             inputs.language);
            }
            return service->recommendIndexes(sql, inputs.engine, inputs.tables, inputs.settings, inputs.apiKey,
                                             inputs.language);
        },
        [this, done = std::move(done)](WorkerOutcome<std::string> outcome) {
            if (outcome.succeeded()) {
                // The answer goes to the one shared response field, whichever tab is active by
                // now. When two advice requests overlap, the one that lands last is the one shown.
                aiResponseText_ = *outcome.value;
            } else {
                aiResponseText_ = localizedAIError(outcome.error);
                showToast(*aiResponseText_, true);
            }
            endAIRequest();
            callDone(done);
        });
}

} // namespace vorndb
