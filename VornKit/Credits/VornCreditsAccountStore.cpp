/*
 * Turns the account manager's blocking calls into state that views can observe. An action raises
 * its busy flag, hands a worker copies of what it needs through inBackground(), and writes the
 * outcome with assign(), which notifies the observers. refresh() is the hub: a pasted token and a
 * successful budget change end in it, so profile and sign-in state come from a fresh answer of the
 * service. Live balances skip the worker and change the profile directly. Jobs that return to the
 * main thread check alive_ before they touch the store.
 */
#include "VornKit/Credits/VornCreditsAccountStore.h"

#include "VornKit/Credits/CreditsStoreSupport.h"
#include "VornKit/Credits/VornCreditsError.h"
#include "VornKit/Foundation/URLOpener.h"
#include "VornKit/Foundation/VornExecutor.h"
#include "VornKit/Localization/VornText.h"
#include "VornKit/Platform/HttpTransportError.h"
#include "VornKit/Platform/HttpURL.h"
#include "VornKit/Platform/MainThreadPoster.h"
#include "VornKit/Platform/ProgramInfo.h"
#include "VornKit/Text/UnicodeText.h"

#include <cmath>

namespace vorn {
namespace {

std::optional<double> finite(std::optional<double> value)
{
    // NaN and infinity count as no value, so they cannot get into the balance.
    return value && std::isfinite(*value) ? value : std::nullopt;
}

} // namespace

// `error` must hold an exception, since rethrowing a null pointer is undefined. The handler for
// VornCreditsError stands first so that its own description is used and not a general what().
std::string creditsErrorText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const VornCreditsError &credits) {
        return credits.errorDescription();
    } catch (const std::exception &other) {
        return other.what();
    } catch (...) {
        return "Unknown error";
    }
}

// True for a transport error that reports cancellation and for signInCancelled; any other
// exception is a real failure. As above, `error` must not be null.
bool isCreditsCancellation(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const HttpTransportError &transport) {
        return transport.isCancelled();
    } catch (const VornCreditsError &credits) {
        return credits.value() == VornCreditsError::Case(VornCreditsError::Simple::signInCancelled);
    } catch (...) {
        return false;
    }
}

std::string creditsProgramName()
{
    std::string name(UnicodeText::trimmed(ProgramInfo::name()));
    // A blank program name gets a fixed fallback, so budget lookups and requests do not run with
    // an empty name.
    return name.empty() ? "HalvanOn" : name;
}

// The values are given by position and must follow the field order openURL, now, steadyNow, sleep.
// The system clock stamps lastSyncedAt_; the steady clock is there for measuring waits, as changes
// of the system time do not move it.
VornCreditsAccountStore::Environment VornCreditsAccountStore::Environment::system()
{
    return {URLOpener::openInBrowser, [] { return std::chrono::system_clock::now(); },
            [] { return std::chrono::steady_clock::now(); }, VornExecutor::pause};
}

VornCreditsAccountStore::VornCreditsAccountStore(std::shared_ptr<VornCreditsAccountManager> manager,
                                                 Environment environment)
    : manager_(std::move(manager)), environment_(std::move(environment))
{
}

// Destroying alive_ makes the weak pointers in posted jobs expire, so their main-thread part is
// skipped. Work already handed to the executor is not stopped from here.
VornCreditsAccountStore::~VornCreditsAccountStore() = default;

VornCreditsAccountStore &VornCreditsAccountStore::shared()
{
    static VornCreditsAccountStore store;
    return store;
}

// Whatever `work` throws is caught and handed over as Outcome::error, so `then` runs after success
// and failure alike. `work` must return a value, because std::optional cannot hold void; that is
// why several callers return a plain true. It runs off the main thread and so must use only what
// it captured, not the store's fields.
template <class Work, class Then> void VornCreditsAccountStore::inBackground(Work work, Then then)
{
    using Value = decltype(work());
    (void)VornExecutor::shared().post([alive = std::weak_ptr<int>(alive_), work = std::move(work),
                                       then = std::move(then)]() mutable {
        auto outcome = std::make_shared<Outcome<Value>>();
        try {
            outcome->value = work();
        } catch (...) {
            outcome->error = std::current_exception();
        }
        MainThreadPoster::post([alive, then = std::move(then), outcome]() mutable {
            // The lock shows that the store still exists but does not keep it alive. That is
            // enough while the store is destroyed on the main thread, because nothing can then
            // come between this check and then().
            if (alive.lock()) {
                then(std::move(*outcome));
            }
        });
    });
}

void VornCreditsAccountStore::onMainThread(const std::weak_ptr<int> &alive, std::function<void()> job)
{
    MainThreadPoster::post([alive, job = std::move(job)] {
        if (alive.lock()) {
            job();
        }
    });
}

// assign() does not compare old and new values, so observers are also told when a field is set to
// what it already held.
void VornCreditsAccountStore::notify(Field field)
{
    const auto observers = observers_; // an observer may remove itself
    // Because the loop runs over a copy, an observer removed during the round is still called in
    // it, and one added during the round first hears of the next change.
    for (const auto &[token, observer] : observers) {
        observer(field);
    }
}

std::uint64_t VornCreditsAccountStore::addObserver(Observer observer)
{
    // Tokens start at 1 and only grow, so 0 is never handed out and the map calls observers in the
    // order they were added.
    observers_.emplace(++nextObserverToken_, std::move(observer));
    return nextObserverToken_;
}

void VornCreditsAccountStore::removeObserver(std::uint64_t token)
{
    observers_.erase(token);
}

void VornCreditsAccountStore::setError(const std::exception_ptr &error)
{
    assign(lastError_, std::optional<std::string>(creditsErrorText(error)), Field::lastError);
}

std::string VornCreditsAccountStore::portalBase() const
{
    // The address in the profile wins; the default serves until a profile has been loaded.
    return profile_ ? profile_->portalUrl : VornCreditsAccountManager::defaultPortalURL;
}

std::string VornCreditsAccountStore::currentAppName() const
{
    // The name the service itself uses for the current budget comes first, so that a save or
    // delete without a name reaches that same budget.
    if (profile_ && profile_->currentAppBudget && !profile_->currentAppBudget->app.empty()) {
        return profile_->currentAppBudget->app;
    }
    return creditsProgramName();
}

// Looks in two places: the budget the service marked as current, whatever its name, and then the
// first one in the list whose name matches the program's, ignoring case. Without a profile or a
// match there is none.
std::optional<VornAppBudgetStatus> VornCreditsAccountStore::currentAppBudget() const
{
    if (!profile_) {
        return std::nullopt;
    }
    if (profile_->currentAppBudget) {
        return profile_->currentAppBudget;
    }
    if (profile_->appBudgets) {
        const std::string name = creditsProgramName();
        for (const auto &budget : *profile_->appBudgets) {
            if (UnicodeText::equalsIgnoringCase(budget.app, name)) {
                return budget;
            }
        }
    }
    return std::nullopt;
}

std::vector<VornBudgetWarning> VornCreditsAccountStore::budgetWarnings() const
{
    return profile_ && profile_->budgetWarnings ? *profile_->budgetWarnings : std::vector<VornBudgetWarning>{};
}

// The tests run from worst to mildest and the first hit decides. With money left and no critical
// warning, a daily ratio of 0.8 gives warning, while 0.79 with no flag and no warnings gives
// healthy. A ratio that is absent is no sign of trouble.
VornCreditsHealthStatus VornCreditsAccountStore::healthStatus() const
{
    if (!isSignedIn_ || !profile_) {
        return VornCreditsHealthStatus::disconnected;
    }
    const auto budget = currentAppBudget();
    const auto warnings = budgetWarnings();
    if (profile_->availableMicros <= 0 || (budget && budget->exceeded)) {
        return VornCreditsHealthStatus::critical;
    }
    for (const auto &warning : warnings) {
        if (warning.isCritical()) {
            return VornCreditsHealthStatus::critical;
        }
    }
    if (budget) {
        const auto daily = budget->effectiveDailyRatio();
        const auto monthly = budget->effectiveMonthlyRatio();
        if (profile_->lowBalance || budget->nearLimit || (daily && *daily >= 0.8) || (monthly && *monthly >= 0.8)) {
            return VornCreditsHealthStatus::warning;
        }
    } else if (profile_->lowBalance) {
        return VornCreditsHealthStatus::warning;
    }
    // A warning that is not critical still keeps the state from being healthy.
    return warnings.empty() ? VornCreditsHealthStatus::healthy : VornCreditsHealthStatus::warning;
}

bool VornCreditsAccountStore::hasWarningOrAlert() const
{
    const auto health = healthStatus();
    // A disconnected account is no alert, so someone who is signed out sees none.
    return health == VornCreditsHealthStatus::warning || health == VornCreditsHealthStatus::critical;
}

void VornCreditsAccountStore::refresh(Done done)
{
    // The caller's `done` runs now, before the running refresh has finished, so it does not
    // promise new data.
    if (isRefreshing_) {
        if (done) {
            done();
        }
        return;
    }
    assign(isRefreshing_, true, Field::isRefreshing);
    // Carries every way the work can end. A failed profile call is stored here and not thrown,
    // which keeps hasToken true and leads to the error branch below, not to the signed-out one.
    struct Fetched {
        bool hasToken = false;
        std::optional<VornCreditAccountProfile> profile;
        std::exception_ptr profileError;
        std::optional<std::vector<VornGatewayAIProvider>> providers;
    };
    inBackground(
        [manager = manager_] {
            Fetched fetched;
            fetched.hasToken = manager->savedToken().has_value();
            if (!fetched.hasToken) {
                return fetched;
            }
            try {
                fetched.profile = manager->fetchProfile();
            } catch (...) {
                fetched.profileError = std::current_exception();
                // Without a profile the providers are not asked for.
                return fetched;
            }
            try {
                fetched.providers = manager->fetchAvailableAIProviders().providers;
            } catch (...) {
                // The provider list keeps what it had; the account itself is fine.
            }
            return fetched;
        },
        [this, done = std::move(done)](Outcome<Fetched> outcome) {
            const Fetched fetched = outcome.value.value_or(Fetched{});
            // Having no token is a completed sync and not an error: the time is stamped and the
            // last error cleared.
            if (!fetched.hasToken) {
                assign(isSignedIn_, false, Field::isSignedIn);
                assign(profile_, std::optional<VornCreditAccountProfile>(), Field::profile);
                assign(activeAIProviders_, std::vector<VornGatewayAIProvider>(), Field::activeAIProviders);
                assign(lastSyncedAt_, std::optional<TimePoint>(environment_.now()), Field::lastSyncedAt);
                assign(lastError_, std::optional<std::string>(), Field::lastError);
            } else if (fetched.profile) {
                // The profile is set before the sign-in flag, so an observer that hears of
                // isSignedIn already finds the profile.
                assign(profile_, fetched.profile, Field::profile);
                assign(isSignedIn_, true, Field::isSignedIn);
                assign(lastSyncedAt_, std::optional<TimePoint>(environment_.now()), Field::lastSyncedAt);
                assign(lastError_, std::optional<std::string>(), Field::lastError);
                // Unset means that call failed and the old list stays; an empty list from the
                // service does replace it.
                if (fetched.providers) {
                    assign(activeAIProviders_, *fetched.providers, Field::activeAIProviders);
                }
            } else {
                const std::exception_ptr error = fetched.profileError ? fetched.profileError : outcome.error;
                try {
                    std::rethrow_exception(error);
                } catch (const VornCreditsError &credits) {
                    // Only the unauthorized error signs the account out. After a timeout or a
                    // server error the old profile stays visible, and because this branch does not
                    // stamp lastSyncedAt_, the data does not pass for fresh.
                    if (credits == VornCreditsError::unauthorized()) {
                        assign(isSignedIn_, false, Field::isSignedIn);
                        assign(profile_, std::optional<VornCreditAccountProfile>(), Field::profile);
                    }
                } catch (...) {
                }
                setError(error);
            }
            // Cleared before `done` is called, so that `done` may start another refresh without
            // being turned away.
            assign(isRefreshing_, false, Field::isRefreshing);
            if (done) {
                done();
            }
        });
}

void VornCreditsAccountStore::refreshIfStale(double maxAgeSeconds, Done done)
{
    if (isRefreshing_) {
        if (done) {
            done();
        }
        return;
    }
    // With a maximum age of 60, a sync 60 seconds ago refreshes, while one 59.5 seconds ago only
    // gets the token check below. Never having synced counts as stale.
    if (!lastSyncedAt_ || std::chrono::duration<double>(environment_.now() - *lastSyncedAt_).count() >= maxAgeSeconds) {
        refresh(std::move(done));
        return;
    }
    inBackground([manager = manager_] { return manager->savedToken().has_value(); },
                 [this, done = std::move(done)](Outcome<bool> hasToken) mutable {
                     // If the token check itself threw, there is no value to compare and the call
                     // just finishes.
                     if (hasToken.value && *hasToken.value != isSignedIn_) {
                         refresh(std::move(done));
                     } else if (done) {
                         done();
                     }
                 });
}

// Common end of saving and deleting. After success isSavingBudget_ stays set until the refresh
// calls back, which keeps further changes out meanwhile; if a refresh is already running, that
// callback comes at once. `done` gets true because the change went through, even if the refresh
// fails and leaves its own error.
void VornCreditsAccountStore::finishBudgetCall(const std::exception_ptr &error, const Finished &done)
{
    if (error) {
        setError(error);
        assign(isSavingBudget_, false, Field::isSavingBudget);
        if (done) {
            done(false);
        }
        return;
    }
    // Cleared before the refresh starts, so an error the refresh reports is not wiped.
    assign(lastError_, std::optional<std::string>(), Field::lastError);
    refresh([this, done] {
        assign(isSavingBudget_, false, Field::isSavingBudget);
        if (done) {
            done(true);
        }
    });
}

void VornCreditsAccountStore::saveAppBudget(const std::optional<std::string> &app,
                                            std::optional<double> dailyLimitCredits,
                                            std::optional<double> monthlyLimitCredits,
                                            std::optional<double> lowBalanceThresholdCredits, Finished done)
{
    // Saving and deleting share this flag, so neither can overlap the other. The refused call
    // leaves lastError_ alone.
    if (isSavingBudget_) {
        if (done) {
            done(false);
        }
        return;
    }
    assign(isSavingBudget_, true, Field::isSavingBudget);
    const std::string_view given = app ? UnicodeText::trimmed(*app) : std::string_view();
    // The name is settled here because currentAppName() reads the profile, which the worker must
    // not touch. The copy also outlives `app`, into which `given` only points.
    const std::string name = given.empty() ? currentAppName() : std::string(given);
    inBackground(
        [manager = manager_, name, dailyLimitCredits, monthlyLimitCredits, lowBalanceThresholdCredits] {
            (void)manager->saveAppBudget(name, dailyLimitCredits, monthlyLimitCredits, lowBalanceThresholdCredits);
            return true;
        },
        [this, done = std::move(done)](Outcome<bool> outcome) { finishBudgetCall(outcome.error, done); });
}

void VornCreditsAccountStore::deleteAppBudget(const std::optional<std::string> &app, Finished done)
{
    if (isSavingBudget_) {
        if (done) {
            done(false);
        }
        return;
    }
    assign(isSavingBudget_, true, Field::isSavingBudget);
    const std::string_view given = app ? UnicodeText::trimmed(*app) : std::string_view();
    // A blank name does not mean "nothing to delete": the current app's budget is then the one
    // removed.
    const std::string name = given.empty() ? currentAppName() : std::string(given);
    inBackground(
        [manager = manager_, name] {
            manager->deleteAppBudget(name);
            return true;
        },
        [this, done = std::move(done)](Outcome<bool> outcome) { finishBudgetCall(outcome.error, done); });
}

// Works without a running sign-in too; the fields are simply reset. Once the task is dropped,
// isCurrentSignIn() is false for its id, so a late result can be told from that of a newer
// sign-in.
void VornCreditsAccountStore::cancelPendingSignIn()
{
    if (activeSignInTask_) {
        activeSignInTask_->stop.request_stop();
        activeSignInTask_.reset();
    }
    assign(isSigningIn_, false, Field::isSigningIn);
    assign(pendingConnectURL_, std::optional<std::string>(), Field::pendingConnectURL);
    assign(pendingDeviceSignIn_, std::optional<VornDeviceSignInStart>(), Field::pendingDeviceSignIn);
}

void VornCreditsAccountStore::saveManualToken(std::string_view token, Finished done)
{
    const std::string trimmed(UnicodeText::trimmed(token));
    // A code with a line break in it could never be sent; it is refused like an empty one.
    if (!VornCreditsAccountManager::isUsableToken(trimmed)) {
        assign(lastError_,
               std::optional<std::string>(
                   vornText("Please paste a valid HalvanOn token.", "Lütfen geçerli bir HalvanOn jetonu yapıştırın.")),
               Field::lastError);
        if (done) {
            done(false);
        }
        return;
    }
    // Stops a browser or device sign-in that is still under way before the pasted token is stored.
    cancelPendingSignIn();
    inBackground(
        [manager = manager_, trimmed] {
            manager->saveToken(trimmed);
            return true;
        },
        [this, done = std::move(done)](Outcome<bool>) {
            // The result is the sign-in state after the refresh, so a token the service answers
            // with 401 finishes with false.
            refresh([this, done] {
                if (done) {
                    done(isSignedIn_);
                }
            });
        });
}

// The portal's address comes from the account service, so its pages pass the same check as its sign-in page.
void VornCreditsAccountStore::openTopUpPage(VornLanguage language)
{
    if (const auto url = VornCreditsAccountManager::topUpURL(portalBase(), language)) {
        (void)openServiceURL(*url);
    }
}

void VornCreditsAccountStore::openBudgetsPage(VornLanguage language)
{
    if (const auto url = VornCreditsAccountManager::budgetsURL(portalBase(), language)) {
        (void)openServiceURL(*url);
    }
}

bool VornCreditsAccountStore::canOpenServiceURL(std::string_view url)
{
    return URLOpener::isOpenable(url);
}

bool VornCreditsAccountStore::isServiceConfigured() const
{
    return !isPlaceholderServiceURL(manager_->gatewayURL());
}

bool VornCreditsAccountStore::openServiceURL(const std::string &url)
{
    // The address is checked before the opener is considered. An Environment may leave openURL
    // unset, and calling an empty std::function would throw, so that counts as not opened.
    return canOpenServiceURL(url) && environment_.openURL && environment_.openURL(url);
}

void VornCreditsAccountStore::signOut(Done done)
{
    // A pending sign-in is told to stop before the token is removed.
    cancelPendingSignIn();
    inBackground(
        [manager = manager_] {
            manager->signOut();
            return true;
        },
        [this, done = std::move(done)](Outcome<bool>) {
            // The outcome is not examined, because the manager already swallows a failed logout
            // request. Stamping the time keeps refreshIfStale() from treating the signed-out state
            // as never synced.
            assign(isSignedIn_, false, Field::isSignedIn);
            assign(profile_, std::optional<VornCreditAccountProfile>(), Field::profile);
            assign(activeAIProviders_, std::vector<VornGatewayAIProvider>(), Field::activeAIProviders);
            assign(lastSyncedAt_, std::optional<TimePoint>(environment_.now()), Field::lastSyncedAt);
            assign(lastError_, std::optional<std::string>(), Field::lastError);
            if (done) {
                done();
            }
        });
}

void VornCreditsAccountStore::applyLiveBillingBalance(std::optional<double> availableUSD,
                                                      std::optional<double> creditsAvailable)
{
    availableUSD = finite(availableUSD);
    creditsAvailable = finite(creditsAvailable);
    // Without a finite number the state stays untouched; going on would mark the account as signed
    // in with nothing to show for it.
    if (!availableUSD && !creditsAvailable) {
        return;
    }
    // alive_ is read on the calling thread, so the store must still exist during this call; only
    // the posted job copes with its absence.
    onMainThread(alive_,
                 [this, availableUSD, creditsAvailable] { applyLiveBalanceNow(availableUSD, creditsAvailable); });
}

void VornCreditsAccountStore::applyLiveBalanceNow(std::optional<double> availableUSD,
                                                  std::optional<double> creditsAvailable)
{
    // Without a profile, an empty one in the service's defaults (unit 1000, no threshold) takes the
    // balance: low below 2000 credits, that is 2 US dollars.
    auto updated = profile_.value_or(VornCreditAccountProfile::empty()).updatingBalance(availableUSD, creditsAvailable);
    assign(profile_, std::optional<VornCreditAccountProfile>(std::move(updated)), Field::profile);
    // A live balance counts as proof of a signed-in account. It also counts as a sync, so
    // refreshIfStale() may put off the next full fetch, although budgets and providers were not
    // renewed here.
    assign(isSignedIn_, true, Field::isSignedIn);
    assign(lastSyncedAt_, std::optional<TimePoint>(environment_.now()), Field::lastSyncedAt);
}

} // namespace vorn
