#include "CreditsTestSupport.h"

#include "VornKit/Credits/VornCreditsAccountStore.h"
#include "VornKit/Credits/VornCreditsError.h"
#include "VornKit/Credits/VornLoopbackHTTP.h"
#include "VornKit/Credits/VornPKCECrypto.h"
#include "VornKit/Platform/HttpURL.h"

#include <algorithm>
#include <arpa/inet.h>
#include <future>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <sys/stat.h>

using namespace vorn;
using json = nlohmann::json;
using namespace std::chrono_literals;

namespace {

// The raw answer to one GET, as a browser would send it; "refused" when nobody listens.
std::string browserGet(const char *host, int port, const std::string &target)
{
    // Reads until the listener closes the connection, so a caller gets the whole answer, headers
    // included, and would block for as long as the listener kept it open.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, host, &address.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return "refused";
    }
    const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: test\r\n\r\n";
    (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
        answer.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return answer;
}

// Sends the bytes as they are and returns everything the listener answers before it closes.
std::string rawExchange(int port, const std::string &bytes)
{
    // The writing half is shut down after the bytes are sent, so the listener meets the end of
    // input instead of waiting for the rest of an incomplete request.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return "refused";
    }
    (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    std::string answer;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
        answer.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return answer;
}

// Returns the value still percent-encoded, or an empty string when the name is absent. The "="
// belongs to the search, which keeps code_challenge apart from code_challenge_method. The name
// must not also be the tail of an earlier key.
std::string queryItem(const std::string &url, const std::string &name)
{
    const auto start = url.find(name + "=");
    if (start == std::string::npos) {
        return "";
    }
    const auto from = start + name.size() + 1;
    // For the last item find gives npos; the count is then far larger than the rest of the string,
    // and substr stops at its end.
    return url.substr(from, url.find('&', from) - from);
}

std::string percentDecoded(const std::string &text)
{
    // The false leaves a plus sign as it is instead of turning it into a space.
    return httplib::detail::decode_url(text, false);
}

// A fake account service and portal in one: the portal sends the browser back with a code; the
// service hands out a token for that code only with the verifier whose S256 is the challenge.
class FakeAccount {
public:
    FakeAccount()
    {
        service.on("GET /baglan", [this](const httplib::Request &request) {
            // Responders run on the server's threads, while expectChallenge is called from the
            // test's, so the challenge is read and written under the lock.
            const std::lock_guard lock(mutex_);
            challenge_ = request.get_param_value("code_challenge");
            // The state can go back without encoding because its base64url alphabet has no
            // character that is special in a query.
            const std::string target = request.get_param_value("redirect_uri") + "/?code=" + code +
                                       "&state=" + request.get_param_value("state");
            return test::FakeAccountService::Answer{302, "", {{"Location", target}}};
        });
        service.on("POST /v1/connect/token", [this](const httplib::Request &request) {
            const json body = json::parse(request.body);
            const std::lock_guard lock(mutex_);
            // Kept even when the exchange is refused, so that TearDown can look for it in the
            // output.
            verifier = body.value("code_verifier", "");
            const std::string challenge = VornPKCECrypto::sha256Base64URL(verifier);
            // While no challenge has been recorded, the code alone decides; once there is one, the
            // verifier must hash to it as well.
            if (body.value("code", "") != code || (!challenge_.empty() && challenge != challenge_) || refuse) {
                return test::FakeAccountService::Answer{400, R"({"error":"invalid_grant"})"};
            }
            return test::FakeAccountService::Answer{200, json{{"access_token", token}}.dump()};
        });
        service.on("GET /v1/me", [this](const httplib::Request &request) {
            // The balance tells which token was sent: 4'200'000 for the fresh one, 1 for anything
            // else.
            const bool fresh = request.get_header_value("Authorization") == "Bearer " + token;
            return test::FakeAccountService::Answer{
                200, json{{"available_micros", fresh ? 4'200'000 : 1}, {"portal_url", service.base()}}.dump()};
        });
        service.answer("GET /v1/ai/models", {200, R"({"credit_unit_micros":1000,"aliases":[],"providers":[]})"});
    }

    // The challenge the portal saw; a test that talks to the listener itself sets it from the URL.
    void expectChallenge(std::string challenge)
    {
        const std::lock_guard lock(mutex_);
        challenge_ = std::move(challenge);
    }

    test::FakeAccountService service;
    std::string code = "auth-code-7731";
    std::string token = "fresh-token-5521";
    std::string verifier;
    // Set it before the sign-in starts, since the token responder reads it on a server thread.
    bool refuse = false;

private:
    std::mutex mutex_;
    std::string challenge_;
};

class BrowserSignIn : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The secrets are noted only now because verifier and state come into being during the
        // test. Those a test never produced are still empty, and note() skips anything shorter
        // than four characters. The fixture's members are alive at this point, so standard error
        // still goes to the watched file.
        secrets_.note(account_.code);
        secrets_.note(account_.token);
        secrets_.note(account_.verifier);
        secrets_.note(state_);
        secrets_.expectNoSecretWritten();
    }

    // Starts a sign-in whose "browser" only records the address; returns once the address is known.
    std::future<std::string> startRecorded(std::stop_token stop = {}, double timeout = 30)
    {
        // The sign-in blocks until the browser returns, so it gets its own thread and the test
        // plays the browser meanwhile. The future yields the token, or "error: " and the message,
        // which lets one string comparison cover both outcomes.
        auto result = std::async(std::launch::async, [this, stop, timeout] {
            try {
                return manager_.startOneClickSignIn(
                    account_.service.base() + "/", timeout,
                    [this](const std::string &url) {
                        // This runs off the test's thread, while the loop below polls the same
                        // list.
                        const std::lock_guard lock(mutex_);
                        opened_.push_back(url);
                        return true;
                    },
                    {}, stop);
            } catch (const VornCreditsError &error) {
                return "error: " + error.errorDescription(VornLanguage::en);
            }
        });
        // The loop has no time limit, so use this only for a sign-in that gets as far as opening
        // an address. It takes the newest entry as soon as there is one; a test that starts a
        // second sign-in must empty opened_ first, or it gets the old address.
        while (true) {
            {
                const std::lock_guard lock(mutex_);
                if (!opened_.empty()) {
                    url_ = opened_.back();
                    break;
                }
            }
            std::this_thread::sleep_for(1ms);
        }
        port_ =
            std::stoi(percentDecoded(queryItem(url_, "redirect_uri")).substr(std::string("http://127.0.0.1:").size()));
        state_ = queryItem(url_, "state");
        // Nobody visits the fake portal on this path, so the challenge it would have recorded is
        // handed over here. Without it the service would accept any verifier.
        account_.expectChallenge(queryItem(url_, "code_challenge"));
        return result;
    }

    // First member, so it is built before the others and destroyed after them: what they write to
    // standard error while being set up or torn down also lands in its file.
    test::SecretWatch secrets_;
    // Members are built in the order they are declared, so this variable is set up before manager_
    // is constructed, and account_ is there to give manager_ its address.
    test::ScopedEnv gatewayEnv_{"HALVANON_API_URL", std::nullopt};
    test::TempDir dir_;
    FakeAccount account_;
    VornCreditsAccountManager manager_{dir_.path(), std::nullopt, account_.service.base()};
    std::mutex mutex_;
    std::vector<std::string> opened_;
    std::string url_;
    std::string state_;
    int port_ = 0;
};

} // namespace

TEST(PKCEValues, LengthsAlphabetAndTheS256Transformation)
{
    const std::string verifier = VornPKCECrypto::randomBase64URL(32);
    const std::string state = VornPKCECrypto::randomBase64URL(16);
    // Base64url without padding carries six bits a character: 32 bytes are 256 bits and need 43
    // characters, 16 bytes are 128 bits and need 22.
    EXPECT_EQ(verifier.size(), 43u);
    EXPECT_EQ(state.size(), 22u);
    EXPECT_NE(verifier, VornPKCECrypto::randomBase64URL(32));
    for (const auto &text : {verifier, state, VornPKCECrypto::sha256Base64URL(verifier)}) {
        EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                  std::string::npos);
    }
    // The example exchange of the PKCE standard.
    EXPECT_EQ(VornPKCECrypto::sha256Base64URL("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    // A SHA-256 digest is 32 bytes whatever the input length, so 500 characters also give 43.
    EXPECT_EQ(VornPKCECrypto::sha256Base64URL(std::string(500, 'a')).size(), 43u);
}

TEST(LoopbackPages, EscapingAndFraming)
{
    // The ampersand is escaped even where it already begins an entity, so "&amp;" becomes
    // "&amp;amp;" and the page shows the text exactly as it was given.
    EXPECT_EQ(VornLoopbackHTTP::htmlEscape(R"(<a href="x">&amp;</a>)"),
              "&lt;a href=&quot;x&quot;&gt;&amp;amp;&lt;/a&gt;");
    const std::string page = VornLoopbackHTTP::htmlPage("T<", "M&", "#3ee6a8");
    EXPECT_NE(page.find("<title>T&lt;</title>"), std::string::npos);
    EXPECT_NE(page.find(">M&amp;</p>"), std::string::npos);
    const std::string framed = VornLoopbackHTTP::httpResponse(200, "OK", "ü");
    // Content-Length counts bytes, not characters: "ü" is two bytes in UTF-8.
    EXPECT_EQ(framed, "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 2\r\n"
                      "Connection: close\r\n\r\nü");
}

TEST_F(BrowserSignIn, ConnectURLCarriesTheBoundPortAndTheChallenge)
{
    auto result = startRecorded();
    EXPECT_TRUE(url_.starts_with(account_.service.base() + "/baglan?redirect_uri=http"));
    EXPECT_EQ(percentDecoded(queryItem(url_, "redirect_uri")), "http://127.0.0.1:" + std::to_string(port_));
    EXPECT_EQ(queryItem(url_, "code_challenge").size(), 43u);
    EXPECT_EQ(queryItem(url_, "code_challenge_method"), "S256");
    EXPECT_EQ(state_.size(), 22u);
    EXPECT_EQ(percentDecoded(queryItem(url_, "client")), VornCreditsAccountManager::currentAppHeader());
    // The client value is compared after decoding above; here its encoded form must hold no bare
    // space, which would break the address.
    EXPECT_EQ(queryItem(url_, "client").find(' '), std::string::npos);
    EXPECT_EQ(browserGet("127.0.0.2", port_, "/"), "refused") << "the listener is bound to 127.0.0.1 only";

    // The callback has to be sent even though its page is not looked at: it completes the sign-in,
    // and the future waits for that.
    const std::string page = browserGet("127.0.0.1", port_, "/?code=" + account_.code + "&state=" + state_);
    EXPECT_EQ(result.get(), account_.token);
}

TEST_F(BrowserSignIn, CallbackCases)
{
    struct Row {
        const char *name;
        std::vector<std::string> targets;   // "STATE" stands for the expected state
        std::vector<std::string> pageParts; // one expected fragment per answer
        std::string outcome;
        VornLanguage language = VornLanguage::en;
    };
    const std::string mismatch = "error: OAuth state mismatch during loopback sign-in.";
    // Rows with two targets show requests that leave the attempt open: a favicon, an empty code
    // and a malformed address each get their answer, and the callback after them still succeeds.
    // Single rows end at once, with a token or an error. In "later state wins" the second of two
    // state values is the one compared, and the spaces around the code are trimmed before the
    // exchange.
    const std::vector<Row> rows = {
        {"favicon, then the callback",
         {"/favicon.ico", "/?code=auth-code-7731&state=STATE"},
         {"HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n", "HTTP/1.1 200 OK"},
         "fresh-token-5521"},
        {"wrong state", {"/?code=auth-code-7731&state=other"}, {"400 Bad Request"}, mismatch},
        {"missing state", {"/?code=auth-code-7731"}, {"Connection verification failed"}, mismatch},
        {"empty state", {"/?code=auth-code-7731&state="}, {"Connection verification failed"}, mismatch},
        {"later state wins",
         {"/?state=other&state=STATE&code=%20auth-code-7731%20"},
         {"✓ HalvanOn Account Connected"},
         "fresh-token-5521"},
        {"empty code keeps waiting",
         {"/?code=&state=STATE", "/?code=auth-code-7731&state=STATE"},
         {"#ffb84d", "200 OK"},
         "fresh-token-5521"},
        {"access denied", {"/?error=access_denied"}, {"Connection declined"}, "error: access_denied"},
        {"access denied with a description",
         {"/?error=access_denied&error_description=Denied%20by%20%3Cuser%3E"},
         {"Denied by &lt;user&gt;"},
         "error: Denied by <user>"},
        {"not an address, then the callback",
         {"/%zz", "/?code=auth-code-7731&state=STATE"},
         {"Invalid request", "200 OK"},
         "fresh-token-5521"},
        {"Turkish success page",
         {"/?code=auth-code-7731&state=STATE"},
         {"✓ HalvanOn Hesabı Bağlandı"},
         "fresh-token-5521",
         VornLanguage::tr},
        {"Turkish mismatch page",
         {"/?code=auth-code-7731&state=x"},
         {"Bağlantı doğrulanamadı"},
         "error: Geri çağrı güvenlik doğrulaması başarısız oldu.",
         VornLanguage::tr},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Clears what the row before saved, so the check of savedToken at the end speaks for this
        // row alone.
        manager_.clearLocalToken();
        // The language is shared by the whole process, hence the reset after the loop. The Turkish
        // mismatch row expects a Turkish error although startRecorded asks for the English
        // description, so that message has to follow the current language.
        VornLanguage::setCurrent(row.language);
        // Otherwise startRecorded would take the address of the previous row, whose listener has
        // ended.
        opened_.clear();
        auto result = startRecorded();
        for (std::size_t i = 0; i < row.targets.size(); ++i) {
            std::string target = row.targets[i];
            // The search is case-sensitive, so the key "state" stays and only the marker of five
            // letters is replaced by the real value.
            if (const auto at = target.find("STATE"); at != std::string::npos) {
                target.replace(at, 5, state_);
            }
            const std::string answer = browserGet("127.0.0.1", port_, target);
            EXPECT_NE(answer.find(row.pageParts[i]), std::string::npos) << answer;
        }
        // get() waits until the sign-in has finished; the saved token is settled only after that.
        const std::string outcome = result.get();
        EXPECT_EQ(outcome, row.outcome);
        // A token is stored on success only; after each error there must be none.
        EXPECT_EQ(manager_.savedToken(), outcome == account_.token ? std::optional(account_.token) : std::nullopt);
    }
    VornLanguage::setCurrent(VornLanguage::en);
}

TEST_F(BrowserSignIn, HostileRequestsAreTurnedAwayAndTheWaitGoesOn)
{
    auto result = startRecorded();
    const std::string invalid = "Invalid request";
    // An empty second part means that the connection is closed without an answer. The length 21
    // keeps the zero byte inside the string, where a plain literal would end at it. In "%C3%28"
    // the first byte announces a two-byte character, but 0x28 cannot continue one. The last row
    // must stay last, because it ends the attempt.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"GET\r\n\r\n", ""},                // no target: closed unanswered
        {std::string(9000, 'A'), ""},       // no line end within 8192 bytes
        {"GET /\xff HTTP/1.1\r\n\r\n", ""}, // not UTF-8
        {std::string("GET /?code=a\0b&state=", 21) + state_ + " HTTP/1.1\r\n\r\n", invalid},
        {"GET /?code=%C3%28&state=" + state_ + " HTTP/1.1\r\n\r\n", invalid}, // decodes to no UTF-8
        {"GET /?code=%4&state=" + state_ + " HTTP/1.1\r\n\r\n", invalid},
        {"GET http://elsewhere/?code=x&state=" + state_ + " HTTP/1.1\r\n\r\n", invalid},
        {"GET /robots.txt HTTP/1.1\r\n\r\n", "HTTP/1.1 204 No Content"},
        {"GET /?code=x&state=" + state_ + "%00 HTTP/1.1\r\n\r\n", "Connection verification failed"},
    };
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
        const std::string answer = rawExchange(port_, rows[i].first);
        // Finding an empty string succeeds in any text, so silence has to be compared for
        // equality.
        if (rows[i].second.empty()) {
            EXPECT_EQ(answer, "") << i;
        } else {
            EXPECT_NE(answer.find(rows[i].second), std::string::npos) << i << ": " << answer;
        }
    }
    // A wait of zero only asks whether the sign-in has already ended. If it has, its outcome is
    // reported and the test stops, since the listener is needed for the last row and get() may be
    // called only once.
    if (result.wait_for(0s) == std::future_status::ready) { // none of them may end the attempt
        ADD_FAILURE() << result.get();
        return;
    }
    // A state with anything after it is a mismatch and ends the attempt.
    EXPECT_NE(rawExchange(port_, rows.back().first).find(rows.back().second), std::string::npos);
    EXPECT_EQ(result.get(), "error: OAuth state mismatch during loopback sign-in.");
    EXPECT_EQ(manager_.savedToken(), std::nullopt);
}

TEST_F(BrowserSignIn, ARefusedCodeShowsTheFailurePage)
{
    account_.refuse = true;
    auto result = startRecorded();
    const std::string answer = browserGet("127.0.0.1", port_, "/?code=auth-code-7731&state=" + state_);
    // The browser gets its page after the token exchange, not on arrival, so a refusal by the
    // service can still show up as a 400 here.
    EXPECT_NE(answer.find("HTTP/1.1 400 Bad Request"), std::string::npos);
    EXPECT_NE(answer.find("Connection code expired or invalid"), std::string::npos);
    // The service's status and body are carried into the error text as they came.
    EXPECT_EQ(result.get(), R"(error: HTTP 400: {"error":"invalid_grant"})");
    EXPECT_EQ(manager_.savedToken(), std::nullopt);
}

TEST_F(BrowserSignIn, CancellingEndsTheWaitAtOnceAndClosesEverything)
{
    // Taken once the fixture is up, so its own descriptors count as already open and only those of
    // the sign-in can show up as left over.
    const auto before = test::openDescriptors();
    std::stop_source stop;
    // With 600 seconds to wait, an end within two seconds can only come from the stop request.
    auto result = startRecorded(stop.get_token(), 600);
    const auto asked = std::chrono::steady_clock::now();
    stop.request_stop();
    EXPECT_EQ(result.get(), "error: Sign-in was cancelled.");
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s);
    EXPECT_TRUE(test::noDescriptorLeft(before));
    EXPECT_EQ(browserGet("127.0.0.1", port_, "/"), "refused");
}

TEST_F(BrowserSignIn, AClientThatSendsNothingCannotHoldOffACancel)
{
    std::stop_source stop;
    auto result = startRecorded(stop.get_token(), 600);
    // This client connects and never writes, so a read that waited for its request alone would not
    // notice the stop.
    const int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The kernel can complete a connection before the listener accepts it, so success here does
    // not yet mean that anyone is reading; the pause that follows gives the listener time to
    // start.
    ASSERT_EQ(::connect(silent, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    std::this_thread::sleep_for(200ms); // accepted and being read from
    const auto asked = std::chrono::steady_clock::now();
    stop.request_stop();
    EXPECT_EQ(result.get(), "error: Sign-in was cancelled.");
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s);
    ::close(silent);
}

TEST_F(BrowserSignIn, ABrowserThatNeverComesBackTimesOut)
{
    auto result = startRecorded({}, 0); // less than a second counts as one
    // The clock starts once the address is known, when the wait of one second may already be
    // running; three seconds leave room for a slow machine.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(result.get(), "error: Browser sign-in timed out. Please try connecting again.");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    EXPECT_EQ(browserGet("127.0.0.1", port_, "/"), "refused");
}

TEST_F(BrowserSignIn, APortalTheBrowserMustNotGetOpensNothing)
{
    bool opened = false;
    // Three kinds of refusal: plain http to another host, a file address and a script address. The
    // last ends in "//", so that whatever is appended to it would be a JavaScript comment.
    for (const char *portal : {"http://portal.example", "file:///etc", "javascript:alert(1)//"}) {
        try {
            (void)manager_.startOneClickSignIn(portal, 5, [&](const std::string &) { return opened = true; }, {});
            ADD_FAILURE() << portal;
        } catch (const VornCreditsError &error) {
            // The error itself is compared, so a portal that was let through and then timed out
            // after five seconds would fail here too.
            EXPECT_EQ(error, VornCreditsError::invalidGatewayURL()) << portal;
        }
    }
    EXPECT_FALSE(opened);
}

TEST_F(BrowserSignIn, TheDesktopBrowserComesBackAndTheStoreSignsIn)
{
    test::TempDir record;
    test::ScopedEnv path("PATH", std::string(VORN_XDG_OPEN_STANDIN_DIR) + ":" + std::getenv("PATH"));
    test::ScopedEnv recordEnv("VORN_XDG_OPEN_RECORD", record.path().string());
    test::ScopedEnv accountDir("HALVANON_ACCOUNT_DIR", dir_.path().string());
    // Results reach the store through this queue, and they arrive only while drainUntil runs it on
    // this thread.
    MainThreadQueue mainThread;

    // Signed in before, so the store knows the portal; the sign-in replaces the token.
    const std::string earlier = "earlier-token-3301";
    // TearDown knows only the fixture's own secrets, so this extra token is noted here.
    secrets_.note(earlier);
    // No folder is passed; account.json is looked for in dir_ further down, which is where the
    // variable set above points.
    auto manager = std::make_shared<VornCreditsAccountManager>(std::nullopt, std::nullopt, account_.service.base());
    manager->saveToken(earlier);
    VornCreditsAccountStore store(manager);
    bool refreshed = false;
    store.refresh([&] { refreshed = true; });
    ASSERT_TRUE(test::drainUntil(mainThread, [&] { return refreshed; }));
    ASSERT_TRUE(store.profile());
    // The balance of 1 shows that the earlier token was sent, which is what the change to
    // 4'200'000 is measured against.
    EXPECT_EQ(store.profile()->availableMicros, 1);

    store.startOneClickSignIn();
    // The flag must be up as soon as the call returns, or the drainUntil below would be satisfied
    // before anything had happened.
    EXPECT_TRUE(store.isSigningIn());
    ASSERT_TRUE(test::drainUntil(mainThread, [&] { return !store.isSigningIn(); }));
    EXPECT_EQ(store.lastError(), std::nullopt);
    EXPECT_TRUE(store.isSignedIn());
    // The new balance shows that the profile was fetched again with the fresh token and not kept
    // from before.
    EXPECT_EQ(store.profile()->availableMicros, 4'200'000);

    const auto file = dir_ / "account.json";
    EXPECT_EQ(manager->savedToken(), account_.token);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The file holds the token, so only its owner may read or write it.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The stand-in ran once, with the connect page as its one argument, and got the success page.
    const auto written = [&](const std::string &prefix) {
        std::vector<std::filesystem::path> found;
        for (const auto &entry : std::filesystem::directory_iterator(record.path())) {
            const auto name = entry.path().filename().string();
            // Names ending in .tmp are passed over, so the test does not read a record still kept
            // under such a name.
            if (name.starts_with(prefix) && !name.ends_with(".tmp")) {
                found.push_back(entry.path());
            }
        }
        return found;
    };
    ASSERT_TRUE(test::drainUntil(mainThread, [&] { return !written("page-").empty(); }));
    const auto args = written("args-");
    const auto pages = written("page-");
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_EQ(args.size(), 1u);
    const std::string argument = test::readFile(args[0]);
    EXPECT_TRUE(argument.starts_with(account_.service.base() + "/baglan?redirect_uri=")) << argument;
    // The argument is recorded with a newline after it, so a single newline means a single
    // argument; the calls below cut it off again.
    EXPECT_EQ(std::count(argument.begin(), argument.end(), '\n'), 1);
    // startRecorded was not used here, so the state is taken from the recorded address for
    // TearDown to look for.
    state_ = queryItem(argument.substr(0, argument.size() - 1), "state");
    const std::string page = test::readFile(pages[0]);
    EXPECT_TRUE(page.starts_with("200\n")) << page;
    EXPECT_NE(page.find("✓ HalvanOn Account Connected"), std::string::npos);
    // The whole connect address counts as a secret as well: it carries the state and must not
    // appear in the log or on standard error.
    secrets_.note(argument.substr(0, argument.size() - 1));
}
