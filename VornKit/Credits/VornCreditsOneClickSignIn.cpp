// The browser sign-in of VornCreditsAccountManager.

#include "VornKit/Credits/VornCreditsAccountManager.h"

#include "VornKit/Credits/VornCreditsError.h"
#include "VornKit/Credits/VornLoopbackHTTP.h"
#include "VornKit/Credits/VornPKCECrypto.h"
#include "VornKit/Localization/VornText.h"
#include "VornKit/Platform/HttpURL.h"
#include "VornKit/Foundation/URLOpener.h"

#include <cstdio>
#include <unistd.h>

namespace vorn {
namespace {

// Closes a descriptor on every way out of the sign-in.
class ScopedFD {
public:
    // Takes over the descriptor, so the caller must not close it as well. A negative value is
    // accepted and left alone by the destructor.
    explicit ScopedFD(int fd) : fd_(fd) {}
    ~ScopedFD()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // A copy would close the same number twice, and by the second time the process may have reused
    // it for another file.
    ScopedFD(const ScopedFD &) = delete;
    ScopedFD &operator=(const ScopedFD &) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// The list names the punctuation that stays readable. &, =, + and # are not in it, because inside
// a parameter's value they would be taken as query syntax.
std::string queryEncoded(std::string_view text)
{
    return percentEncoded(text, "-._~!$'()*,;:@/?");
}

// Lets the caller append "/baglan" with exactly one slash, whether the base was given as "host" or
// "host/".
std::string_view strippedOfSlashes(std::string_view text)
{
    while (!text.empty() && text.front() == '/') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == '/') {
        text.remove_suffix(1);
    }
    return text;
}

// Writes the final page into the waiting browser tab: status 200 on success, 400 otherwise. The
// failure page has one wording, whatever went wrong while the code was redeemed.
void answerBrowser(int fd, bool success, VornLanguage language)
{
    const auto text = [&](std::string_view en, std::string_view tr) { return vornText(en, tr, language); };
    const std::string page =
        success ? VornLoopbackHTTP::htmlPage(
                      text("✓ HalvanOn Account Connected", "✓ HalvanOn Hesabı Bağlandı"),
                      text("Your shared credits are ready across all HalvanOn apps. You can close this browser tab.",
                           "Ortak kredileriniz tüm HalvanOn uygulamalarında kullanıma hazır. Bu tarayıcı sekmesini "
                           "kapatabilirsiniz."),
                      "#3ee6a8")
                : VornLoopbackHTTP::htmlPage(
                      text("Connection code expired or invalid", "Bağlantı kodu geçersiz veya süresi doldu"),
                      text("Please return to your HalvanOn app and click Connect again.",
                           "Lütfen HalvanOn uygulamanıza dönüp yeniden Bağlan düğmesine tıklayın."),
                      "#ff647c");
    VornLoopbackHTTP::writeRawResponse(fd, success ? VornLoopbackHTTP::httpResponse(200, "OK", page)
                                                   : VornLoopbackHTTP::httpResponse(400, "Bad Request", page));
}

} // namespace

// Runs a whole browser sign-in on the calling thread and returns the token. It blocks while the
// user acts in the browser, so it belongs on a background thread; failures leave as exceptions.
std::string VornCreditsAccountManager::startOneClickSignIn(std::string_view portalBase, double timeoutSeconds,
                                                           const BrowserOpener &openBrowser,
                                                           const ConnectURLHandler &onConnectURLReady,
                                                           std::stop_token stop)
{
    // A portal the browser would not be handed (another scheme, plain http to another host) ends the
    // attempt before anything is opened.
    const std::string connectPage = std::string(strippedOfSlashes(portalBase)) + "/baglan";
    if (!URLOpener::isOpenable(connectPage)) {
        throw VornCreditsError::invalidGatewayURL();
    }
    // The verifier stays in this process and only its SHA-256 challenge goes into the URL, so
    // redeeming the code later takes both the code and the verifier. The state ties the callback
    // to this attempt.
    const std::string verifier = VornPKCECrypto::randomBase64URL(32);
    const std::string challenge = VornPKCECrypto::sha256Base64URL(verifier);
    const std::string state = VornPKCECrypto::randomBase64URL(16);

    // Binding comes first because the redirect address needs the port, and because the listener
    // must be there before the browser can be sent back to it.
    const auto listener = VornLoopbackHTTP::bindEphemeralLoopback();
    const ScopedFD listening(listener.fd);
    VornLoopbackCancelSignal cancelSignal;

    const std::string connectURL =
        connectPage + "?redirect_uri=" + queryEncoded("http://127.0.0.1:" + std::to_string(listener.port)) +
        "&code_challenge=" + queryEncoded(challenge) + "&code_challenge_method=S256" + "&state=" + queryEncoded(state) +
        "&client=" + queryEncoded(currentAppHeader());
    if (onConnectURLReady) {
        onConnectURLReady(connectURL);
    }
    if (openBrowser) {
        (void)openBrowser(connectURL); // the caller shows the address too, so a failure is no dead end
    }
    const auto hit = VornLoopbackHTTP::awaitCallback(listener.fd, state, timeoutSeconds, cancelSignal, stop);
    // The connection is kept open while the code is redeemed, so that the tab shows the real
    // result and not just that a code arrived.
    const ScopedFD browser(hit.clientFD);
    const VornLanguage language = VornLanguage::current();
    std::string token;
    try {
        token = redeemConnectCode(hit.code, verifier, std::move(stop));
    } catch (...) {
        // The tab gets its answer before the error travels on, since unwinding closes the
        // connection.
        answerBrowser(browser.get(), false, language);
        throw;
    }
    answerBrowser(browser.get(), true, language);
    return token;
}

} // namespace vorn
