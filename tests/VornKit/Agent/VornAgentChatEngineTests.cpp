/*
 * Runs the chat engine's tool loop against a scripted chat service on loopback, checking both what
 * is sent and what the caller gets back. The AgentLoop fixture answers each request with the next
 * scripted reply, and its run helper hands the engine callbacks that record tool calls and step
 * reports. A typical test scripts replies, calls run and compares the returned text, the recorded
 * calls and the request bodies; the second body shows how tool results went back to the model.
 * Requests, calls and steps add up within a test, so tests with several runs count from an earlier
 * size or in total. The closing tests call static helpers that need no server.
 */
#include "VornKit/Agent/VornAgentChatEngine.h"
#include "VornKit/Platform/HttpTransportError.h"
#include "VornKit/Text/UUIDText.h"

#include "support/FakeHttpServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <mutex>

using namespace vorn;
using namespace std::chrono_literals;
using nlohmann::json;
using V = AnySendableValue;

namespace {

struct Reply {
    int status = 200;
    std::string body;
    httplib::Headers headers{};
};

// Wraps a text as a complete chat answer without tool calls, which ends the loop.
Reply say(const std::string &text)
{
    // The braces matter: the outer pair after "choices" makes an array holding one object. With
    // one pair fewer the JSON library would build a plain object there.
    return {200, json{{"choices", {{{"message", {{"role", "assistant"}, {"content", text}}}}}}}.dump()};
}

// Leaves "content" out entirely when there is no text, so the engine also meets a tool turn that
// lacks the key.
Reply callTools(json toolCalls, const std::string &text = "")
{
    json message{{"role", "assistant"}, {"tool_calls", std::move(toolCalls)}};
    if (!text.empty()) {
        message["content"] = text;
    }
    return {200, json{{"choices", {{{"message", message}}}}}.dump()};
}

// The arguments go in as given. Chat services send them as a string that holds JSON, and keeping
// them raw lets a test send a string that is not JSON. An empty id leaves the key out.
json nativeCall(const std::string &id, const std::string &name, json arguments)
{
    json call{{"type", "function"}, {"function", {{"name", name}, {"arguments", std::move(arguments)}}}};
    if (!id.empty()) {
        call["id"] = id;
    }
    return call;
}

// A chat service on loopback answering from a script, one reply per request, and the credit gateway
// in force; the engine's tool runs and step reports are recorded.
class AgentLoop : public ::testing::Test {
protected:
    AgentLoop()
    {
        server_.post("/chat", [this](const httplib::Request &, httplib::Response &response) {
            const std::lock_guard lock(mutex_);
            // A request beyond the script gets an ordinary final answer, so a loop that asks too
            // often still ends and shows up in the text or in the request count.
            Reply reply = script_.empty() ? say("(script ended)") : script_.front();
            if (!script_.empty()) {
                script_.pop_front();
            }
            response.status = reply.status;
            response.set_content(reply.body, "application/json");
            for (const auto &[name, value] : reply.headers) {
                response.set_header(name, value);
            }
        });
    }

    // Replaces whatever is left of an earlier script, so unused replies do not leak into the next
    // run of the same test.
    void script(std::initializer_list<Reply> replies)
    {
        const std::lock_guard lock(mutex_);
        script_.assign(replies);
    }
    VornAIConfig config(VornAIProvider provider = VornAIProvider::openAI) const
    {
        return {provider, server_.url("/chat"), "m"};
    }
    // Calls the engine with the fixture's tools and stop token. The defaults describe an ordinary
    // turn, so a test names only what it varies.
    std::string run(const std::string &message, int maxSteps = 5, VornAIProvider provider = VornAIProvider::openAI,
                    std::vector<VornAgentChatMessage> history = {}, std::optional<std::string> key = "sk-test")
    {
        return engine_.runAgentLoop(
            "sys", history, message, tools_, config(provider), key, maxSteps,
            [this](const VornAgentStepRecord &step) { steps_.push_back(step); },
            [this](const VornAgentToolCall &call) {
                calls_.push_back(call);
                // Without a toolResult_ of its own, a test gets a successful result that names the
                // tool. The last field would end the turn for a human action.
                return toolResult_ ? toolResult_(call) : VornAgentToolResult{true, "result of " + call.name, false};
            },
            stop_.get_token());
    }
    // Parses each recorded body in the order of sending; a body that is not JSON throws here and
    // fails the test.
    std::vector<json> bodies() const
    {
        std::vector<json> out;
        for (const auto &request : server_.requests()) {
            out.push_back(json::parse(request.body));
        }
        return out;
    }

    test::FakeHttpServer server_;
    // Needs the server's address, so it is declared after the server. Credit gateway requests then
    // meet the same script as the others.
    test::ScopedEnv gateway_{"HALVANON_API_URL", server_.url("")};
    test::TempDir dir_;
    std::shared_ptr<VornCreditsAccountManager> manager_ = std::make_shared<VornCreditsAccountManager>(dir_.path());
    std::vector<VornAIClient::BillingBalance> balances_;
    // The callback writes to balances_, which is therefore declared before the engine.
    VornAgentChatEngine engine_{HttpSession::shared(), manager_,
                                [this](std::optional<double> usd, std::optional<double> credits) {
                                    balances_.push_back({usd, credits});
                                }};
    // One tool has a schema and the other has none. Any other name is unknown to the engine.
    std::vector<VornAgentToolDefinition> tools_{{"search", "Searches", {{"type", V::string("object")}}},
                                                {"open", "Opens", {}}};
    std::function<VornAgentToolResult(const VornAgentToolCall &)> toolResult_;
    std::vector<VornAgentToolCall> calls_;
    std::vector<VornAgentStepRecord> steps_;
    std::stop_source stop_;

private:
    std::mutex mutex_;
    std::deque<Reply> script_;
};

VornAgentChatMessage entry(VornAgentChatMessage::Role role, std::string text, bool isError = false)
{
    return {agent::newUUIDString(), role, std::move(text), {}, isError, agent::now()};
}

} // namespace

TEST_F(AgentLoop, HistoryIsCutToTheLastTenUsableMessages)
{
    using Role = VornAgentChatMessage::Role;
    // Of twelve entries the last ten are taken first, which drops the two old ones; only then are
    // the failed and the blank entry left out. The request therefore carries eight earlier
    // messages, and nothing older moves up to fill the gaps.
    std::vector<VornAgentChatMessage> history{entry(Role::user, "old 1"), entry(Role::assistant, "old 2")};
    history.push_back(entry(Role::user, "u3"));
    history.push_back(entry(Role::assistant, std::string(3000, 'a')));
    history.push_back(entry(Role::user, "failed", true));
    history.push_back(entry(Role::assistant, " \n\t"));
    for (int i = 7; i <= 12; ++i) {
        history.push_back(entry(i % 2 ? Role::user : Role::assistant, "m" + std::to_string(i)));
    }
    ASSERT_EQ(history.size(), 12u);
    script({say("  final answer \n")});
    EXPECT_EQ(run("new question", 5, VornAIProvider::openAI, history), "final answer");

    // The assistant's 3000 characters arrive as 2400, with no mark at the cut.
    const json expected = json::parse(R"([{"role":"system","content":"sys"},{"role":"user","content":"u3"},
        {"role":"assistant","content":")" +
                                      std::string(2400, 'a') + R"("},
        {"role":"user","content":"m7"},{"role":"assistant","content":"m8"},{"role":"user","content":"m9"},
        {"role":"assistant","content":"m10"},{"role":"user","content":"m11"},{"role":"assistant","content":"m12"},
        {"role":"user","content":"new question"}])");
    const auto sent = bodies();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].at("messages"), expected);
    EXPECT_EQ(sent[0].at("tool_choice"), "auto");
    EXPECT_EQ(sent[0].at("tools").size(), 2u);
    EXPECT_EQ(sent[0].at("stream"), false);
}

TEST_F(AgentLoop, StepBudgetIsClamped)
{
    const Reply toolTurn = callTools(json::array({nativeCall("c1", "search", R"({"q":"x"})")}));
    const std::string limitText = "Reached maximum tool steps for this turn. Ask a follow-up to continue.";
    // A budget of zero or less is raised to one step: one request goes out, its tool call still
    // runs, and the limit text comes back.
    for (const int maxSteps : {0, -3}) {
        SCOPED_TRACE(maxSteps);
        const auto before = server_.requests().size();
        script({toolTurn, toolTurn});
        EXPECT_EQ(run("go", maxSteps), limitText);
        EXPECT_EQ(server_.requests().size() - before, 1u) << "no second request after the last step";
    }
    const auto before = server_.requests().size();
    // Sixteen replies are more than the 14 steps that a budget of 20 is cut to, so the limit ends
    // the run and not the end of the script.
    script({toolTurn, toolTurn, toolTurn, toolTurn, toolTurn, toolTurn, toolTurn, toolTurn, toolTurn, toolTurn,
            toolTurn, toolTurn, toolTurn, toolTurn, toolTurn, toolTurn});
    EXPECT_EQ(run("go", 20), limitText);
    EXPECT_EQ(server_.requests().size() - before, 14u);
    // One call from each of the two short runs and 14 from the long one: the tool call of the last
    // step is run as well.
    EXPECT_EQ(calls_.size(), 16u);
}

TEST_F(AgentLoop, BlankFinalTextIsDone)
{
    // Trimming leaves nothing, and the user gets a fixed word. A reply with no message at all is
    // an error instead, as the gateway balance test shows.
    script({say(" \n ")});
    EXPECT_EQ(run("hi"), "Done.");
}

TEST_F(AgentLoop, ToolCallWrittenInTheText)
{
    // The model writes its call as fenced JSON after a sentence and leaves the tool_calls field
    // unused.
    script({say("I will search.\n```json\n{\"tool\": \"search\", \"arguments\": {\"q\": \"cats\", \"n\": 1}}\n```"),
            say("found")});
    EXPECT_EQ(run("find cats"), "found");
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].name, "search");
    EXPECT_EQ(calls_[0].arguments.at("q"), V::string("cats"));
    EXPECT_EQ(calls_[0].arguments.at("n"), V::number(1)) << "JSON 1 stays a number";
    // The second request repeats the system text and the question, so the model's own turn is at
    // index 2 and the tool result at index 3.
    const json messages = bodies().at(1).at("messages");
    EXPECT_EQ(messages[2].at("role"), "assistant");
    // A call found in the text has no id to answer to, so the result goes back as a user message
    // and not in the tool role.
    EXPECT_EQ(messages[2].count("tool_calls"), 0u);
    EXPECT_EQ(messages[3], json({{"role", "user"}, {"content", "[Tool result for search]:\nresult of search"}}));
    ASSERT_EQ(steps_.size(), 1u);
    // Arguments are listed by name, so n comes before q although the model wrote q first, and a
    // whole number is shown without a decimal part.
    EXPECT_EQ(steps_[0].summary, "search(n=1, q=cats)");
}

TEST_F(AgentLoop, TextToolCallIsNotReadWhenNoToolIsOffered)
{
    // With no tools on offer the same JSON is simply the answer, and the request leaves the
    // "tools" key out altogether.
    tools_.clear();
    const std::string text = R"({"tool": "search", "arguments": {}})";
    script({say(text)});
    EXPECT_EQ(run("x"), text);
    EXPECT_TRUE(calls_.empty());
    EXPECT_EQ(bodies().at(0).count("tools"), 0u);
}

TEST_F(AgentLoop, NativeCallsAreRebuiltWithOneReplyPerId)
{
    // The first call has no id, the second has arguments that are not JSON, and the third has no
    // name. The first gets an id, the second runs with no arguments, and the third is left out of
    // the repeated assistant message too. Each id sent back thus has exactly one reply.
    script({callTools(json::array({nativeCall("", "search", R"({"q":"a"})"), nativeCall("c2", "open", "not json"),
                                   json{{"id", "c3"}, {"function", {{"arguments", "{}"}}}}}),
                      "thinking"),
            say("ok")});
    EXPECT_EQ(run("x"), "ok");
    ASSERT_EQ(calls_.size(), 2u) << "a call without a function name is skipped";
    EXPECT_EQ(vorn::canonicalUUIDText(calls_[0].id), calls_[0].id) << "a call without id gets a UUID";
    EXPECT_EQ(calls_[0].arguments.at("q"), V::string("a"));
    EXPECT_TRUE(calls_[1].arguments.empty());

    const json messages = bodies().at(1).at("messages");
    const json &assistant = messages[2];
    EXPECT_EQ(assistant.at("content"), "thinking");
    ASSERT_EQ(assistant.at("tool_calls").size(), 2u);
    // The generated id must be the same in the callback, the assistant message and the tool reply;
    // otherwise the model could not match them.
    EXPECT_EQ(assistant.at("tool_calls")[0].at("id"), calls_[0].id);
    EXPECT_EQ(
        messages[3],
        json({{"role", "tool"}, {"tool_call_id", calls_[0].id}, {"name", "search"}, {"content", "result of search"}}));
    EXPECT_EQ(messages[4].at("tool_call_id"), "c2");
    EXPECT_EQ(messages.size(), 5u);
}

TEST_F(AgentLoop, UnknownToolNeverRuns)
{
    // The refusal goes back as the tool's reply, so the model can carry on. The step is reported
    // as failed although the callback never ran.
    script({callTools(json::array({nativeCall("c1", "rm_rf", "{}")})), say("sorry")});
    EXPECT_EQ(run("x"), "sorry");
    EXPECT_TRUE(calls_.empty());
    ASSERT_EQ(steps_.size(), 1u);
    EXPECT_FALSE(steps_[0].ok);
    EXPECT_EQ(bodies().at(1).at("messages")[3].at("content"), "Unknown tool: rm_rf");
}

TEST_F(AgentLoop, ToolOutputIsCutByCharacters)
{
    // 6000 of these are 12000 code points and 18000 bytes. The first output sits exactly at the
    // limit and passes whole; the second is one character longer and is cut back to 6000 with a
    // mark. Counting bytes or code points would cut the first one as well.
    const std::string grapheme = "e\u0301"; // one user-perceived character, three bytes
    std::string exact;
    for (int i = 0; i < 6000; ++i) {
        exact += grapheme;
    }
    toolResult_ = [&](const VornAgentToolCall &call) {
        return VornAgentToolResult{true, call.id == "c1" ? exact : exact + "x", false};
    };
    script({callTools(json::array({nativeCall("c1", "search", "{}"), nativeCall("c2", "search", "{}")})), say("k")});
    run("x");
    const json messages = bodies().at(1).at("messages");
    EXPECT_EQ(messages[3].at("content"), exact);
    EXPECT_EQ(messages[4].at("content"), exact + "\n…[truncated]");
}

TEST_F(AgentLoop, OutputThatIsNotUTF8IsRepaired)
{
    // Neither byte can occur in UTF-8, and each becomes one replacement character. Left as they
    // are, they would make the JSON library throw when the next request body is written.
    toolResult_ = [](const VornAgentToolCall &) { return VornAgentToolResult{true, "ok \xff\xfe end", false}; };
    script({callTools(json::array({nativeCall("c1", "search", "{}")})), say("k")});
    EXPECT_EQ(run("x"), "k");
    EXPECT_EQ(bodies().at(1).at("messages")[3].at("content"), "ok \uFFFD\uFFFD end");
}

TEST_F(AgentLoop, HumanActionEndsTheTurnAfterTheRemainingCalls)
{
    // 7000 characters exceed the 6000 allowed for output sent to the model, but this text goes to
    // the user and must come back uncut.
    const std::string longOutput(7000, 'h');
    toolResult_ = [&](const VornAgentToolCall &call) {
        return call.id == "c1" ? VornAgentToolResult{true, longOutput, true} : VornAgentToolResult{true, "two", false};
    };
    // A single reply is scripted, because no further request may follow once a human has to act.
    // The second call of the same turn still runs first.
    script({callTools(json::array({nativeCall("c1", "open", "{}"), nativeCall("c2", "search", "{}")}))});
    EXPECT_EQ(run("x"), longOutput);
    EXPECT_EQ(calls_.size(), 2u);
    EXPECT_EQ(server_.requests().size(), 1u);
}

TEST_F(AgentLoop, SecretArgumentsAreHiddenInSteps)
{
    // All eight calls belong to one turn, so the steps follow their order: index 4 is call c5.
    script({callTools(json::array({nativeCall("c1", "open", R"({"url":"https://x","token":"t0p","a":"1"})"),
                                   nativeCall("c2", "open", R"({"api_key":"k","b":[1]})"),
                                   nativeCall("c3", "open", R"({"Session_ID":"s","pin":"1234"})"),
                                   nativeCall("c4", "open", R"({"q":")" + std::string(40, 'q') + R"("})"),
                                   nativeCall("c5", "ssh", R"({"passphrase":"p1","pass":"p2"})"),
                                   nativeCall("c6", "ssh", R"({"sshPassphrase":"p4","passcode":"p3"})"),
                                   nativeCall("c7", "open", R"({"apiKeys":"p5","userPin":"p6"})"),
                                   nativeCall("c8", "ssh", R"({"host":"h","path":"/p"})")})),
            say("k")});
    run("x");
    ASSERT_EQ(steps_.size(), 8u);
    // Hiding goes by the argument's name and not by its value. It also covers compound and plural
    // forms such as sshPassphrase and apiKeys, and ignores case as in Session_ID.
    EXPECT_EQ(steps_[4].summary, "ssh(pass=••••, passphrase=••••)");
    EXPECT_EQ(steps_[5].summary, "ssh(passcode=••••, sshPassphrase=••••)");
    EXPECT_EQ(steps_[6].summary, "open(apiKeys=••••, userPin=••••)");
    // The name path begins like pass, yet it must stay readable.
    EXPECT_EQ(steps_[7].summary, "ssh(host=h, path=/p)");
    // Three arguments were sent but two are shown: sorted by name, a and token come first and url
    // is left out.
    EXPECT_EQ(steps_[0].summary, "open(a=1, token=••••)");
    // An array is shown as a bare ellipsis, without its contents.
    EXPECT_EQ(steps_[1].summary, "open(api_key=••••, b=…)");
    EXPECT_EQ(steps_[2].summary, "open(Session_ID=••••, pin=••••)");
    // The 40 characters are cut to 36 before the mark is added.
    EXPECT_EQ(steps_[3].summary, "open(q=" + std::string(36, 'q') + "…)");
    EXPECT_EQ(vorn::canonicalUUIDText(steps_[0].id), steps_[0].id);
}

TEST_F(AgentLoop, OllamaRetriesOnceWithoutTools)
{
    const Reply refused{400, R"({"error":"registry.ollama.ai/library/x does not support tools"})"};
    script({refused, say("plain")});
    // The refusal of tools leads to one repeat without them. For this provider even the first
    // request carries no tool_choice.
    EXPECT_EQ(run("x", 5, VornAIProvider::ollamaLocal), "plain");
    auto sent = bodies();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(sent[0].contains("tools"));
    EXPECT_FALSE(sent[0].contains("tool_choice"));
    EXPECT_FALSE(sent[1].contains("tools"));

    // A second refusal is final: the caller gets status 400 with the service's own text. Two
    // requests from each run make the four counted below.
    script({refused, refused});
    try {
        run("x", 5, VornAIProvider::ollamaLocal);
        ADD_FAILURE() << "expected an HTTP error";
    } catch (const VornAIClientError &error) {
        EXPECT_EQ(error, VornAIClientError(
                             VornAIClientError::HttpError{400, "registry.ollama.ai/library/x does not support tools"}));
    }
    EXPECT_EQ(server_.requests().size(), 4u);

    // The same refusal from this provider is reported at once, so just one request is added.
    script({refused, say("never")});
    EXPECT_THROW(run("x"), VornAIClientError) << "an OpenAI-compatible service is not asked again";
    EXPECT_EQ(server_.requests().size(), 5u);
}

TEST_F(AgentLoop, GatewayBalanceIsAppliedEvenWithoutAReply)
{
    manager_->saveToken("account-token-1");
    // The answer carries a balance but no choices. The loop fails for lack of a reply, yet the
    // balance must already have been handed to the callback. One amount is text and the other a
    // number, and both arrive as doubles.
    script({{200, R"({"halvanon_billing":{"available_usd":"4.5","credits_available":12}})"}});
    try {
        // No key is passed: for this provider the saved account token takes its place, as the
        // header below shows.
        run("x", 5, VornAIProvider::halvanOnCredits, {}, std::nullopt);
        ADD_FAILURE() << "expected emptyResponse";
    } catch (const VornAIClientError &error) {
        EXPECT_EQ(error, VornAIClientError::emptyResponse());
    }
    ASSERT_EQ(balances_.size(), 1u);
    EXPECT_EQ(balances_[0], (VornAIClient::BillingBalance{4.5, 12.0}));
    const auto request = server_.requests().at(0);
    EXPECT_EQ(request.headers.find("Authorization")->second, "Bearer account-token-1");
    EXPECT_EQ(request.headers.find("X-Halvan-App")->second, VornCreditsAccountManager::currentAppHeader());
}

TEST_F(AgentLoop, CredentialRulesOfTheAIClient)
{
    // A key made of blanks counts as missing, so the run fails before sending.
    EXPECT_THROW(run("x", 5, VornAIProvider::openAI, {}, " \n"), VornAIClientError);
    manager_->saveToken("account-token-1");
    // The configuration still points at the fixture's server while the gateway is now another
    // host. The two no longer match, so the account token is withheld and nothing is sent.
    test::ScopedEnv otherGateway("HALVANON_API_URL", "https://gateway.example.invalid");
    EXPECT_THROW(run("x", 5, VornAIProvider::halvanOnCredits, {}, std::nullopt), VornAIClientError)
        << "the account token goes to its own gateway only";
    EXPECT_TRUE(server_.requests().empty());
}

TEST(AgentLoopRedirect, NoAuthorizationFollowsToAnotherPort)
{
    test::FakeHttpServer target;
    target.post("/chat", [](const httplib::Request &, httplib::Response &response) {
        response.set_content(say("moved").body, "application/json");
    });
    test::FakeHttpServer origin;
    origin.post("/chat", [&](const httplib::Request &, httplib::Response &response) {
        // A 307 keeps the method and the body, so the redirected request reaches the second
        // server's POST handler.
        response.status = 307;
        response.set_header("Location", target.url("/chat"));
    });
    test::TempDir dir;
    const VornAgentChatEngine engine(HttpSession::shared(), std::make_shared<VornCreditsAccountManager>(dir.path()));
    // The callbacks are empty functions, which works because an answer without tool calls invokes
    // neither of them.
    EXPECT_EQ(engine.runAgentLoop("s", {}, "u", {}, {VornAIProvider::openAI, origin.url("/chat"), "m"}, "sk-secret", 1,
                                  {}, {}),
              "moved");
    ASSERT_EQ(origin.requests().size(), 1u);
    EXPECT_EQ(origin.requests()[0].headers.find("Authorization")->second, "Bearer sk-secret");
    ASSERT_EQ(target.requests().size(), 1u);
    // The header is counted on the server that was redirected to: a different port is enough to
    // drop the key, while the first server did receive it.
    EXPECT_EQ(target.requests()[0].headers.count("Authorization"), 0u);
}

TEST_F(AgentLoop, StopRequestSendsNothingMore)
{
    toolResult_ = [&](const VornAgentToolCall &) {
        // The stop arrives while the first of two tool calls is running. That call finishes, but
        // the loop notices the stop before the second one and ends with a cancellation error
        // instead of a text.
        stop_.request_stop();
        return VornAgentToolResult{true, "done", false};
    };
    script(
        {callTools(json::array({nativeCall("c1", "search", "{}"), nativeCall("c2", "search", "{}")})), say("never")});
    try {
        run("x");
        ADD_FAILURE() << "expected a cancellation";
    } catch (const HttpTransportError &error) {
        EXPECT_TRUE(error.isCancelled());
    }
    EXPECT_EQ(calls_.size(), 1u) << "the second tool call is not run";
    EXPECT_EQ(server_.requests().size(), 1u);
}

// A model service that sends a byte every tenth of a second never trips the idle limit; the request's
// deadline ends the turn with a time-out the user is told about.
TEST_F(AgentLoop, ARequestThatNeverFinishesEndsAtItsDeadline)
{
    test::FakeHttpServer trickling;
    trickling.post("/chat", [&](const httplib::Request &, httplib::Response &response) {
        trickling.trickle(response, "application/octet-stream", "{\"choices\": [", " ", 100ms);
    });
    engine_.setRequestDeadline(1s);
    // A backstop for the test itself: if the deadline did not work, the stop token would end the
    // run after 15 s, and fired() tells that apart from a real time-out.
    const test::Watchdog watchdog(15s);
    const auto started = std::chrono::steady_clock::now();
    try {
        (void)engine_.runAgentLoop(
            "sys", {}, "x", tools_, {VornAIProvider::openAI, trickling.url("/chat"), "m"}, "sk-test", 5, {},
            [](const VornAgentToolCall &) {
                return VornAgentToolResult{true, "", false};
            },
            watchdog.token());
        ADD_FAILURE() << "a trickling answer was read to its end";
    } catch (const HttpTransportError &error) {
        // The kind separates the deadline from a stop request, which would be reported as a
        // cancellation.
        EXPECT_EQ(error.kind(), HttpTransportError::Kind::timedOut) << error.what();
        EXPECT_STREQ(error.what(), "the answer did not complete within 1 s");
    }
    EXPECT_FALSE(watchdog.fired()) << "the request ran until the test's own limit";
    // The deadline is 1 s; the wider bound leaves room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_EQ(trickling.requests().size(), 1u);
}

TEST(AgentChatEngine, FriendlyErrorMessages)
{
    const std::string local = "Could not reach your local AI server (Ollama / LM Studio). Start it or switch to "
                              "HalvanOn Credits in AI Settings.";
    struct Case {
        const char *error;
        std::string expected;
    };
    // The last two rows guard against matching too loosely: 11234 and 12345 both contain 1234, the
    // port in the second row, but neither reports a failed connection. Text that fits no rule is
    // returned unchanged.
    const Case cases[] = {
        {"Failed to connect to 127.0.0.1 port 11434: Connection refused", local},
        {"connect to localhost:1234 failed", local},
        {"Could not connect to server", local},
        {"HTTP 401 from upstream", "Authentication failed. Check your HalvanOn sign-in or API key in Settings → AI "
                                   "Assistant."},
        {"read 11234 bytes", "read 11234 bytes"},
        {"timeout after 12345 ms", "timeout after 12345 ms"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(VornAgentChatEngine::friendlyErrorMessage(std::runtime_error(c.error), VornLanguage::en), c.expected);
    }
    // An error of the client's own type is worded in the language asked for.
    EXPECT_EQ(VornAgentChatEngine::friendlyErrorMessage(VornAIClientError::emptyResponse(), VornLanguage::tr),
              "Sağlayıcı boş yanıt döndürdü.");
    // The technical text with its number of seconds is replaced by advice the user can act on.
    EXPECT_EQ(VornAgentChatEngine::friendlyErrorMessage(
                  HttpTransportError(HttpTransportError::Kind::timedOut, "the answer did not complete within 300 s"),
                  VornLanguage::en),
              "The AI service did not answer in time. Try again, or choose a faster model in AI Settings.");
}

TEST(AgentChatEngine, FallbackCallParsing)
{
    using E = VornAgentChatEngine;
    // Blanks around the object and around the tool's name are trimmed. Arguments that are not an
    // object count as none and do not spoil the call.
    EXPECT_EQ(E::parseFallbackJSONToolCall(R"(  {"tool":" open ","arguments":[1]} )")->name, "open");
    EXPECT_TRUE(E::parseFallbackJSONToolCall(R"({"tool":"open","arguments":[1]})")->arguments.empty());
    EXPECT_FALSE(E::parseFallbackJSONToolCall(R"({"tool":"  "})"));
    // Bare JSON must be the whole text. A sentence before it is accepted with a fenced block, as
    // the text call test above shows. The key below is also matched with its exact case.
    EXPECT_FALSE(E::parseFallbackJSONToolCall(R"(say {"tool":"open"})"));
    EXPECT_FALSE(E::parseFallbackJSONToolCall(R"({"Tool":"open"})"));
    EXPECT_FALSE(E::parseFallbackJSONToolCall("```json\n{\"tool\":\"open\"}")) << "no closing fence, not an object";
}
