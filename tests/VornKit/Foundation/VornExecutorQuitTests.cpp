// A quit while the kit's background work runs: the executor's shutdown stops each kind of work, the
// objects it reported to go, and no thread is left. Under the sanitizer build a job that touched a
// freed object would fail here.
#include "VornKit/AI/VornAIModelCatalogStore.h"
#include "VornKit/Credits/VornCreditsAccountStore.h"
#include "VornKit/Foundation/VornAppLogger.h"
#include "VornKit/Foundation/VornExecutor.h"
#include "VornKit/Platform/MainThreadPoster.h"
#include "VornKit/Platform/ProgramInfo.h"
#include "VornKit/Suite/VornSuiteCommandBus.h"

#include "VornKit/AI/CatalogFakeServer.h"
#include "VornKit/AI/CatalogTestDocuments.h"
#include "VornKit/Credits/CreditsTestSupport.h"
#include "support/FakeHttpServer.h"
#include "support/ProcessThreads.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <signal.h>

using namespace vorn;
using namespace std::chrono_literals;

namespace {

// Far longer than any test: an answer that only comes when the test lets it.
constexpr auto kHeld = 60s;
constexpr auto kQuitWait = 10s;

// A server answer held until the test releases it (or the held time passes), so the request is in
// flight when the quit comes.
class HeldAnswer {
public:
    // Called on the server's thread.
    void hold()
    {
        std::unique_lock held(lock_);
        ++arrived_;
        changed_.notify_all();
        changed_.wait_for(held, kHeld, [&] { return released_; });
    }
    bool waitForArrival()
    {
        std::unique_lock held(lock_);
        return changed_.wait_for(held, kQuitWait, [&] { return arrived_ > 0; });
    }
    void release()
    {
        {
            const std::lock_guard guard(lock_);
            released_ = true;
        }
        changed_.notify_all();
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    int arrived_ = 0;
    bool released_ = false;
};

// The program's executor is quit by each test and takes work again afterwards, for the next test of
// this process. Threads are counted once the servers are up and have answered a request.
class QuitWhileWorkRuns : public ::testing::Test {
protected:
    // The program's logger writes on a thread that lives as long as the process: started here, before
    // any test counts threads.
    void SetUp() override { (void)VornAppLogger::shared(ProgramInfo::name()); }
    void TearDown() override { VornExecutor::shared().reopen(); }

    static void warmUp(test::FakeHttpServer &server, const std::string &path)
    {
        httplib::Client client("127.0.0.1", server.port());
        (void)client.Get(path);
    }

    // Quits, then checks that the threads are back to `before`.
    static void quitAndCount(std::size_t before, const std::function<void()> &destroyObjects)
    {
        const auto report = VornExecutor::shared().shutdown(kQuitWait);
        EXPECT_TRUE(report.clean);
        EXPECT_EQ(report.unfinished, 0U);
        destroyObjects();
        EXPECT_LE(test::waitForProcessThreadsAtMost(before, kQuitWait), before);
    }
};

} // namespace

TEST_F(QuitWhileWorkRuns, DeviceSignInPollingEndsAtTheQuitWhileItsPollIsInFlight)
{
    test::TempDir home;
    test::ScopedEnv gateway{"HALVANON_API_URL", std::nullopt};
    HeldAnswer poll; // outlives the server, whose thread may still be in it
    test::FakeAccountService service;
    service.answer("POST /v1/device/code",
                   {200, nlohmann::json{{"device_code", "dev-code-4471"},
                                        {"user_code", "WXYZ"},
                                        {"verification_uri", "https://portal.example/d"},
                                        {"verification_uri_complete", "https://portal.example/d?c=W"},
                                        {"expires_in", 900},
                                        {"interval", 3}}
                             .dump()});
    service.on("POST /v1/device/token", [&poll](const httplib::Request &) {
        poll.hold();
        return test::FakeAccountService::Answer{400, R"({"error":"authorization_pending"})"};
    });
    service.answer("GET /warm", {200, "{}"});
    {
        httplib::Client client(service.base());
        (void)client.Get("/warm");
    }
    auto queue = std::make_unique<MainThreadQueue>();
    auto manager = std::make_shared<VornCreditsAccountManager>(home.path(), std::nullopt, service.base());
    auto environment = VornCreditsAccountStore::Environment::system();
    environment.openURL = [](const std::string &) { return true; };
    // The service's pace is not waited for; a quit still ends the wait.
    environment.sleep = [](std::chrono::milliseconds, std::stop_token stop) { return !stop.stop_requested(); };
    const std::size_t before = test::processThreadCount();
    auto store = std::make_unique<VornCreditsAccountStore>(manager, environment);

    store->startDeviceSignIn();
    if (!poll.waitForArrival()) {
        queue->drain();
        FAIL() << "no poll came: " << store->lastError().value_or("no error");
    }
    quitAndCount(before, [&] {
        store.reset();
        queue->drain(); // what the ended sign-in posted finds the store gone
        queue.reset();
        manager.reset();
    });
    poll.release();
}

TEST_F(QuitWhileWorkRuns, ACatalogDownloadEndsAtTheQuitAndItsStoreGoes)
{
    test::TempDir cache;
    HeldAnswer download; // outlives the server, whose thread may still be in it
    test::FakeHttpServer catalog;
    catalog.get("/models.json", [&download](const httplib::Request &, httplib::Response &response) {
        download.hold();
        response.set_content(test::catalogDocument().dump(), "application/json");
    });
    catalog.get("/warm", [](const httplib::Request &, httplib::Response &response) { response.status = 204; });
    warmUp(catalog, "/warm");
    auto queue = std::make_unique<MainThreadQueue>();
    const std::string nobody = "http://127.0.0.1:" + std::to_string(test::unusedLoopbackPort());
    const std::size_t before = test::processThreadCount();
    auto store = std::make_unique<VornAIModelCatalogStore>(
        std::make_shared<VornAIModelRegistry>(cache.path(), catalog.url("/models.json")),
        VornAIModelCatalogStore::LocalServers{nobody, nobody + "/v1"});

    store->refresh(true, false);
    ASSERT_TRUE(download.waitForArrival());
    quitAndCount(before, [&] {
        store.reset();
        queue->drain();
        queue.reset();
    });
    download.release();
}

TEST_F(QuitWhileWorkRuns, AHeadlessSuiteCommandEndsAtTheQuitAndLeavesNoChild)
{
    test::TempDir home;
    test::ScopedEnv homeEnv{"HOME", home.path().string()};
    test::ScopedEnv data{"XDG_DATA_HOME", (home / "data").string()};
    test::ScopedEnv dataDirs{"XDG_DATA_DIRS", (home / "none").string()};
    const auto bin = home / ".local" / "bin";
    std::filesystem::create_directories(bin);
    const auto pidFile = home / "cli.pid";
    // The sibling's command line stays until it is interrupted.
    test::writeFile(bin / "vornram-cli", "#!/bin/sh\necho $$ > '" + pidFile.string() + ".tmp'\nmv '" +
                                             pidFile.string() + ".tmp' '" + pidFile.string() + "'\nexec sleep 60\n");
    ::chmod((bin / "vornram-cli").c_str(), 0755);
    const std::size_t before = test::processThreadCount();
    auto bus = std::make_unique<VornSuiteCommandBus>(home / "suite");

    ASSERT_TRUE(bus->send(VornSuiteCommandKind::ramThawAll, VornSuiteApp::vornDB, VornSuiteApp::vornRAM));
    const auto deadline = std::chrono::steady_clock::now() + kQuitWait;
    while (!std::filesystem::exists(pidFile) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms); // a poll interval
    }
    ASSERT_TRUE(std::filesystem::exists(pidFile));
    const pid_t child = std::stoi(test::readFile(pidFile));
    quitAndCount(before, [&] { bus.reset(); });
    // The run reaped its child before it returned.
    EXPECT_NE(::kill(child, 0), 0);
}
