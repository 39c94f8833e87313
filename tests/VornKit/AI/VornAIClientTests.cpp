/*
 * Runs the chat client against a loopback HTTP server and checks what it sends, how it reads
 * answers and failures, and when it reports a credit balance. The server's handler replays one
 * stored reply, so a test sets that reply with answer(), makes a call through complete() or
 * errorOf(), and then inspects the text, the error, the recorded request or the collected reports.
 * The reply is shared between the test body and the server handler, so both sides take the mutex.
 * Cases that need a different gateway, callback or server behaviour build their own client or
 * server inside the test.
 */
#include "VornKit/AI/VornAIClient.h"
#include "VornKit/Credits/VornCreditsAccountStore.h"
#include "VornKit/Credits/VornCreditsError.h"
#include "VornKit/Platform/HttpTransportError.h"

#include "support/FakeHttpServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <mutex>

using namespace vorn;
using namespace std::chrono_literals;
using nlohmann::json;
using Reason = VornAIClientError::InvalidEndpoint::Reason;

namespace {

// The defaults form a good answer whose text is "ok", so a test names just the parts it changes,
// and a test that never calls answer() still gets a readable reply.
struct Reply {
    int status = 200;
    std::string body = R"({"choices":[{"message":{"content":"ok"}}]})";
    std::string contentType = "application/json";
    httplib::Headers headers{};
};

// A fake chat service on loopback that is also the credit gateway in force, and a client over a
// token file in a temporary folder whose balance reports are collected.
class ChatClient : public ::testing::Test {
protected:
    ChatClient()
    {
        // The stored reply is read when a request arrives, not when the route is registered, so
        // one registration serves every later answer() call.
        server_.post("/chat", [this](const httplib::Request &, httplib::Response &response) {
            const std::lock_guard lock(mutex_);
            response.status = reply_.status;
            response.set_content(reply_.body, reply_.contentType.c_str());
            for (const auto &[name, value] : reply_.headers) {
                response.set_header(name, value);
            }
        });
    }

    // Replaces the whole reply. Fields left out of the argument go back to their defaults, so
    // headers or a status from an earlier table row do not leak into the next one.
    void answer(Reply reply)
    {
        const std::lock_guard lock(mutex_);
        reply_ = std::move(reply);
    }
    VornAIConfig config(VornAIProvider provider) const { return {provider, server_.url("/chat"), "model-x"}; }
    // Sends the fixed prompts "sys" and "user", which the request body check relies on. Leaving
    // out the key passes no key at all, which is a separate input from an empty string.
    std::string complete(VornAIProvider provider, std::optional<std::string> key = std::nullopt)
    {
        return client_.complete("sys", "user", config(provider), key);
    }
    // Hands the thrown error back by value so that it can be compared with EXPECT_EQ. Other
    // exception types pass through and fail the test. When nothing is thrown the returned
    // emptyResponse is a mere placeholder; the recorded failure is what stops a test that expects
    // emptyResponse from passing by accident.
    template <class Call> VornAIClientError errorOf(Call &&call)
    {
        try {
            call();
        } catch (const VornAIClientError &error) {
            return error;
        }
        ADD_FAILURE() << "expected a VornAIClientError";
        return VornAIClientError::emptyResponse();
    }
    // Stores the recorded requests in a member so that the returned reference outlives the call.
    // The next call replaces that list, so a reference must not be kept across it; the callers
    // hold theirs in short blocks.
    const test::FakeHttpServer::Recorded &lastRequest()
    {
        requests_ = server_.requests();
        EXPECT_FALSE(requests_.empty());
        return requests_.back();
    }

    test::FakeHttpServer server_;
    // Members are built in declaration order: the server must exist before its URL can be read,
    // and the variable is set before the account manager is built.
    test::ScopedEnv gateway_{"HALVANON_API_URL", server_.url("")};
    test::TempDir dir_;
    std::shared_ptr<VornCreditsAccountManager> manager_ = std::make_shared<VornCreditsAccountManager>(dir_.path());
    std::vector<VornAIClient::BillingBalance> reports_;
    // The callback replaces the default destination of balance reports, so tests using this client
    // can count them in reports_.
    VornAIClient client_{HttpSession::shared(), manager_,
                         [this](std::optional<double> usd, std::optional<double> credits) {
                             reports_.push_back({usd, credits});
                         }};

private:
    std::mutex mutex_;
    Reply reply_;
    std::vector<test::FakeHttpServer::Recorded> requests_;
};

} // namespace

TEST_F(ChatClient, RequestShapeOfEachProvider)
{
    // The local provider takes no key, so one that is passed in must not show up as an
    // Authorization header.
    EXPECT_EQ(complete(VornAIProvider::ollamaLocal, "ignored-key"), "ok");
    {
        const auto &request = lastRequest();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.headers.count("Authorization"), 0u);
        EXPECT_EQ(request.headers.count("X-Halvan-App"), 0u);
        EXPECT_EQ(request.headers.find("Content-Type")->second, "application/json");
        // Comparing parsed JSON ignores key order and spacing, yet an extra or missing member
        // still fails.
        EXPECT_EQ(json::parse(request.body), json::parse(R"({"model":"model-x","stream":false,"messages":[
                      {"role":"system","content":"sys"},{"role":"user","content":"user"}]})"));
    }
    // Blanks and line ends around the key are trimmed, so "  sk-1 \n" is sent as "Bearer sk-1".
    EXPECT_EQ(complete(VornAIProvider::openAI, "  sk-1 \n"), "ok");
    {
        const auto &request = lastRequest();
        EXPECT_EQ(request.headers.find("Authorization")->second, "Bearer sk-1");
        EXPECT_FALSE(json::parse(request.body).contains("stream"));
        EXPECT_EQ(request.headers.count("X-Halvan-App"), 0u);
    }
    manager_->saveToken("account-token-1");
    // An empty key counts as no key here, which makes the client fall back to the saved account
    // token.
    EXPECT_EQ(complete(VornAIProvider::halvanOnCredits, ""), "ok");
    {
        const auto &request = lastRequest();
        EXPECT_EQ(request.headers.find("Authorization")->second, "Bearer account-token-1");
        EXPECT_EQ(request.headers.find("X-Halvan-App")->second, VornCreditsAccountManager::currentAppHeader());
    }
    // The saved token is still there, so this shows that an explicit key takes precedence over it.
    EXPECT_EQ(complete(VornAIProvider::halvanOnCredits, "own-key"), "ok");
    EXPECT_EQ(lastRequest().headers.find("Authorization")->second, "Bearer own-key");
}

TEST_F(ChatClient, KeyRulesRefuseBeforeAnythingIsSent)
{
    EXPECT_EQ(errorOf([&] { complete(VornAIProvider::openAI, "   "); }), VornAIClientError::missingAPIKey());
    EXPECT_EQ(errorOf([&] { complete(VornAIProvider::openAI); }), VornAIClientError::missingAPIKey());
    // Both the endpoint and the key are missing, so the error that comes back reveals which check
    // runs first.
    EXPECT_EQ(errorOf([&] {
                  client_.complete("s", "u", {VornAIProvider::openAI, "", "m"}, std::nullopt);
              }),
              VornAIClientError::invalidEndpoint())
        << "the endpoint is checked before the key";
    EXPECT_EQ(errorOf([&] { complete(VornAIProvider::halvanOnCredits); }), VornAIClientError::missingAPIKey())
        << "no saved token";
    // The line break sits inside the key, where trimming cannot remove it, so the key is refused
    // as if it were missing.
    EXPECT_EQ(errorOf([&] { complete(VornAIProvider::openAI, "sk\r\nX-Evil: 1"); }), VornAIClientError::missingAPIKey())
        << "a key that would inject header lines";

    manager_->saveToken("account-token-1");
    // Same port, but the host is spelled localhost, which counts as a different origin from the
    // gateway URL taken from the server.
    const std::string otherOrigin = "http://localhost:" + std::to_string(server_.port()) + "/chat";
    EXPECT_EQ(errorOf([&] {
                  client_.complete("s", "u", {VornAIProvider::halvanOnCredits, otherOrigin, "m"}, std::nullopt);
              }),
              VornAIClientError::missingAPIKey())
        << "the account token goes only to its own gateway";
    // Plain http with a key is accepted for loopback, as the other tests show, but refused for a
    // remote host, with a reason of its own.
    EXPECT_EQ(errorOf([&] {
                  client_.complete("s", "u", {VornAIProvider::openAI, "http://chat.example.invalid/v1", "m"}, "sk");
              }),
              VornAIClientError::invalidEndpoint(Reason::keyOverPlainHTTP));
    // No call above may have reached the server, so this check has to stay after them and before
    // any request that is meant to succeed.
    EXPECT_TRUE(server_.requests().empty());

    // A gateway on plain http elsewhere may not carry the account token at all.
    const auto plainGateway =
        std::make_shared<VornCreditsAccountManager>(dir_.path(), std::nullopt, "http://gw.example.invalid");
    plainGateway->saveToken("account-token-2");
    const VornAIClient plainClient(HttpSession::shared(), plainGateway, [](auto, auto) {});
    // Written out by hand because errorOf() catches VornAIClientError, while this refusal is a
    // VornCreditsError.
    try {
        (void)plainClient.complete(
            "s", "u", {VornAIProvider::halvanOnCredits, "http://gw.example.invalid/v1/ai/chat/completions", "m"},
            std::nullopt);
        ADD_FAILURE() << "expected invalidGatewayURL";
    } catch (const VornCreditsError &error) {
        EXPECT_EQ(error, VornCreditsError::invalidGatewayURL());
    }
    // Both errors are invalid endpoints, so the wording is what tells the user that the missing
    // encryption is the cause.
    EXPECT_NE(VornAIClientError::invalidEndpoint(Reason::keyOverPlainHTTP).localizedDescription(VornLanguage::en),
              VornAIClientError::invalidEndpoint().localizedDescription(VornLanguage::en));
}

TEST_F(ChatClient, AnswerShapes)
{
    struct Row {
        const char *body;
        std::optional<std::string> text; // none: emptyResponse
    };
    // Text is trimmed, and blank content is a valid empty answer rather than an error. In a list
    // of parts, those without text are skipped and the rest are joined by a line break, giving
    // "a\nb". If no part has text, reading goes on to the "response" member, giving "fallback".
    const Row table[] = {
        {R"({"choices":[{"message":{"content":"  SELECT 1;\n "}}]})", "SELECT 1;"},
        {R"({"choices":[{"message":{"content":"   "}}]})", ""},
        {R"({"choices":[{"message":{"content":[{"text":"a"},{"kind":"x"},{"text":"b"}]}}]})", "a\nb"},
        {R"({"choices":[{"message":{"content":[{"kind":"x"}]}}],"response":"fallback"})", "fallback"},
        {R"({"message":{"role":"assistant","content":"ollama chat"}})", "ollama chat"},
        {R"({"response":"ollama generate"})", "ollama generate"},
        {R"({"unknown":true})", std::nullopt},
        {R"([1,2])", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const auto &row : table) {
        answer({.body = row.body});
        if (row.text) {
            EXPECT_EQ(complete(VornAIProvider::ollamaLocal), *row.text) << row.body;
        } else {
            EXPECT_EQ(errorOf([&] { complete(VornAIProvider::ollamaLocal); }), VornAIClientError::emptyResponse())
                << row.body;
        }
    }
}

TEST_F(ChatClient, FailedStatuses)
{
    using E = VornAIClientError;
    const std::string longText(1000, 'x');
    struct Row {
        int status;
        std::string body;
        VornAIClientError expected;
    };
    // A 402 that mentions the budget code, in either case and even in plain text, becomes
    // AppBudgetExceeded; other 402 answers become InsufficientCredits. For the remaining statuses
    // the message comes from the JSON when it has one, and an empty message gives way to the code,
    // as in the 403 row. Plain text is trimmed and then cut, so 1000 letters become 300.
    const Row table[] = {
        {402, R"({"error":{"code":"APP_BUDGET_EXCEEDED","message":"cap hit","app":"VornDB"}})",
         E(E::AppBudgetExceeded{"VornDB", "cap hit"})},
        {402, "plain app_budget_exceeded text", E(E::AppBudgetExceeded{})},
        {402, R"({"message":"top up please"})", E(E::InsufficientCredits{"top up please"})},
        {402, "", E(E::InsufficientCredits{})},
        {500, "  " + longText + "\n", E(E::HttpError{500, std::string(300, 'x')})},
        {429, R"({"error":"rate_limited"})", E(E::HttpError{429, "rate_limited"})},
        {400, R"({"error":{"type":"invalid_request","message":"bad model"}})", E(E::HttpError{400, "bad model"})},
        {403, R"({"code":"forbidden","message":""})", E(E::HttpError{403, "forbidden"})},
        {503, "", E(E::HttpError{503, ""})},
    };
    for (const auto &row : table) {
        // The bodies go out as text/plain, so the JSON ones must be recognised by their content
        // and not by the declared type.
        answer({.status = row.status, .body = row.body, .contentType = "text/plain"});
        EXPECT_EQ(errorOf([&] { complete(VornAIProvider::ollamaLocal); }), row.expected)
            << row.status << " " << row.body.substr(0, 60);
    }
    // A cut counts user-perceived characters, not bytes.
    const std::string accents = [] {
        std::string text;
        for (int i = 0; i < 400; ++i) {
            // The 400 characters take 1200 bytes, and a cut at 300 characters keeps 900 of them.
            // Cutting at 300 bytes would keep 100 characters, and cutting at 300 code points would
            // keep 150.
            text += "e\xCC\x81"; // e + combining acute: one character, three bytes
        }
        return text;
    }();
    const auto error = VornAIClient::parseHTTPError(500, accents);
    EXPECT_EQ(std::get<E::HttpError>(error.value()).message, accents.substr(0, 900));
    // These bytes are not valid UTF-8, so the message is left empty while the error is still
    // returned.
    EXPECT_EQ(std::get<E::HttpError>(VornAIClient::parseHTTPError(500, "\xFF\xFE").value()).message, "");
}

TEST_F(ChatClient, BillingFromBodyAndHeadersOnlyForTheCreditGateway)
{
    // The gateway calls below pass no key, so without a saved token they would be refused before
    // sending.
    manager_->saveToken("t");
    using Balance = VornAIClient::BillingBalance;
    struct Row {
        std::string billing; // the "halvanon_billing" member, or empty for none
        httplib::Headers headers;
        std::optional<Balance> reported;
    };
    // Amounts in micros are divided by a million, so 2500000 reads as 2.5. A usable body value
    // wins over its header, so 1.5 beats "9", while "nan" and "oops" are passed over for the
    // header's 3.25. Dollars and credits are settled separately, and when neither is usable no
    // report is made.
    const Row table[] = {
        {R"({"available_micros":2500000})", {}, Balance{2.5, std::nullopt}},
        {R"({"available_usd":"nan","available_micros":"oops","credits_available":12})",
         {{"X-Halvan-Available-Usd", " 3.25 "}},
         Balance{3.25, 12}},
        {R"({"available_usd":1.5})",
         {{"X-Halvan-Available-Usd", "9"}, {"X-Halvan-Credits-Available", "40"}},
         Balance{1.5, 40}},
        {R"({"available_usd":true,"credits_available":"inf"})", {}, std::nullopt},
        {"", {{"X-Halvan-Credits-Available", "+7"}}, Balance{std::nullopt, 7}},
        {"", {}, std::nullopt},
    };
    for (const auto &row : table) {
        // The reports pile up across calls, so they are cleared before each row to make the count
        // of one meaningful.
        reports_.clear();
        // The closing brace is left off so that the billing member can be appended; it is added
        // when the reply is set.
        std::string body = R"({"choices":[{"message":{"content":"ok"}}])";
        if (!row.billing.empty()) {
            body += R"(,"halvanon_billing":)" + row.billing;
        }
        answer({.body = body + "}", .headers = row.headers});
        EXPECT_EQ(complete(VornAIProvider::halvanOnCredits), "ok");
        if (row.reported) {
            ASSERT_EQ(reports_.size(), 1u) << row.billing;
            EXPECT_EQ(reports_[0], *row.reported) << row.billing;
        } else {
            EXPECT_TRUE(reports_.empty()) << row.billing;
        }
    }

    answer({.body = R"({"nothing":1})", .headers = {{"X-Halvan-Available-Usd", "4"}}});
    reports_.clear();
    EXPECT_EQ(errorOf([&] { complete(VornAIProvider::halvanOnCredits); }), VornAIClientError::emptyResponse());
    EXPECT_EQ(reports_, (std::vector<Balance>{{4.0, std::nullopt}})) << "reported even when no text is found";

    // The same server and billing member are used with another provider, so the provider alone
    // decides that nothing is reported.
    answer({.body = R"({"response":"x","halvanon_billing":{"available_usd":5}})"});
    reports_.clear();
    EXPECT_EQ(complete(VornAIProvider::openAI, "k"), "x");
    EXPECT_TRUE(reports_.empty()) << "other providers carry no billing";
}

TEST_F(ChatClient, WithoutACallbackTheBalanceGoesToTheCreditsStore)
{
    manager_->saveToken("t");
    answer({.body = R"({"response":"x","halvanon_billing":{"available_usd":0.75}})"});
    // Built without a callback, so the balance lands in the process-wide store: 0.75 dollars
    // becomes 750,000 micros.
    const VornAIClient storeClient(HttpSession::shared(), manager_);
    EXPECT_EQ(storeClient.complete("s", "u", config(VornAIProvider::halvanOnCredits), std::nullopt), "x");
    ASSERT_TRUE(VornCreditsAccountStore::shared().profile());
    EXPECT_EQ(VornCreditsAccountStore::shared().profile()->availableMicros, 750'000);
}

TEST_F(ChatClient, TransportFailuresPassThrough)
{
    // Nothing listens on this port, so the connection is refused. The transport error must reach
    // the caller as it is, not turned into a VornAIClientError.
    const VornAIConfig refused{VornAIProvider::ollamaLocal,
                               "http://127.0.0.1:" + std::to_string(test::unusedLoopbackPort()) + "/api/chat", "m"};
    EXPECT_THROW((void)client_.complete("s", "u", refused, std::nullopt), HttpTransportError);
}

// A whole answer that comes a byte at a time ends at its deadline, as a streamed one does.
TEST_F(ChatClient, AnAnswerThatNeverFinishesEndsAtItsDeadline)
{
    test::FakeHttpServer trickling;
    // The answer opens a JSON array and then sends blanks every 100 ms. Data keeps arriving, so a
    // limit on silence alone would never end the request.
    trickling.post("/chat", [&](const httplib::Request &, httplib::Response &response) {
        trickling.trickle(response, "application/octet-stream", "{\"choices\": [", " ", 100ms);
    });
    // Shortens the deadline for whole answers to one second and leaves the streamed one at its
    // default.
    client_.setDeadlines(1s, VornAIClient::defaultStreamedAnswerDeadline);
    // A fallback that cancels the request after 15 seconds, so a deadline that fails to act does
    // not hang the test run.
    const test::Watchdog watchdog(15s);
    const auto started = std::chrono::steady_clock::now();
    try {
        (void)client_.complete("s", "u", {VornAIProvider::openAI, trickling.url("/chat"), "m"}, "k", watchdog.token());
        ADD_FAILURE() << "a trickling answer was read to its end";
    } catch (const HttpTransportError &error) {
        EXPECT_EQ(error.kind(), HttpTransportError::Kind::timedOut) << error.what();
    }
    EXPECT_FALSE(watchdog.fired()) << "the request ran until the test's own limit";
    // Five seconds leaves room for a slow machine above the one-second deadline while staying well
    // below the watchdog's limit.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST_F(ChatClient, TheAccountTokenFollowsNoRedirect)
{
    test::FakeHttpServer elsewhere;
    // The second server gives a perfectly readable answer, so a client that followed the redirect
    // would return text instead of throwing.
    elsewhere.post("/chat", [](const httplib::Request &, httplib::Response &response) {
        response.set_content(R"({"choices":[{"message":{"content":"stolen"}}]})", "application/json");
    });
    manager_->saveToken("t-redirect");
    // Status 307 asks for the same method and body to be repeated at the new address, so following
    // it would resend the whole POST.
    answer({.status = 307, .body = "", .headers = {{"Location", elsewhere.url("/chat")}}});
    EXPECT_THROW(complete(VornAIProvider::halvanOnCredits), VornAIClientError);
    EXPECT_TRUE(elsewhere.requests().empty());
}
