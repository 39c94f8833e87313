/*
 * Runs the account store against a fake account service and checks what it publishes: sign-in
 * state, profile, providers, errors and budget health. Store calls return early and their results
 * arrive through the main thread queue, so a test starts an action and drains the queue until its
 * callback or a state change shows the end. The fixture replaces the browser, both clocks and the
 * sleep, which lets long polling intervals pass at once and leaves a record to compare. The token
 * lives in a real account file reached through a manager that the test and the store share, so
 * tests can change it behind the store's back. Two tests build their own store on the system
 * environment, where an unreachable service or a real, interruptible sleep is the point.
 */
#include "CreditsTestSupport.h"

#include "VornKit/Credits/VornCreditsAccountStore.h"
#include "VornKit/Credits/VornCreditsError.h"
#include "VornKit/Text/UnicodeText.h"
#include "VornKit/Localization/VornText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <limits>

using namespace vorn;
using json = nlohmann::json;
using namespace std::chrono_literals;

namespace {

using Answer = test::FakeAccountService::Answer;

// Holds exactly one provider, so a count of 1 in the tests means the list was loaded or kept, and
// 0 means it was dropped.
const std::string kModels = R"({"credit_unit_micros":1000,"aliases":[],"providers":[{"id":"p1","name":"P",
    "description":"d","status":"ok","price_multiplier":1,"hold_usd":0.1,"models":["m"]}]})";

// A store over a fake service, with a clock the test moves, a sleep that only records and a browser
// that only notes what it was given.
class AccountStore : public ::testing::Test {
protected:
    AccountStore()
    {
        service_.answer("GET /v1/me", {200, R"({"available_micros":5000000})"});
        service_.answer("GET /v1/ai/models", {200, kModels});
        // The callbacks are matched by position: open a URL, wall clock, steady clock, sleep. The
        // wall clock feeds lastSyncedAt and the staleness check, the steady clock the sign-in
        // deadline.
        VornCreditsAccountStore::Environment environment{
            [this](const std::string &url) {
                const std::lock_guard lock(mutex_);
                opened_.push_back(url);
                return true;
            },
            [this] { return wallNow_; },
            [this] {
                const std::lock_guard lock(mutex_);
                return steadyNow_;
            },
            [this](std::chrono::milliseconds duration, std::stop_token stop) {
                const std::lock_guard lock(mutex_);
                sleeps_.push_back(std::chrono::duration_cast<std::chrono::seconds>(duration).count());
                // Moving the steady clock by the requested time lets a deadline arrive without
                // waiting: with a 12 s lifetime and 5 s sleeps, it has passed after the third
                // sleep.
                steadyNow_ += duration;
                // False tells the caller that the sleep was cut short by a stop request.
                return !stop.stop_requested();
            }};
        store_ = std::make_unique<VornCreditsAccountStore>(manager_, environment);
    }
    void TearDown() override
    {
        // Runs after each test in this fixture, so a path that writes the token out fails the test
        // that took it. Tests note further secrets, such as a device code, themselves.
        secrets_.note(kToken);
        secrets_.expectNoSecretWritten();
    }

    // Starts an action and runs queued main-thread work until its callback fires. A failed ASSERT
    // here leaves only this helper, and the calling test goes on.
    void run(const std::function<void(VornCreditsAccountStore::Done)> &action)
    {
        bool done = false;
        action([&] { done = true; });
        ASSERT_TRUE(test::drainUntil(queue_, [&] { return done; }));
    }
    // The optional separates "not called yet" from "called with false". If the callback never
    // comes, the expectation records a failure and the result is false.
    bool runFinished(const std::function<void(VornCreditsAccountStore::Finished)> &action)
    {
        std::optional<bool> result;
        action([&](bool ok) { result = ok; });
        EXPECT_TRUE(test::drainUntil(queue_, [&] { return result.has_value(); }));
        return result.value_or(false);
    }
    void refresh()
    {
        run([&](auto done) { store_->refresh(done); });
    }
    std::string text(const VornCreditsError &error) const { return error.errorDescription(); }

    const std::string kToken = "store-token-8812";
    test::SecretWatch secrets_;
    test::ScopedEnv gatewayEnv_{"HALVANON_API_URL", std::nullopt};
    test::TempDir dir_;
    test::FakeAccountService service_;
    // Uses the folder and the fake service's address as gateway, so both members must be declared
    // before it; members are built in declaration order.
    std::shared_ptr<VornCreditsAccountManager> manager_ =
        std::make_shared<VornCreditsAccountManager>(dir_.path(), std::nullopt, service_.base());
    MainThreadQueue queue_;
    // Guards what the environment callbacks touch, since the store may call them from a worker
    // while the test thread reads.
    std::mutex mutex_;
    std::vector<std::string> opened_;
    std::vector<std::int64_t> sleeps_;
    VornCreditsAccountStore::TimePoint wallNow_ = VornCreditsAccountStore::TimePoint(1'000'000s);
    std::chrono::steady_clock::time_point steadyNow_{};
    // Declared last and so destroyed first, while the queue, the mutex and the records its
    // callbacks use still exist.
    std::unique_ptr<VornCreditsAccountStore> store_;
};

} // namespace

TEST_F(AccountStore, RefreshOutcomes)
{
    // The flags and counts describe the state after the second refresh; the two answers are what
    // the service gives to that refresh.
    struct Row {
        const char *name;
        bool token;
        Answer me;
        Answer models;
        bool signedIn;
        bool profile;
        std::size_t providers;
        bool synced; // lastSyncedAt moved to the second refresh
        std::optional<std::string> error;
    };
    // A 401 signs the store out and drops the profile but keeps the provider list and the saved
    // token, while a 500 leaves the account as it was; neither moves lastSyncedAt. A missing token
    // is a normal outcome: no error, empty state and a new sync time. When only the provider list
    // fails, the old list stays and the sync still counts.
    const std::vector<Row> rows = {
        {"no token", false, {200, "{}"}, {200, kModels}, false, false, 0, true, std::nullopt},
        {"401 keeps the token",
         true,
         {401, ""},
         {200, kModels},
         false,
         false,
         1,
         false,
         text(VornCreditsError::unauthorized())},
        {"500 leaves the account", true, {500, "down"}, {200, kModels}, true, true, 1, false, "HTTP 500: down"},
        {"a failing provider list is silent",
         true,
         {200, R"({"available_micros":7})"},
         {500, "x"},
         true,
         true,
         1,
         true,
         std::nullopt},
        {"all well", true, {200, R"({"available_micros":7})"}, {200, kModels}, true, true, 1, true, std::nullopt},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Each row begins with a full successful refresh, so the values checked later were either
        // kept from it or changed by the second one. The token is saved again because a row may
        // have cleared it.
        manager_->saveToken(kToken);
        service_.answer("GET /v1/me", {200, R"({"available_micros":5000000})"});
        service_.answer("GET /v1/ai/models", {200, kModels});
        refresh();
        ASSERT_TRUE(store_->isSignedIn());
        const auto firstSync = store_->lastSyncedAt();

        // Without this step both refreshes would carry the same time, and a moved lastSyncedAt
        // could not be told from an unmoved one.
        wallNow_ += 10s;
        if (!row.token) {
            // Cleared through the manager and not by signing out, so the store learns of it only
            // when it refreshes.
            manager_->clearLocalToken();
        }
        service_.answer("GET /v1/me", row.me);
        service_.answer("GET /v1/ai/models", row.models);
        refresh();
        EXPECT_EQ(store_->isSignedIn(), row.signedIn);
        EXPECT_EQ(store_->profile().has_value(), row.profile);
        EXPECT_EQ(store_->activeAIProviders().size(), row.providers);
        EXPECT_EQ(store_->lastSyncedAt(), row.synced ? std::optional(wallNow_) : firstSync);
        EXPECT_EQ(store_->lastError(), row.error);
        // The file keeps the token even after a 401; only the row that cleared it finds none.
        EXPECT_EQ(manager_->savedToken().has_value(), row.token);
        EXPECT_FALSE(store_->isRefreshing());
    }
}

TEST_F(AccountStore, OverlappingRefreshesAndObservers)
{
    manager_->saveToken(kToken);
    std::vector<VornCreditsAccountStore::Field> heard;
    const auto token = store_->addObserver([&](VornCreditsAccountStore::Field field) { heard.push_back(field); });
    bool first = false;
    bool second = false;
    // Both calls are made before the queue is drained, so the first refresh cannot have finished
    // when the second starts. The second callback runs inside the call and says nothing about new
    // data having arrived.
    store_->refresh([&] { first = true; });
    store_->refresh([&] { second = true; });
    EXPECT_TRUE(second) << "a second refresh returns at once";
    EXPECT_FALSE(first);
    ASSERT_TRUE(test::drainUntil(queue_, [&] { return first; }));
    EXPECT_EQ(service_.count("/v1/me"), 1u);
    using F = VornCreditsAccountStore::Field;
    // The order is part of the check: isRefreshing is announced first and last, with the account
    // fields and then the providers between, so observers hear of new data before the refresh is
    // reported as over.
    EXPECT_EQ(heard, (std::vector<F>{F::isRefreshing, F::profile, F::isSignedIn, F::lastSyncedAt, F::lastError,
                                     F::activeAIProviders, F::isRefreshing}));
    store_->removeObserver(token);
    refresh();
    // The seven notifications from the first refresh are still the only ones, though another
    // refresh has run.
    EXPECT_EQ(heard.size(), 7u);
}

TEST_F(AccountStore, Staleness)
{
    struct Row {
        const char *name;
        bool signedInFirst;
        std::chrono::seconds age;
        std::function<void(VornCreditsAccountManager &)> elsewhere; // what another program does meanwhile
        bool refreshes;
    };
    const auto nothing = [](VornCreditsAccountManager &) {};
    // The limit is inclusive: at 299 s the data is fresh, at 300 s it is stale. A token that
    // appeared or vanished in the file forces a refresh at any age, here 10 s, because it no
    // longer matches the store's sign-in state.
    const std::vector<Row> rows = {
        {"fresh at 299 s", true, 299s, nothing, false},
        {"stale at 300 s", true, 300s, nothing, true},
        {"another program signed out", true, 10s, [](auto &other) { other.clearLocalToken(); }, true},
        {"another program signed in", false, 10s, [&](auto &other) { other.saveToken(kToken); }, true},
        {"still signed out", false, 10s, nothing, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        if (row.signedInFirst) {
            manager_->saveToken(kToken);
        } else {
            manager_->clearLocalToken();
        }
        refresh();
        ASSERT_EQ(store_->isSignedIn(), row.signedInFirst);
        const std::size_t before = service_.count("/v1/me");
        const auto synced = store_->lastSyncedAt();
        // A second manager on the same folder and gateway stands in for another program that
        // shares the account file.
        VornCreditsAccountManager other(dir_.path(), std::nullopt, service_.base());
        row.elsewhere(other);
        wallNow_ += row.age;
        run([&](auto done) { store_->refreshIfStale(300, done); });
        // Every row moves the clock by at least 10 s, so a refresh that succeeds leaves a
        // different sync time.
        EXPECT_EQ(store_->lastSyncedAt() != synced, row.refreshes);
        // A refresh without a token sends no profile request. After the sign-out elsewhere, the
        // sync time therefore moves while the request count stays the same.
        EXPECT_EQ(service_.count("/v1/me") - before, row.refreshes && manager_->savedToken() ? 1u : 0u);
    }

    // Refused with 401 but the token stays: every check refreshes again.
    manager_->saveToken(kToken);
    service_.answer("GET /v1/me", {401, ""});
    refresh();
    // The store counts as signed out while the file still has a token. That mismatch forces the
    // refresh, since the clock has not moved at all.
    const std::size_t before = service_.count("/v1/me");
    run([&](auto done) { store_->refreshIfStale(300, done); });
    EXPECT_EQ(service_.count("/v1/me"), before + 1);
}

TEST_F(AccountStore, Health)
{
    // The last row lists this program's budget under its name in upper case, to test that the
    // lookup ignores case.
    const std::string name = UnicodeText::uppercased(ProgramInfo::name());
    struct Row {
        std::string profile;
        VornCreditsHealthStatus health;
    };
    using H = VornCreditsHealthStatus;
    // A budget warns at a ratio of 0.8, given directly or worked out as 80 spent of 100. A limit
    // of 0 means no limit, so 9 spent against it stays healthy. Severity is compared without
    // regard to case, and a budget warning of lower severity still gives a warning. An empty
    // balance or an exceeded budget is critical.
    const std::vector<Row> rows = {
        {R"({"available_micros":5})", H::healthy},
        {R"({"available_micros":0})", H::critical},
        {R"({"available_micros":5,"budget_warnings":[{"kind":"k","severity":"CRITICAL","message":"m"}]})", H::critical},
        {R"({"available_micros":5,"budget_warnings":[{"kind":"k","severity":"info","message":"m"}]})", H::warning},
        {R"({"available_micros":5,"current_app_budget":{"app":"a","daily_ratio":0.8}})", H::warning},
        {R"({"available_micros":5,"current_app_budget":{"app":"a","daily_limit_credits":0,"spent_today_credits":9}})",
         H::healthy},
        {R"({"available_micros":5,"current_app_budget":{"app":"a","monthly_limit_credits":100,
            "spent_month_credits":80}})",
         H::warning},
        {R"({"available_micros":5,"current_app_budget":{"app":"a","exceeded":true}})", H::critical},
        {R"({"available_micros":5,"low_balance":true})", H::warning},
        {R"({"available_micros":5,"app_budgets":[{"app":"other","exceeded":true},{"app":")" + name +
             R"(","exceeded":true}]})",
         H::critical},
    };
    manager_->saveToken(kToken);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.profile);
        service_.answer("GET /v1/me", {200, row.profile});
        refresh();
        EXPECT_EQ(store_->healthStatus(), row.health);
        EXPECT_EQ(store_->hasWarningOrAlert(), row.health == H::warning || row.health == H::critical);
    }
    // Relies on the profile of the last row, still loaded, where the budget comes from the
    // app_budgets list because there is no current_app_budget.
    EXPECT_EQ(store_->currentAppBudget()->app, name) << "found without regard to case";
    EXPECT_EQ(store_->currentAppName(), ProgramInfo::name());

    // A refused token reads as disconnected, not as a critical balance.
    service_.answer("GET /v1/me", {401, ""});
    refresh();
    EXPECT_EQ(store_->healthStatus(), H::disconnected);
}

TEST_F(AccountStore, BudgetSaveAndDelete)
{
    manager_->saveToken(kToken);
    service_.answer("PUT /v1/app-budgets", {200, R"({"app":"x"})"});
    // The route holds a plain space because the server compares the path after percent-decoding;
    // the name must arrive as one decoded segment.
    service_.answer("DELETE /v1/app-budgets/My App", {204, ""});
    refresh();
    const std::size_t refreshes = service_.count("/v1/me");

    EXPECT_TRUE(runFinished([&](auto done) { store_->saveAppBudget(std::string(" \n"), 10, 0, std::nullopt, done); }));
    // The refresh after a save adds two requests, the profile and the provider list, so the PUT is
    // third from the end.
    const auto put = service_.requests().at(service_.requests().size() - 3);
    EXPECT_EQ(put.method, "PUT");
    EXPECT_EQ(json::parse(put.body)["app"], store_->currentAppName()) << "a blank name means this program";
    EXPECT_EQ(service_.count("/v1/me"), refreshes + 1) << "saved, then refreshed";
    EXPECT_FALSE(store_->isSavingBudget());

    EXPECT_TRUE(runFinished([&](auto done) { store_->deleteAppBudget(std::string("My App"), done); }));
    EXPECT_EQ(service_.count("/v1/app-budgets/My App"), 1u);

    service_.answer("PUT /v1/app-budgets", {500, "no"});
    // The PUT now fails, so the callback reports false and the service's answer becomes the last
    // error.
    EXPECT_FALSE(runFinished([&](auto done) { store_->saveAppBudget(std::nullopt, 1, 1, 1, done); }));
    EXPECT_EQ(store_->lastError(), "HTTP 500: no");

    // A second call while one runs is refused at once.
    std::optional<bool> second;
    bool first = false;
    // Saving and deleting share one busy state: the queue has not been drained since the delete
    // began, so the save is refused inside its own call.
    store_->deleteAppBudget(std::nullopt, [&](bool) { first = true; });
    store_->saveAppBudget(std::nullopt, 1, 1, 1, [&](bool ok) { second = ok; });
    EXPECT_EQ(second, false);
    // The delete's callback writes to a local variable, so it has to run before the test returns.
    ASSERT_TRUE(test::drainUntil(queue_, [&] { return first; }));
}

TEST_F(AccountStore, PastedCode)
{
    // Built with the same call for the language in force, so the comparison holds in either
    // language.
    const std::string blank =
        vornText("Please paste a valid HalvanOn token.", "Lütfen geçerli bir HalvanOn jetonu yapıştırın.");
    // The second value has its line break in the middle, where trimming cannot remove it. Both are
    // refused before anything reaches the account file.
    for (const char *refused : {" \n\t", "abc\ndef"}) {
        EXPECT_FALSE(runFinished([&](auto done) { store_->saveManualToken(refused, done); })) << refused;
        EXPECT_EQ(store_->lastError(), blank);
        EXPECT_EQ(manager_->savedToken(), std::nullopt);
    }
    EXPECT_TRUE(runFinished([&](auto done) { store_->saveManualToken("  " + kToken + "\n", done); }));
    EXPECT_EQ(manager_->savedToken(), kToken);
    EXPECT_EQ(store_->lastError(), std::nullopt);

    // This code is well formed, so it gets as far as the service; the error is then the refusal
    // and not the paste hint.
    service_.answer("GET /v1/me", {401, ""});
    EXPECT_FALSE(runFinished([&](auto done) { store_->saveManualToken("not-valid-code", done); }));
    EXPECT_EQ(store_->lastError(), text(VornCreditsError::unauthorized()));
}

TEST_F(AccountStore, SignOutClearsTheTokenWithTheServiceDown)
{
    // Nothing listens on this port, so a request to the gateway fails.
    auto offline = std::make_shared<VornCreditsAccountManager>(
        dir_.path(), std::nullopt, "http://127.0.0.1:" + std::to_string(test::unusedLoopbackPort()));
    VornCreditsAccountStore store(offline, VornCreditsAccountStore::Environment::system());
    offline->saveToken(kToken);
    // No refresh can succeed here, so a live balance is used to bring the store into the signed-in
    // state.
    store.applyLiveBillingBalance(3, std::nullopt);
    queue_.drain();
    ASSERT_TRUE(store.isSignedIn());
    run([&](auto done) { store.signOut(done); });
    EXPECT_EQ(offline->savedToken(), std::nullopt);
    EXPECT_FALSE(store.isSignedIn());
    EXPECT_EQ(store.profile(), std::nullopt);
    // Signing out sets no error though the service cannot be reached, and it still records a sync
    // time.
    EXPECT_EQ(store.lastError(), std::nullopt);
    EXPECT_TRUE(store.lastSyncedAt().has_value());
}

TEST_F(AccountStore, LiveBalanceFromAWorkerArrivesOnTheMainThread)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Joining the thread first means that all it would post is already in the queue when drain
    // counts the jobs. Missing, NaN and infinite values are all ignored.
    std::thread([&] {
        store_->applyLiveBillingBalance(std::nullopt, std::nullopt);
        store_->applyLiveBillingBalance(std::nan(""), inf);
    }).join();
    EXPECT_EQ(queue_.drain(), 0u) << "nothing finite, nothing posted";
    EXPECT_EQ(store_->lastSyncedAt(), std::nullopt);

    // 1.5 at a million micros each gives the 1,500,000 expected as both available and total
    // balance. The profile is created from this alone, without a refresh, and the store becomes
    // signed in.
    std::thread([&] { store_->applyLiveBillingBalance(1.5, 1500); }).join();
    EXPECT_EQ(store_->profile(), std::nullopt) << "not before the main thread runs it";
    EXPECT_EQ(queue_.drain(), 1u);
    ASSERT_TRUE(store_->profile());
    EXPECT_EQ(store_->profile()->availableMicros, 1'500'000);
    EXPECT_EQ(store_->profile()->balanceMicros, 1'500'000);
    EXPECT_TRUE(store_->profile()->lowBalance);
    EXPECT_TRUE(store_->isSignedIn());
    EXPECT_EQ(store_->lastSyncedAt(), wallNow_);

    // A negative balance is stored as 0. A call from the main thread goes through the queue too,
    // hence the drain.
    store_->applyLiveBillingBalance(-1, std::nullopt);
    queue_.drain();
    EXPECT_EQ(store_->profile()->availableMicros, 0);
}

TEST_F(AccountStore, DeviceSignIn)
{
    const std::string expiredText = vornText("Device approval code expired.", "Onay kodunun süresi doldu.");
    const std::string deniedText = vornText("Device connection was denied.", "Cihaz bağlantısı reddedildi.");
    struct Row {
        const char *name;
        std::int64_t expiresIn;
        std::int64_t interval;
        // Each entry is a three-digit status, a space and the body, which the handler below takes
        // apart by position.
        std::vector<std::string> polls; // the last answer repeats
        std::vector<std::int64_t> sleeps;
        std::optional<std::string> error;
        bool signedIn;
    };
    const std::string pending = R"(400 {"error":"authorization_pending"})";
    const std::string slow = R"(400 {"error":"slow_down"})";
    const std::string approved = R"(200 {"access_token":"store-token-8812"})";
    // The store sleeps before each poll. An interval of 0 becomes 3 s, and slow_down adds 3 s up
    // to 20 s: 17 becomes 20 and stays there, while a service that starts at 30 keeps 30. The
    // deadline is tested before a sleep: with 12 s and 5 s steps, 10 is still in time, so a third
    // sleep and poll follow at 15, and then it ends. With no lifetime given, three sleeps of 20 s
    // reach the 60 s limit exactly, which counts as expired.
    const std::vector<Row> rows = {
        {"pending, then approved", 600, 5, {pending, pending, approved}, {5, 5, 5}, std::nullopt, true},
        {"slow_down adds 3 s", 600, 5, {slow, slow, approved}, {5, 8, 11}, std::nullopt, true},
        {"interval 0 is 3 s", 600, 0, {slow, approved}, {3, 6}, std::nullopt, true},
        {"17 becomes 20", 600, 17, {slow, slow, approved}, {17, 20, 20}, std::nullopt, true},
        {"30 stays 30", 600, 30, {slow, approved}, {30, 30}, std::nullopt, true},
        {"denied", 600, 5, {R"(400 {"error":"access_denied"})"}, {5}, deniedText, false},
        {"expired", 600, 5, {pending, R"(400 {"error":"expired_token"})"}, {5, 5}, expiredText, false},
        {"the service's deadline", 12, 5, {pending}, {5, 5, 5}, expiredText, false},
        {"no lifetime means 60 s", 0, 20, {pending}, {20, 20, 20}, expiredText, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Takes back the sign-in of the previous row; the refresh lets the store notice the
        // missing token.
        manager_->clearLocalToken();
        refresh();
        sleeps_.clear();
        opened_.clear();
        service_.answer("POST /v1/device/code",
                        {200, json{{"device_code", "dev-code-4471"},
                                   {"user_code", "WXYZ"},
                                   {"verification_uri", "https://portal.example/device"},
                                   {"verification_uri_complete", "https://portal.example/device?c=WXYZ"},
                                   {"expires_in", row.expiresIn},
                                   {"interval", row.interval}}
                                  .dump()});
        // The handler runs on the server's side and stays registered after this iteration, so it
        // holds its own copy of the row and shares ownership of the counter.
        auto polls = std::make_shared<std::size_t>(0);
        service_.on("POST /v1/device/token", [row, polls](const httplib::Request &) {
            // The index stops at the last entry, so a single "pending" can answer any number of
            // polls.
            const std::string &answer = row.polls[std::min(*polls, row.polls.size() - 1)];
            ++*polls;
            return Answer{std::stoi(answer.substr(0, 3)), answer.substr(4)};
        });
        store_->startDeviceSignIn();
        EXPECT_TRUE(store_->isSigningIn());
        // startDeviceSignIn takes no callback, so the end shows only in isSigningIn turning false.
        ASSERT_TRUE(test::drainUntil(queue_, [&] { return !store_->isSigningIn(); }));
        EXPECT_EQ(sleeps_, row.sleeps);
        // One poll for each sleep, so the final sleep is followed by a poll too, even in the rows
        // that run out of time.
        EXPECT_EQ(*polls, row.sleeps.size());
        EXPECT_EQ(store_->lastError(), row.error);
        EXPECT_EQ(store_->isSignedIn(), row.signedIn);
        EXPECT_EQ(manager_->savedToken().has_value(), row.signedIn);
        EXPECT_EQ(store_->pendingDeviceSignIn(), std::nullopt);
        // The address that already carries the user code is preferred to the plain one and is
        // opened once.
        EXPECT_EQ(opened_, (std::vector<std::string>{"https://portal.example/device?c=WXYZ"}));
    }
    const auto start = service_.requests();
    const auto found =
        std::find_if(start.begin(), start.end(), [](const auto &r) { return r.path == "/v1/device/code"; });
    EXPECT_EQ(json::parse(found->body)["client"], ProgramInfo::name() + " Linux");
    // Noted so that the check in TearDown covers the device code as well.
    secrets_.note("dev-code-4471");
}

TEST_F(AccountStore, DeviceVerificationAddressesTheBrowserMustNotGet)
{
    // Each row gives the complete address, the plain one and the one expected in the browser. An
    // empty or unacceptable complete address falls back to the plain one; when that is plain http
    // to another computer, nothing is opened, written here as an empty string.
    for (const auto &[complete, plain, expected] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"", "https://portal.example/device", "https://portal.example/device"},
             {"file:///etc/passwd", "https://portal.example/d", "https://portal.example/d"},
             {"javascript:x", "http://portal.example/d", ""},
         }) {
        opened_.clear();
        service_.answer("POST /v1/device/code", {200, json{{"device_code", "dev-code-4471"},
                                                           {"user_code", "U"},
                                                           {"verification_uri", plain},
                                                           {"verification_uri_complete", complete},
                                                           {"expires_in", 5},
                                                           {"interval", 5}}
                                                          .dump()});
        // The denial ends each sign-in at its first poll.
        service_.answer("POST /v1/device/token", {400, R"({"error":"access_denied"})"});
        store_->startDeviceSignIn();
        ASSERT_TRUE(test::drainUntil(queue_, [&] { return !store_->isSigningIn(); }));
        EXPECT_EQ(opened_, expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{expected});
    }
}

TEST_F(AccountStore, CancellingBetweenPollsSetsNoError)
{
    // Shared with the signing-in thread, which may still be ending when the test is.
    struct Watch {
        std::mutex lock;
        std::condition_variable changed;
        // Counts sleeps begun, over both sign-ins; woke is set when one of them ends.
        int sleeping = 0;
        bool woke = false;
    };
    const auto watch = std::make_shared<Watch>();
    VornCreditsAccountStore::Environment environment = VornCreditsAccountStore::Environment::system();
    environment.openURL = [](const std::string &) { return true; };
    // Wraps the system sleep, copied into the lambda before the member is replaced. The lock is
    // released while sleeping, otherwise the test could not look at the counters meanwhile.
    environment.sleep = [watch, real = environment.sleep](std::chrono::milliseconds duration, std::stop_token stop) {
        {
            const std::lock_guard held(watch->lock);
            ++watch->sleeping;
        }
        watch->changed.notify_all();
        const bool slept = real(duration, stop);
        const std::lock_guard held(watch->lock);
        watch->woke = true;
        watch->changed.notify_all();
        return slept;
    };
    VornCreditsAccountStore store(manager_, environment);
    // The 600 s interval is far longer than any wait in this test, so a sleep that ends did so
    // because of a stop request.
    service_.answer("POST /v1/device/code", {200, json{{"device_code", "dev-code-4471"},
                                                       {"user_code", "U"},
                                                       {"verification_uri", "https://p/d"},
                                                       {"verification_uri_complete", "https://p/d?c=U"},
                                                       {"expires_in", 900},
                                                       {"interval", 600}}
                                                      .dump()});
    // The condition is tested under the lock before waiting, so a change made before this call is
    // not missed.
    const auto waitFor = [&](const std::function<bool()> &condition) {
        std::unique_lock held(watch->lock);
        return watch->changed.wait_for(held, 10s, condition);
    };

    // A newer sign-in replaces a waiting one; the replaced one's end leaves the newer one alone.
    store.startDeviceSignIn();
    ASSERT_TRUE(waitFor([&] { return watch->sleeping == 1; }));
    store.startDeviceSignIn();
    // Two things must have happened: the first sleep was stopped and the second sign-in reached
    // its own.
    ASSERT_TRUE(waitFor([&] { return watch->woke && watch->sleeping == 2; }));
    {
        const std::lock_guard held(watch->lock);
        // Reset so that the wait after the cancel sees the second sleep end and not the first.
        watch->woke = false;
    }
    std::this_thread::sleep_for(100ms); // the replaced one posts its end
    queue_.drain();
    EXPECT_TRUE(store.isSigningIn());
    EXPECT_TRUE(store.pendingDeviceSignIn());

    store.cancelPendingSignIn();
    {
        std::unique_lock held(watch->lock);
        ASSERT_TRUE(watch->changed.wait_for(held, 2s, [&] { return watch->woke; })) << "the sleep ends at once";
    }
    queue_.drain();
    EXPECT_FALSE(store.isSigningIn());
    EXPECT_EQ(store.lastError(), std::nullopt);
    // Both sleeps were cut short and polling comes only after a full sleep, so no token request
    // was sent.
    EXPECT_EQ(service_.count("/v1/device/token"), 0u);
}

TEST_F(AccountStore, CancellingABrowserSignInSetsNoErrorAndClosesEverything)
{
    // Signed in before, so the store knows a portal it may open (the built-in placeholder is never opened).
    manager_->saveToken(kToken);
    service_.answer("GET /v1/me", {200, json{{"available_micros", 7}, {"portal_url", "https://portal.example"}}.dump()});
    refresh();
    ASSERT_TRUE(store_->profile().has_value());
    // Taken after the refresh and before the sign-in, so descriptors the sign-in opens stand out
    // against it.
    const auto before = test::openDescriptors();
    store_->startOneClickSignIn();
    // The page's address is published before the worker hands it to the browser.
    ASSERT_TRUE(test::drainUntil(queue_, [&] {
        const std::lock_guard lock(mutex_);
        return store_->pendingConnectURL().has_value() && !opened_.empty();
    }));
    const std::vector<std::string> opened = [&] {
        const std::lock_guard lock(mutex_);
        return opened_;
    }();
    // The browser was given exactly one address, the same one the store publishes.
    EXPECT_EQ(opened, std::vector<std::string>{*store_->pendingConnectURL()});
    EXPECT_TRUE(opened[0].starts_with("https://portal.example/baglan?")) << opened[0];
    // The whole connect address is treated as a secret, so TearDown checks that it was not written
    // out either.
    secrets_.note(opened[0]);
    store_->cancelPendingSignIn();
    EXPECT_FALSE(store_->isSigningIn());
    EXPECT_EQ(store_->pendingConnectURL(), std::nullopt);
    // The sign-in state is reset within the cancel call, but the worker closes its descriptors a
    // little later, so this allows up to 3 s.
    EXPECT_TRUE(test::drainUntil(
        queue_, [&] { return test::noDescriptorLeft(before); }, 3s));
    queue_.drain();
    EXPECT_EQ(store_->lastError(), std::nullopt);
}

TEST_F(AccountStore, ServiceAddressesReachTheBrowserOnlyWhenSafe)
{
    // https may lead to any host, plain http only to this computer. Other schemes, an address with
    // a space and an empty one are refused.
    const std::vector<std::pair<std::string, bool>> rows = {
        {"https://portal.example/device?c=WXYZ", true},
        {"http://127.0.0.1:8123/connect", true},
        {"http://portal.example/device", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https://portal.example/a b", false},
        {"", false},
    };
    for (const auto &[url, openable] : rows) {
        SCOPED_TRACE(url);
        opened_.clear();
        // The check and the opening must agree, so that a caller can ask beforehand whether a link
        // will work.
        EXPECT_EQ(VornCreditsAccountStore::canOpenServiceURL(url), openable);
        EXPECT_EQ(store_->openServiceURL(url), openable);
        EXPECT_EQ(opened_, openable ? std::vector<std::string>{url} : std::vector<std::string>{});
    }

    // Top Up and Manage open pages of the portal the account service names.
    manager_->saveToken(kToken);
    // A trailing slash on the portal makes no difference to the pages. Plain http to another host
    // or a file address opens neither page.
    const std::vector<std::pair<std::string, std::vector<std::string>>> portals = {
        {"https://portal.example/", {"https://portal.example/en/credits", "https://portal.example/kullanim"}},
        {"http://127.0.0.1:8123", {"http://127.0.0.1:8123/en/credits", "http://127.0.0.1:8123/kullanim"}},
        {"http://portal.example", {}},
        {"file:///etc", {}},
    };
    for (const auto &[portal, expected] : portals) {
        SCOPED_TRACE(portal);
        service_.answer("GET /v1/me", {200, json{{"available_micros", 7}, {"portal_url", portal}}.dump()});
        refresh();
        ASSERT_TRUE(store_->profile().has_value());
        // The profile keeps the portal address as received, even one that will not be opened; the
        // refusal comes when a page is requested.
        ASSERT_EQ(store_->profile()->portalUrl, portal);
        opened_.clear();
        // Using a different language for each page covers the English path and the Turkish path in
        // one pass.
        store_->openTopUpPage(VornLanguage::en);
        store_->openBudgetsPage(VornLanguage::tr);
        EXPECT_EQ(opened_, expected);
    }
}
