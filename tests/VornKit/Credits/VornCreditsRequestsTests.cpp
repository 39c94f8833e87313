/*
 * Drives the account manager against a fake HTTP service and checks both sides of each call: the
 * request the service recorded, and the value or failure the caller gets. outcomeOf turns returns
 * and exceptions into text, so one string comparison settles either case. The table test covers
 * the ordinary requests row by row; the later tests cover logging, missing tokens, foreign
 * gateways, sign-out and cancellation. Tests note their tokens and codes in secrets_, and TearDown
 * then asks it to confirm that none was written.
 */
#include "CreditsTestSupport.h"

#include "VornKit/Credits/VornCreditsError.h"
#include "VornKit/Platform/HttpTransportError.h"

#include <nlohmann/json.hpp>

using namespace vorn;
using json = nlohmann::json;

namespace {

// Member order matters here: manager_ is built from dir_ and service_, so both must be declared
// before it, and reverse destruction takes the manager down while they still exist.
class AccountRequests : public ::testing::Test {
protected:
    // Runs after the test body even when an assertion has ended it early, and while the members
    // are still alive.
    void TearDown() override { secrets_.expectNoSecretWritten(); }

    // The outcome as text, so that one table covers results and failures alike.
    static std::string outcomeOf(const std::function<std::string()> &call)
    {
        // An exception of another type is not turned into text; it leaves through here and fails
        // the test.
        try {
            return call();
        } catch (const VornCreditsError &error) {
            // The language is fixed to English so that the expected texts do not depend on the
            // machine's locale.
            return "error: " + error.errorDescription(VornLanguage::en);
        } catch (const HttpTransportError &error) {
            // Cancellation is kept apart from other transport failures because the stop-request
            // test has to tell the two.
            return std::string("transport: ") + (error.isCancelled() ? "cancelled" : "failed");
        } catch (const json::exception &) {
            // The parser's own message is dropped, so rows such as a device start without its
            // device_code do not hang on the library's wording.
            return "undecodable";
        }
    }

    test::SecretWatch secrets_;
    // Comes before manager_, so the environment is already adjusted when the manager is
    // constructed.
    test::ScopedEnv gatewayEnv_{"HALVANON_API_URL", std::nullopt};
    test::TempDir dir_;
    test::FakeAccountService service_;
    VornCreditsAccountManager manager_{dir_.path(), std::nullopt, service_.base()};
};

// An absent budget becomes the text "no budget", a normal outcome that a row can expect, distinct
// from the "error:" texts.
std::string budgetText(const std::optional<VornAppBudgetStatus> &budget)
{
    return budget ? "budget " + budget->app : "no budget";
}

} // namespace

// Runs each row with its own service and manager, then compares the outcome, the token left in
// store and, unless the call must send nothing, the one recorded request.
TEST_F(AccountRequests, EachRequestSendsItsFormAndMapsItsAnswers)
{
    // Differs from new-token-A1, which is how the check after each call sees whether the stored
    // token was replaced.
    const std::string saved = "saved-token-7Qx";
    const std::string app = VornCreditsAccountManager::currentAppHeader();
    // A row that brings in another secret needs its own note here, or the check in TearDown does
    // not know to look for it.
    secrets_.note(saved);
    secrets_.note("dev-code-91");
    secrets_.note("auth-code-55");
    secrets_.note("verifier-xyz-123");
    secrets_.note("new-token-A1");
    // Asked from the error type instead of written out. The profile 401 row expects this text,
    // whereas a 401 on device start keeps the general "HTTP 401: no" form.
    const std::string unauthorizedText = VornCreditsError::unauthorized().errorDescription(VornLanguage::en);
    const std::string profileJSON = R"({"email":"a@b","available_micros":5})";
    const std::string modelsJSON = R"({"credit_unit_micros":1000,"aliases":[],"providers":[]})";

    // Rows are filled by position, so the field order is part of the table. The last two fields
    // have defaults; a row that sets target must also spell out savesToken, as the delete row
    // does.
    struct Row {
        const char *name;
        std::function<std::string(VornCreditsAccountManager &)> call;
        std::string route; // method and path the service answers on
        test::FakeAccountService::Answer answer;
        std::string expected;
        // Governs two headers at once: with true both the token and the app name must be sent,
        // with false neither may be.
        bool bearer;
        std::optional<json> body; // none: no body at all
        // True only where success must replace the stored token with new-token-A1: the approved
        // poll and the redeemed code.
        bool savesToken = false;
        std::string target{}; // the raw request target, where it matters
    };
    using M = VornCreditsAccountManager;
    // The rows show that the error word decides the kind, not the status: authorization_pending on
    // 400 is pending and slow_down on 200 is slowDown. expired_token and invalid_grant both give
    // expired. An empty token or one with a line break is not approved but becomes an error
    // quoting the raw body. The std::string wrappers keep the lambda's return type the same on
    // each path.
    const auto poll = [](M &m) {
        const auto result = m.pollDeviceSignIn("dev-code-91");
        switch (result.kind) {
        case VornDevicePollResult::Kind::approved: return "approved " + result.token;
        case VornDevicePollResult::Kind::pending: return std::string("pending");
        case VornDevicePollResult::Kind::slowDown: return std::string("slowDown");
        case VornDevicePollResult::Kind::denied: return std::string("denied");
        case VornDevicePollResult::Kind::expired: return std::string("expired");
        }
        // Reached only by a kind the switch does not list; the empty text then matches no poll
        // row, so the row fails.
        return std::string();
    };
    // The inner pair starts with a string, so nlohmann builds an object from it,
    // {"device_code":"dev-code-91"}, and not a nested array.
    const json pollBody{{"device_code", "dev-code-91"}};
    const json redeemBody{{"code", "auth-code-55"}, {"code_verifier", "verifier-xyz-123"}};
    const auto redeem = [](M &m) { return m.redeemConnectCode("auth-code-55", "verifier-xyz-123"); };
    const auto start = [](M &m) { return m.startDeviceSignIn("Studio").userCode; };
    // The dereference needs an email in the answer. profileJSON has one, and the failing profile
    // rows throw before getting here.
    const auto profile = [](M &m) { return *m.fetchProfile().email; };
    // The caller passes just "Studio"; the platform word is expected to be added on the way out.
    const json startBody{{"client", "Studio Linux"}};
    const std::string startJSON = R"({"device_code":"dev-code-91","user_code":"ABCD","verification_uri":"https://p/d",
        "verification_uri_complete":"https://p/d?c=ABCD","expires_in":600,"interval":5})";

    // The budget rows fix how limits travel. A limit of 0 or -2 is sent as null, while 50 is sent
    // as 50. A threshold of nullopt leaves its field out, but -1 sends it as null. The app name "
    // Studio " goes out trimmed, and " \n" trims to nothing, which is refused locally. In the
    // reply, a budget field that is present but malformed gives "no budget" even beside a usable
    // app_budget.
    const std::vector<Row> rows = {
        {"device start", start, "POST /v1/device/code", {200, startJSON}, "ABCD", false, startBody},
        {"device start 401 is no sign-out",
         start,
         "POST /v1/device/code",
         {401, "no"},
         "error: HTTP 401: no",
         false,
         startBody},
        {"device start undecodable",
         start,
         "POST /v1/device/code",
         {200, R"({"user_code":"A"})"},
         "undecodable",
         false,
         startBody},
        {"poll pending on 400",
         poll,
         "POST /v1/device/token",
         {400, R"({"error":"authorization_pending"})"},
         "pending",
         false,
         pollBody},
        {"poll slow_down on 200",
         poll,
         "POST /v1/device/token",
         {200, R"({"error":"slow_down"})"},
         "slowDown",
         false,
         pollBody},
        {"poll denied",
         poll,
         "POST /v1/device/token",
         {400, R"({"error":"access_denied"})"},
         "denied",
         false,
         pollBody},
        {"poll expired_token",
         poll,
         "POST /v1/device/token",
         {400, R"({"error":"expired_token"})"},
         "expired",
         false,
         pollBody},
        {"poll invalid_grant",
         poll,
         "POST /v1/device/token",
         {400, R"({"error":"invalid_grant"})"},
         "expired",
         false,
         pollBody},
        {"poll approved",
         poll,
         "POST /v1/device/token",
         {200, R"({"access_token":"new-token-A1"})"},
         "approved new-token-A1",
         false,
         pollBody,
         true},
        {"poll empty token",
         poll,
         "POST /v1/device/token",
         {200, R"({"access_token":""})"},
         R"(error: HTTP 200: {"access_token":""})",
         false,
         pollBody},
        {"poll token with a line break",
         poll,
         "POST /v1/device/token",
         {200, R"({"access_token":"a\nb"})"},
         R"(error: HTTP 200: {"access_token":"a\nb"})",
         false,
         pollBody},
        {"poll unknown error",
         poll,
         "POST /v1/device/token",
         {400, R"({"error":"other"})"},
         R"(error: HTTP 400: {"error":"other"})",
         false,
         pollBody},
        {"poll not JSON",
         poll,
         "POST /v1/device/token",
         {502, "gateway down"},
         "error: HTTP 502: gateway down",
         false,
         pollBody},
        {"redeem",
         redeem,
         "POST /v1/connect/token",
         {200, R"({"access_token":"new-token-A1"})"},
         "new-token-A1",
         false,
         redeemBody,
         true},
        {"redeem not JSON",
         redeem,
         "POST /v1/connect/token",
         {200, "<html>"},
         "error: HTTP 200: <html>",
         false,
         redeemBody},
        {"redeem refused",
         redeem,
         "POST /v1/connect/token",
         {400, R"({"error":"x"})"},
         R"(error: HTTP 400: {"error":"x"})",
         false,
         redeemBody},
        {"profile", profile, "GET /v1/me", {200, profileJSON}, "a@b", true, std::nullopt},
        {"profile 401", profile, "GET /v1/me", {401, ""}, "error: " + unauthorizedText, true, std::nullopt},
        {"profile 500", profile, "GET /v1/me", {500, "boom"}, "error: HTTP 500: boom", true, std::nullopt},
        {"profile redirect is not followed",
         profile,
         "GET /v1/me",
         {302, "", {{"Location", "http://127.0.0.1:1/v1/me"}}},
         "error: HTTP 302: ",
         true,
         std::nullopt},
        {"profile empty token override is sent as it is",
         [](M &m) { return *m.fetchProfile(std::string()).email; },
         "GET /v1/me",
         {200, profileJSON},
         "a@b",
         true,
         std::nullopt},
        {"save budget",
         [](M &m) { return budgetText(m.saveAppBudget(" Studio ", 0, 50, std::nullopt)); },
         "PUT /v1/app-budgets",
         {200, R"({"app":"Studio"})"},
         "budget Studio",
         true,
         json{{"app", "Studio"}, {"daily_limit_credits", nullptr}, {"monthly_limit_credits", 50.0}}},
        {"save budget threshold -1 is null",
         [](M &m) { return budgetText(m.saveAppBudget("S", 5, -2, -1)); },
         "PUT /v1/app-budgets",
         {200, R"({"app_budget":{"app":"W"}})"},
         "budget W",
         true,
         json{{"app", "S"},
              {"daily_limit_credits", 5.0},
              {"monthly_limit_credits", nullptr},
              {"low_balance_threshold_credits", nullptr}}},
        {"save budget: a bad budget wins over app_budget",
         [](M &m) { return budgetText(m.saveAppBudget("S", 1, 1, 3)); },
         "PUT /v1/app-budgets",
         {200, R"({"budget":5,"app_budget":{"app":"W"}})"},
         "no budget",
         true,
         json{{"app", "S"},
              {"daily_limit_credits", 1.0},
              {"monthly_limit_credits", 1.0},
              {"low_balance_threshold_credits", 3.0}}},
        {"save budget blank app sends nothing",
         [](M &m) { return budgetText(m.saveAppBudget(" \n", 1, 1, std::nullopt)); },
         "PUT /v1/app-budgets",
         {200, "{}"},
         "error: HTTP 400: Missing app identifier.",
         false,
         std::nullopt},
        {"delete budget, one segment",
         [](M &m) {
             // The slash belongs to the name and must not split the path. The decoded path reads
             // "My App/2" either way, so only the raw target with %20 and %2F proves that one
             // segment was sent.
             m.deleteAppBudget("My App/2");
             return std::string("deleted");
         },
         "DELETE /v1/app-budgets/My App/2",
         {204, ""},
         "deleted",
         true,
         std::nullopt,
         false,
         "/v1/app-budgets/My%20App%2F2"},
        {"AI providers",
         [](M &m) { return std::to_string(m.fetchAvailableAIProviders().creditUnitMicros); },
         "GET /v1/ai/models",
         {200, modelsJSON},
         "1000",
         true,
         std::nullopt},
        {"AI providers undecodable",
         [](M &m) { return std::to_string(m.fetchAvailableAIProviders().creditUnitMicros); },
         "GET /v1/ai/models",
         {200, R"({"providers":[],"aliases":[]})"},
         "undecodable",
         true,
         std::nullopt},
    };

    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // A new service per row starts with no recorded requests, so the count below belongs to
        // this row alone.
        test::FakeAccountService service;
        VornCreditsAccountManager manager(dir_.path(), std::nullopt, service.base());
        // The directory is shared by all rows, so this also puts the starting token back after a
        // row that stored new-token-A1.
        manager.saveToken(saved);
        service.answer(row.route, row.answer);
        EXPECT_EQ(outcomeOf([&] { return row.call(manager); }), row.expected);
        // Failures must leave the stored token alone, and that includes the 401 on profile: being
        // refused does not sign the user out.
        EXPECT_EQ(manager.savedToken(), row.savesToken ? "new-token-A1" : saved);

        const auto requests = service.requests();
        // The blank-app row is recognised by its expected text. It must skip the rest, since there
        // is no request to inspect.
        if (row.expected == "error: HTTP 400: Missing app identifier.") {
            EXPECT_TRUE(requests.empty());
            continue;
        }
        // Exactly one request also shows that nothing was retried. ASSERT is needed because the
        // first element is read next; a failure here ends the whole table, not just the row.
        ASSERT_EQ(requests.size(), 1u);
        const auto &sent = requests[0];
        EXPECT_EQ(sent.method + " " + sent.path, row.route);
        if (!row.target.empty()) {
            EXPECT_EQ(sent.target, row.target);
        }
        // A missing header reads as "(none)", which keeps it distinct from one sent with an empty
        // value.
        const auto header = [&](const char *name) {
            const auto found = sent.headers.find(name);
            return found == sent.headers.end() ? std::string("(none)") : found->second;
        };
        // The row's name takes part in the expectation: "empty token" in it selects the bare
        // "Bearer". The poll row with the same words is not affected, because bearer is false
        // there and is tested first. Keep this in mind when renaming rows.
        const std::string expectedAuthorization =
            !row.bearer
                ? "(none)"
                : (std::string(row.name).find("empty token") != std::string::npos ? "Bearer" : "Bearer " + saved);
        EXPECT_EQ(header("Authorization"), expectedAuthorization); // the fake drops the blank after an empty token
        EXPECT_EQ(header("X-Halvan-App"), row.bearer ? app : "(none)");
        if (row.body) {
            EXPECT_EQ(header("Content-Type"), "application/json");
            // Compared as parsed JSON, so key order and spacing are free and 50 equals 50.0, but
            // an extra or missing key fails.
            EXPECT_EQ(json::parse(sent.body), *row.body);
        } else {
            EXPECT_EQ(sent.body, "");
        }
    }
}

TEST_F(AccountRequests, ALogLineNamesTheRequestAndItsStatusOnly)
{
    secrets_.note("tok-logged-77");
    manager_.saveToken("tok-logged-77");
    // The body repeats the token on purpose: a log line that quoted the body would contain a noted
    // secret and fail in TearDown.
    service_.answer("GET /v1/me", {500, "tok-logged-77 in a body"});
    EXPECT_THROW((void)manager_.fetchProfile(), VornCreditsError);
    EXPECT_NE(secrets_.written().find("Account request profile: HTTP 500"), std::string::npos);
}

TEST_F(AccountRequests, NoTokenNoRequestAndControlCharactersAreRefused)
{
    manager_.clearLocalToken();
    // None of the calls may reach the network. An empty app name would otherwise report the
    // missing identifier, so the sign-in error shows which check runs first. The last call passes
    // its token directly; its line break could start a second header, and it is treated like no
    // token at all.
    for (const auto &call : std::vector<std::function<std::string()>>{
             [&] { return *manager_.fetchProfile().email; },
             [&] { return budgetText(manager_.saveAppBudget("", 1, 1, 1)); }, // the token is checked first
             [&] { return *manager_.fetchProfile(std::string("tok\r\nX-Evil: 1")).email; },
         }) {
        EXPECT_EQ(outcomeOf(call), "error: " + VornCreditsError::notSignedIn().errorDescription(VornLanguage::en));
    }
    EXPECT_TRUE(service_.requests().empty());
}

TEST_F(AccountRequests, TheTokenGoesOnlyToItsOwnGateway)
{
    secrets_.note("tok-for-gateway-only");
    // Plain http to a host other than this machine counts as an invalid gateway. That holds for
    // the profile call, which would carry the token, and equally for device sign-in, which carries
    // none.
    VornCreditsAccountManager remote(dir_.path(), std::nullopt, "http://gateway.example");
    remote.saveToken("tok-for-gateway-only");
    const std::string invalid = "error: " + VornCreditsError::invalidGatewayURL().errorDescription(VornLanguage::en);
    EXPECT_EQ(outcomeOf([&] { return *remote.fetchProfile().email; }), invalid);
    EXPECT_EQ(outcomeOf([&] { return remote.startDeviceSignIn("S").userCode; }), invalid);
    remote.signOut();
    EXPECT_EQ(remote.savedToken(), std::nullopt) << "signing out clears even when nothing could be sent";

    // A redirect to another server reaches that server with nothing.
    test::FakeAccountService elsewhere;
    // This server would answer successfully, so a followed redirect would show up as "x" instead
    // of the HTTP 307 error.
    elsewhere.answer("GET /v1/me", {200, R"({"email":"x"})"});
    manager_.saveToken("tok-for-gateway-only");
    service_.answer("GET /v1/me", {307, "", {{"Location", elsewhere.base() + "/v1/me"}}});
    EXPECT_EQ(outcomeOf([&] { return *manager_.fetchProfile().email; }), "error: HTTP 307: ");
    EXPECT_TRUE(elsewhere.requests().empty());
}

// Covers three ways to sign out: the service answers with an error, there is no token, and the
// service cannot be reached. None may throw or leave a token behind.
TEST_F(AccountRequests, SignOutTellsTheServiceAndClearsWhateverItAnswers)
{
    secrets_.note("tok-signout-1");
    manager_.saveToken("tok-signout-1");
    service_.answer("POST /v1/logout", {500, "down"});
    manager_.signOut();
    EXPECT_EQ(manager_.savedToken(), std::nullopt);
    ASSERT_EQ(service_.requests().size(), 1u);
    // The old token in the header shows that the service is told before the local copy is cleared.
    EXPECT_EQ(service_.requests()[0].headers.find("Authorization")->second, "Bearer tok-signout-1");

    manager_.signOut(); // no token: nothing sent
    EXPECT_EQ(service_.requests().size(), 1u);

    manager_.saveToken("tok-signout-1");
    // The port is meant to have no listener, so this logout fails on the connection itself and not
    // through a status code.
    VornCreditsAccountManager unreachable(dir_.path(), std::nullopt,
                                          "http://127.0.0.1:" + std::to_string(test::unusedLoopbackPort()));
    unreachable.saveToken("tok-signout-1");
    unreachable.signOut();
    EXPECT_EQ(unreachable.savedToken(), std::nullopt);
}

TEST_F(AccountRequests, AStopRequestCancelsARequestInFlight)
{
    secrets_.note("tok-stop-1");
    manager_.saveToken("tok-stop-1");
    // Shared, since the server may still run the handler once the test body has ended.
    const auto release = std::make_shared<std::atomic<bool>>(false);
    // Holds the answer back until release is set, which happens only after fetchProfile has
    // returned. The request therefore cannot finish by itself before the stop arrives.
    service_.on("GET /v1/me", [release](const httplib::Request &) {
        while (!*release) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return test::FakeAccountService::Answer{200, "{}"};
    });
    std::stop_source stop;
    // fetchProfile blocks the test's thread, so the stop has to come from another one. The 100 ms
    // give the request time to get under way; an earlier stop would test cancelling before the
    // start.
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stop.request_stop();
    });
    // An answer that slipped through would give an empty text here, which cannot be mistaken for a
    // cancellation.
    EXPECT_EQ(outcomeOf([&] { return manager_.fetchProfile(std::nullopt, stop.get_token()).userId.value_or(""); }),
              "transport: cancelled");
    *release = true;
    // Needed before the scope ends: the thread uses stop by reference, and destroying a thread
    // that is still joinable terminates the program.
    canceller.join();
}
