// The account service's requests of VornCreditsAccountManager.

#include "VornKit/Credits/VornCreditsAccountManager.h"

#include "VornKit/Credits/VornCreditsError.h"
#include "VornKit/Foundation/VornAppLogger.h"
#include "VornKit/Platform/HttpURL.h"
#include "VornKit/Platform/ProgramInfo.h"
#include "VornKit/Text/UnicodeText.h"
#include "VornKit/Text/Utf8.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace vorn {
namespace {

using Json = nlohmann::json;

// The calls below fill this by position, so the order of the fields matters: the sign-in calls
// pass {} for `bearer` to reach `body`. A set `bearer` also changes how send() reads the answer,
// because only then does a 401 become the unauthorized error.
struct AccountCall {
    const char *label; // what the log names: never a path with user data, never a secret
    const char *method;
    std::string path;
    std::chrono::seconds timeout;
    std::optional<std::string> bearer{};
    std::optional<Json> body{};
};

// A body that is not valid UTF-8 turns into an empty string, so the error built from it still has
// its status code but no broken text.
std::string bodyText(const HttpResponse &response)
{
    return utf8::isValid(response.body) ? response.body : std::string();
}

// Being [[noreturn]] lets pollDeviceSignIn() and redeemConnectCode() end with this call instead of
// a return value. Both also come here after a success status without a usable token, so the error
// may carry a code such as 200.
[[noreturn]] void throwServerError(const HttpResponse &response)
{
    throw VornCreditsError(
        VornCreditsError::ServerError{static_cast<int>(response.head.statusCode), bodyText(response)});
}

Json objectOrEmpty(const std::string &body)
{
    // With exceptions switched off, a parse failure gives a discarded value, which is not an
    // object. Bodies such as "", "[]" or "oops" therefore all become {}, and callers can look up
    // keys without checking the type first.
    Json json = Json::parse(body, nullptr, false);
    return json.is_object() ? json : Json::object();
}

// A token from an answer, or none when it is missing, empty or unusable in a header line.
std::optional<std::string> accessToken(const Json &object)
{
    const auto found = object.find("access_token");
    // The type is checked before get(), which would throw on a number or null.
    if (found == object.end() || !found->is_string()) {
        return std::nullopt;
    }
    const auto token = found->get<std::string>();
    if (token.empty() || !VornCreditsAccountManager::isUsableToken(UnicodeText::trimmed(token))) {
        return std::nullopt;
    }
    return token;
}

// Unreserved characters, sub-delimiters, ":" and "@" stay; everything else, "/" included, is escaped,
// so a program name is always one path segment.
std::string encodedPathSegment(std::string_view text)
{
    // For example, "my app/2" becomes "my%20app%2F2".
    return percentEncoded(text, "-._~!$&'()*+,;=:@");
}

// Absent, zero, negative and NaN values all become JSON null, because NaN > 0 is false; 5.5 stays
// 5.5. Infinity passes the test, but nlohmann::json writes it as null as well.
Json positiveOrNull(std::optional<double> value)
{
    return value && *value > 0 ? Json(*value) : Json(nullptr);
}

// The common procedure: the gateway checked, the token's headers, no redirect, the status mapped.
// `passStatus` hands every HTTP answer back for the caller's own mapping.
HttpResponse send(const VornCreditsAccountManager &manager, const AccountCall &call, std::stop_token stop,
                  bool passStatus = false)
{
    // The gateway is validated for each request, so an unusable override fails here before
    // anything is logged or sent.
    const HttpURL base = VornCreditsAccountManager::validatedGatewayURL(manager.gatewayURLOverride());
    const std::string url = base.text + call.path;
    // The path was appended after the base had been checked, so the joined address is parsed once
    // more.
    if (!HttpURL::parse(url)) {
        throw VornCreditsError::invalidGatewayURL();
    }
    // Small JSON answers: a larger one is no answer of the service.
    HttpRequest request{.url = url,
                        .method = call.method,
                        .timeout = call.timeout,
                        .followRedirects = false,
                        .maximumAnswerBytes = std::size_t{4} << 20};
    if (call.body) {
        request.headers.add("Content-Type", "application/json");
        // dump() throws a Json::exception if a string in the body is not valid UTF-8. That happens
        // before the try block, so such a call leaves no log line.
        request.body = call.body->dump();
    }
    // The app header travels only with a token; the sign-in calls, which have none yet, send
    // neither header.
    if (call.bearer) {
        request.headers.add("Authorization", "Bearer " + *call.bearer);
        request.headers.add("X-Halvan-App", VornCreditsAccountManager::currentAppHeader());
    }
    auto &logger = VornAppLogger::shared(ProgramInfo::name());
    HttpResponse response;
    try {
        response = manager.session()->send(request, std::move(stop));
    } catch (const std::exception &) {
        logger.info(std::string("Account request ") + call.label + ": no answer", "credits");
        // A bare rethrow keeps the exception's own type, which isCreditsCancellation() needs to
        // tell a cancelled transfer from a failed one.
        throw;
    }
    logger.info(std::string("Account request ") + call.label + ": HTTP " + std::to_string(response.head.statusCode),
                "credits");
    // Tested before `passStatus` is looked at, so callers with their own mapping do not have to
    // handle a status of 0.
    if (response.head.statusCode == 0) {
        throw VornCreditsError(VornCreditsError::ServerError{0, "No HTTP response"});
    }
    // This also comes before `passStatus`. VornCreditsAccountStore::refresh() relies on this exact
    // error to drop the signed-in state; without a bearer, a 401 is treated like other failure
    // statuses.
    if (call.bearer && response.head.statusCode == 401) {
        throw VornCreditsError::unauthorized();
    }
    // Since redirects are not followed, a 302 is an answer like any other and ends here as a
    // server error.
    if (!passStatus && !response.head.isSuccess()) {
        throwServerError(response);
    }
    return response;
}

} // namespace

// An override wins over the saved token, even an empty one, which is returned as it is without
// falling back. Callers evaluate this before send(), so a missing sign-in throws without any
// network traffic.
std::string VornCreditsAccountManager::bearerToken(const std::optional<std::string> &tokenOverride) const
{
    if (tokenOverride) {
        // Taken as given, but a line break would end the header early and smuggle in another.
        if (!tokenOverride->empty() && !isUsableToken(*tokenOverride)) {
            throw VornCreditsError::notSignedIn();
        }
        return *tokenOverride;
    }
    if (auto saved = savedToken()) {
        return *saved;
    }
    throw VornCreditsError::notSignedIn();
}

VornDeviceSignInStart VornCreditsAccountManager::startDeviceSignIn(std::string_view clientName, std::stop_token stop)
{
    // A client name of "Demo" is sent as "Demo Linux".
    const Json body{{"client", std::string(clientName) + " Linux"}};
    const auto response =
        send(*this, {"device code", "POST", "/v1/device/code", std::chrono::seconds(15), {}, body}, std::move(stop));
    // A success answer that is not JSON, or lacks what the conversion needs, leaves as a
    // Json::exception and not as a VornCreditsError.
    return Json::parse(response.body).get<VornDeviceSignInStart>();
}

// One poll only; the caller repeats it and does the waiting. `passStatus` is set because the
// waiting states are read from the "error" text whatever the status is: a 400 with
// {"error":"slow_down"} returns slowDown() and does not throw.
VornDevicePollResult VornCreditsAccountManager::pollDeviceSignIn(std::string_view deviceCode, std::stop_token stop)
{
    const Json body{{"device_code", std::string(deviceCode)}};
    const auto response = send(*this, {"device token", "POST", "/v1/device/token", std::chrono::seconds(15), {}, body},
                               std::move(stop), true);
    const Json answer = objectOrEmpty(response.body);
    if (response.head.isSuccess()) {
        if (auto token = accessToken(answer)) {
            // The token is saved before it is moved into the result; the other way round, an
            // emptied string could be stored.
            saveToken(*token);
            return VornDevicePollResult::approved(std::move(*token));
        }
    }
    // A success answer without a usable token also falls through to here, so an "error" text in it
    // still counts.
    if (const auto error = answer.find("error"); error != answer.end() && error->is_string()) {
        const auto text = error->get<std::string>();
        if (text == "authorization_pending") {
            return VornDevicePollResult::pending();
        }
        if (text == "slow_down") {
            return VornDevicePollResult::slowDown();
        }
        if (text == "access_denied") {
            return VornDevicePollResult::denied();
        }
        if (text == "expired_token" || text == "invalid_grant") {
            return VornDevicePollResult::expired();
        }
    }
    // Unknown error texts and answers without one throw, so a polling loop does not take them for
    // "pending".
    throwServerError(response);
}

// Unlike the device poll there are no waiting states: the result is a saved token or a server
// error that carries the service's own status and text.
std::string VornCreditsAccountManager::redeemConnectCode(std::string_view code, std::string_view codeVerifier,
                                                         std::stop_token stop)
{
    const Json body{{"code", std::string(code)}, {"code_verifier", std::string(codeVerifier)}};
    const auto response =
        send(*this, {"connect token", "POST", "/v1/connect/token", std::chrono::seconds(15), {}, body}, std::move(stop),
             true);
    if (response.head.isSuccess()) {
        if (auto token = accessToken(objectOrEmpty(response.body))) {
            saveToken(*token);
            return std::move(*token);
        }
    }
    throwServerError(response);
}

VornCreditAccountProfile VornCreditsAccountManager::fetchProfile(const std::optional<std::string> &tokenOverride,
                                                                 std::stop_token stop)
{
    const auto response = send(
        *this, {"profile", "GET", "/v1/me", std::chrono::seconds(12), bearerToken(tokenOverride)}, std::move(stop));
    return Json::parse(response.body).get<VornCreditAccountProfile>();
}

// An empty result does not mean failure: the service accepted the limits, but its answer held no
// budget that could be read. Failures are thrown.
std::optional<VornAppBudgetStatus>
VornCreditsAccountManager::saveAppBudget(std::string_view app, std::optional<double> dailyLimitCredits,
                                         std::optional<double> monthlyLimitCredits,
                                         std::optional<double> lowBalanceThresholdCredits,
                                         const std::optional<std::string> &tokenOverride, std::stop_token stop)
{
    // The token is looked up first, so someone who is signed out gets the sign-in error even when
    // the name is blank too.
    std::string bearer = bearerToken(tokenOverride);
    const std::string name(UnicodeText::trimmed(app));
    if (name.empty()) {
        throw VornCreditsError(VornCreditsError::ServerError{400, "Missing app identifier."});
    }
    Json body{{"app", name},
              {"daily_limit_credits", positiveOrNull(dailyLimitCredits)},
              {"monthly_limit_credits", positiveOrNull(monthlyLimitCredits)}};
    // An absent threshold is left out of the body, while zero or less is sent as null. The two
    // limits above make no such difference: they are always in the body.
    if (lowBalanceThresholdCredits) {
        body["low_balance_threshold_credits"] = positiveOrNull(lowBalanceThresholdCredits);
    }
    const auto response =
        send(*this, {"save budget", "PUT", "/v1/app-budgets", std::chrono::seconds(15), std::move(bearer), body},
             std::move(stop));
    // Parsed without exceptions, because an empty or non-JSON body after a success status is no
    // error here; it fails the object test below and gives no budget.
    const Json answer = Json::parse(response.body, nullptr, false);
    const auto decoded = [](const Json &json) -> std::optional<VornAppBudgetStatus> {
        try {
            return json.get<VornAppBudgetStatus>();
        } catch (const Json::exception &) {
            return std::nullopt;
        }
    };
    if (!answer.is_object()) {
        return std::nullopt;
    }
    // The budget may be the whole answer or sit under "budget" or "app_budget". The bare form is
    // tried first, and if both keys exist only "budget" is looked at.
    if (auto whole = decoded(answer)) {
        return whole;
    }
    const auto wrapped = answer.contains("budget") ? answer.find("budget") : answer.find("app_budget");
    if (wrapped == answer.end() || !wrapped->is_object()) {
        return std::nullopt;
    }
    return decoded(*wrapped);
}

void VornCreditsAccountManager::deleteAppBudget(std::string_view app, const std::optional<std::string> &tokenOverride,
                                                std::stop_token stop)
{
    std::string bearer = bearerToken(tokenOverride);
    const std::string name(UnicodeText::trimmed(app));
    // Without this check a blank name would send DELETE to "/v1/app-budgets/" with no app in the
    // path.
    if (name.empty()) {
        throw VornCreditsError(VornCreditsError::ServerError{400, "Missing app identifier."});
    }
    (void)send(*this,
               {"delete budget", "DELETE", "/v1/app-budgets/" + encodedPathSegment(name), std::chrono::seconds(15),
                std::move(bearer)},
               std::move(stop));
}

VornGatewayAIModelsResponse
VornCreditsAccountManager::fetchAvailableAIProviders(const std::optional<std::string> &tokenOverride,
                                                     std::stop_token stop)
{
    const auto response =
        send(*this, {"AI providers", "GET", "/v1/ai/models", std::chrono::seconds(12), bearerToken(tokenOverride)},
             std::move(stop));
    return Json::parse(response.body).get<VornGatewayAIModelsResponse>();
}

void VornCreditsAccountManager::signOut(std::stop_token stop)
{
    // The token has to be read before clearLocalToken() removes it. With none saved no request is
    // sent, yet the clearing still runs.
    if (auto token = savedToken()) {
        try {
            (void)send(*this, {"sign-out", "POST", "/v1/logout", std::chrono::seconds(8), std::move(*token)},
                       std::move(stop), true);
        } catch (...) {
            // The local token goes whatever the service says.
        }
    }
    clearLocalToken();
}

} // namespace vorn
