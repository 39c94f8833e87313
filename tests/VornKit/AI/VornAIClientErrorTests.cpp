/*
 * Compares the user-facing text of each client error with the exact English and Turkish wording.
 * The credit and budget texts depend on the gateway address in the environment, so they are
 * checked first with an address that has no usable host and then with a real web address. Equality
 * of errors is checked last.
 */
#include "VornKit/AI/VornAIClientError.h"
#include "VornKit/Credits/VornCreditsGateway.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vorn;
using E = VornAIClientError;

TEST(VornAIClientError, TextsInEnglishAndTurkish)
{
    // A configured service whose address names no host to show: the texts name the account.
    test::ScopedEnv gateway(VornCreditsGateway::gatewayURLEnvironmentVariable, "gateway without a scheme");
    // An empty `tr` means that the row checks only the English text.
    struct Row {
        VornAIClientError error;
        std::string en, tr;
    };
    // The texts shared by several rows are kept apart, so that a row shows only what varies: the
    // app name in front and the detail in parentheses behind.
    const std::string budgetTail = " reached its HalvanOn credit spending limit. Increase or remove the limit from the "
                                   "Credits menu or your HalvanOn account's usage page, or switch to your own API key "
                                   "/ local Ollama.";
    const std::string credits = "Insufficient HalvanOn Credits. Top up in your HalvanOn account or switch to your own "
                                "API key / local Ollama.";
    // Details and app names are trimmed before use. " low " is appended as "(low)", while "\n"
    // counts as no detail and adds no parentheses. A blank app name becomes "This app", and "
    // VornDB " loses its spaces.
    const Row table[] = {
        {E::invalidEndpoint(), "Invalid AI endpoint URL.", "Geçersiz AI uç noktası adresi."},
        {E::missingAPIKey(), "API key or HalvanOn credit token is required for this provider.",
         "Bu sağlayıcı için API anahtarı veya HalvanOn kredi jetonu gereklidir."},
        {E::emptyResponse(), "Provider returned an empty response.", "Sağlayıcı boş yanıt döndürdü."},
        {E(E::HttpError{500, ""}), "HTTP 500: ", "HTTP 500: "},
        {E(E::InsufficientCredits{"\n"}), credits,
         "HalvanOn Krediniz yetersiz. HalvanOn hesabınızdan kredi yükleyebilir veya kendi API anahtarınıza / yerel "
         "Ollama'ya geçebilirsiniz."},
        {E(E::InsufficientCredits{" low "}), credits + " (low)", ""},
        {E(E::AppBudgetExceeded{"  ", std::nullopt}), "This app" + budgetTail, ""},
        {E(E::AppBudgetExceeded{" VornDB ", " daily cap "}), "VornDB" + budgetTail + " (daily cap)",
         "VornDB için belirlediğiniz HalvanOn kredi harcama limitine ulaşıldı. Üst çubuktaki Kredi menüsünden veya "
         "HalvanOn hesabınızın kullanım sayfasından limiti artırabilir ya da kendi API anahtarınıza / yerel Ollama'ya "
         "geçebilirsiniz. (daily cap)"},
    };
    for (const auto &row : table) {
        EXPECT_EQ(row.error.localizedDescription(VornLanguage::en), row.en);
        if (!row.tr.empty()) {
            EXPECT_EQ(row.error.localizedDescription(VornLanguage::tr), row.tr);
        }
    }
    // With a web address, the portal's pages are named on the configured host.
    test::ScopedEnv named(VornCreditsGateway::gatewayURLEnvironmentVariable, "https://gateway.example.test");
    // The error and its text are both produced after the variable has changed. Only the host of
    // the address appears, without the scheme, followed by a page path that depends on the
    // language: /en/credits here and /kullanim in the Turkish budget text below.
    EXPECT_EQ(E(E::InsufficientCredits{""}).localizedDescription(VornLanguage::en),
              "Insufficient HalvanOn Credits. Top up at gateway.example.test/en/credits or switch to your own API key "
              "/ local Ollama.");
    EXPECT_EQ(
        E(E::AppBudgetExceeded{"VornDB", std::nullopt}).localizedDescription(VornLanguage::tr),
        "VornDB için belirlediğiniz HalvanOn kredi harcama limitine ulaşıldı. Üst çubuktaki Kredi menüsünden veya "
        "gateway.example.test/kullanim sayfasından limiti artırabilir ya da kendi API anahtarınıza / yerel "
        "Ollama'ya geçebilirsiniz.");
    // Errors compare by content: the same status with a different body is a different error.
    EXPECT_EQ(E(E::HttpError{404, "x"}), E(E::HttpError{404, "x"}));
    EXPECT_NE(E(E::HttpError{404, "x"}), E(E::HttpError{404, "y"}));
}
