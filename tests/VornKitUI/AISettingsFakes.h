#pragma once

// Real credits and catalog stores over fake services, for the AI settings card and the views that host
// it: an account service, a catalog endpoint and an Ollama listing, all on loopback, with a gauge that
// sees whether any two of their requests ever run at once.
#include "VornKit/AI/CatalogTestDocuments.h"
#include "VornKit/AI/VornAIModelCatalogStore.h"
#include "VornKit/AI/VornAIModelRegistry.h"
#include "VornKit/Credits/VornCreditsAccountManager.h"
#include "VornKit/Credits/VornCreditsAccountStore.h"
#include "support/FakeHttpServer.h"
#include "support/TestSupport.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

namespace vorn::test {

// How many requests of the fakes run at once, and the most there ever were. Each request is held a little
// on the server's side so that two that could overlap do.
class ConcurrencyGauge {
public:
    void during(const std::function<void()> &answer)
    {
        {
            const std::lock_guard lock(mutex_);
            peak_ = std::max(peak_, ++running_);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        answer();
        const std::lock_guard lock(mutex_);
        --running_;
    }
    int peak() const
    {
        const std::lock_guard lock(mutex_);
        return peak_;
    }

private:
    mutable std::mutex mutex_;
    int running_ = 0;
    int peak_ = 0;
};

inline nlohmann::json aiSettingsCatalog()
{
    nlohmann::json document = catalogDocument();
    nlohmann::json gpt = catalogModel("openai/gpt-5", "openai", "cloud");
    gpt["apiModelId"] = "gpt-5";
    gpt["displayName"] = "GPT-5";
    gpt["pricing"] = {{"currency", "USD"}, {"inputPer1M", 1.25}, {"outputPer1M", 10}, {"freeTierAvailable", false}};
    nlohmann::json mini = catalogModel("openai/gpt-5-mini", "openai", "cloud");
    mini["apiModelId"] = "gpt-5-mini";
    mini["displayName"] = "GPT-5 mini";
    document["models"].push_back(gpt);
    document["models"].push_back(mini);
    document["catalogVersion"] = "2025.07-test";
    return document;
}

class AISettingsFakes {
public:
    static constexpr const char *token = "card-token-5521";

    AISettingsFakes()
    {
        account_.get("/v1/me", [this](const httplib::Request &, httplib::Response &response) {
            gauge.during([&] {
                response.set_content(
                    R"({"email":"ada@example.test","available_micros":12345678,"credit_unit_micros":1000})",
                    "application/json");
            });
        });
        account_.get("/v1/ai/models", [this](const httplib::Request &, httplib::Response &response) {
            gauge.during([&] {
                response.set_content(R"({"credit_unit_micros":1000,"aliases":[],"providers":[]})", "application/json");
            });
        });
        catalog_.get("/models.json", [this](const httplib::Request &, httplib::Response &response) {
            gauge.during([&] { response.set_content(aiSettingsCatalog().dump(), "application/json"); });
        });
        ollama_.get("/api/tags", [this](const httplib::Request &, httplib::Response &response) {
            gauge.during([&] {
                response.set_content(
                    nlohmann::json{{"models", {{{"name", "llama3.2:latest"}, {"size", 2019393189}}}}}.dump(),
                    "application/json");
            });
        });
    }

    void signIn() { manager_->saveToken(token); }
    std::size_t catalogRequests() const { return catalog_.requests().size(); }
    std::size_t accountRequests() const { return account_.requests().size(); }

    ConcurrencyGauge gauge;

private:
    TempDir accountDir_;
    TempDir cacheDir_;
    FakeHttpServer account_;
    FakeHttpServer catalog_;
    FakeHttpServer ollama_;
    std::string nobody_ = "http://127.0.0.1:" + std::to_string(unusedLoopbackPort()) + "/v1";
    std::shared_ptr<VornCreditsAccountManager> manager_ =
        std::make_shared<VornCreditsAccountManager>(accountDir_.path(), std::nullopt, account_.url(""));

public:
    VornCreditsAccountStore credits{manager_};
    VornAIModelCatalogStore catalog{
        std::make_shared<VornAIModelRegistry>(cacheDir_.path(), catalog_.url("/models.json")),
        {ollama_.url(""), nobody_}};
};

} // namespace vorn::test
