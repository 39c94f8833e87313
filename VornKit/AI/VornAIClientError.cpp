/*
 * Renders the AI client's typed failures as text in English or Turkish. The budget and credit
 * cases have helpers that build both wordings, and vornText picks one for the requested language.
 * The constructor stores the case and renders it once, so what() can hand out a finished string,
 * while localizedDescription can render the same case again in another language.
 */
#include "VornKit/AI/VornAIClientError.h"

#include "VornKit/Credits/VornCreditsGateway.h"
#include "VornKit/Text/UnicodeText.h"
#include "VornKit/Localization/VornText.h"

namespace vorn {
namespace {

// Gathers the lambdas below into one overload set, so std::visit picks the handler by the case's
// type and a case without a handler does not compile.
template <class... Ts> struct Overloaded : Ts... {
    using Ts::operator()...;
};
// Lets the base list be deduced from the lambdas, whose types cannot be written out.
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

// The trimmed text when it holds anything.
std::optional<std::string> nonBlank(const std::optional<std::string> &text)
{
    if (!text) {
        return std::nullopt;
    }
    const auto trimmed = UnicodeText::trimmed(*text);
    return trimmed.empty() ? std::nullopt : std::optional<std::string>(trimmed);
}

// The detail is appended after the language is chosen, so it is never translated.
std::string withDetail(std::string text, const std::optional<std::string> &detail)
{
    // A blank detail adds nothing, so no empty "()" appears.
    if (const auto shown = nonBlank(detail)) {
        text += " (" + *shown + ")";
    }
    return text;
}

std::string budgetText(const VornAIClientError::AppBudgetExceeded &error, VornLanguage language)
{
    // Without a host to show, the text names the usage page in words instead of giving an address.
    const auto portal = VornCreditsGateway::shownPortalHost();
    const std::string englishTail =
        " reached its HalvanOn credit spending limit. Increase or remove the limit from the "
        "Credits menu or " +
        (portal ? *portal + "/en/usage" : std::string("your HalvanOn account's usage page")) +
        ", or switch to your own API key / local Ollama.";
    const std::string turkishTail =
        " için belirlediğiniz HalvanOn kredi harcama limitine ulaşıldı. Üst çubuktaki Kredi "
        "menüsünden veya " +
        (portal ? *portal + "/kullanim sayfasından" : std::string("HalvanOn hesabınızın kullanım sayfasından")) +
        " limiti artırabilir ya da kendi API anahtarınıza / yerel "
        "Ollama'ya geçebilirsiniz.";
    // Both sentences open with the app's name, which is why the tails are built apart from it. A
    // missing or blank name becomes "This app" or "Bu uygulama".
    const auto app = nonBlank(error.app);
    const std::string english = (app ? *app : std::string("This app")) + englishTail;
    const std::string turkish = (app ? *app : std::string("Bu uygulama")) + turkishTail;
    return withDetail(vornText(english, turkish, language), error.detail);
}

std::string creditsText(const VornAIClientError::InsufficientCredits &error, VornLanguage language)
{
    // Without a configured credit service a top-up is no option, so the advice and the server's
    // detail both give way to the service-missing text.
    if (!VornCreditsGateway::isServiceConfigured()) {
        return VornCreditsGateway::serviceMissingText(language);
    }
    const auto portal = VornCreditsGateway::shownPortalHost();
    return withDetail(
        vornText("Insufficient HalvanOn Credits. Top up " +
                     (portal ? "at " + *portal + "/en/credits" : std::string("in your HalvanOn account")) +
                     " or switch to your own API key / local Ollama.",
                 "HalvanOn Krediniz yetersiz. " +
                     (portal ? *portal + "/kredi üzerinden" : std::string("HalvanOn hesabınızdan")) +
                     " kredi yükleyebilir veya kendi API anahtarınıza / yerel Ollama'ya geçebilirsiniz.",
                 language),
        error.detail);
}

} // namespace

VornAIClientError::VornAIClientError(Case value) : value_(std::move(value))
{
    // value_ is set by the initialiser list, so the visit has a case to read. Rendering here also
    // lets what() stay noexcept, since building a string can throw.
    message_ = localizedDescription(VornLanguage::current());
}

std::string VornAIClientError::localizedDescription(VornLanguage language) const
{
    return std::visit(
        Overloaded{
            [&](const AppBudgetExceeded &error) { return budgetText(error, language); },
            [&](const InsufficientCredits &error) { return creditsText(error, language); },
            [](const HttpError &error) { return "HTTP " + std::to_string(error.statusCode) + ": " + error.message; },
            [&](const InvalidEndpoint &error) {
                // This reason gets its own wording because the address itself parses, and calling
                // it merely invalid would not tell the user what to change.
                if (error.reason == InvalidEndpoint::Reason::keyOverPlainHTTP) {
                    return vornText("Invalid AI endpoint URL: an API key is sent only over https:// or to a server "
                                    "on this computer.",
                                    "Geçersiz AI uç noktası adresi: API anahtarı yalnızca https:// üzerinden veya bu "
                                    "bilgisayardaki bir sunucuya gönderilir.",
                                    language);
                }
                return vornText("Invalid AI endpoint URL.", "Geçersiz AI uç noktası adresi.", language);
            },
            [&](const MissingAPIKey &) {
                return vornText("API key or HalvanOn credit token is required for this provider.",
                                "Bu sağlayıcı için API anahtarı veya HalvanOn kredi jetonu gereklidir.", language);
            },
            [&](const EmptyResponse &) {
                return vornText("Provider returned an empty response.", "Sağlayıcı boş yanıt döndürdü.", language);
            },
        },
        value_);
}

} // namespace vorn
