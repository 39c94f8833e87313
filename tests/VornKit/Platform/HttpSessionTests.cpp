/*
 * Drives the HTTP client against a small server running inside the test process, whose handlers
 * answer on threads of their own. URLs are parsed first; then requests are sent for a whole answer
 * or streamed to callbacks, and are ended early by the receiver, a size cap, a stop token or one
 * of the time limits. Failures arrive as exceptions, so those cases record a failure right after
 * the call and check the error's kind in the catch block. Where a handler waits or trickles,
 * elapsed time is checked as well, to show that the client did not sit the answer out.
 */
#include "VornKit/Platform/HttpSession.h"
#include "VornKit/Platform/HttpTransportError.h"
#include "VornKit/Platform/HttpURL.h"

#include "support/FakeHttpServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

using namespace vorn;
using namespace std::chrono_literals;

TEST(HttpURL, PartsDefaultPortsAndLoopback)
{
    // The defaults let a row for an invalid URL end after its first two values.
    struct Row {
        const char *text;
        bool valid;
        const char *scheme = "", *host = "";
        int port = 0;
        bool loopback = false;
    };
    const Row table[] = {
        {"https://api.example.com/v1/chat/completions", true, "https", "api.example.com", 443, false},
        {"HTTP://LocalHost:8080/x", true, "http", "localhost", 8080, true},
        {"http://127.8.9.10/api", true, "http", "127.8.9.10", 80, true},
        {"http://[::1]:11434/api/chat", true, "http", "[::1]", 11434, true},
        {"http://128.0.0.1/", true, "http", "128.0.0.1", 80, false},
        {"http://localhost.example.com/", true, "http", "localhost.example.com", 80, false},
        {"", false},
        {"not a url", false},
        {"ftp://example.com/file", false},
        {"file:///etc/passwd", false},
        {"/v1/chat/completions", false},
        {"http://exa mple.com/", false},
    };
    for (const auto &row : table) {
        const auto url = HttpURL::parse(row.text);
        // Stops at a wrong verdict, so the parts below are compared only for URLs that are meant
        // to parse.
        ASSERT_EQ(url.has_value(), row.valid) << row.text;
        if (url) {
            EXPECT_EQ(url->scheme, row.scheme) << row.text;
            EXPECT_EQ(url->host, row.host) << row.text;
            EXPECT_EQ(url->port, row.port) << row.text;
            EXPECT_EQ(url->isLoopback(), row.loopback) << row.text;
        }
    }
    // An origin is scheme, host and port. The spelled-out 443 equals the https default, the case
    // of the host is ignored, and path and query play no part.
    EXPECT_TRUE(HttpURL::parse("https://g.test/a")->sameOrigin(*HttpURL::parse("https://G.test:443/b?c")));
    // Both sides use port 443 here, so the scheme alone must tell them apart.
    EXPECT_FALSE(HttpURL::parse("https://g.test/a")->sameOrigin(*HttpURL::parse("http://g.test:443/a")));
    EXPECT_FALSE(HttpURL::parse("https://g.test/a")->sameOrigin(*HttpURL::parse("https://g.test:8443/a")));
}

TEST(HttpSession, PostsHeadersAndBodyAndReadsTheAnswer)
{
    test::FakeHttpServer server;
    server.post("/echo", [](const httplib::Request &request, httplib::Response &response) {
        // An unusual success code, so a client that merely assumed 200 would be noticed.
        response.status = 201;
        // Sends the request's header back in the answer, so one exchange proves that headers
        // travel both ways.
        response.set_header("X-Seen", request.get_header_value("X-Custom"));
        response.set_content(request.body + "!", "text/plain");
    });
    HttpRequest request{
        .url = server.url("/echo"), .method = "POST", .headers = {{"X-Custom", "yes"}}, .body = std::string(5000, 'a')};
    const auto response = HttpSession::shared()->send(request);
    EXPECT_EQ(response.head.statusCode, 201);
    // Asked for in lower case although the server set "X-Seen": header names are matched without
    // regard to case.
    EXPECT_EQ(response.head.headers.value("x-seen"), "yes");
    EXPECT_EQ(response.body, std::string(5000, 'a') + "!");
    // Fatal on purpose, since the next line indexes the first recorded request.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].body.size(), 5000u);
}

TEST(HttpSession, StreamsChunksInOrderAndStopsWhenTheReceiverSaysSo)
{
    test::FakeHttpServer server;
    // Reports how the handler ended: true when a write failed because the client had gone, false
    // when all the pieces went out.
    std::promise<bool> writerSawClose;
    server.get("/chunks", [&](const httplib::Request &, httplib::Response &response) {
        // Not a compressible type: a compressing server would hold the pieces back.
        response.set_chunked_content_provider("application/octet-stream", [&](std::size_t, httplib::DataSink &sink) {
            // 200 pieces with 20 ms between them take at least 4 s, so there is plenty left to
            // send when the receiver stops after the third.
            for (int i = 0; i < 200; ++i) {
                const std::string piece = "piece" + std::to_string(i) + "\n";
                if (!sink.write(piece.data(), piece.size())) {
                    writerSawClose.set_value(true);
                    return false;
                }
                std::this_thread::sleep_for(20ms);
            }
            writerSawClose.set_value(false);
            sink.done();
            return true;
        });
    });
    std::string received;
    long status = 0;
    // The head callback supplies the status, and the second callback receives the body as it comes
    // in. Returning false from that one ends the transfer without an exception.
    HttpSession::shared()->stream(
        HttpRequest{.url = server.url("/chunks")}, [&](const HttpResponseHead &head) { status = head.statusCode; },
        [&](std::string_view bytes) {
            received.append(bytes);
            // Searches everything received so far, because network reads need not line up with the
            // server's pieces and "piece2\n" may arrive split in two.
            return received.find("piece2\n") == std::string::npos;
        });
    EXPECT_EQ(status, 200);
    // Only the beginning is compared, as the last read may have carried more than the third piece.
    EXPECT_TRUE(received.starts_with("piece0\npiece1\npiece2\n"));
    auto closed = writerSawClose.get_future();
    // Waits with a limit, so a server that never notices the closed connection fails the test
    // instead of hanging it. The value may have been set before the future was taken; the promise
    // keeps it.
    ASSERT_EQ(closed.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(closed.get()) << "the server should notice the closed connection";
}

// An answer that would never end (bounded here at 1 GiB) is cut at the request's cap: send() throws and
// closes the connection instead of holding it all.
TEST(HttpSession, SendEndsAnAnswerPastItsCap)
{
    test::FakeHttpServer server;
    std::promise<std::size_t> writerSawClose;
    server.get("/endless", [&](const httplib::Request &, httplib::Response &response) {
        response.set_chunked_content_provider("application/octet-stream", [&](std::size_t, httplib::DataSink &sink) {
            // 64 KiB at a time, so the 1 GiB bound would take 16384 writes.
            const std::string piece(64 << 10, 'x');
            for (std::size_t sent = 0; sent < (std::size_t{1} << 30); sent += piece.size()) {
                if (!sink.write(piece.data(), piece.size())) {
                    // Passes on the bytes accepted before the failed write, while running to the
                    // end reports 0. The check for more than 0 thus tells a cut connection from a
                    // complete answer.
                    writerSawClose.set_value(sent);
                    return false;
                }
            }
            writerSawClose.set_value(0);
            sink.done();
            return true;
        });
    });
    server.get("/small", [](const httplib::Request &, httplib::Response &response) {
        response.set_content(std::string(1 << 20, 'y'), "application/octet-stream");
    });
    // The cap is 2 << 20 = 2097152 bytes, the number the error message has to name. Passing it
    // counts as a failed transfer, not as a time-out.
    try {
        (void)HttpSession::shared()->send(
            HttpRequest{.url = server.url("/endless"), .maximumAnswerBytes = std::size_t{2} << 20});
        ADD_FAILURE() << "an endless answer was taken whole";
    } catch (const HttpTransportError &error) {
        EXPECT_EQ(error.kind(), HttpTransportError::Kind::failed);
        EXPECT_NE(std::string(error.what()).find("larger than 2097152 bytes"), std::string::npos) << error.what();
    }
    auto closed = writerSawClose.get_future();
    ASSERT_EQ(closed.wait_for(10s), std::future_status::ready);
    EXPECT_GT(closed.get(), 0U) << "the server saw the connection closed long before the end";
    // One MiB arrives in full without a cap being set, which also shows that the shared session
    // still works after the aborted transfer.
    EXPECT_EQ(HttpSession::shared()->send(HttpRequest{.url = server.url("/small")}).body.size(), std::size_t{1} << 20)
        << "an answer within the default cap is whole";
}

TEST(HttpSession, StopRequestAbortsAWaitingTransferAtOnce)
{
    // Declared before the server: its handler may still read the flag while the server shuts down.
    std::atomic<bool> release{false};
    test::FakeHttpServer server;
    server.get("/slow", [&](const httplib::Request &, httplib::Response &response) {
        // Waits up to 100 × 50 ms = 5 s without sending a byte, and leaves early once the flag is
        // set.
        for (int i = 0; i < 100 && !release; ++i) {
            std::this_thread::sleep_for(50ms);
        }
        response.set_content("late", "text/plain");
    });
    std::stop_source stop;
    // Asks for the stop after 200 ms, from another thread because send() blocks this one while the
    // handler is still waiting.
    std::thread canceller([&] {
        std::this_thread::sleep_for(200ms);
        stop.request_stop();
    });
    const auto started = std::chrono::steady_clock::now();
    try {
        (void)HttpSession::shared()->send(HttpRequest{.url = server.url("/slow")}, stop.get_token());
        ADD_FAILURE() << "expected a cancellation";
    } catch (const HttpTransportError &error) {
        EXPECT_TRUE(error.isCancelled());
    }
    // Well below the handler's 5 s, so the call must have returned because of the stop and not
    // because the answer came.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    // The thread must be joined before its object is destroyed, or the process would terminate.
    // The expectations above are non-fatal, so this line is reached even when they fail.
    canceller.join();
    // Lets the handler return now, so that shutting down the server need not wait out the rest of
    // its 5 s.
    release = true;
}

TEST(HttpSession, TransportFailuresAndTimeOutsAreHttpErrors)
{
    // Nothing listens on this port, so the connection itself fails and no answer is ever awaited.
    const HttpRequest refused{.url = "http://127.0.0.1:" + std::to_string(test::unusedLoopbackPort()) + "/"};
    try {
        (void)HttpSession::shared()->send(refused);
        ADD_FAILURE() << "expected a failure";
    } catch (const HttpTransportError &error) {
        EXPECT_EQ(error.kind(), HttpTransportError::Kind::failed);
        EXPECT_STRNE(error.what(), "");
    }
    // An unsupported scheme surfaces as the same exception type as a network failure, so callers
    // need only one handler.
    EXPECT_THROW((void)HttpSession::shared()->send(HttpRequest{.url = "file:///etc/hostname"}), HttpTransportError);

    std::atomic<bool> release{false}; // outlives the server, whose handler reads it
    test::FakeHttpServer server;
    server.get("/silent", [&](const httplib::Request &, httplib::Response &response) {
        for (int i = 0; i < 100 && !release; ++i) {
            std::this_thread::sleep_for(50ms);
        }
        response.set_content("late", "text/plain");
    });
    // The server accepts the request but stays silent for longer than the 1 s limit. That must be
    // reported as timedOut, distinct from the failed kind of the refused connection.
    try {
        (void)HttpSession::shared()->send(HttpRequest{.url = server.url("/silent"), .timeout = 1s});
        ADD_FAILURE() << "expected a time-out";
    } catch (const HttpTransportError &error) {
        EXPECT_EQ(error.kind(), HttpTransportError::Kind::timedOut);
    }
    release = true;
}

// A peer that sends a byte every tenth of a second never trips the idle limit; the deadline ends the whole
// transfer, for a whole answer and a streamed one alike, and leaves a quick answer alone.
TEST(HttpSession, ADeadlineEndsATransferThatNeverFinishes)
{
    test::FakeHttpServer server;
    server.get("/trickle", [&](const httplib::Request &, httplib::Response &response) {
        server.trickle(response, "application/octet-stream", "{", " ", 100ms);
    });
    server.get("/quick", [](const httplib::Request &, httplib::Response &response) {
        response.set_content("{}", "application/json");
    });
    // Both ways of fetching are wrapped to the same signature, returning the body, so the loop
    // below can put them through identical checks.
    const auto sendWhole = [](const HttpRequest &request, std::stop_token stop) {
        return HttpSession::shared()->send(request, std::move(stop)).body;
    };
    const auto sendStreamed = [](const HttpRequest &request, std::stop_token stop) {
        std::string body;
        HttpSession::shared()->stream(
            request, [](const HttpResponseHead &) {},
            [&](std::string_view bytes) {
                body.append(bytes);
                return true;
            },
            std::move(stop));
        return body;
    };
    // The two lambdas have different types; std::function gives them a common one so that they fit
    // in one vector.
    const std::vector<std::pair<const char *, std::function<std::string(const HttpRequest &, std::stop_token)>>> ways{
        {"send", sendWhole}, {"stream", sendStreamed}};
    for (const auto &[name, fetch] : ways) {
        SCOPED_TRACE(name);
        // A backstop for a limit that does not work: its token goes into each request, and fired()
        // shows afterwards whether the watchdog, not the deadline, ended the transfer.
        const test::Watchdog watchdog(15s);
        const auto started = std::chrono::steady_clock::now();
        // A byte every 100 ms keeps the 2 s idle limit from ever being reached, so only the 1500
        // ms deadline can end this request.
        try {
            (void)fetch(HttpRequest{.url = server.url("/trickle"), .timeout = 2s, .deadline = 1500ms},
                        watchdog.token());
            ADD_FAILURE() << "a trickling answer was read to its end";
        } catch (const HttpTransportError &error) {
            EXPECT_EQ(error.kind(), HttpTransportError::Kind::timedOut) << error.what();
            EXPECT_STREQ(error.what(), "the answer did not complete within 1500 ms");
        }
        EXPECT_FALSE(watchdog.fired());
        EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
        // A deadline does no harm to an answer that completes in time, and the session can be used
        // again right after the time-out.
        EXPECT_EQ(fetch(HttpRequest{.url = server.url("/quick"), .deadline = 1s}, watchdog.token()), "{}");
    }
}

// A request that sets no deadline, or a longer one, still ends at the session's longest transfer time: an
// answer trickling two bytes a second passes the idle limit for ever otherwise.
TEST(HttpSession, NoTransferOutlivesTheSessionsLongestTransferTime)
{
    test::FakeHttpServer server;
    server.get("/trickle", [&](const httplib::Request &, httplib::Response &response) {
        // The gap of 1 s between pieces stays below the 3 s idle limit set further down, so that
        // limit cannot be what ends the transfer.
        server.trickle(response, "application/json", "{\"models\": [", "  ", 1000ms);
    });
    // A session of its own with a short ceiling, because the ceiling belongs to the session and
    // not to the request.
    const HttpSession session(1500ms);
    // Zero means that no deadline is set, not that the time is already up, and 60000 ms lies
    // beyond the ceiling. Both must end at the session's 1500 ms.
    for (const auto deadline : {0ms, 60000ms}) {
        SCOPED_TRACE(deadline.count());
        const test::Watchdog watchdog(15s);
        const auto started = std::chrono::steady_clock::now();
        try {
            (void)session.send(HttpRequest{.url = server.url("/trickle"), .timeout = 3s, .deadline = deadline},
                               watchdog.token());
            ADD_FAILURE() << "a trickling answer was read to its end";
        } catch (const HttpTransportError &error) {
            EXPECT_EQ(error.kind(), HttpTransportError::Kind::timedOut) << error.what();
            // The message names the limit that took effect: 1500 ms even when the request asked
            // for 60000.
            EXPECT_STREQ(error.what(), "the answer did not complete within 1500 ms");
        }
        EXPECT_FALSE(watchdog.fired());
        EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    }
}
