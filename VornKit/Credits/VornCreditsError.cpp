/*
 * Turns each kind of credits failure into a sentence in English or Turkish. The constructor stores
 * the case and renders it at once in the current language, so what() has a finished string to hand
 * out, while errorDescription() renders the case afresh in the language asked for. Texts about
 * missing credits or a missing session first ask VornCreditsGateway whether a service address is
 * set, and give its set-up hint if not.
 */
#include "VornKit/Credits/VornCreditsError.h"

#include "VornKit/Credits/VornCreditsGateway.h"
#include "VornKit/Localization/VornText.h"

namespace vorn {
namespace {

// Joins several lambdas into one callable, so std::visit picks the handler by the alternative's
// type. A new alternative in the variant that no lambda accepts fails to compile.
template <class... Ts> struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

std::string simpleText(VornCreditsError::Simple value, VornLanguage language)
{
    // Empty while the address is the built-in one or does not parse, hence the second wording of
    // the account texts below.
    const auto host = VornCreditsGateway::shownPortalHost();
    switch (value) {
    case VornCreditsError::Simple::invalidGatewayURL:
        return vornText("Invalid HalvanOn API gateway URL.", "Geçersiz HalvanOn API geçit adresi.", language);
    case VornCreditsError::Simple::notSignedIn:
        // With no service address there is nothing to connect to, so the set-up hint takes the
        // place of a request to sign in.
        if (!VornCreditsGateway::isServiceConfigured()) {
            return VornCreditsGateway::serviceMissingText(language);
        }
        return host ? vornText("Connect your " + *host + " account first to use HalvanOn Credits.",
                               "HalvanOn Kredisi kullanmak için önce " + *host + " hesabınızı bağlayın.", language)
                    : vornText("Connect your HalvanOn account first to use HalvanOn Credits.",
                               "HalvanOn Kredisi kullanmak için önce HalvanOn hesabınızı bağlayın.", language);
    case VornCreditsError::Simple::unauthorized:
        if (!VornCreditsGateway::isServiceConfigured()) {
            return VornCreditsGateway::serviceMissingText(language);
        }
        return host ? vornText("Your HalvanOn session expired. Please reconnect your " + *host + " account.",
                               "HalvanOn oturumunuzun süresi doldu. Lütfen " + *host + " hesabınızı yeniden bağlayın.",
                               language)
                    : vornText("Your HalvanOn session expired. Please reconnect your HalvanOn account.",
                               "HalvanOn oturumunuzun süresi doldu. Lütfen HalvanOn hesabınızı yeniden bağlayın.",
                               language);
    case VornCreditsError::Simple::signInTimedOut:
        return vornText("Browser sign-in timed out. Please try connecting again.",
                        "Tarayıcı bağlantısı zaman aşımına uğradı. Lütfen yeniden bağlanmayı deneyin.", language);
    case VornCreditsError::Simple::signInCancelled:
        return vornText("Sign-in was cancelled.", "Hesap bağlantısı iptal edildi.", language);
    }
    // The switch names each enumerator and has no default, so compilers that check enum switches
    // can point out a new one without a text.
    return {};
}

} // namespace

VornCreditsError::VornCreditsError(Case value) : value_(std::move(value))
{
    // what() is noexcept and returns a bare pointer, so the text must exist beforehand and live in
    // the object. It keeps this language even if the user switches later.
    message_ = errorDescription(VornLanguage::current());
}

std::string VornCreditsError::errorDescription(VornLanguage language) const
{
    return std::visit(
        Overloaded{
            [&](const InsufficientCredits &) {
                if (!VornCreditsGateway::isServiceConfigured()) {
                    return VornCreditsGateway::serviceMissingText(language);
                }
                const auto host = VornCreditsGateway::shownPortalHost();
                // The fragment carries its own preposition, giving "Top up at HOST or switch" or
                // "Top up in your HalvanOn account or switch". Turkish puts it elsewhere in the
                // sentence and so has its own.
                const std::string where = host ? "at " + *host : std::string("in your HalvanOn account");
                const std::string yer = host ? *host + " üzerinden" : std::string("HalvanOn hesabınızdan");
                return vornText("Insufficient HalvanOn Credits. Top up " + where +
                                    " or switch to your own API key / local Ollama.",
                                "HalvanOn Krediniz yetersiz. " + yer +
                                    " kredi yükleyebilir veya kendi API anahtarınıza / yerel Ollama'ya geçebilirsiniz.",
                                language);
            },
            [](const ServerError &error) { return "HTTP " + std::to_string(error.status) + ": " + error.message; },
            [](const SignInFailed &error) { return error.message; },
            [&](Simple simple) { return simpleText(simple, language); },
        },
        value_);
}

} // namespace vorn
