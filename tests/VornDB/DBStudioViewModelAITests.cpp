// The workbench's AI actions against a fake AI server (the real providers cannot run in tests).
#include "StoreCallRecorder.h"
#include "StudioTestSupport.h"
#include "VornKit/Foundation/VornBinaryLocator.h"
#include "VornKit/Foundation/VornKeychainStore.h"
#include "VornKit/Foundation/VornProcessRunner.h"
#include "support/FakeHttpServer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <condition_variable>
#include <mutex>

namespace vorndb::test {
namespace {

using nlohmann::json;

// A fake chat-completions server. It answers with `answer` (or `status` and `errorBody`), and
// holds each answer back while the gate is closed, so a test can act while a request runs.
struct FakeAIServer {
    // The handler captures `this` and reads `answer`, `status` and `errorBody` when a request is
    // handled, not when it is registered. A test can therefore change them between requests, as
    // long as it does so before it starts the next action.
    FakeAIServer()
    {
        server.post("/v1/chat/completions", [this](const httplib::Request &, httplib::Response &response) {
            // The lock is held until the handler returns. The wait below releases it while the
            // gate is closed, which lets setGate() take the mutex from the test's thread.
            std::unique_lock lock(mutex);
            // The predicate is tested before sleeping, so with an open gate the answer goes out at
            // once. It also covers a wake-up without a notification and a gate opened before the
            // request arrived.
            opened.wait(lock, [this] { return gateOpen; });
            if (status != 200) {
                response.status = status;
                response.set_content(errorBody, "application/json");
                return;
            }
            // The nested braces build the chat-completions shape: with `answer` "ok" the body is
            // {"choices":[{"message":{"content":"ok"}}]}. json::array keeps the outer list an
            // array, as a braced list of string-keyed pairs would otherwise turn into an object.
            response.set_content(json{{"choices", json::array({{{"message", {{"content", answer}}}}})}}.dump(),
                                 "application/json");
        });
    }
    // Opens the gate before any member is destroyed. A test that ends early with the gate closed,
    // for example on a failed ASSERT, would otherwise leave a handler waiting while the server is
    // being stopped.
    ~FakeAIServer() { setGate(true); }

    // Closing the gate holds back the answers of requests handled from then on; opening it lets
    // the waiting ones go. Tests close it before they start an action, so that the answer cannot
    // arrive before their checks of the running state.
    void setGate(bool open)
    {
        {
            // The inner scope releases the mutex before the notification, so a woken handler does
            // not run straight into a lock that is still held.
            std::lock_guard lock(mutex);
            gateOpen = open;
        }
        // Wakes all waiting handlers, since more than one request can be held at the same gate.
        opened.notify_all();
    }
    // Reads the prompt from the body of the newest recorded request. The chat format puts the
    // system message at index 0 and the user's at index 1. At least one request must have arrived,
    // because back() on an empty list is undefined.
    std::string lastUserPrompt() const
    {
        return json::parse(server.requests().back().body)["messages"][1]["content"].get<std::string>();
    }
    std::string lastSystemPrompt() const
    {
        return json::parse(server.requests().back().body)["messages"][0]["content"].get<std::string>();
    }

    // Held by the handler while it reads the answer fields and by setGate() while it changes
    // `gateOpen`.
    std::mutex mutex;
    std::condition_variable opened;
    // Open by default, so tests that do not look at the running state need no gate calls.
    bool gateOpen = true;
    std::string answer = "ok";
    // Any value but 200 makes the handler send `errorBody` with that status and ignore `answer`.
    int status = 200;
    std::string errorBody;
    vorn::test::FakeHttpServer server; // last: stopped before the gate it waits on goes
};

// A studio whose AI settings point at the fake server. `ai` is a member and StudioFixture a base,
// so the server is built after the model and stopped before the model is destroyed. The
// constructor body can already ask the running server for its URL.
struct AIStudio : StudioFixture {
    AIStudio()
    {
        // Changes a copy of the settings and hands it back whole, so the settings that are not
        // about AI keep the fixture's values.
        auto settings = model->context().settings();
        settings.aiProvider = vorn::VornAIProvider::ollamaLocal;
        settings.aiEndpoint = ai.server.url("/v1/chat/completions");
        settings.aiModel = "fake-model";
        model->context().setSettings(settings);
    }
    // Runs the generate action on the prompt text set beforehand. The result tells whether the
    // action called back, not whether it succeeded: the tests of failing requests assert true here
    // as well.
    bool generate()
    {
        return runToCompletion([&](auto done) { model->ai().runAIGenerateSQL(std::move(done)); });
    }
    FakeAIServer ai;
};

// The tab that asked is remembered by its identifier when the request starts. The gate keeps the
// request open while a second tab becomes active, so an implementation that wrote into the active
// tab at the end would overwrite "SELECT 2".
TEST(DBStudioViewModelAI, GenerateWritesTheStatementIntoTheAskingTab)
{
    AIStudio studio;
    auto &model = *studio.model;
    // The table gives the connected schema something to show in the prompt, which is checked
    // further down.
    makeDatabase(studio.dir / "shop.sqlite", "CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT);");
    ASSERT_TRUE(studio.addAndConnect(sqliteProfile("Shop", studio.dir / "shop.sqlite")));
    // An answer from earlier must disappear as soon as generation starts; the check comes while
    // the gate is still closed.
    model.ai().setAIResponseText("an older answer");
    model.ai().setAIPromptText("  every item \n");
    // Prose and a Markdown fence surround the statement. Just the text inside the fence, "SELECT *
    // FROM items;", may reach the tab.
    studio.ai.answer = "Here:\n```sql\nSELECT * FROM items;\n```";
    const UUID asking = model.workbench().activeQueryTabID();

    studio.ai.setGate(false);
    bool finished = false;
    model.ai().runAIGenerateSQL([&] { finished = true; });
    EXPECT_TRUE(model.ai().isRunningAI());
    EXPECT_FALSE(model.ai().aiResponseText().has_value());
    model.workbench().addQueryTab(std::nullopt, "SELECT 2"); // another tab is active when the answer lands
    studio.ai.setGate(true);
    ASSERT_TRUE(waitUntil([&] { return finished; }));

    EXPECT_FALSE(model.ai().isRunningAI());
    // The added tab goes to the end, so the asking tab is still the first one. Comparing the
    // identifier makes sure the SQL check below looks at the right tab.
    EXPECT_EQ(model.workbench().queryTabs().front().id, asking);
    EXPECT_EQ(model.workbench().queryTabs().front().sql, "SELECT * FROM items;");
    EXPECT_EQ(model.workbench().activeQueryTab()->sql, "SELECT 2");
    EXPECT_EQ(model.workbench().queryTabs().front().result, nullptr); // written, not run
    EXPECT_EQ(model.context().toastMessage(), "AI generated SQL into active tab");
    EXPECT_FALSE(model.context().toastIsError());
    // The field keeps the text exactly as typed; the blanks are trimmed in the request alone,
    // which ends in "every item".
    EXPECT_EQ(model.ai().aiPromptText(), "  every item \n");
    EXPECT_TRUE(studio.ai.lastUserPrompt().ends_with("Request:\nevery item")) << studio.ai.lastUserPrompt();
    // The schema of the connected database travels with the user prompt, key column marked, while
    // the system prompt names its SQL dialect.
    EXPECT_NE(studio.ai.lastUserPrompt().find("- items(id INTEGER PK"), std::string::npos);
    EXPECT_TRUE(studio.ai.lastSystemPrompt().starts_with("You are an expert SQLite SQL engineer"));
}

// Closes the asking tab while its request is held. The answer must neither get lost nor overwrite
// the tab that remains, so it opens a new tab and makes it active.
TEST(DBStudioViewModelAI, AnAnswerForAClosedTabOpensANewTab)
{
    AIStudio studio;
    auto &model = *studio.model;
    // The studio starts with one empty tab. With this second one as the asker, closing it leaves
    // the empty tab behind, and the answer brings the count back to two.
    model.workbench().addQueryTab(std::nullopt, "kept");
    const UUID asking = model.workbench().activeQueryTabID();
    model.ai().setAIPromptText("count the rows");
    studio.ai.answer = "SELECT count(*) FROM t;";

    studio.ai.setGate(false);
    bool finished = false;
    model.ai().runAIGenerateSQL([&] { finished = true; });
    model.workbench().closeQueryTab(asking);
    studio.ai.setGate(true);
    ASSERT_TRUE(waitUntil([&] { return finished; }));

    ASSERT_EQ(model.workbench().queryTabs().size(), 2U);
    EXPECT_EQ(model.workbench().queryTabs().front().sql, "");
    EXPECT_EQ(model.workbench().queryTabs().back().sql, "SELECT count(*) FROM t;");
    EXPECT_EQ(model.workbench().activeQueryTabID(), model.workbench().queryTabs().back().id);
    EXPECT_EQ(model.context().toastMessage(), "AI generated SQL into active tab");
}

// Explain and recommend share one path: they send the active tab's SQL and put the reply in the
// banner. Unlike generation, they keep the earlier answer while running, show no toast and leave
// the tab alone.
TEST(DBStudioViewModelAI, ExplainAndRecommendAnswerInTheBannerInTheLanguage)
{
    AIStudio studio;
    auto &model = *studio.model;
    model.context().setLanguage(vorn::VornLanguage::tr);
    // The blanks around the statement are trimmed in the prompt, as the expected endings show, but
    // must still be in the tab at the end.
    model.workbench().setQueryTabSQL(model.workbench().activeQueryTabID(), "  SELECT name FROM items WHERE id = 1  ");
    model.ai().setAIResponseText("previous");
    // A marker toast: if either action showed a toast of its own, this text would be gone at the
    // end.
    model.context().showToast("before", false);

    // Holds a pointer to the action, so both run through the same steps and differ in the server's
    // reply and the end of the prompt.
    struct Case {
        void (StudioAI::*action)(StudioAI::Done);
        std::string answer;
        std::string userPromptEnd;
    };
    const Case cases[] = {
        {&StudioAI::runAIExplainSQL, "Reads one row by key.", "SQL:\nSELECT name FROM items WHERE id = 1"},
        {&StudioAI::runAIRecommendIndexes, "CREATE INDEX idx ON items(name);",
         "Target Query:\nSELECT name FROM items WHERE id = 1"},
    };
    // Both passes use one studio. The second starts with the first one's answer in the banner,
    // which again has to stay until the new one lands.
    for (const auto &c : cases) {
        studio.ai.answer = c.answer;
        studio.ai.setGate(false);
        bool finished = false;
        (model.ai().*c.action)([&] { finished = true; });
        EXPECT_TRUE(model.ai().isRunningAI());
        EXPECT_TRUE(model.ai().aiResponseText().has_value()); // the earlier answer stays until this one lands
        studio.ai.setGate(true);
        ASSERT_TRUE(waitUntil([&] { return finished; }));
        EXPECT_EQ(model.ai().aiResponseText(), c.answer);
        EXPECT_FALSE(model.ai().isRunningAI());
        EXPECT_TRUE(studio.ai.lastUserPrompt().ends_with(c.userPromptEnd)) << studio.ai.lastUserPrompt();
        // The language set on the model is passed on to the provider in the system prompt.
        EXPECT_NE(studio.ai.lastSystemPrompt().find("in Turkish"), std::string::npos);
    }
    EXPECT_EQ(model.context().toastMessage(), "before"); // no toast for an answer
    EXPECT_EQ(model.workbench().activeQueryTab()->sql, "  SELECT name FROM items WHERE id = 1  ");
}

// A refused request gives a sentence for the user and a detail with the provider's own words. Both
// go to the banner and to the toast, and the tab's SQL is not touched. The second half covers a
// refusal that happens before anything is sent.
TEST(DBStudioViewModelAI, AFailedRequestShowsTheErrorAndLeavesTheTab)
{
    AIStudio studio;
    auto &model = *studio.model;
    studio.ai.status = 500;
    studio.ai.errorBody = R"({"error": {"message": "model not loaded"}})";
    model.workbench().setQueryTabSQL(model.workbench().activeQueryTabID(), "SELECT 1");
    model.ai().setAIPromptText("anything");

    ASSERT_TRUE(studio.generate());
    // The fallback text turns a missing answer into a readable mismatch instead of an exception
    // from an empty optional.
    const std::string generateError = model.ai().aiResponseText().value_or("<none>");
    EXPECT_EQ(generateError, "The AI provider refused the request (HTTP 500).");
    EXPECT_NE(model.ai().aiResponseDetail().find("model not loaded"), std::string::npos)
        << model.ai().aiResponseDetail();
    EXPECT_EQ(model.context().toastMessage(), generateError);
    EXPECT_EQ(model.context().toastDetail(), model.ai().aiResponseDetail());
    EXPECT_TRUE(model.context().toastIsError());
    EXPECT_EQ(model.workbench().activeQueryTab()->sql, "SELECT 1");
    EXPECT_FALSE(model.ai().isRunningAI());

    // Cleared so that the next check proves that explaining wrote the error itself and did not
    // find the one left by generation.
    model.ai().setAIResponseText(std::nullopt);
    ASSERT_TRUE(runToCompletion([&](auto done) { model.ai().runAIExplainSQL(std::move(done)); }));
    EXPECT_EQ(model.ai().aiResponseText(), generateError);
    EXPECT_TRUE(model.context().toastIsError());

    // OpenAI with no saved key: the client refuses before sending anything.
    const vorn::test::ExclusiveTestLock sharedKey("ai-api-key"); // no other test's key saved meanwhile
    // Counted before the provider changes: generate and explain have already sent requests, so the
    // check has to be for no further one, not for none at all.
    const auto sent = studio.ai.server.requests().size();
    auto settings = model.context().settings();
    // Only the provider changes; the endpoint setting still holds the fake server's URL, and the
    // SQL to work on is still in the tab. The missing key is what stops the action.
    settings.aiProvider = vorn::VornAIProvider::openAI;
    model.context().setSettings(settings);
    ASSERT_TRUE(runToCompletion([&](auto done) { model.ai().runAIRecommendIndexes(std::move(done)); }));
    EXPECT_EQ(model.ai().aiResponseText(), "API key or HalvanOn credit token is required for this provider.");
    EXPECT_EQ(model.context().toastMessage(), model.ai().aiResponseText());
    EXPECT_EQ(studio.ai.server.requests().size(), sent);
}

// A local model that is not running: nothing listens on its port. The sentence is the user's language; what
// the network library said stays behind it, word for word.
TEST(DBStudioViewModelAI, AnUnreachableProviderIsSaidInTheUsersLanguageWithTheRawTextBehind)
{
    const struct {
        vorn::VornLanguage language;
        const char *sentence;
    } cases[] = {
        {vorn::VornLanguage::en,
         "The service could not be reached. Check that it is running and that its address is right."},
        {vorn::VornLanguage::tr, "Hizmete ulaşılamadı. Çalıştığını ve adresinin doğru olduğunu denetleyin."},
    };
    // A new studio for each language, so no toast or answer of the first pass can satisfy the
    // checks of the second.
    for (const auto &entry : cases) {
        AIStudio studio;
        auto &model = *studio.model;
        const std::string port = std::to_string(vorn::test::unusedLoopbackPort());
        auto settings = model.context().settings();
        // Replaces the fake server's URL, set by the AIStudio constructor, with a port on which
        // nothing listens.
        settings.aiEndpoint = "http://127.0.0.1:" + port + "/v1/chat/completions";
        model.context().setSettings(settings);
        model.context().setLanguage(entry.language);
        model.ai().setAIPromptText("count the rows");

        ASSERT_TRUE(studio.generate());
        EXPECT_EQ(model.ai().aiResponseText(), entry.sentence);
        EXPECT_EQ(model.context().toastMessage(), entry.sentence);
        EXPECT_TRUE(model.context().toastIsError());
        const std::string &detail = model.context().toastDetail();
        // Address and port appear in the detail, not in the sentence, so a wrong setting can still
        // be recognised.
        EXPECT_NE(detail.find("127.0.0.1"), std::string::npos) << detail;
        EXPECT_NE(detail.find(port), std::string::npos) << detail;
        EXPECT_EQ(model.ai().aiResponseDetail(), detail);
    }
}

// Blank input ends an action at once: the callback still comes, but the running flag, the banner
// and the toast stay as they were and no request goes out.
TEST(DBStudioViewModelAI, MissingInputDoesNothing)
{
    AIStudio studio;
    auto &model = *studio.model;
    model.ai().setAIResponseText("kept");
    // Blanks, a line break and a tab: whitespace of different kinds has to count as no prompt. The
    // tab's SQL below is blank for the other two actions.
    model.ai().setAIPromptText(" \n\t ");
    model.workbench().setQueryTabSQL(model.workbench().activeQueryTabID(), "  \n");
    for (auto action : {&StudioAI::runAIGenerateSQL, &StudioAI::runAIExplainSQL, &StudioAI::runAIRecommendIndexes}) {
        // The callback is needed even when nothing is done, as a caller waiting for it would
        // otherwise hang.
        ASSERT_TRUE(runToCompletion([&](auto done) { (model.ai().*action)(std::move(done)); }));
        EXPECT_FALSE(model.ai().isRunningAI());
        EXPECT_EQ(model.ai().aiResponseText(), "kept");
    }
    EXPECT_FALSE(model.context().toastMessage().has_value());
    EXPECT_TRUE(studio.ai.server.requests().empty());
}

// The settings sheet asks whether an AI key is saved: a blank one is none, and the keyring is read on a
// worker after the writes queued before it.
TEST(DBStudioViewModelAI, ASavedAIKeyCountsOnlyWhenItIsNotBlank)
{
    const vorn::test::ExclusiveTestLock sharedKey("ai-api-key"); // the one keyring item other tests write too
    const std::string service(ConnectionStore::keychainService);
    const std::string account(ConnectionStore::aiKeyAccount);
    VORN_REQUIRE_SERVICE(vorn::test::secretServiceReachable(), "a Secret Service (scripts/services session)");
    StudioFixture studio;
    auto &model = *studio.model;
    // Asks the model and waits for the reply. The optional tells "no answer yet" from "answered
    // no"; a reply that never comes is reported as a failure and then counts as no.
    const auto check = [&model] {
        std::optional<bool> answer;
        model.ai().checkSavedAIAPIKey([&answer](bool saved) { answer = saved; });
        EXPECT_TRUE(waitUntil([&answer] { return answer.has_value(); }));
        return answer.value_or(false);
    };

    StoreCallRecorder recorder(*studio.store);
    const struct {
        std::optional<std::string> stored;
        // Absent and blank keys count as not saved; a key with blanks around it counts as saved,
        // so the check looks at the trimmed text.
        bool saved;
    } cases[] = {{std::nullopt, false}, {" \n\t ", false}, {"\n sk-live \n", true}, {"sk-live", true}};
    for (const auto &stored : cases) {
        if (stored.stored) {
            // Writes to the keyring directly, because the model's own save trims the key and could
            // not leave these blanks.
            vorn::VornKeychainStore::save(*stored.stored, service, account); // as another program could leave it
        } else {
            vorn::VornKeychainStore::remove(service, account);
        }
        EXPECT_EQ(check(), stored.saved) << '"' << stored.stored.value_or("(none)") << '"';
    }
    EXPECT_TRUE(recorder.onGUIThread().empty()) << describe(recorder.onGUIThread());
    // Without this, the check above would also pass if the recorder had seen no store calls at
    // all.
    EXPECT_FALSE(recorder.calls().empty());
    // The item is shared with other tests, so it is removed while the lock is still held.
    vorn::VornKeychainStore::remove(service, account);
}

} // namespace
} // namespace vorndb::test

namespace vorndb::test {
namespace {

// Starts a key action and waits for its answer; an answer that never comes fails the test by itself.
template <typename Action> bool answerOf(Action action)
{
    // Empty until the action calls back, which keeps a reported failure apart from no report. The
    // wait records the missing answer as a test failure, so the fallback to false cannot let an
    // EXPECT_FALSE caller pass.
    std::optional<bool> answer;
    action([&answer](bool succeeded) { answer = succeeded; });
    EXPECT_TRUE(waitUntil([&answer] { return answer.has_value(); }));
    return answer.value_or(false);
}

// Saving and removing the AI key report what the keyring did: success only after it happened, read back.
TEST(DBStudioViewModelAI, SavingAndRemovingTheKeyReportWhatTheKeyringDid)
{
    // Held for the whole test: another test that writes the same item between the save and the
    // load would change what is read back.
    const vorn::test::ExclusiveTestLock sharedKey("ai-api-key");
    VORN_REQUIRE_SERVICE(vorn::test::secretServiceReachable(), "a Secret Service (scripts/services session)");
    StudioFixture studio;
    auto &model = *studio.model;
    StoreCallRecorder recorder(*studio.store);
    // Blanks pasted along with a key are trimmed before it is stored: "\n sk-saved \t" is read
    // back as "sk-saved".
    EXPECT_TRUE(answerOf([&](auto done) { model.ai().saveAIAPIKey("\n sk-saved \t", std::move(done)); }));
    // Loads from the keyring itself, so the result does not rest on the model's own report.
    EXPECT_EQ(vorn::VornKeychainStore::load(std::string(ConnectionStore::keychainService),
                                            std::string(ConnectionStore::aiKeyAccount)),
              "sk-saved");
    EXPECT_EQ(model.context().toastMessage(), "AI API key saved to keyring");
    EXPECT_FALSE(model.context().toastIsError());

    EXPECT_TRUE(answerOf([&](auto done) { model.ai().clearAIAPIKey(std::move(done)); }));
    EXPECT_EQ(vorn::VornKeychainStore::load(std::string(ConnectionStore::keychainService),
                                            std::string(ConnectionStore::aiKeyAccount)),
              std::nullopt);
    EXPECT_EQ(model.context().toastMessage(), "AI API key removed from keyring");
    EXPECT_FALSE(model.context().toastIsError());
    // Covers both the save and the removal, since the recorder was created before either: keyring
    // calls can block and have to stay off the GUI thread.
    EXPECT_TRUE(recorder.onGUIThread().empty()) << describe(recorder.onGUIThread());
}

// A locked keyring (or one whose daemon stopped and came back locked) keeps the key and answers the removal
// and the read-back with no value: neither may pass for "removed".
TEST(DBStudioViewModelAI, ALockedKeyringKeepsTheKeyAndTheRemovalSaysSo)
{
    // Locks a keyring of its own, so the shared item's lock, taken by the neighbouring key tests,
    // is not needed here.
    VORN_IN_PRIVATE_KEYRING();
    StudioFixture studio;
    auto &model = *studio.model;
    // The key has to be stored before the keyring is locked; otherwise there would be nothing for
    // the removal to leave behind.
    ASSERT_TRUE(answerOf([&](auto done) { model.ai().saveAIAPIKey("sk-locked-in", std::move(done)); }));
    vorn::test::lockPrivateKeyring();
    EXPECT_FALSE(answerOf([&](auto done) { model.ai().clearAIAPIKey(std::move(done)); }));
    EXPECT_EQ(model.context().toastMessage(), "The AI API key could not be removed from the keyring");
    EXPECT_TRUE(model.context().toastIsError());
    // Searches by the attributes the item is stored under. The search can list a locked item's
    // attributes without unlocking it, so it can prove that the key still exists where a load
    // would give no value.
    const std::vector<std::string> search = {"search",  "--all",
                                             "service", std::string(ConnectionStore::keychainService),
                                             "account", std::string(ConnectionStore::aiKeyAccount)};
    const auto secretTool = vorn::VornBinaryLocator::locate("secret-tool", std::nullopt, {"/usr/bin"});
    ASSERT_TRUE(secretTool.has_value());
    const auto listed = vorn::VornProcessRunner::run(*secretTool, search, {.captureFullStdout = true});
    // Joins both output streams, so the attribute line is found whichever of them the tool prints
    // it to.
    const std::string printed = listed.stdoutString() + listed.stderrString(); // the item's lines, not its secret
    EXPECT_NE(printed.find("attribute.account = ai-api-key"), std::string::npos) << printed;
}

// With no keyring to talk to, both actions must answer false and show an error toast. The language
// changes between them, so the save is checked in English and the removal in Turkish.
TEST(DBStudioViewModelAI, WithoutAKeyringSavingAndRemovingTheKeyFail)
{
    const vorn::test::ExclusiveTestLock sharedKey("ai-api-key");
    // Points the session bus at a socket that does not exist. It is declared before the studio and
    // so outlives it, which keeps the studio from reaching the real keyring at any time in this
    // test.
    const vorn::test::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vorndb-test-bus");
    StudioFixture studio;
    auto &model = *studio.model;
    EXPECT_FALSE(answerOf([&](auto done) { model.ai().saveAIAPIKey("sk-nowhere", std::move(done)); }));
    EXPECT_TRUE(model.context().toastIsError());
    EXPECT_EQ(model.context().toastMessage(), "The AI API key could not be saved to the keyring");
    // The short sentence is for the user; the cause from the keyring layer is kept in the detail.
    EXPECT_NE(model.context().toastDetail().find("keychain"), std::string::npos) << model.context().toastDetail();

    model.context().setLanguage(vorn::VornLanguage::tr);
    EXPECT_FALSE(answerOf([&](auto done) { model.ai().clearAIAPIKey(std::move(done)); }));
    EXPECT_EQ(model.context().toastMessage(), "AI anahtarı anahtarlıktan silinemedi");
    EXPECT_TRUE(model.context().toastIsError());
}

} // namespace
} // namespace vorndb::test
