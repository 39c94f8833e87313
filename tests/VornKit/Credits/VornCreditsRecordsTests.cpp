/*
 * Exercises the credit-account records as values, with no network call made by the tests
 * themselves. JSON text is parsed and converted with get<T>(), the decoded fields and the figures
 * derived from them are compared with literals, and several records are written back to JSON and
 * decoded again to show that nothing is lost. Further tests feed live balances into a profile,
 * directly and through the account store, and read error texts in English and Turkish. The tests
 * share no fixture, but the error texts depend on the process environment, so the gateway variable
 * has to be set or unset before a text is requested.
 */
#include "VornKit/Credits/VornAppBudgetStatus.h"
#include "VornKit/Credits/VornBudgetWarning.h"
#include "VornKit/Credits/VornCreditAccountProfile.h"
#include "VornKit/Credits/VornCreditsAccountManager.h"
#include "VornKit/Credits/VornCreditsAccountStore.h"
#include "VornKit/Credits/VornCreditsError.h"
#include "VornKit/Credits/VornCreditsGateway.h"
#include "VornKit/Credits/VornDevicePollResult.h"
#include "VornKit/Credits/VornDeviceSignInStart.h"
#include "VornKit/Credits/VornGatewayAIModelsResponse.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

using namespace vorn;
using nlohmann::json;

TEST(VornCreditAccountProfile, DefaultsOfAnEmptyAnswerAndTheBalanceSum)
{
    // An empty object must decode to exactly what empty() builds, so the defaults used by decoding
    // and those used in code cannot drift apart unnoticed.
    const auto empty = json::object().get<VornCreditAccountProfile>();
    EXPECT_EQ(empty, VornCreditAccountProfile::empty());
    EXPECT_EQ(empty.creditUnitMicros, 1000);
    EXPECT_EQ(empty.portalUrl, VornCreditsAccountManager::defaultPortalURL);
    EXPECT_FALSE(empty.lowBalance);
    EXPECT_EQ(empty.appBudgets, std::nullopt);

    // With balance_micros absent, the balance is derived as held plus available: 300 + 700 = 1000.
    // The next check sends 5 alongside the same two amounts and expects 5, so a reported balance
    // wins even when it disagrees with the sum.
    EXPECT_EQ(
        json::parse(R"({"held_micros":300,"available_micros":700})").get<VornCreditAccountProfile>().balanceMicros,
        1000);
    EXPECT_EQ(json::parse(R"({"held_micros":300,"available_micros":700,"balance_micros":5})")
                  .get<VornCreditAccountProfile>()
                  .balanceMicros,
              5);
    struct Unit {
        const char *value;
        std::int64_t unit;
    };
    // Units below 1 are raised to 1, so 0 and -5 both give 1 and dividing micros by the unit stays
    // defined. An explicit null acts like a missing key and yields the default of 1000.
    for (const Unit row : {Unit{"0", 1}, Unit{"1", 1}, Unit{"-5", 1}, Unit{"1000", 1000}, Unit{"null", 1000}}) {
        const auto profile =
            json::parse(std::string(R"({"credit_unit_micros":)") + row.value + "}").get<VornCreditAccountProfile>();
        EXPECT_EQ(profile.creditUnitMicros, row.unit) << row.value;
    }
    const auto rich = json::parse(R"({"available_micros":2500000,"credit_unit_micros":1000,"held_micros":4000})")
                          .get<VornCreditAccountProfile>();
    // Credits are micros divided by the unit: 2,500,000 / 1000 = 2500 available and 4000 / 1000 =
    // 4 held. Dollars ignore the unit and divide by one million, giving 2.5.
    EXPECT_EQ(rich.creditsAvailable(), 2500);
    EXPECT_EQ(rich.creditsHeld(), 4);
    EXPECT_EQ(rich.availableUSD(), 2.5);
    EXPECT_EQ(json(rich).get<VornCreditAccountProfile>(), rich);
}

TEST(VornCreditAccountProfile, StrictWhereTheAnswerIsMalformed)
{
    // Four ways to be malformed: text where a number belongs, a budget entry without its app, a
    // number where a boolean belongs, and a fraction where whole micros belong. The last needs an
    // explicit check, because nlohmann's own conversion to an integer would silently cut 1.5 down
    // to 1.
    for (const char *text : {R"({"held_micros":"300"})", R"({"app_budgets":[{"spent_today_credits":1}]})",
                             R"({"low_balance":1})", R"({"available_micros":1.5})"}) {
        EXPECT_THROW((void)json::parse(text).get<VornCreditAccountProfile>(), json::exception) << text;
    }
    // Null is accepted for an optional record and means absent, unlike a wrong type, which throws.
    const auto profile = json::parse(R"({"current_app_budget":null})").get<VornCreditAccountProfile>();
    EXPECT_EQ(profile.currentAppBudget, std::nullopt);
}

TEST(VornCreditAccountProfile, UpdatingBalanceFromALiveValue)
{
    auto withHeld = VornCreditAccountProfile::empty();
    withHeld.heldMicros = 100;
    // The first argument is dollars, the second credits. 1.25 dollars becomes 1,250,000 available
    // micros, and the balance is rebuilt as available plus held: 1,250,000 + 100.
    const auto usd = withHeld.updatingBalance(1.25, std::nullopt);
    EXPECT_EQ(usd.availableMicros, 1'250'000);
    EXPECT_EQ(usd.balanceMicros, 1'250'100);
    EXPECT_TRUE(usd.lowBalance) << "1250 credits is below the 2000 credit default";

    auto unitOne = VornCreditAccountProfile::empty();
    // A unit of 1 makes credits equal micros, so 2.5 lands exactly on a half and exposes the
    // rounding. Truncation or rounding to even would both give 2.
    unitOne.creditUnitMicros = 1;
    EXPECT_EQ(unitOne.updatingBalance(std::nullopt, 2.5).availableMicros, 3) << "halves away from zero";

    const auto credits = VornCreditAccountProfile::empty().updatingBalance(std::nullopt, 12.5);
    EXPECT_EQ(credits.availableMicros, 12'500);
    EXPECT_TRUE(credits.lowBalance);

    // A negative live value is floored at zero rather than carried as a debt, and zero counts as
    // low.
    const auto negative = VornCreditAccountProfile::empty().updatingBalance(-3, std::nullopt);
    EXPECT_EQ(negative.availableMicros, 0);
    EXPECT_TRUE(negative.lowBalance);

    auto threshold = VornCreditAccountProfile::empty();
    threshold.lowBalanceThresholdCredits = 10;
    // The flag starts out true to prove that it is recomputed and not just kept: 12.5 credits is
    // above the threshold of 10, so it has to fall back to false.
    threshold.lowBalance = true;
    EXPECT_FALSE(threshold.updatingBalance(std::nullopt, 12.5).lowBalance);
    // The two arguments disagree on purpose: 0.0125 dollars is 12,500 micros, while 1 credit at
    // the default unit would be 1000.
    EXPECT_EQ(threshold.updatingBalance(0.0125, 1).availableMicros, 12'500) << "USD wins over credits";

    const auto nan = std::numeric_limits<double>::quiet_NaN();
    // Without a finite amount the profile comes back unchanged, held amount and low-balance flag
    // included.
    EXPECT_EQ(withHeld.updatingBalance(nan, std::nullopt), withHeld);
    EXPECT_EQ(withHeld.updatingBalance(std::nullopt, std::nullopt), withHeld);
    // 1e300 dollars is finite, so it passes the check that stops NaN, yet its micros do not fit in
    // 64 bits. Converting such a double directly would be undefined behaviour, hence the clamp
    // before the cast.
    EXPECT_EQ(withHeld.updatingBalance(1e300, std::nullopt).availableMicros, std::numeric_limits<std::int64_t>::max())
        << "clamped, never overflowing";
}

TEST(VornAppBudgetStatus, RatiosLimitsAndStrictApp)
{
    const auto budget = json::parse(R"({"app":"VornDB","daily_limit_credits":100,"spent_today_credits":80})")
                            .get<VornAppBudgetStatus>();
    // No ratio was sent, so it is derived as spent over limit: 80 / 100 = 0.8. The monthly side
    // has no limit and therefore yields no ratio at all, rather than zero.
    EXPECT_DOUBLE_EQ(*budget.effectiveDailyRatio(), 0.8);
    EXPECT_EQ(budget.effectiveMonthlyRatio(), std::nullopt);
    EXPECT_TRUE(budget.hasAnyLimit());
    auto reported = budget;
    // A ratio sent with the budget takes precedence over the 0.8 that the amounts would give.
    reported.dailyRatio = 0.5;
    EXPECT_EQ(reported.effectiveDailyRatio(), 0.5);
    auto over = budget;
    // 150 / 100 gives 1.5. Overspending must stay visible, so the ratio is not capped at 1.
    over.spentTodayCredits = 150;
    EXPECT_GT(*over.effectiveDailyRatio(), 1.0);

    // A limit of zero counts as no limit, which also keeps the ratio from dividing by zero.
    const auto zeroCaps =
        json::parse(R"({"app":"a","daily_limit_credits":0,"monthly_limit_credits":0})").get<VornAppBudgetStatus>();
    EXPECT_FALSE(zeroCaps.hasAnyLimit());
    EXPECT_EQ(zeroCaps.effectiveDailyRatio(), std::nullopt);

    const auto bare = json::parse(R"({"app":"a"})").get<VornAppBudgetStatus>();
    EXPECT_EQ(bare, VornAppBudgetStatus{.app = "a"});
    // The app is the one required key here; the bare record above shows that the others may be
    // missing.
    EXPECT_THROW((void)json::parse(R"({"exceeded":true})").get<VornAppBudgetStatus>(), json::exception);
    EXPECT_EQ(json(budget).get<VornAppBudgetStatus>(), budget);
}

TEST(VornBudgetWarning, IdentityAndSeverity)
{
    const VornBudgetWarning named{"low", "CRITICAL", "VornDB", "m"};
    const VornBudgetWarning unnamed{"low", "CRITICAL", std::nullopt, "m"};
    EXPECT_EQ(named.id(), "low|CRITICAL|VornDB|m");
    // A missing app leaves its slot empty but keeps both separators, so the later parts of the id
    // hold their positions.
    EXPECT_EQ(unnamed.id(), "low|CRITICAL||m");
    EXPECT_TRUE(named.isCritical());
    EXPECT_FALSE((VornBudgetWarning{"low", "warning", std::nullopt, "m"}.isCritical()));
    EXPECT_EQ(json(named).get<VornBudgetWarning>(), named);
    EXPECT_THROW((void)json::parse(R"({"kind":"k","severity":"s"})").get<VornBudgetWarning>(), json::exception);
}

TEST(VornCreditsError, TextsInBothLanguages)
{
    // Status 0 stands for a request that got no HTTP response. The message is passed through
    // untranslated, so both languages give the same text.
    const auto server = VornCreditsError(VornCreditsError::ServerError{0, "No HTTP response"});
    EXPECT_EQ(server.errorDescription(VornLanguage::en), "HTTP 0: No HTTP response");
    EXPECT_EQ(server.errorDescription(VornLanguage::tr), "HTTP 0: No HTTP response");
    EXPECT_EQ(VornCreditsError::invalidGatewayURL().errorDescription(VornLanguage::en),
              "Invalid HalvanOn API gateway URL.");
    EXPECT_EQ(VornCreditsError(VornCreditsError::SignInFailed{"as sent"}).errorDescription(VornLanguage::tr),
              "as sent");
}

// The built-in stand-in address is never named: without a service the texts say none is configured, and
// with one they name the configured address's host.
TEST(VornCreditsError, TextsNeverNameTheStandInAddress)
{
    // These errors are built before the environment is changed, so the checks below pass only if
    // the text is worked out when errorDescription is called.
    const VornCreditsError errors[] = {VornCreditsError::notSignedIn(), VornCreditsError::unauthorized(),
                                       VornCreditsError(VornCreditsError::InsufficientCredits{5})};
    {
        // The inner block ends this guard's lifetime before the table below sets the same
        // variable.
        test::ScopedEnv unset(VornCreditsGateway::gatewayURLEnvironmentVariable, std::nullopt);
        ASSERT_FALSE(VornCreditsGateway::isServiceConfigured());
        // With no service configured, the particular error no longer matters: all three give the
        // same missing-service text, even the one about insufficient credits.
        for (const auto &error : errors) {
            for (const VornLanguage language : {VornLanguage::en, VornLanguage::tr}) {
                EXPECT_EQ(error.errorDescription(language), VornCreditsGateway::serviceMissingText(language));
            }
        }
        EXPECT_TRUE(VornCreditsGateway::serviceMissingText(VornLanguage::en)
                        .starts_with("No address is configured for the HalvanOn credits account."));
        EXPECT_TRUE(VornCreditsGateway::serviceMissingText(VornLanguage::tr)
                        .starts_with("HalvanOn kredi hesabı için bir adres ayarlanmamış."));
    }
    // A configured address names its host; one that is no web address leaves the texts generic.
    const struct {
        const char *address;
        // The expected host is lower case and carries no scheme, port or trailing slash, as the
        // row with port 8443 shows. It is empty when the address has no host to show.
        std::optional<std::string> host;
        VornCreditsError error;
        std::string en, tr;
    } table[] = {
        {"https://gateway.example.test/", "gateway.example.test", VornCreditsError::notSignedIn(),
         "Connect your gateway.example.test account first to use HalvanOn Credits.",
         "HalvanOn Kredisi kullanmak için önce gateway.example.test hesabınızı bağlayın."},
        {"https://Credits.Example.Test:8443", "credits.example.test", VornCreditsError::unauthorized(),
         "Your HalvanOn session expired. Please reconnect your credits.example.test account.",
         "HalvanOn oturumunuzun süresi doldu. Lütfen credits.example.test hesabınızı yeniden bağlayın."},
        {"https://gateway.example.test", "gateway.example.test", VornCreditsError(VornCreditsError::InsufficientCredits{5}),
         "Insufficient HalvanOn Credits. Top up at gateway.example.test or switch to your own API key / local Ollama.",
         "HalvanOn Krediniz yetersiz. gateway.example.test üzerinden kredi yükleyebilir veya kendi API anahtarınıza / "
         "yerel Ollama'ya geçebilirsiniz."},
        {"gateway without a scheme", std::nullopt, VornCreditsError::notSignedIn(),
         "Connect your HalvanOn account first to use HalvanOn Credits.",
         "HalvanOn Kredisi kullanmak için önce HalvanOn hesabınızı bağlayın."},
        {"gateway without a scheme", std::nullopt, VornCreditsError(VornCreditsError::InsufficientCredits{5}),
         "Insufficient HalvanOn Credits. Top up in your HalvanOn account or switch to your own API key / local Ollama.",
         "HalvanOn Krediniz yetersiz. HalvanOn hesabınızdan kredi yükleyebilir veya kendi API anahtarınıza / yerel "
         "Ollama'ya geçebilirsiniz."},
    };
    for (const auto &row : table) {
        test::ScopedEnv configured(VornCreditsGateway::gatewayURLEnvironmentVariable, row.address);
        // Configured only means that an address is present: the rows without a scheme pass this
        // check and still have no host to show.
        ASSERT_TRUE(VornCreditsGateway::isServiceConfigured()) << row.address;
        EXPECT_EQ(VornCreditsGateway::shownPortalHost(), row.host) << row.address;
        EXPECT_EQ(row.error.errorDescription(VornLanguage::en), row.en);
        EXPECT_EQ(row.error.errorDescription(VornLanguage::tr), row.tr);
    }
}

TEST(VornCreditsAccountStore, LiveBalanceCreatesOrUpdatesTheProfile)
{
    VornCreditsAccountStore store;
    // Infinity is rejected before a profile is created, so the store stays empty instead of
    // holding a profile with a made-up balance.
    store.applyLiveBillingBalance(std::nullopt, std::numeric_limits<double>::infinity());
    EXPECT_EQ(store.profile(), std::nullopt) << "nothing finite, nothing done";
    store.applyLiveBillingBalance(2.5, std::nullopt);
    ASSERT_TRUE(store.profile());
    EXPECT_EQ(store.profile()->availableMicros, 2'500'000);
    EXPECT_EQ(store.profile()->portalUrl, VornCreditsAccountManager::defaultPortalURL);
    // The second update replaces the earlier amount instead of adding to it: 7 credits at the
    // default unit of 1000 is 7000 micros.
    store.applyLiveBillingBalance(std::nullopt, 7);
    EXPECT_EQ(store.profile()->availableMicros, 7000);
}

TEST(VornCreditsRecords, DeviceSignInAndGatewayModelsAreStrict)
{
    // The extra key checks that unknown fields are ignored, so a newer answer with more data still
    // decodes.
    const json start = json::parse(R"({"device_code":"d","user_code":"ABCD-1234","verification_uri":"https://p/d",
        "verification_uri_complete":"https://p/d?c=ABCD-1234","expires_in":600,"interval":5,"extra":1})");
    const auto decoded = start.get<VornDeviceSignInStart>();
    EXPECT_EQ(decoded, (VornDeviceSignInStart{"d", "ABCD-1234", "https://p/d", "https://p/d?c=ABCD-1234", 600, 5}));
    EXPECT_EQ(json(decoded).get<VornDeviceSignInStart>(), decoded);
    for (const char *key :
         {"device_code", "user_code", "verification_uri", "verification_uri_complete", "expires_in", "interval"}) {
        // A fresh copy per round leaves exactly one key missing, so a failure points at that key
        // alone.
        json missing = start;
        missing.erase(key);
        EXPECT_THROW((void)missing.get<VornDeviceSignInStart>(), json::exception) << key;
    }

    const json models = json::parse(R"({"credit_unit_micros":1000,"aliases":["auto"],"providers":[
        {"id":"p","name":"P","description":"d","status":"ok","price_multiplier":1.2,"hold_usd":0.05,"models":["m"]}]})");
    const auto response = models.get<VornGatewayAIModelsResponse>();
    EXPECT_EQ(response.providers.at(0).holdUSD, 0.05);
    EXPECT_EQ(json(response).get<VornGatewayAIModelsResponse>(), response);
    json noUnit = models;
    noUnit.erase("credit_unit_micros");
    EXPECT_THROW((void)noUnit.get<VornGatewayAIModelsResponse>(), json::exception);
    json noHold = models;
    // Strictness reaches into nested entries: one provider without its hold amount makes the whole
    // answer fail, rather than being skipped or read as zero.
    noHold["providers"][0].erase("hold_usd");
    EXPECT_THROW((void)noHold.get<VornGatewayAIModelsResponse>(), json::exception);

    EXPECT_EQ(VornDevicePollResult::approved("a"), VornDevicePollResult::approved("a"));
    // Equality covers the value carried by an approval as well as the kind of result.
    EXPECT_NE(VornDevicePollResult::approved("a"), VornDevicePollResult::approved("b"));
    EXPECT_NE(VornDevicePollResult::pending(), VornDevicePollResult::slowDown());
}
