/*
 * Defines the exception for the AI chat client's own failures: a closed set of cases in a variant,
 * plus the text rendered from the case at construction. Callers branch on value() to react to a
 * case, or show the text. The static makers shorten the throw for cases that need little or no
 * data.
 */
#pragma once

#include "VornKit/Localization/VornLanguage.h"

#include <exception>
#include <optional>
#include <string>
#include <variant>

namespace vorn {

// A failure the AI chat client raises itself. what() is the description in the language current
// when thrown.
class VornAIClientError : public std::exception {
public:
    struct AppBudgetExceeded {
        // Unset when the server's reply did not name the app; the text then speaks of "This app".
        std::optional<std::string> app;
        std::optional<std::string> detail;
        bool operator==(const AppBudgetExceeded &) const = default;
    };
    struct InsufficientCredits {
        std::optional<std::string> detail;
        bool operator==(const InsufficientCredits &) const = default;
    };
    struct HttpError {
        long statusCode = 0;
        // From parseHTTPError: the server's message, its code or the body text, cut short; it can
        // be empty.
        std::string message;
        bool operator==(const HttpError &) const = default;
    };
    struct InvalidEndpoint {
        // Why an address that parses is still refused: a key would travel unencrypted.
        enum class Reason { notAURL, keyOverPlainHTTP };
        Reason reason = Reason::notAURL;
        bool operator==(const InvalidEndpoint &) const = default;
    };
    struct MissingAPIKey {
        bool operator==(const MissingAPIKey &) const = default;
    };
    struct EmptyResponse {
        bool operator==(const EmptyResponse &) const = default;
    };
    using Case =
        std::variant<AppBudgetExceeded, InsufficientCredits, HttpError, InvalidEndpoint, MissingAPIKey, EmptyResponse>;

    explicit VornAIClientError(Case value);

    static VornAIClientError invalidEndpoint(InvalidEndpoint::Reason reason = InvalidEndpoint::Reason::notAURL)
    {
        return VornAIClientError(InvalidEndpoint{reason});
    }
    static VornAIClientError missingAPIKey() { return VornAIClientError(MissingAPIKey{}); }
    static VornAIClientError emptyResponse() { return VornAIClientError(EmptyResponse{}); }

    const Case &value() const { return value_; }
    std::string localizedDescription(VornLanguage language) const;
    // Follows the language current at the call, so it can differ from what() after a language
    // change.
    std::string errorDescription() const { return localizedDescription(VornLanguage::current()); }
    // The pointer holds only while this object lives and is not assigned to.
    const char *what() const noexcept override { return message_.c_str(); }

    // Compares the case alone, so equal failures rendered in different languages are equal.
    bool operator==(const VornAIClientError &other) const { return value_ == other.value_; }

private:
    Case value_;
    std::string message_;
};

} // namespace vorn
