/*
 * Drives the browser bridge against a real HTTP server on loopback and, in the last test, against
 * a listener owned by another user. The AgentBrowser fixture keeps one answer per path behind a
 * mutex, because requests are served outside the test's own thread. A test sets its answers, calls
 * the bridge and then reads the recorded requests. The bridge reads its token from a file in the
 * fixture's temporary folder, so a test changes the token by rewriting that file. A lookup sends
 * its release in the background, so tests that expect one poll for it first. A separate test feeds
 * socket table text to the function that decides whether a listening port belongs to a user.
 */
#include "VornKit/Agent/VornAgentBrowserBridge.h"

#include "support/FakeHttpServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

using namespace vorn;
using nlohmann::json;

namespace {

// The shortest length that is accepted: TokenFile drops one character and expects the rest to be
// refused.
const std::string goodToken = "0123456789abcdef"; // 16 characters

// The defaults are also what a path answers when a test has set nothing for it.
struct Answer {
    int status = 200;
    std::string body = "{}";
};

// The agent browser's API on loopback, answering per path, with a token file in a temporary folder.
class AgentBrowser : public ::testing::Test {
protected:
    AgentBrowser()
    {
        for (const char *path : {"/api/agent/open", "/api/agent/snapshot", "/api/agent/release", "/api/echo"}) {
            server_.post(path, responder(path));
        }
        server_.get("/api/health", responder("/api/health"));
        // Both methods share one answer for this path, so the GET and POST calls differ only in
        // what the bridge sends.
        server_.get("/api/echo", responder("/api/echo"));
        writeToken(goodToken + "\n");
    }

    // Makes a handler that looks its answer up when a request arrives and not when it is
    // registered, so a test can change the answer between two calls.
    test::FakeHttpServer::Handler responder(std::string path)
    {
        return [this, path](const httplib::Request &, httplib::Response &response) {
            const std::lock_guard lock(mutex_);
            const Answer answer = answers_.contains(path) ? answers_.at(path) : Answer{};
            response.status = answer.status;
            response.set_content(answer.body, "application/json");
        };
    }
    void answer(const std::string &path, Answer value)
    {
        const std::lock_guard lock(mutex_);
        answers_[path] = std::move(value);
    }
    // Sets the mode after the write because the bridge refuses a file that others can write. This
    // also undoes a mode changed by an earlier step.
    void writeToken(const std::string &text)
    {
        test::writeFile(dir_ / "token", text);
        std::filesystem::permissions(dir_ / "token", std::filesystem::perms(0600));
    }
    // Copies the matching requests in the order the server lists them; callers take back() as the
    // latest. The result may be empty, so a test that indexes it must first know that a request
    // has arrived.
    std::vector<test::FakeHttpServer::Recorded> requestsTo(const std::string &path) const
    {
        std::vector<test::FakeHttpServer::Recorded> found;
        for (auto &request : server_.requests()) {
            if (request.path == path) {
                found.push_back(request);
            }
        }
        return found;
    }
    // The release runs on a worker of its own.
    bool releaseArrives() const
    {
        // 500 rounds of 10 ms give up after about five seconds; returning at the first hit keeps
        // the normal case short.
        for (int i = 0; i < 500; ++i) {
            if (!requestsTo("/api/agent/release").empty()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // Runs the call and returns its error by value, so that code and message can be compared
    // outside the catch. If nothing is thrown, it records a failure and returns an error with code
    // 0, which lets the test go on. Exceptions of other types pass through.
    template <class Call> VornAgentBrowserError errorOf(Call &&call)
    {
        try {
            call();
        } catch (const VornAgentBrowserError &error) {
            return error;
        }
        ADD_FAILURE() << "expected a VornAgentBrowserError";
        return {0, ""};
    }

private:
    // Before the server: a release still in flight when a test ends is answered from these.
    std::mutex mutex_;
    std::map<std::string, Answer> answers_;

protected:
    test::FakeHttpServer server_;
    test::TempDir dir_;
    // Needs the port and the folder, so it is declared after both. The token file does not exist
    // yet at this point; the constructor's body writes it, and the bridge reads it later.
    std::shared_ptr<VornAgentBrowserBridge> bridge_ = VornAgentBrowserBridge::create(server_.port(), dir_.path());
};

} // namespace

TEST_F(AgentBrowser, TokenFile)
{
    EXPECT_EQ(VornAgentBrowserBridge::shared()->tokenFileURL(),
              std::filesystem::path(std::getenv("HOME")) / ".vornagentbrowser" / "token");
    EXPECT_EQ(bridge_->readToken(), goodToken);
    writeToken(" \n" + goodToken + " \r\n");
    EXPECT_EQ(bridge_->readToken(), goodToken) << "surrounding blanks are not part of the token";
    writeToken(goodToken.substr(1) + "\n");
    EXPECT_EQ(bridge_->readToken(), std::nullopt) << "15 characters";
    // Without a usable token the call fails before a request leaves, so this 401 is the bridge's
    // own and not the server's. The message names the usual path although this bridge reads from
    // the temporary folder.
    const auto error = errorOf([&] { bridge_->call("/api/echo", "POST", json::object(), 5); });
    EXPECT_EQ(error.code(), 401);
    EXPECT_EQ(error.domain(), "VornAgentBrowserBridge");
    EXPECT_EQ(error.message(), "VornAgentBrowser API token not found (~/.vornagentbrowser/token).");
    EXPECT_TRUE(server_.requests().empty());

    writeToken(goodToken);
    // The content is good and the owner can still read the file, so the extra write bit is the
    // only ground for refusal.
    std::filesystem::permissions(dir_ / "token", std::filesystem::perms(0602));
    EXPECT_EQ(bridge_->readToken(), std::nullopt) << "writable by others";
    writeToken(goodToken);
    // The target keeps its good content and mode, so only the link itself can be the reason.
    std::filesystem::rename(dir_ / "token", dir_ / "elsewhere");
    std::filesystem::create_symlink(dir_ / "elsewhere", dir_ / "token");
    EXPECT_EQ(bridge_->readToken(), std::nullopt) << "a link is not the token file";
    // Removing a symbolic link leaves its target in place, and the name becomes free for the
    // directory.
    std::filesystem::remove(dir_ / "token");
    std::filesystem::create_directory(dir_ / "token");
    EXPECT_EQ(bridge_->readToken(), std::nullopt);
    std::filesystem::remove(dir_ / "token");
    // Giving a file to another user needs root, so ordinary runs leave this check out. Root could
    // still read the file, so the refusal must come from comparing the owner.
    if (::geteuid() == 0) {
        writeToken(goodToken);
        ASSERT_EQ(::chown((dir_ / "token").c_str(), 65534, 65534), 0);
        EXPECT_EQ(bridge_->readToken(), std::nullopt) << "a file of another user";
    }
}

TEST_F(AgentBrowser, RequestShapeAndErrors)
{
    answer("/api/echo", {200, R"({"x":1})"});
    // The path has no leading slash and still reaches /api/echo: the bridge adds it.
    EXPECT_EQ(bridge_->call("api/echo", "POST", json{{"a", 1}}, 5), json({{"x", 1}}));
    auto sent = requestsTo("/api/echo").back();
    EXPECT_EQ(sent.headers.find("Authorization")->second, "Bearer " + goodToken);
    EXPECT_EQ(sent.headers.find("Content-Type")->second, "application/json");
    EXPECT_EQ(json::parse(sent.body), json({{"a", 1}}));

    EXPECT_EQ(bridge_->call("/api/echo", "GET", json{{"a", 1}}, 5), json({{"x", 1}}));
    sent = requestsTo("/api/echo").back();
    EXPECT_EQ(sent.method, "GET");
    EXPECT_EQ(sent.body, "") << "GET drops the body";

    // A successful answer that is not JSON is taken as an empty object and not as an error.
    answer("/api/echo", {200, "not json"});
    EXPECT_EQ(bridge_->call("/api/echo", "POST", std::nullopt, 5), json::object());
    // The message is taken from the body's "error" when that is a string. A number is ignored and
    // the status is named instead, while an empty string is still a string and is passed on
    // unchanged.
    answer("/api/echo", {503, R"({"error":"warming up"})"});
    auto error = errorOf([&] { bridge_->call("/api/echo", "POST", std::nullopt, 5); });
    EXPECT_EQ(error.code(), 503);
    EXPECT_EQ(error.message(), "warming up");
    answer("/api/echo", {503, R"({"error":7})"});
    EXPECT_EQ(errorOf([&] { bridge_->call("/api/echo", "POST", std::nullopt, 5); }).message(), "HTTP 503");
    answer("/api/echo", {503, R"({"error":""})"});
    EXPECT_EQ(errorOf([&] { bridge_->call("/api/echo", "POST", std::nullopt, 5); }).message(), "");

    // These paths are refused before sending, so the number of requests must not move. A blank
    // would break up the request line, and a line break would begin a header of its own.
    const auto before = server_.requests().size();
    for (const char *bad : {"/a b", "/x\r\nHost: evil"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(errorOf([&] { bridge_->call(bad, "POST", std::nullopt, 5); }).code(), 400);
    }
    std::filesystem::remove(dir_ / "token");
    EXPECT_EQ(errorOf([&] { bridge_->call("/a b", "POST", std::nullopt, 5); }).code(), 401) << "401 before 400";
    EXPECT_EQ(server_.requests().size(), before);
}

TEST_F(AgentBrowser, Health)
{
    struct Case {
        Answer answer;
        VornAgentBrowserBridge::Health expected;
    };
    // In these rows the browser counts as running only with status 200, a JSON object and "ok" as
    // a real boolean; the text "true" is not enough. A version that is not a string is dropped
    // without changing the verdict.
    const Case cases[] = {
        {{200, R"({"ok":true,"version":"2.1"})"}, {true, "2.1"}},
        {{200, R"({"ok":true,"version":3})"}, {true, std::nullopt}},
        {{204, R"({"ok":true})"}, {false, std::nullopt}},
        {{200, R"({"ok":"true"})"}, {false, std::nullopt}},
        {{200, R"([true])"}, {false, std::nullopt}},
        {{500, R"({"ok":true})"}, {false, std::nullopt}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer.body);
        answer("/api/health", c.answer);
        EXPECT_EQ(bridge_->checkHealth(), c.expected);
    }
    // The check carries no token, which is why it can also be sent to a port held by another user,
    // as the last test here does.
    for (const auto &request : requestsTo("/api/health")) {
        EXPECT_EQ(request.headers.count("Authorization"), 0u);
    }
    // A refused connection is reported as not running and does not throw.
    EXPECT_FALSE(VornAgentBrowserBridge::create(test::unusedLoopbackPort(), dir_.path())->checkHealth().running);
}

TEST_F(AgentBrowser, LookupWithTheTextInTheOpenAnswer)
{
    answer("/api/agent/open", {200, R"({"snapshot":{"compactText":"PAGE: Home"}})"});
    EXPECT_EQ(bridge_->ephemeralWebLookup("https://example.org/", "agent-1"), "PAGE: Home");
    // The release is sent in the background, and the [0] on its request list below needs it to
    // have arrived.
    ASSERT_TRUE(releaseArrives());
    EXPECT_TRUE(requestsTo("/api/agent/snapshot").empty());
    // Bodies are compared whole after parsing, so a missing or extra field fails while the order
    // of keys does not matter.
    EXPECT_EQ(json::parse(requestsTo("/api/agent/open")[0].body),
              json::parse(R"({"agentId":"agent-1","url":"https://example.org/","ephemeral":true,"snapshot":true,
                              "tokenMode":"max","focus":false,"aiClient":"vornomni"})"));
    EXPECT_EQ(json::parse(requestsTo("/api/agent/release")[0].body),
              json({{"agentId", "agent-1"}, {"deleteProfile", true}}));
}

TEST_F(AgentBrowser, LookupFallsBackToTheSnapshot)
{
    // An empty text counts as no text at each stage. The lookup therefore tries the open answer,
    // then the snapshot's compactText, then its text, and at last falls back to a fixed sentence
    // with the address. This answer serves both lookups below.
    answer("/api/agent/open", {200, R"({"snapshot":{"compactText":""}})"});
    answer("/api/agent/snapshot", {200, R"({"compactText":"","text":"plain text"})"});
    EXPECT_EQ(bridge_->ephemeralWebLookup("http://example.org/a", "a2"), "plain text");
    EXPECT_EQ(json::parse(requestsTo("/api/agent/snapshot")[0].body), json({{"agentId", "a2"}, {"format", "compact"}}));
    answer("/api/agent/snapshot", {200, R"({})"});
    EXPECT_EQ(bridge_->ephemeralWebLookup("http://example.org/a", "a2"),
              "Loaded http://example.org/a via VornAgentBrowser.");
    ASSERT_TRUE(releaseArrives());
}

TEST_F(AgentBrowser, FailedSnapshotStillReleases)
{
    // No answer is set for the open request, so it succeeds with an empty object and the lookup
    // goes on to the snapshot, which fails. The page was opened by then, so it must be released
    // although the caller gets the error.
    answer("/api/agent/snapshot", {500, R"({"error":"crashed"})"});
    EXPECT_EQ(errorOf([&] { bridge_->ephemeralWebLookup("https://example.org/", "a3"); }).message(), "crashed");
    EXPECT_TRUE(releaseArrives());
}

TEST_F(AgentBrowser, FailedOpenReleasesNothing)
{
    // A failed open leaves nothing to release. The second lookup is refused by its scheme before
    // any request, so a single open is recorded in the end.
    answer("/api/agent/open", {500, R"({"error":"no"})"});
    EXPECT_EQ(errorOf([&] { bridge_->ephemeralWebLookup("https://example.org/", "a4"); }).code(), 500);
    EXPECT_EQ(errorOf([&] { bridge_->ephemeralWebLookup("file:///etc/passwd", "a4"); }).message(),
              "Only http(s) addresses can be opened.");
    // Absence cannot be polled for; the pause gives a release started by mistake time to show up.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(requestsTo("/api/agent/snapshot").empty());
    EXPECT_TRUE(requestsTo("/api/agent/release").empty());
    EXPECT_EQ(requestsTo("/api/agent/open").size(), 1u);
}

TEST_F(AgentBrowser, ReleaseKeepsTheBridgeAlive)
{
    answer("/api/agent/open", {200, R"({"snapshot":{"compactText":"t"}})"});
    {
        // The test's only reference ends with this block, possibly before the background release
        // has been sent. The worker must therefore hold on to what it needs.
        auto bridge = VornAgentBrowserBridge::create(server_.port(), dir_.path());
        EXPECT_EQ(bridge->ephemeralWebLookup("https://example.org/", "a5"), "t");
    }
    EXPECT_TRUE(releaseArrives());
}

TEST_F(AgentBrowser, OpenExternalLink)
{
    // This call reports failure as false and does not throw. Health is asked first, so a browser
    // that is not ready gets no open request.
    answer("/api/health", {503, "{}"});
    EXPECT_FALSE(bridge_->openExternalLink("https://example.org/", "a6", true));
    EXPECT_TRUE(requestsTo("/api/agent/open").empty());

    answer("/api/health", {200, R"({"ok":true})"});
    // Health is good from here on, so the scheme alone causes the refusal.
    EXPECT_FALSE(bridge_->openExternalLink("javascript:alert(1)", "a6", true));
    answer("/api/agent/open", {500, "{}"});
    EXPECT_FALSE(bridge_->openExternalLink("https://example.org/", "a6", true));
    EXPECT_TRUE(requestsTo("/api/agent/release").empty());

    answer("/api/agent/open", {200, "{}"});
    // Once the page is open, a failing release does not change the result. Unlike after a lookup,
    // the release is read below without waiting, so it must have been sent by the time the call
    // returns. Its body also has no deleteProfile.
    answer("/api/agent/release", {500, "{}"});
    EXPECT_TRUE(bridge_->openExternalLink("https://example.org/", "a6", true));
    EXPECT_EQ(json::parse(requestsTo("/api/agent/open").back().body),
              json({{"agentId", "a6"}, {"url", "https://example.org/"}, {"focus", true}, {"aiClient", "vornomni"}}));
    EXPECT_EQ(json::parse(requestsTo("/api/agent/release").back().body), json({{"agentId", "a6"}}));
}

TEST(AgentBrowserListener, ReadsTheSocketTables)
{
    const std::string header = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid\n";
    auto row = [](const char *local, const char *state, unsigned uid) {
        return std::string("   0: ") + local + " 00000000:0000 " + state + " 00000000:00000000 00:00000000 00000000 " +
               std::to_string(uid) + "        0 12345 1 0000000000000000 100 0 0 10 0\n";
    };
    // Port 47891 is BB13 in hexadecimal.
    EXPECT_TRUE(agent::loopbackListenerBelongsTo(47891, 1000, header + row("0100007F:BB13", "0A", 1000), header));
    EXPECT_FALSE(agent::loopbackListenerBelongsTo(47891, 1000, header + row("0100007F:BB13", "0A", 1001), header));
    EXPECT_FALSE(agent::loopbackListenerBelongsTo(47891, 1000, header, header)) << "nobody listens";
    // The last argument is the IPv6 table, with addresses of 32 digits. A listener of another user
    // there outweighs the matching one in the IPv4 table.
    EXPECT_FALSE(agent::loopbackListenerBelongsTo(47891, 1000, header + row("0100007F:BB13", "0A", 1000),
                                                  header + row("00000000000000000000000000000000:BB13", "0A", 1001)))
        << "another user on every address";
    EXPECT_TRUE(
        agent::loopbackListenerBelongsTo(47891, 1000,
                                         header + row("0100007F:BB13", "0A", 1000) + row("0100007F:BB13", "01", 1001) +
                                             row("0200007F:BB13", "0A", 1001) + row("0100007F:BB14", "0A", 1001),
                                         header))
        << "connections, other addresses and other ports do not count";
}

namespace {

// A listener created by the user nobody in a child process; it passes every byte it receives to a pipe.
class NobodyListener {
public:
    // Forks the child and blocks until it reports its port through a pipe. If the child gives up
    // early, its end of the pipe closes, the read comes back short and the port stays 0, which the
    // test checks before going on.
    NobodyListener()
    {
        int portPipe[2];
        if (::pipe(portPipe) != 0 || ::pipe2(bytes_, O_CLOEXEC) != 0) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only async-signal-safe calls from here on: the test process has threads.
            ::close(portPipe[0]);
            ::close(bytes_[0]);
            // The group goes first: after setuid the process no longer has the right to change it.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
                ::_exit(1);
            }
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            // The port stays zero, so bind picks a free one and getsockname below reads it back.
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t length = sizeof address;
            if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
                ::listen(fd, 4) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
                ::_exit(1);
            }
            const int port = ntohs(address.sin_port);
            if (::write(portPipe[1], &port, sizeof port) != sizeof port) {
                ::_exit(1);
            }
            // Serves one connection at a time, with one read and one reply each, until the
            // destructor kills the child or the pipe can no longer be written.
            for (;;) {
                const int client = ::accept(fd, nullptr, nullptr);
                char buffer[4096];
                const ssize_t got = client >= 0 ? ::read(client, buffer, sizeof buffer) : -1;
                if (got > 0 && ::write(bytes_[1], buffer, static_cast<size_t>(got)) < 0) {
                    ::_exit(1);
                }
                // The length 11 is that of {"ok":true}; the write below leaves out the string's
                // terminating zero.
                const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 11\r\nConnection: close\r\n\r\n{\"ok\":true}";
                if (client >= 0) {
                    (void)::write(client, reply, sizeof reply - 1);
                    ::close(client);
                }
            }
        }
        ::close(portPipe[1]);
        ::close(bytes_[1]);
        // The parent's own write ends must be closed before this read. Otherwise a child that died
        // would never produce an end of file, and the read would block for good.
        if (::read(portPipe[0], &port_, sizeof port_) != sizeof port_) {
            port_ = 0;
        }
        ::close(portPipe[0]);
    }
    ~NobodyListener()
    {
        // The check matters: pid_ is -1 when a pipe or the fork failed, and kill with -1 signals
        // every process it may reach. Waiting afterwards keeps the child from staying behind as a
        // zombie.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(bytes_[0]);
    }
    int port() const { return port_; }
    // Collects what the child has passed on and stops after 200 ms of silence or at the end of the
    // pipe. Reading empties the pipe, so a second call would return only newer bytes.
    std::string received() const
    {
        std::string all;
        pollfd ready{bytes_[0], POLLIN, 0};
        char buffer[4096];
        while (::poll(&ready, 1, 200) > 0 && (ready.revents & POLLIN) != 0) {
            const ssize_t got = ::read(bytes_[0], buffer, sizeof buffer);
            if (got <= 0) {
                break;
            }
            all.append(buffer, static_cast<size_t>(got));
        }
        return all;
    }

private:
    pid_t pid_ = -1;
    int bytes_[2] = {-1, -1};
    int port_ = 0;
};

} // namespace

TEST(AgentBrowserListener, TokenNeverGoesToAnotherUsersPort)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to listen as the user nobody";
    }
    const NobodyListener listener;
    ASSERT_GT(listener.port(), 0);
    test::TempDir dir;
    // The token file is good in content and mode, so the call can fail only because of the port's
    // owner: 403 and not 401.
    test::writeFile(dir / "token", goodToken);
    std::filesystem::permissions(dir / "token", std::filesystem::perms(0600));
    const auto bridge = VornAgentBrowserBridge::create(listener.port(), dir.path());
    try {
        (void)bridge->call("/api/agent/snapshot", "POST", json::object(), 5);
        ADD_FAILURE() << "the call went through";
    } catch (const VornAgentBrowserError &error) {
        EXPECT_EQ(error.code(), 403);
        EXPECT_EQ(error.message(), "VornAgentBrowser port is held by another user.");
    }
    EXPECT_TRUE(bridge->checkHealth().running) << "the listener answers requests without a token";
    // The health request did reach the listener, so there is real traffic to search. The received
    // text is read last so that it covers both calls.
    EXPECT_EQ(listener.received().find(goodToken), std::string::npos);
}
