/*
 * Runs the AI client's streaming call against a local HTTP server and checks what a reader gets
 * from the returned stream. A test registers a handler for "/chat", opens a stream and pulls
 * pieces with next() until it yields nothing or throws. The cases cover the accepted line formats,
 * mapped HTTP errors, billing reports, cancellation, the deadline and the size cap. Handlers that
 * must notice a closed connection fulfil a promise when a write fails, and the test waits on it.
 */
#include "VornKit/AI/VornAIClient.h"
#include "VornKit/Localization/CharacterBreaks.h"
#include "VornKit/Platform/HttpTransportError.h"
#include "VornKit/Text/UnicodeText.h"

#include "support/FakeHttpServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <future>
#include <stop_token>
#include <thread>

using namespace vorn;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

// Builds one event in the chat delta format, for example data:
// {"choices":[{"delta":{"content":"a"}}]}, and the blank line that ends it.
std::string delta(const std::string &text)
{
    return "data: " + json{{"choices", json::array({{{"delta", {{"content", text}}}}})}}.dump() + "\n\n";
}

// Collects pieces until next() returns an empty optional. An error thrown by the stream passes
// through to the test.
std::vector<std::string> drain(VornAIStream &stream)
{
    std::vector<std::string> pieces;
    while (auto piece = stream.next()) {
        pieces.push_back(std::move(*piece));
    }
    return pieces;
}

// A fake streaming chat service: each request is answered with the given chunks, written one by one.
class StreamingClient : public ::testing::Test {
protected:
    // Each string is written separately, so a test decides where the body is split, even in the
    // middle of a line. Status and headers are sent before the first chunk.
    void serve(std::vector<std::string> chunks, int status = 200, httplib::Headers headers = {})
    {
        server_.post("/chat", [chunks = std::move(chunks), status, headers](const httplib::Request &,
                                                                            httplib::Response &response) {
            response.status = status;
            for (const auto &[name, value] : headers) {
                response.set_header(name, value);
            }
            // The provider runs after the handler has returned, so it keeps its own copy of the
            // chunks.
            response.set_chunked_content_provider("text/event-stream", [chunks](std::size_t, httplib::DataSink &sink) {
                for (const auto &chunk : chunks) {
                    // A failed write means that the client has gone; returning false ends the
                    // transfer.
                    if (!sink.write(chunk.data(), chunk.size())) {
                        return false;
                    }
                }
                // Marks the end of the chunked body; without it the provider would be called
                // again.
                sink.done();
                return true;
            });
        });
    }
    VornAIStream stream(VornAIProvider provider, std::optional<std::string> key = std::nullopt)
    {
        return client_.completeStreaming("sys", "user", {provider, server_.url("/chat"), "m"}, key);
    }

    // Declaration order matters. The server must exist before its URL is used, and the directory
    // before the account manager. The client comes last and is therefore destroyed first, while
    // the mutex and vector used by its callback still exist.
    test::FakeHttpServer server_;
    test::ScopedEnv gateway_{"HALVANON_API_URL", server_.url("")};
    test::TempDir dir_;
    std::shared_ptr<VornCreditsAccountManager> manager_ = std::make_shared<VornCreditsAccountManager>(dir_.path());
    std::mutex reportsMutex_;
    std::vector<VornAIClient::BillingBalance> reports_;
    VornAIClient client_{HttpSession::shared(), manager_,
                         [this](std::optional<double> usd, std::optional<double> credits) {
                             const std::lock_guard lock(reportsMutex_);
                             reports_.push_back({usd, credits});
                         }};
};

} // namespace

TEST_F(StreamingClient, ServerSentEventsInOrderUntilDone)
{
    const std::string first = delta("SELECT");
    // The first event is cut after `data: {"ch`, so the reader has to join chunks before it splits
    // lines. Comments, other fields and the empty delta yield no piece. The JSON spread over two
    // data lines is dropped, because each line is parsed alone and neither half is valid. Lines
    // without the "data:" prefix count too, and text may sit in a delta, a list of parts, "text"
    // or "message". Nothing after "data: [DONE]" is delivered.
    serve({": keep-alive comment\n", "event: message\nid: 1\nretry: 10\n", first.substr(0, 10), first.substr(10),
           delta(" ") + delta(""), "data: {\"choices\":\r\n", "data: [{\"delta\":{\"content\":\"x\"}}]}\r\n",
           "{\"choices\":[{\"delta\":{\"content\":[{\"text\":\" *\"},{\"text\":\" FROM\"}]}}]}\r\n",
           "{\"choices\":[{\"text\":\" t\"}]}\n", "data: {\"choices\":[{\"message\":{\"content\":\";\"}}]}\n",
           "data: not json\n", "data: [DONE]\n\n", delta("never read")});
    auto pieces = stream(VornAIProvider::openAI, "k");
    EXPECT_EQ(drain(pieces), (std::vector<std::string>{"SELECT", " ", " * FROM", " t", ";"}));

    const auto request = server_.requests().at(0);
    EXPECT_EQ(request.headers.find("Accept")->second, "text/event-stream");
    EXPECT_EQ(json::parse(request.body).at("stream"), true);
}

TEST_F(StreamingClient, BareDoneIsSkippedAndTheStreamEndsWithTheConnection)
{
    // Without the "data:" prefix, [DONE] is not an end marker, so "b" still arrives. The last line
    // has no line break and is handled when the connection closes.
    serve({delta("a"), "[DONE]\n", delta("b") + "data: {\"choices\":[{\"delta\":{\"content\":\"c\"}}]}"});
    auto pieces = stream(VornAIProvider::openAI, "k");
    EXPECT_EQ(drain(pieces), (std::vector<std::string>{"a", "b", "c"})) << "the last line needs no line break";
}

TEST_F(StreamingClient, OllamaLinesEndAtDoneTrue)
{
    // Here each line is a JSON object of its own, with the text in "message" or "response", and a
    // "data:" line is ignored. Only the boolean true ends the stream: the string "true" does not,
    // so "," is followed by more. The final line's own text, " end", is still delivered, but
    // "after" is not.
    serve({R"({"message":{"content":"Hel"},"done":false})"
           "\n"
           R"({"response":"lo"})"
           "\n"
           "data: {\"message\":{\"content\":\"sse is skipped\"}}\n"
           R"({"message":{"content":","},"done":"true"})"
           "\n"
           R"({"message":{"content":" end"},"done":true})"
           "\n"
           R"({"message":{"content":"after"}})"
           "\n"});
    auto pieces = stream(VornAIProvider::ollamaLocal, "ignored");
    EXPECT_EQ(drain(pieces), (std::vector<std::string>{"Hel", "lo", ",", " end"}));
    const auto request = server_.requests().at(0);
    EXPECT_NE(request.headers.find("Accept")->second, "text/event-stream");
    // The key passed in is not sent to a local provider.
    EXPECT_EQ(request.headers.count("Authorization"), 0u);
}

TEST_F(StreamingClient, FailedStatusEndsTheStreamWithTheMappedError)
{
    // The body starts with white space and grows past 20000 bytes, so the message must be both
    // trimmed and shortened. The two-byte character makes byte and character counts differ.
    std::string html = "\n  <html>";
    while (html.size() < 20000) {
        html += "<p>unauthorized \xC3\xA7</p>";
    }
    serve({html}, 401);
    auto pieces = stream(VornAIProvider::openAI, "k");
    try {
        (void)pieces.next();
        ADD_FAILURE() << "expected an error";
    } catch (const VornAIClientError &error) {
        // The expected message uses the same trimming and character splitting as the library.
        // "<html>" has 6 characters and each paragraph 21 in 22 bytes, so 300 characters are the
        // tag and 14 paragraphs, or 314 bytes.
        const std::string expected(CharacterBreaks(UnicodeText::trimmed(html)).prefix(300));
        EXPECT_EQ(error, VornAIClientError(VornAIClientError::HttpError{401, expected}));
        EXPECT_TRUE(expected.starts_with("<html><p>unauthorized"));
    }
}

TEST_F(StreamingClient, ACutInsideACharacterStillGivesTheMessage)
{
    // 8191 ASCII bytes, then a two-byte character across the 8192-byte limit.
    serve({std::string(8191, 'x') + "\xC3\xA7" + "tail"}, 500);
    auto pieces = stream(VornAIProvider::openAI, "k");
    try {
        (void)pieces.next();
        ADD_FAILURE() << "expected an error";
    } catch (const VornAIClientError &error) {
        // The cut leaves half a character at the end of the kept bytes. That must not spoil the
        // valid text before it, whose first 300 characters form the message.
        EXPECT_EQ(error, VornAIClientError(VornAIClientError::HttpError{500, std::string(300, 'x')}));
    }
}

TEST_F(StreamingClient, CreditGatewayReportsTheRunningBalanceOnceAtTheEnd)
{
    // No key is passed to stream(), so the bearer token checked at the end comes from the account
    // manager.
    manager_->saveToken("tok");
    // The headers offer 1.5 dollars and 99 credits, then the billing event says 42 credits. The
    // later credit figure wins and the dollar amount stays, giving a single report of {1.5, 42}.
    // The event's empty "choices" adds no piece.
    serve({delta("a"), "data: {\"choices\":[],\"halvanon_billing\":{\"credits_available\":42}}\n", delta("b"),
           "data: [DONE]\n"},
          200, {{"X-Halvan-Available-Usd", "1.5"}, {"X-Halvan-Credits-Available", "99"}});
    auto pieces = stream(VornAIProvider::halvanOnCredits);
    EXPECT_EQ(drain(pieces), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(reports_, (std::vector<VornAIClient::BillingBalance>{{1.5, 42}}));
    EXPECT_EQ(server_.requests().at(0).headers.find("Authorization")->second, "Bearer tok");
}

TEST_F(StreamingClient, RequestErrorsEndTheStream)
{
    // No token has been saved. Opening the stream does not throw; the error comes from the first
    // next(), and no request reaches the server.
    auto pieces = stream(VornAIProvider::halvanOnCredits);
    EXPECT_THROW((void)pieces.next(), VornAIClientError);
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(StreamingClient, ConsumerCancelEndsNormallyClosesTheTransferAndReportsNothing)
{
    manager_->saveToken("tok");
    std::promise<void> connectionClosed;
    server_.post("/chat", [&](const httplib::Request &, httplib::Response &response) {
        response.set_header("X-Halvan-Available-Usd", "2");
        response.set_chunked_content_provider("text/event-stream", [&](std::size_t, httplib::DataSink &sink) {
            // Left alone, the loop would run for about 10 seconds (500 times 20 ms) and never
            // fulfil the promise. The promise is therefore set only if a write fails, and the
            // 5-second wait below ends before the loop could.
            for (int i = 0; i < 500; ++i) {
                const std::string piece = delta("p" + std::to_string(i));
                if (!sink.write(piece.data(), piece.size())) {
                    connectionClosed.set_value();
                    return false;
                }
                std::this_thread::sleep_for(20ms);
            }
            sink.done();
            return true;
        });
    });
    auto pieces = stream(VornAIProvider::halvanOnCredits);
    EXPECT_EQ(pieces.next(), "p0");
    pieces.cancel();
    EXPECT_EQ(pieces.next(), std::nullopt) << "a cancelled stream ends without an error";
    EXPECT_EQ(connectionClosed.get_future().wait_for(5s), std::future_status::ready);
    // The balance header had arrived with the response, yet a cancelled stream does not report it.
    EXPECT_TRUE(reports_.empty());
}

TEST_F(StreamingClient, DroppingTheStreamStopsTheProducer)
{
    std::promise<void> connectionClosed;
    server_.post("/chat", [&](const httplib::Request &, httplib::Response &response) {
        response.set_chunked_content_provider("text/event-stream", [&](std::size_t, httplib::DataSink &sink) {
            for (int i = 0; i < 500; ++i) {
                const std::string piece = delta("p");
                if (!sink.write(piece.data(), piece.size())) {
                    connectionClosed.set_value();
                    return false;
                }
                std::this_thread::sleep_for(20ms);
            }
            sink.done();
            return true;
        });
    });
    {
        // The inner scope destroys the stream after one piece, without a call to cancel().
        // Destruction alone must close the connection.
        auto pieces = stream(VornAIProvider::openAI, "k");
        EXPECT_EQ(pieces.next(), "p");
    }
    EXPECT_EQ(connectionClosed.get_future().wait_for(5s), std::future_status::ready);
}

// A model that keeps sending, a piece every fifth of a second, never trips the idle limit; the stream's
// deadline ends it with a time-out after the pieces that came in time.
TEST_F(StreamingClient, AnAnswerThatNeverEndsStopsAtItsDeadline)
{
    server_.post("/chat", [this](const httplib::Request &, httplib::Response &response) {
        server_.trickle(response, "text/event-stream", "", delta("p"), 200ms);
    });
    // Only the second value, the limit for streamed answers, is shortened; the first keeps its
    // default.
    client_.setDeadlines(VornAIClient::defaultAnswerDeadline, 1s);
    const test::Watchdog watchdog(15s);
    const auto started = std::chrono::steady_clock::now();
    auto pieces = stream(VornAIProvider::openAI, "k");
    // Keeps a broken deadline from hanging the test: after 15 seconds the stream is cancelled,
    // next() ends normally and the failure below is recorded. The callback is declared after
    // `pieces`, so it is unregistered before the stream it refers to is destroyed.
    const std::stop_callback giveUp(watchdog.token(), [&] { pieces.cancel(); });
    std::size_t received = 0;
    try {
        while (pieces.next()) {
            ++received;
        }
        ADD_FAILURE() << "the stream ended without an error";
    } catch (const HttpTransportError &error) {
        EXPECT_EQ(error.kind(), HttpTransportError::Kind::timedOut) << error.what();
        EXPECT_STREQ(error.what(), "the answer did not complete within 1 s");
    }
    EXPECT_FALSE(watchdog.fired()) << "the stream ran until the test's own limit";
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    // About five pieces fit into one second at 200 ms each, but only one is required, so a slow
    // machine does not fail the test.
    EXPECT_GE(received, 1u) << "the pieces before the deadline reach the reader";
}

// One endless line, never split into events, is cut at the streamed answer's cap instead of growing.
TEST_F(StreamingClient, AnEndlessLineIsCutAtTheCap)
{
    std::promise<void> connectionClosed;
    server_.post("/chat", [&](const httplib::Request &, httplib::Response &response) {
        response.set_chunked_content_provider("text/event-stream", [&](std::size_t, httplib::DataSink &sink) {
            const std::string piece(64 << 10, 'x');
            // Sends 64 KiB at a time, without a line break, up to 1 GiB. The bound lets the
            // handler finish even if the client never stops reading, and in that case the promise
            // stays unset.
            for (std::size_t sent = 0; sent < (std::size_t{1} << 30); sent += piece.size()) {
                if (!sink.write(piece.data(), piece.size())) {
                    connectionClosed.set_value();
                    return false;
                }
            }
            sink.done();
            return true;
        });
    });
    auto pieces = stream(VornAIProvider::openAI, "k");
    try {
        (void)pieces.next();
        ADD_FAILURE() << "an endless line was taken";
    } catch (const HttpTransportError &error) {
        // The message names the cap itself, so the expected text is built from the client's
        // constant and follows any change to it.
        EXPECT_EQ(error.what(),
                  "the answer is larger than " + std::to_string(VornAIClient::maximumStreamedAnswerBytes) + " bytes");
    }
    // Throwing is not enough: the transfer must also be closed, which the server sees as a failed
    // write.
    EXPECT_EQ(connectionClosed.get_future().wait_for(10s), std::future_status::ready);
}
