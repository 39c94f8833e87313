/*
 * Runs the assistant's AI requests and the keyring work for its API key on workers, and brings the
 * results back into the state the views read. A request copies what it needs into Inputs before it
 * leaves, so the worker does not touch this object. Each request raises aiRequestsInFlight_ at its
 * start and must reach endAIRequest once its outcome is stored, because that call lowers the count
 * and announces both changes together. Key operations share the keyringWrites strand, which keeps
 * a check behind the saves and removals queued before it.
 */
#include "VornDB/ViewModel/StudioAI.h"

#include "VornDBCore/Store/ConnectionStore.h"
#include "VornKit/AI/VornAIClientError.h"
#include "VornKit/AI/VornAIModelCatalogStore.h"
#include "VornKit/Credits/VornCreditsAccountManager.h"
#include "VornKit/Credits/VornCreditsAccountStore.h"
#include "VornKit/Credits/VornCreditsError.h"
#include "VornKit/Platform/HttpSession.h"
#include "VornKit/Text/UnicodeText.h"

#include <algorithm>

namespace vorndb {

// What a request sends, taken when it starts. The key is read from the keyring on the worker.
struct StudioAI::Inputs {
    DatabaseEngine engine = DatabaseEngine::sqlite;
    std::vector<TableSchema> tables;
    VornDBSettings settings;
    // Borrowed, not owned: the store must outlive every worker run that still calls apiKey().
    ConnectionStore *store = nullptr;
    vorn::VornLanguage language = vorn::VornLanguage::en;

    std::optional<std::string> apiKey() const
    {
        // Only the openAI provider needs the stored key; for any other the keyring is not read at
        // all.
        return settings.aiProvider == vorn::VornAIProvider::openAI ? store->loadAIAPIKey() : std::nullopt;
    }
};

StudioAI::StudioAI(StudioContext &context, Neighbours neighbours, QObject *parent)
    : QObject(parent), context_(context), neighbours_(std::move(neighbours)),
      // The studio passes no billing callback: balances go to the credits account store.
      aiSQLService_(std::make_shared<const VornMindSQLService>(
          vorn::VornAIClient(vorn::HttpSession::shared(), vorn::VornCreditsAccountManager::shared())))
{
}

void StudioAI::setAIPromptText(std::string text)
{
    // Kept as typed, blanks included; runAIGenerateSQL trims its own copy.
    aiPromptText_ = std::move(text);
    emit aiPromptTextChanged();
}

void StudioAI::setAIResponseText(std::optional<std::string> text)
{
    aiResponseText_ = std::move(text);
    // The detail belongs to the failure shown before, so it must not remain behind a new or closed
    // answer. Requests still running are not stopped and may set an answer again later.
    aiResponseDetail_.clear();
    emit aiChanged();
}

StudioAI::Inputs StudioAI::inputs() const
{
    // With no active connection the request is made for SQLite. The schemas and settings are
    // copies, so later changes in the studio do not reach a request already under way.
    const auto profile = context_.activeConnection();
    return Inputs{profile ? profile->engine : DatabaseEngine::sqlite, neighbours_.tableSchemas(), context_.settings(),
                  &context_.store(), context_.language()};
}

void StudioAI::failAIRequest(const std::exception_ptr &error)
{
    // Emits no aiChanged itself: callers must follow with endAIRequest, which does.
    const FailureDescription failure = context_.describeFailure(error);
    aiResponseText_ = failure.summary;
    aiResponseDetail_ = failure.detail;
    context_.showFailure(failure);
}

void StudioAI::endAIRequest()
{
    // With two requests running, the first to end takes the count from 2 to 1 and isRunningAI()
    // stays true. The clamp keeps the count from going below zero.
    aiRequestsInFlight_ = std::max(0, aiRequestsInFlight_ - 1);
    emit aiChanged();
}

void StudioAI::runAIGenerateSQL(Done done)
{
    const std::string prompt(vorn::UnicodeText::trimmed(aiPromptText_));
    // A blank prompt still calls done, so a caller waiting for it is not left hanging, and the
    // answer shown stays as it was.
    if (prompt.empty()) {
        return callDone(done);
    }
    // Raised before the signal, so listeners that read isRunningAI() on aiChanged see the request
    // as running.
    ++aiRequestsInFlight_;
    aiResponseText_.reset();
    aiResponseDetail_.clear();
    emit aiChanged();
    const auto active = neighbours_.activeQueryTab();
    // The tab is remembered by id now, because the user may switch or close tabs before the SQL
    // arrives. Without an active tab the id is a default one.
    const UUID askingTab = active ? active->id : UUID{};
    // inputs() in the capture list is evaluated here, on the calling thread, before the work is
    // handed over. The captured service pointer keeps the service alive until the worker is
    // finished with it.
    runOnWorker(
        this, nullptr,
        [service = aiSQLService_, prompt, inputs = inputs()] {
            return service->generateSQL(prompt, inputs.engine, inputs.tables, inputs.settings, inputs.apiKey());
        },
        [this, askingTab, done = std::move(done)](WorkerOutcome<std::string> outcome) {
            if (outcome.succeeded()) {
                neighbours_.putSQLIntoTab(askingTab, *outcome.value);
                context_.showToast(context_.t("AI generated SQL into active tab", "AI aktif sekmeye SQL üretti"),
                                   false);
            } else {
                failAIRequest(outcome.error);
            }
            // Comes after the outcome is handled and before done, so the callback already finds
            // the final answer and the lowered count.
            endAIRequest();
            callDone(done);
        });
}

void StudioAI::checkSavedAIAPIKey(std::function<void(bool)> done)
{
    runOnWorker(
        this, context_.keyringWrites(),
        [store = &context_.store()] {
            const auto key = store->loadAIAPIKey();
            // A stored key that is only blanks counts as no key.
            return key.has_value() && !vorn::UnicodeText::trimmed(*key).empty();
        },
        [done = std::move(done)](WorkerOutcome<bool> outcome) {
            if (done) {
                // A read that failed has no value and is reported as false, so false does not
                // prove that the keyring is empty.
                done(outcome.value.value_or(false));
            }
        });
}

void StudioAI::saveAIAPIKey(std::string key, std::function<void(bool)> done)
{
    // Carries the keyring's reason back to the toast along with the result; a plain bool would
    // lose it.
    struct Outcome {
        bool saved = false;
        std::optional<std::string> failure;
    };
    runOnWorker(
        this, context_.keyringWrites(),
        [store = &context_.store(), key = std::move(key)] {
            Outcome outcome;
            try {
                store->saveAIAPIKey(key);
            } catch (const std::exception &error) {
                // Caught here rather than left to the worker outcome, because the completion below
                // reads only the value. Returning now leaves saved false.
                outcome.failure = error.what();
                return outcome;
            }
            // Success is judged by what the keyring gives back, not by the save returning. A key
            // of blanks therefore ends as not saved even if nothing threw, and the toast then has
            // no reason to show.
            const auto stored = store->loadAIAPIKey();
            outcome.saved = stored.has_value() && !vorn::UnicodeText::trimmed(*stored).empty();
            return outcome;
        },
        [this, done = std::move(done)](WorkerOutcome<Outcome> result) {
            // If the read-back itself threw there is no value, and the default Outcome reports the
            // key as not saved.
            const Outcome outcome = result.value.value_or(Outcome{});
            if (outcome.saved) {
                context_.showToast(context_.t("AI API key saved to keyring", "AI anahtarı anahtarlığa kaydedildi"),
                                   false);
            } else {
                // The keyring's own reason, as it gave it, behind our sentence.
                context_.showToast(context_.t("The AI API key could not be saved to the keyring",
                                              "AI anahtarı anahtarlığa kaydedilemedi"),
                                   true, outcome.failure.value_or(std::string()));
            }
            if (done) {
                done(outcome.saved);
            }
        });
}

void StudioAI::clearAIAPIKey(std::function<void(bool)> done)
{
    runOnWorker(
        this, context_.keyringWrites(),
        [store = &context_.store()] {
            // One block covers both the removal and the read after it, so a failure of either
            // gives false and true is returned only after a read that succeeded.
            try {
                store->deleteAIAPIKey();
                // A keyring that took the call but kept the item is caught by reading again; a read that cannot
                // tell (a locked keyring) throws rather than pass for "gone".
                const auto left = store->loadAIAPIKeyChecked();
                // True when nothing is left or only blanks are, matching what checkSavedAIAPIKey
                // counts as no key.
                return !(left.has_value() && !vorn::UnicodeText::trimmed(*left).empty());
            } catch (const std::exception &) {
                return false;
            }
        },
        [this, done = std::move(done)](WorkerOutcome<bool> outcome) {
            const bool removed = outcome.value.value_or(false);
            if (removed) {
                context_.showToast(context_.t("AI API key removed from keyring", "AI anahtarı anahtarlıktan silindi"),
                                   false);
            } else {
                context_.showToast(context_.t("The AI API key could not be removed from the keyring",
                                              "AI anahtarı anahtarlıktan silinemedi"),
                                   true);
            }
            if (done) {
                done(removed);
            }
        });
}

void StudioAI::runAIExplainSQL(Done done)
{
    runAIAdvice(AIAdvice::explain, std::move(done));
}

void StudioAI::runAIRecommendIndexes(Done done)
{
    runAIAdvice(AIAdvice::recommendIndexes, std::move(done));
}

// Shared by explain and index advice, which differ only in the service call. Unlike
// runAIGenerateSQL it writes its result to the answer text, not into a tab.
void StudioAI::runAIAdvice(AIAdvice advice, Done done)
{
    const auto active = neighbours_.activeQueryTab();
    if (!active) {
        return callDone(done);
    }
    // The whole text of the tab is sent; an empty one ends here with done called and no request
    // counted.
    const std::string sql(vorn::UnicodeText::trimmed(active->sql));
    if (sql.empty()) {
        return callDone(done);
    }
    ++aiRequestsInFlight_; // the previous answer stays shown until this one arrives
    emit aiChanged();
    runOnWorker(
        this, nullptr,
        [service = aiSQLService_, advice, sql, inputs = inputs()] {
            // Both advice calls pass the interface language on; generateSQL is called without it.
            if (advice == AIAdvice::explain) {
                return service->explainQuery(sql, inputs.engine, inputs.tables, inputs.settings, inputs.apiKey(),
                                             inputs.language);
            }
            return service->recommendIndexes(sql, inputs.engine, inputs.tables, inputs.settings, inputs.apiKey(),
                                             inputs.language);
        },
        [this, done = std::move(done)](WorkerOutcome<std::string> outcome) {
            if (outcome.succeeded()) {
                // No check is made for a newer request, so with several running the one that
                // finishes last decides the answer shown.
                aiResponseText_ = *outcome.value;
                aiResponseDetail_.clear();
            } else {
                // Replaces the earlier answer with the failure's sentence, so that answer survives
                // only until this request ends, whichever way it ends.
                failAIRequest(outcome.error);
            }
            endAIRequest();
            callDone(done);
        });
}

vorn::VornCreditsAccountStore &StudioAI::creditsAccount() const
{
    // The shared store is asked for only when none was handed in, so a caller that set its own
    // does not touch the shared one through here.
    return creditsAccount_ != nullptr ? *creditsAccount_ : vorn::VornCreditsAccountStore::shared();
}

vorn::VornAIModelCatalogStore &StudioAI::modelCatalog() const
{
    return modelCatalog_ != nullptr ? *modelCatalog_ : vorn::VornAIModelCatalogStore::shared();
}

void StudioAI::useAccountStores(vorn::VornCreditsAccountStore &credits, vorn::VornAIModelCatalogStore &catalog)
{
    // Only the addresses are kept: both stores must outlive this object's use of them. No signal
    // is sent, so a reference taken earlier from creditsAccount() or modelCatalog() still points
    // at the previous store.
    creditsAccount_ = &credits;
    modelCatalog_ = &catalog;
}

} // namespace vorndb
