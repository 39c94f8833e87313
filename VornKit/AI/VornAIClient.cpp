/*
 * Builds chat requests, sends the non-streamed ones and turns replies into text, typed errors and
 * balance updates. buildRequest serves streamed and whole answers, so credentials, limits and body
 * shape are decided in one place. complete checks the status first, reports the balance next and
 * extracts the text last. Replies are parsed without exceptions and read through small helpers
 * that answer null or nullopt for a missing or mistyped member.
 */
#include "VornKit/AI/VornAIClient.h"

#include "VornKit/AI/VornAICredentials.h"
#include "VornKit/Credits/VornCreditsAccountStore.h"
#include "VornKit/Localization/CharacterBreaks.h"
#include "VornKit/Text/UnicodeText.h"
#include "VornKit/Text/Utf8.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <chrono>
#include <cmath>

namespace vorn {
namespace {

using Json = nlohmann::json;

// The pointer refers into `object` and holds only while that document lives unchanged. A member
// that is present but JSON null gives a non-null pointer, so callers still check the type.
const Json *member(const Json &object, const char *key)
{
    if (!object.is_object()) {
        return nullptr;
    }
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::optional<std::string> textMember(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    return value != nullptr && value->is_string() ? std::optional(value->get<std::string>()) : std::nullopt;
}

const Json *objectMember(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    return value != nullptr && value->is_object() ? value : nullptr;
}

// Turns "" into nullopt, so a value_or chain moves on to its next candidate.
std::optional<std::string> nonEmpty(std::optional<std::string> text)
{
    return text && !text->empty() ? text : std::nullopt;
}

} // namespace

VornAIClient::VornAIClient(std::shared_ptr<HttpSession> session,
                           std::shared_ptr<VornCreditsAccountManager> accountManager, BillingUpdate onBillingUpdate)
    : session_(std::move(session)), accountManager_(std::move(accountManager)),
      onBillingUpdate_(std::move(onBillingUpdate))
{
}

// buildRequest reads these when it runs. A stream already created carries its own copy of the
// client and keeps the old values.
void VornAIClient::setDeadlines(std::chrono::milliseconds answer, std::chrono::milliseconds streamedAnswer)
{
    answerDeadline_ = answer;
    streamedAnswerDeadline_ = streamedAnswer;
}

HttpRequest VornAIClient::buildRequest(const std::string &systemPrompt, const std::string &userPrompt,
                                       const VornAIConfig &config, const std::optional<std::string> &apiKey,
                                       bool stream) const
{
    const auto credentials = VornAICredentials::resolve(config, apiKey, *accountManager_);

    // The timeout limits idle time, the deadline the whole exchange: by default a stream may pause
    // for 180 s and run for 10 minutes, a whole answer 90 s and 5 minutes.
    HttpRequest request{.url = config.endpointURL,
                        .method = "POST",
                        .timeout = stream ? std::chrono::seconds(180) : std::chrono::seconds(90),
                        .deadline = stream ? streamedAnswerDeadline_ : answerDeadline_};
    if (stream) {
        request.maximumAnswerBytes = maximumStreamedAnswerBytes;
    }
    request.headers.add("Content-Type", "application/json");
    if (stream && config.provider != VornAIProvider::ollamaLocal) {
        request.headers.add("Accept", "text/event-stream");
    }
    credentials.applyTo(request);

    Json body{{"model", config.model},
              {"messages", Json::array({Json{{"role", "system"}, {"content", systemPrompt}},
                                        Json{{"role", "user"}, {"content", userPrompt}}})}};
    if (stream) {
        body["stream"] = true;
    } else if (config.provider == VornAIProvider::ollamaLocal) {
        // Ollama streams unless told otherwise, so false is spelled out for it; other providers
        // are left to their non-streaming default.
        body["stream"] = false;
    }
    request.body = body.dump();
    return request;
}

std::string VornAIClient::complete(const std::string &systemPrompt, const std::string &userPrompt,
                                   const VornAIConfig &config, const std::optional<std::string> &apiKey,
                                   std::stop_token stop) const
{
    const HttpRequest request = buildRequest(systemPrompt, userPrompt, config, apiKey, false);
    const HttpResponse response = session_->send(request, std::move(stop));
    if (response.head.statusCode == 0) {
        throw VornAIClientError::emptyResponse();
    }
    if (!response.head.isSuccess()) {
        throw parseHTTPError(response.head.statusCode, response.body);
    }
    // A malformed body yields a discarded value, which is not an object. `object` is then null,
    // but the headers can still supply a balance.
    const Json parsed = Json::parse(response.body, nullptr, false);
    const Json *object = parsed.is_object() ? &parsed : nullptr;
    if (config.provider == VornAIProvider::halvanOnCredits) {
        // Reported before the text is looked for, so a reply without usable content still updates
        // the balance.
        if (const auto balance = extractBillingBalance(&response.head, object); !balance.isEmpty()) {
            notifyBillingUpdate(balance);
        }
    }
    const auto content = object != nullptr ? extractNonStreamingContent(*object) : std::nullopt;
    if (!content) {
        throw VornAIClientError::emptyResponse();
    }
    return std::string(UnicodeText::trimmed(*content));
}

VornAIClientError VornAIClient::parseHTTPError(long statusCode, std::string_view data)
{
    const std::string bodyText = utf8::isValid(data) ? std::string(UnicodeText::trimmed(data)) : std::string();
    const Json parsed = Json::parse(data, nullptr, false);
    const Json empty = Json::object();
    const Json &object = parsed.is_object() ? parsed : empty;
    const Json *errorObject = objectMember(object, "error");

    // First match wins: text in "error", then error.code, then error.type, then the top-level
    // "code". For {"error":{"type":"overloaded"}} the code is "overloaded".
    std::optional<std::string> code = textMember(object, "error");
    if (!code && errorObject != nullptr) {
        code = textMember(*errorObject, "code");
        if (!code) {
            code = textMember(*errorObject, "type");
        }
    }
    if (!code) {
        code = textMember(object, "code");
    }
    auto message = textMember(object, "message");
    if (!message && errorObject != nullptr) {
        message = textMember(*errorObject, "message");
    }
    auto app = textMember(object, "app");
    if (!app && errorObject != nullptr) {
        app = textMember(*errorObject, "app");
    }

    if (statusCode == 402) {
        constexpr std::string_view budgetCode = "app_budget_exceeded";
        // The substring search also finds the marker in a body that is not JSON or carries it in
        // another field. Letter case is ignored, so "App_Budget_Exceeded" matches. Other 402
        // replies count as missing credit.
        if ((code && UnicodeText::lowercased(*code) == budgetCode) ||
            UnicodeText::lowercased(bodyText).find(budgetCode) != std::string::npos) {
            return VornAIClientError(VornAIClientError::AppBudgetExceeded{app, message});
        }
        return VornAIClientError(VornAIClientError::InsufficientCredits{message});
    }
    // Prefers the message, then the code, then the body text, passing over empty strings: message
    // "" with code "rate_limited" shows "rate_limited". The cut at 300 keeps a long body from
    // swamping the message.
    const std::string shown = nonEmpty(message).value_or(nonEmpty(code).value_or(bodyText));
    return VornAIClientError(VornAIClientError::HttpError{statusCode, std::string(CharacterBreaks(shown).prefix(300))});
}

// Accepts a JSON number or a numeric string; a null pointer and other types give nullopt.
std::optional<double> VornAIClient::parseFiniteDouble(const Json *value)
{
    if (value == nullptr) {
        return std::nullopt;
    }
    std::optional<double> number;
    if (value->is_number()) {
        number = value->get<double>();
    } else if (value->is_string()) {
        std::string_view text = UnicodeText::trimmed(value->get_ref<const std::string &>());
        if (text.starts_with('+')) {
            text.remove_prefix(1);
        }
        double parsed = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
        // The end check demands that the whole text was consumed: "+12.50" gives 12.5, while "12
        // USD" is refused instead of read as 12.
        if (!text.empty() && error == std::errc{} && end == text.data() + text.size()) {
            number = parsed;
        }
    }
    // from_chars also reads "inf" and "nan", which are no usable balance.
    return number && std::isfinite(*number) ? number : std::nullopt;
}

// Either argument may be null. The two fields fall back separately, so the dollar amount can come
// from the body and the credits from a header of the same reply.
VornAIClient::BillingBalance VornAIClient::extractBillingBalance(const HttpResponseHead *http, const Json *jsonObject)
{
    BillingBalance balance;
    if (const Json *billing = jsonObject != nullptr ? objectMember(*jsonObject, "halvanon_billing") : nullptr) {
        balance.availableUSD = parseFiniteDouble(member(*billing, "available_usd"));
        if (!balance.availableUSD) {
            // Micros are millionths of a dollar, used only when the dollar field is missing or
            // unreadable: 2500000 gives 2.5.
            if (const auto micros = parseFiniteDouble(member(*billing, "available_micros"))) {
                balance.availableUSD = *micros / 1'000'000.0;
            }
        }
        balance.creditsAvailable = parseFiniteDouble(member(*billing, "credits_available"));
    }
    auto header = [&](const char *name) -> std::optional<double> {
        const auto text = http->headers.value(name);
        if (!text) {
            return std::nullopt;
        }
        // Wrapped as a JSON string so that headers follow the same parsing rules as body values.
        const Json value = *text;
        return parseFiniteDouble(&value);
    };
    if (http != nullptr && !balance.availableUSD) {
        balance.availableUSD = header("X-Halvan-Available-Usd");
    }
    if (http != nullptr && !balance.creditsAvailable) {
        balance.creditsAvailable = header("X-Halvan-Credits-Available");
    }
    return balance;
}

void VornAIClient::notifyBillingUpdate(const BillingBalance &balance) const
{
    // The callback replaces the shared store; a balance never goes to both. A field the reply did
    // not carry is passed on as nullopt.
    if (onBillingUpdate_) {
        onBillingUpdate_(balance.availableUSD, balance.creditsAvailable);
    } else {
        VornCreditsAccountStore::shared().applyLiveBillingBalance(balance.availableUSD, balance.creditsAvailable);
    }
}

// Tries the OpenAI shape first, then Ollama's "message" object, then its plain "response" text. A
// shape that does not fit falls through to the next.
std::optional<std::string> VornAIClient::extractNonStreamingContent(const Json &object)
{
    const Json *choices = member(object, "choices");
    if (choices != nullptr && choices->is_array() && !choices->empty() && (*choices)[0].is_object()) {
        if (const Json *message = objectMember((*choices)[0], "message")) {
            if (auto content = textMember(*message, "content")) {
                return content;
            }
            // Content may also be a list of parts. Those with text are joined by line breaks and
            // the others skipped; if nothing is left, the later shapes still get a try.
            if (const Json *parts = member(*message, "content"); parts != nullptr && parts->is_array()) {
                std::string joined;
                bool first = true;
                for (const Json &part : *parts) {
                    if (const auto text = textMember(part, "text")) {
                        joined += (first ? "" : "\n") + *text;
                        first = false;
                    }
                }
                if (!joined.empty()) {
                    return joined;
                }
            }
        }
    }
    if (const Json *message = objectMember(object, "message")) {
        if (auto content = textMember(*message, "content")) {
            return content;
        }
    }
    return textMember(object, "response");
}

} // namespace vorn
