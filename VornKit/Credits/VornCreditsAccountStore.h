#pragma once

#include "VornKit/Credits/VornCreditAccountProfile.h"
#include "VornKit/Credits/VornCreditsAccountManager.h"
#include "VornKit/Credits/VornCreditsHealthStatus.h"
#include "VornKit/Credits/VornDeviceSignInStart.h"
#include "VornKit/Credits/VornGatewayAIProvider.h"
#include "VornKit/Localization/VornLanguage.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace vorn {

// The credits account as the program's views see it: sign-in state, profile, budgets, providers and
// the running sign-in. Its state is read and changed on the main thread only; the manager's calls run
// on the program's executor (a quit stops a running sign-in) and hand their outcomes back through
// MainThreadPoster, where observers hear of every change. Actions return at once and call their
// optional `done` on the main thread when they have finished. Nothing here throws: failures end in
// lastError().
class VornCreditsAccountStore {
public:
    enum class Field {
        isSignedIn,
        profile,
        activeAIProviders,
        isRefreshing,
        isSigningIn,
        isSavingBudget,
        pendingConnectURL,
        pendingDeviceSignIn,
        lastSyncedAt,
        lastError
    };
    using Observer = std::function<void(Field)>;
    using Done = std::function<void()>;
    using Finished = std::function<void(bool)>;
    using TimePoint = std::chrono::system_clock::time_point;

    // What the store takes from the outside world, replaceable so tests neither open a browser nor wait.
    struct Environment {
        VornCreditsAccountManager::BrowserOpener openURL;
        std::function<TimePoint()> now;
        std::function<std::chrono::steady_clock::time_point()> steadyNow;
        // Waits for the duration; returns false at once when the stop is requested.
        std::function<bool(std::chrono::milliseconds, std::stop_token)> sleep;

        static Environment system();
    };

    static constexpr double browserSignInTimeoutSeconds = 180;

    explicit VornCreditsAccountStore(
        std::shared_ptr<VornCreditsAccountManager> manager = VornCreditsAccountManager::shared(),
        Environment environment = Environment::system());
    ~VornCreditsAccountStore(); // a running sign-in goes on but no longer reaches this store
    VornCreditsAccountStore(const VornCreditsAccountStore &) = delete;
    VornCreditsAccountStore &operator=(const VornCreditsAccountStore &) = delete;

    // The program's store over the shared manager, made on first use on the main thread.
    static VornCreditsAccountStore &shared();

    bool isSignedIn() const { return isSignedIn_; }
    const std::optional<VornCreditAccountProfile> &profile() const { return profile_; }
    const std::vector<VornGatewayAIProvider> &activeAIProviders() const { return activeAIProviders_; }
    bool isRefreshing() const { return isRefreshing_; }
    bool isSigningIn() const { return isSigningIn_; }
    bool isSavingBudget() const { return isSavingBudget_; }
    const std::optional<std::string> &pendingConnectURL() const { return pendingConnectURL_; }
    const std::optional<VornDeviceSignInStart> &pendingDeviceSignIn() const { return pendingDeviceSignIn_; }
    const std::optional<TimePoint> &lastSyncedAt() const { return lastSyncedAt_; }
    const std::optional<std::string> &lastError() const { return lastError_; }

    std::string currentAppName() const;
    std::optional<VornAppBudgetStatus> currentAppBudget() const;
    std::vector<VornBudgetWarning> budgetWarnings() const;
    VornCreditsHealthStatus healthStatus() const;
    bool hasWarningOrAlert() const;

    std::uint64_t addObserver(Observer observer);
    void removeObserver(std::uint64_t token);

    // A refresh already running makes these return at once (calling `done`).
    void refresh(Done done = {});
    // Refreshes when the last sync is at least `maxAgeSeconds` old, or when the token file disagrees
    // with the sign-in state (another program signed in or out).
    void refreshIfStale(double maxAgeSeconds, Done done = {});
    // An absent or blank `app` means currentAppName(). A save or delete already running makes these
    // finish at once with false.
    void saveAppBudget(const std::optional<std::string> &app, std::optional<double> dailyLimitCredits,
                       std::optional<double> monthlyLimitCredits, std::optional<double> lowBalanceThresholdCredits,
                       Finished done = {});
    void deleteAppBudget(const std::optional<std::string> &app, Finished done = {});
    void startOneClickSignIn();
    void startDeviceSignIn();
    void cancelPendingSignIn();
    // A pasted connection code: saved, then refreshed; finishes with isSignedIn().
    void saveManualToken(std::string_view token, Finished done = {});
    void openTopUpPage(VornLanguage language);
    void openBudgetsPage(VornLanguage language);
    // An address the account service gave (sign-in page, verification page) goes to the browser only
    // through here: https, or http to this computer; anything else is refused and opens nothing.
    static bool canOpenServiceURL(std::string_view url);
    bool openServiceURL(const std::string &url);
    // False while the account service's address is only the built-in placeholder: nothing can reach it.
    bool isServiceConfigured() const;
    void signOut(Done done = {});
    // Callable from any thread: the balance reaches the store through the main thread.
    void applyLiveBillingBalance(std::optional<double> availableUSD, std::optional<double> creditsAvailable);

private:
    struct SignInTask {
        std::uint64_t id = 0;
        std::stop_source stop;
    };
    template <class T> struct Outcome {
        std::optional<T> value;
        std::exception_ptr error;
    };

    // Runs `work` on the program's executor and `then` with its outcome on the main thread, unless the
    // store is gone by then.
    template <class Work, class Then> void inBackground(Work work, Then then);
    // Posts `job` to the main thread, where it runs only while the store lives. Static, so a worker
    // may call it when the store may be gone.
    static void onMainThread(const std::weak_ptr<int> &alive, std::function<void()> job);

    template <class T> void assign(T &member, T value, Field field)
    {
        member = std::move(value);
        notify(field);
    }
    void notify(Field field);
    void setError(const std::exception_ptr &error);
    void finishSignIn(std::uint64_t id);
    bool isCurrentSignIn(std::uint64_t id) const { return activeSignInTask_ && activeSignInTask_->id == id; }
    std::uint64_t beginSignIn(std::stop_token &stop);
    void finishBudgetCall(const std::exception_ptr &error, const Finished &done);
    std::string portalBase() const;
    void applyLiveBalanceNow(std::optional<double> availableUSD, std::optional<double> creditsAvailable);

    std::shared_ptr<VornCreditsAccountManager> manager_;
    Environment environment_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);

    bool isSignedIn_ = false;
    std::optional<VornCreditAccountProfile> profile_;
    std::vector<VornGatewayAIProvider> activeAIProviders_;
    bool isRefreshing_ = false;
    bool isSigningIn_ = false;
    bool isSavingBudget_ = false;
    std::optional<std::string> pendingConnectURL_;
    std::optional<VornDeviceSignInStart> pendingDeviceSignIn_;
    std::optional<TimePoint> lastSyncedAt_;
    std::optional<std::string> lastError_;

    std::optional<SignInTask> activeSignInTask_;
    std::uint64_t nextSignInId_ = 0;
    std::map<std::uint64_t, Observer> observers_;
    std::uint64_t nextObserverToken_ = 0;
};

} // namespace vorn
