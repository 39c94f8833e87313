#pragma once

#include "VornKit/AI/VornAIClientError.h"
#include "VornKit/AI/VornAIConfig.h"
#include "VornKit/AI/VornAIStream.h"
#include "VornKit/Credits/VornCreditsAccountManager.h"
#include "VornKit/Platform/HttpRequest.h"
#include "VornKit/Platform/HttpResponse.h"
#include "VornKit/Platform/HttpSession.h"

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace vorn {

// Sends one chat request (a system and a user prompt) in the OpenAI chat-completions shape to the
// back end of a configuration and returns the answer. For the credit gateway it authenticates with
// the given key or the saved account token and reports the balance each answer carries. A small
// value without state between requests; calls block and belong on worker threads.
class VornAIClient {
public:
    using BillingUpdate =
        std::function<void(std::optional<double> availableUSD, std::optional<double> creditsAvailable)>;

    struct BillingBalance {
        std::optional<double> availableUSD;
        std::optional<double> creditsAvailable;
        bool isEmpty() const { return !availableUSD && !creditsAvailable; }
        bool operator==(const BillingBalance &) const = default;
    };

    // Whole-request limits beside the idle ones, so a service that keeps sending cannot hold a request
    // open for ever. A streamed answer is read while it comes and may run long; a whole one is waited on.
    static constexpr std::chrono::milliseconds defaultAnswerDeadline{std::chrono::minutes(5)};
    static constexpr std::chrono::milliseconds defaultStreamedAnswerDeadline{std::chrono::minutes(10)};
    // A streamed answer's bytes as sent, events and all; a long chat answer is a small part of it.
    static constexpr std::size_t maximumStreamedAnswerBytes = std::size_t{32} << 20;

    // Without `onBillingUpdate`, balances go to the credits account store.
    VornAIClient(std::shared_ptr<HttpSession> session, std::shared_ptr<VornCreditsAccountManager> accountManager,
                 BillingUpdate onBillingUpdate = {});

    // The trimmed answer text. Throws VornAIClientError, HttpTransportError (transport, time-out,
    // cancellation), the JSON writer's errors, and VornCreditsError::invalidGatewayURL when the
    // saved token would go to a gateway address that may not carry it.
    std::string complete(const std::string &systemPrompt, const std::string &userPrompt, const VornAIConfig &config,
                         const std::optional<std::string> &apiKey, std::stop_token stop = {}) const;
    // The answer piece by piece; returns at once. Request errors end the stream.
    VornAIStream completeStreaming(const std::string &systemPrompt, const std::string &userPrompt,
                                   const VornAIConfig &config, const std::optional<std::string> &apiKey) const;

    // Replaces the two deadlines above for later requests (and streams started later).
    void setDeadlines(std::chrono::milliseconds answer, std::chrono::milliseconds streamedAnswer);

    static VornAIClientError parseHTTPError(long statusCode, std::string_view data);
    // Body values win over the answer's headers.
    static BillingBalance extractBillingBalance(const HttpResponseHead *http, const nlohmann::json *jsonObject);

private:
    HttpRequest buildRequest(const std::string &systemPrompt, const std::string &userPrompt, const VornAIConfig &config,
                             const std::optional<std::string> &apiKey, bool stream) const;
    void notifyBillingUpdate(const BillingBalance &balance) const;
    void produceStream(const std::string &systemPrompt, const std::string &userPrompt, const VornAIConfig &config,
                       const std::optional<std::string> &apiKey, VornAIStream::Sink &sink, std::stop_token stop) const;

    static std::optional<double> parseFiniteDouble(const nlohmann::json *value);
    static std::optional<std::string> extractNonStreamingContent(const nlohmann::json &object);
    static std::optional<std::string> extractOpenAIStreamDelta(const nlohmann::json &object);
    static std::optional<std::string> extractOllamaStreamDelta(const nlohmann::json &object);

    std::shared_ptr<HttpSession> session_;
    std::shared_ptr<VornCreditsAccountManager> accountManager_;
    BillingUpdate onBillingUpdate_;
    std::chrono::milliseconds answerDeadline_ = defaultAnswerDeadline;
    std::chrono::milliseconds streamedAnswerDeadline_ = defaultStreamedAnswerDeadline;
};

} // namespace vorn
