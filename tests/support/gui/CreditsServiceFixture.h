/*
 * Answers the account requests from state held in memory, so a test can drive the real store and
 * manager over HTTP and then look at what was asked. Route handlers read and change the profile
 * and the device start under one mutex, while the test edits the same values through callbacks,
 * and the next answer carries the edit. The manager is pointed at the fake server, and the store
 * gets the manager plus an environment with its browser and its sleep replaced. Budget changes
 * sent by the store land in the profile, so a later profile answer reflects them.
 */
#pragma once

// A credits account world for GUI tests and pictures: a fake account service on loopback that knows
// one connection code, a manager whose token file lies in a folder of the test's own, and a real store
// over them whose browser only notes the addresses it is handed.

#include "VornKit/Credits/VornCreditAccountProfile.h"
#include "VornKit/Credits/VornCreditsAccountManager.h"
#include "VornKit/Credits/VornCreditsAccountStore.h"
#include "support/FakeHttpServer.h"
#include "support/TestSupport.h"

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vorn::test {

class CreditsServiceFixture {
public:
    static constexpr const char *acceptedCode = "hvn_live_ada_7731";

    CreditsServiceFixture()
    {
        profile_.email = "ada@example.test";
        profile_.availableMicros = 12'345'678;
        profile_.balanceMicros = 12'345'678;
        profile_.creditUnitMicros = 1000;
        profile_.portalUrl = "https://account.example.test";
        device_ = {"device-secret-1",
                   "WXYZ-2481",
                   "https://account.example.test/device",
                   "https://account.example.test/device?code=WXYZ-2481",
                   600,
                   5};

        // Handlers run on the server's threads while the test thread may be editing the profile,
        // hence the lock. Any other bearer value, or none, gets a bare 401.
        server_.get("/v1/me", [this](const httplib::Request &request, httplib::Response &response) {
            const std::lock_guard lock(mutex_);
            if (request.get_header_value("Authorization") != std::string("Bearer ") + acceptedCode) {
                response.status = 401;
                return;
            }
            nlohmann::json json = profile_;
            response.set_content(json.dump(), "application/json");
        });
        server_.get("/v1/ai/models", [](const httplib::Request &, httplib::Response &response) {
            response.set_content(R"({"credit_unit_micros":1000,"aliases":[],"providers":[]})", "application/json");
        });
        server_.put("/v1/app-budgets", [this](const httplib::Request &request, httplib::Response &response) {
            const auto body = nlohmann::json::parse(request.body);
            const std::lock_guard lock(mutex_);
            // The first PUT creates the budget under the name in the body; later ones keep the
            // existing budget and replace only its limits. The body must hold "app" each time,
            // since the fallback is built even when it is not used.
            auto budget = profile_.currentAppBudget.value_or(VornAppBudgetStatus{body.at("app").get<std::string>()});
            // A JSON null means no limit, which differs from 0, a limit of zero credits.
            const auto cap = [](const nlohmann::json &value) {
                return value.is_null() ? std::optional<double>() : std::optional<double>(value.get<double>());
            };
            budget.dailyLimitCredits = cap(body.at("daily_limit_credits"));
            budget.monthlyLimitCredits = cap(body.at("monthly_limit_credits"));
            profile_.currentAppBudget = budget;
            nlohmann::json json = budget;
            response.set_content(json.dump(), "application/json");
        });
        // Whatever app the path names, the one budget stays in the profile with both limits empty,
        // so it is still reported. Without a budget this changes nothing and answers the same.
        server_.del(R"(/v1/app-budgets/.+)", [this](const httplib::Request &, httplib::Response &response) {
            const std::lock_guard lock(mutex_);
            if (profile_.currentAppBudget) {
                profile_.currentAppBudget->dailyLimitCredits.reset();
                profile_.currentAppBudget->monthlyLimitCredits.reset();
            }
            response.set_content("{}", "application/json");
        });
        server_.post("/v1/device/code", [this](const httplib::Request &, httplib::Response &response) {
            const std::lock_guard lock(mutex_);
            nlohmann::json json = device_;
            response.set_content(json.dump(), "application/json");
        });
        // The answer is the same for each poll, so this route never completes a sign-in.
        server_.post("/v1/device/token", [](const httplib::Request &, httplib::Response &response) {
            response.status = 400;
            response.set_content(R"({"error":"authorization_pending"})", "application/json");
        });
        // Nothing changes on the server side: the accepted code would still be honoured after a
        // logout.
        server_.post("/v1/logout", [](const httplib::Request &, httplib::Response &response) {
            response.set_content("{}", "application/json");
        });

        // Built after the routes are in place, manager first, because the store takes it as an
        // argument.
        manager_ = std::make_shared<VornCreditsAccountManager>(folder_.path(), std::nullopt, server_.url(""));
        store_ = std::make_unique<VornCreditsAccountStore>(manager_, environment());
    }

    VornCreditsAccountStore &store() { return *store_; }
    VornCreditsAccountManager &manager() { return *manager_; }
    FakeHttpServer &server() { return server_; }

    // What the next profile answers say; the store sees it on its next refresh.
    void changeProfile(const std::function<void(VornCreditAccountProfile &)> &change)
    {
        // The callback runs with the mutex held, and the mutex is not recursive: calling opened()
        // or another locking method of this fixture from inside it would deadlock.
        const std::lock_guard lock(mutex_);
        change(profile_);
    }
    // Takes effect with the next answer of the device code route; the callback is under the same
    // lock rule as in changeProfile.
    void changeDeviceStart(const std::function<void(VornDeviceSignInStart &)> &change)
    {
        const std::lock_guard lock(mutex_);
        change(device_);
    }
    // Signed in already, as another suite program may have left it.
    void saveAcceptedToken() { manager_->saveToken(acceptedCode); }

    std::vector<std::string> opened() const
    {
        const std::lock_guard lock(mutex_);
        return opened_;
    }
    // The method must match exactly, the path only by its beginning: "/v1/app-budgets" also finds
    // "/v1/app-budgets/x". Ask for the longest path that fits.
    std::vector<FakeHttpServer::Recorded> requests(const std::string &method, const std::string &path) const
    {
        std::vector<FakeHttpServer::Recorded> found;
        for (auto &request : server_.requests()) {
            if (request.method == method && request.path.rfind(path, 0) == 0) {
                found.push_back(request);
            }
        }
        return found;
    }

private:
    VornCreditsAccountStore::Environment environment()
    {
        // Starts from the system environment, so whatever is not replaced below behaves as it does
        // in the program.
        auto environment = VornCreditsAccountStore::Environment::system();
        environment.openURL = [this](const std::string &url) {
            const std::lock_guard lock(mutex_);
            opened_.push_back(url);
            return true;
        };
        // The device poll waits a moment of the test's, not the service's interval; a cancel ends it.
        environment.sleep = [](std::chrono::milliseconds duration, std::stop_token stop) {
            // Nobody notifies this local condition, so only the timeout or a stop ends the wait. A
            // 5000 ms request lasts 50 ms, one of 20 ms keeps its 20. The result is false when a
            // stop was requested.
            std::mutex lock;
            std::condition_variable_any wake;
            std::unique_lock held(lock);
            wake.wait_for(held, stop, std::min(duration, std::chrono::milliseconds(50)), [] { return false; });
            return !stop.stop_requested();
        };
        return environment;
    }

    // Order matters: members are destroyed from the bottom up, so the store goes before the
    // manager, both before the server, and the server before the mutex and the data its handlers
    // use.
    TempDir folder_;
    mutable std::mutex mutex_;
    VornCreditAccountProfile profile_;
    VornDeviceSignInStart device_;
    std::vector<std::string> opened_;
    FakeHttpServer server_;
    std::shared_ptr<VornCreditsAccountManager> manager_;
    std::unique_ptr<VornCreditsAccountStore> store_;
};

} // namespace vorn::test
